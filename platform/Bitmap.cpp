/*
 * Parses an uncompressed BMP file into geometry, colour table and pixel rows, and writes those
 * parts out again as a BMP file. The constructor checks every size and offset against the file's
 * length before it copies anything, so a constructed object always holds complete rows.
 * SaveToStream relies on that and checks nothing again. ToImage goes through SaveToStream, so the
 * picture shown comes from the same bytes as the one stored.
 */
#include "platform/Bitmap.h"

#include "platform/Exception.h"

#include <array>
#include <string>

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;

// BMP numbers are little-endian, and building them from bytes works on any host and alignment. The
// caller must have checked that at + 3 lies inside bytes.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
        std::uint32_t{bytes[at + 3]} << 24;
}

std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::int32_t ReadI32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::int32_t>(ReadU32(bytes, at));
}

// Writes value's low bytes at out, least significant first, and returns where the next goes.
template <std::size_t Bytes>
std::uint8_t* Put(std::uint8_t* out, std::uint32_t value)
{
    for (std::size_t i = 0; i < Bytes; ++i)
        *out++ = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

[[noreturn]] void Invalid()
{
    throw Exception("Bitmap image is not valid");
}

}  // namespace

TBitmap::TBitmap(std::span<const std::uint8_t> file)
{
    // Guarantees 54 bytes, which covers every fixed header offset read below.
    if (file.size() < FileHeaderSize + InfoHeaderSize || file[0] != 'B' || file[1] != 'M')
        Invalid();
    const std::uint32_t pixelOffset = ReadU32(file, 10);
    const std::uint32_t infoSize = ReadU32(file, 14);
    // The 12-byte OS/2 header has other field widths; every later Windows header begins with these 40.
    if (infoSize < InfoHeaderSize || infoSize > file.size() - FileHeaderSize)
        Invalid();
    // Widened to 64 bits so that negating the most negative height cannot overflow.
    const std::int64_t width = ReadI32(file, 18);
    const std::int64_t height = ReadI32(file, 22);
    const std::uint16_t planes = ReadU16(file, 26);
    const std::uint16_t bitCount = ReadU16(file, 28);
    const std::uint32_t compression = ReadU32(file, 30);
    const std::uint32_t colorsUsed = ReadU32(file, 46);

    if (compression != 0 || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24))
        throw Exception("Bitmap format not supported: " + std::to_string(bitCount) +
                        " bits per pixel, compression " + std::to_string(compression));
    if (width <= 0 || height == 0 || planes != 1)
        Invalid();

    // Only the palette depths carry a colour table; 0 colours used means the full 2^depth of them.
    std::size_t colors = 0;
    // At 8 bits a count of 0 means 256 entries, 16 stays 16, and 257 is refused. At 24 bits the
    // count is ignored and no table is kept.
    if (bitCount <= 8) {
        const std::size_t full = std::size_t{1} << bitCount;
        colors = colorsUsed == 0 ? full : colorsUsed;
        if (colors > full)
            Invalid();
    }
    const std::size_t tableAt = FileHeaderSize + infoSize;
    const std::size_t tableEnd = tableAt + 4 * colors;
    // Rows are padded to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 =
    // 8 units, so 32 bytes.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t rowCount = static_cast<std::uint64_t>(height < 0 ? -height : height);
    // The order matters: the subtraction cannot wrap once pixelOffset is known to lie within the
    // file. Together the tests also keep the colour table inside it.
    if (pixelOffset < tableEnd || pixelOffset > file.size() ||
        rowBytes * rowCount > file.size() - pixelOffset)
        Invalid();

    width_ = static_cast<int>(width);
    // Stored without its sign, since the rows always end up bottom-up; a saved file therefore has
    // a positive height.
    height_ = static_cast<int>(rowCount);
    bitCount_ = bitCount;
    xPelsPerMeter_ = ReadI32(file, 38);
    yPelsPerMeter_ = ReadI32(file, 42);
    colorTable_.assign(file.begin() + static_cast<std::ptrdiff_t>(tableAt),
                       file.begin() + static_cast<std::ptrdiff_t>(tableEnd));

    const auto pixels = file.subspan(pixelOffset, rowBytes * rowCount);
    if (height > 0) {
        rows_.assign(pixels.begin(), pixels.end());
    } else {
        // A top-down file lists the top row first; the rows are kept in the bottom-up order they are written
        // in.
        rows_.reserve(pixels.size());
        // Testing before decrementing lets the unsigned counter reach row 0 and stop: 3 rows are
        // copied as 2, 1, 0.
        for (std::uint64_t row = rowCount; row-- > 0;) {
            const auto line = pixels.subspan(row * rowBytes, rowBytes);
            rows_.insert(rows_.end(), line.begin(), line.end());
        }
    }
}

void TBitmap::SaveToStream(TStream& stream) const
{
    const auto colors = static_cast<std::uint32_t>(colorTable_.size() / 4);
    // Always counted from a 40-byte info header, whatever the loaded file had: a full 8-bit table
    // gives 54 + 1024 = 1078.
    const auto pixelOffset = static_cast<std::uint32_t>(FileHeaderSize + InfoHeaderSize + colorTable_.size());
    const auto imageSize = static_cast<std::uint32_t>(rows_.size());
    // A full table is recorded as 0 colours used, as the format defines it; a short one by its count.
    const bool fullTable = bitCount_ <= 8 && colors == std::uint32_t{1} << bitCount_;

    std::array<std::uint8_t, FileHeaderSize + InfoHeaderSize> header{'B', 'M'};
    // Each Put continues where the last one ended, so the order of these calls is the header's
    // layout.
    std::uint8_t* at = Put<4>(header.data() + 2, pixelOffset + imageSize);
    at = Put<2>(at, 0);
    at = Put<2>(at, 0);
    at = Put<4>(at, pixelOffset);

    at = Put<4>(at, InfoHeaderSize);
    at = Put<4>(at, static_cast<std::uint32_t>(width_));
    at = Put<4>(at, static_cast<std::uint32_t>(height_));
    at = Put<2>(at, 1);
    at = Put<2>(at, static_cast<std::uint32_t>(bitCount_));
    at = Put<4>(at, 0);
    at = Put<4>(at, imageSize);
    at = Put<4>(at, static_cast<std::uint32_t>(xPelsPerMeter_));
    at = Put<4>(at, static_cast<std::uint32_t>(yPelsPerMeter_));
    at = Put<4>(at, fullTable ? 0 : colors);
    Put<4>(at, 0);

    stream.WriteBuffer(header.data(), header.size());
    if (!colorTable_.empty())
        stream.WriteBuffer(colorTable_.data(), colorTable_.size());
    stream.WriteBuffer(rows_.data(), rows_.size());
}

QImage TBitmap::ToImage() const
{
    // Qt decodes the finished file; if it cannot, the result is a null image.
    TBytesStream file;
    SaveToStream(file);
    return QImage::fromData(file.Bytes().data(), static_cast<int>(file.Bytes().size()), "BMP");
}

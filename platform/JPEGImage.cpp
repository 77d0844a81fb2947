#include "platform/JPEGImage.h"

#include "platform/Exception.h"

namespace {

[[noreturn]] void Invalid()
{
    throw Exception("JPEG image is not valid");
}

bool IsFrameHeader(std::uint8_t marker)
{
    // SOF0 to SOF15; C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) are not frames.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

TJPEGImage::TJPEGImage(std::span<const std::uint8_t> data) : data_(data.begin(), data.end())
{
    if (data_.size() < 2 || data_[0] != 0xFF || data_[1] != 0xD8)
        Invalid();
    // The geometry is in the frame header, which precedes the first scan: walk the marker segments to it.
    std::size_t at = 2;
    for (;;) {
        if (at >= data_.size() || data_[at] != 0xFF)
            Invalid();
        while (at + 1 < data_.size() && data_[at + 1] == 0xFF)
            ++at;  // fill bytes before a marker
        if (at + 4 > data_.size())
            Invalid();
        const std::uint8_t marker = data_[at + 1];
        if (marker == 0xDA || marker == 0xD9)
            Invalid();
        const std::size_t length = std::size_t{data_[at + 2]} << 8 | data_[at + 3];
        if (length < 2 || at + 2 + length > data_.size())
            Invalid();
        if (IsFrameHeader(marker)) {
            if (length < 8)
                Invalid();
            height_ = data_[at + 5] << 8 | data_[at + 6];
            width_ = data_[at + 7] << 8 | data_[at + 8];
            return;
        }
        at += 2 + length;
    }
}

void TJPEGImage::SaveToStream(TStream& stream) const
{
    stream.WriteBuffer(data_.data(), data_.size());
}

QImage TJPEGImage::ToImage() const
{
    QImage image;
    image.loadFromData(data_.data(), static_cast<int>(data_.size()), "JPEG");
    return image;
}

/*
 * Checks how bitmaps and JPEGs are read, written back, displayed and held by a TPicture. Most
 * bitmap tests make their input with BuildBmp, which lays out a file from a BmpForm, and compare
 * it with what Saved collects from the graphic; the same builder also makes the expected output,
 * so a change to it moves both sides. Other tests use the two pictures under run/pictures and read
 * header fields at fixed offsets with U16, U32 and Segment. Rejection tests start from data that
 * loads, or from short hand-written bytes, and expect an Exception. The file tests write their
 * content to a temporary folder first, because LoadFromFile takes a path.
 */
#include "platform/Picture.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "platform/JPEGImage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestIcon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::filesystem::path SourceFile(const char* relative)
{
    return std::filesystem::path(BLOB_SOURCE_DIR) / relative;
}

// Throws when the file cannot be opened, so a missing picture shows up with its path and not as an
// empty vector that fails some later check.
Bytes ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // istreambuf_iterator hands over raw characters; istream_iterator would skip bytes that look
    // like white space, such as 0x20 and 0x0A. The empty braces make the end-of-stream iterator.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before a test loads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Saved(const TGraphic& graphic)
{
    TBytesStream stream;
    graphic.SaveToStream(stream);
    return stream.Bytes();
}

// Reads four bytes, lowest first, as BMP stores its numbers. Bytes are widened before the shift,
// since a byte of 0x80 or more moved up by 24 does not fit a signed int. at() throws on output
// that is too short instead of reading past its end.
std::uint32_t U32(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
        std::uint32_t{b.at(at + 3)} << 24;
}

std::uint32_t U16(const Bytes& b, std::size_t at)
{
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8;
}

// Keeps the low 16 bits of v and drops the rest, which Put32 relies on: 89334 is 0x15CF6, so Put32
// passes 0x15CF6 and then 1, and the bytes come out as F6 5C 01 00.
void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v);
    Put16(b, v >> 16);
}

// Overwrites four bytes in place and leaves the size alone, so the other offsets in the file stay
// valid. The four bytes must exist already, or at() throws.
void Patch32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The geometry of a BMP file that a test builds by hand.
struct BmpForm {
    // Must be positive, because RowBytes converts it to unsigned. The tests name these fields in
    // designated initializers, which C++ accepts only in declaration order, so reordering the
    // members breaks them.
    std::int32_t width;
    std::int32_t height;  // negative: top-down
    std::uint16_t bitCount;
    // Kept apart from colorsUsed because a header may say 0 and still be followed by a full table,
    // for instance 256 entries at 8 bits.
    std::uint32_t colors = 0;  // colour table entries in the file
    std::uint32_t colorsUsed = 0;  // the header's field
    // At least 40: BuildBmp writes 40 bytes of header fields and then resizes to this length, so a
    // smaller value would cut fields off.
    std::uint32_t infoSize = 40;
    std::uint32_t gap = 0;  // bytes between the colour table and the pixel rows
    std::int32_t xPelsPerMeter = 2834;
    std::int32_t yPelsPerMeter = 2834;
};

// BMP rows are filled up to a multiple of four bytes, so the bits are rounded up to whole 32-bit
// words. Three pixels of 24 bits are 72 bits: (72 + 31) / 32 = 3 words, or 12 bytes for 9 bytes of
// colour. With 33 pixels of 1 bit, 64 / 32 gives 2 words, or 8 bytes.
std::uint32_t RowBytes(const BmpForm& f)
{
    return (static_cast<std::uint32_t>(f.width) * f.bitCount + 31) / 32 * 4;
}

std::uint32_t RowCount(const BmpForm& f)
{
    return static_cast<std::uint32_t>(f.height < 0 ? -f.height : f.height);
}

// Row r counted from the bottom of the picture, fill bytes included, each row different.
Bytes Row(const BmpForm& f, std::uint32_t r)
{
    Bytes row(RowBytes(f));
    // Row 0 starts 1, 12, 23 and row 1 starts 38, 49, 60, so swapped or shifted rows do not
    // compare equal. The fill bytes follow the same pattern and are mostly not zero, which shows
    // whether the writer keeps them.
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<std::uint8_t>(r * 37 + i * 11 + 1);
    return row;
}

// Makes four-byte entries whose colour bytes grow at different rates, so a swap of channels or
// entries shows. The masks stop a product above 255 from spilling into the next byte: entry 2 is
// 6, 10, 14, 0, and entry 100 is 44, 244, 188, 0.
Bytes ColorTable(std::uint32_t colors)
{
    Bytes table;
    for (std::uint32_t i = 0; i < colors; ++i)
        Put32(table, (i * 3 & 0xFF) | (i * 5 & 0xFF) << 8 | (i * 7 & 0xFF) << 16);
    return table;
}

// Appends the file in its stored order, so the sequence of the Put calls is the header layout
// itself; moving one shifts the fields that follow it.
Bytes BuildBmp(const BmpForm& f)
{
    // Where the pixel rows start, counted from the beginning of the file. An 8-bit form with 16
    // colours and no gap gives 14 + 40 + 64 = 118.
    const std::uint32_t offset = 14 + f.infoSize + 4 * f.colors + f.gap;
    const std::uint32_t image = RowBytes(f) * RowCount(f);
    Bytes b{'B', 'M'};
    Put32(b, offset + image);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, f.infoSize);
    Put32(b, static_cast<std::uint32_t>(f.width));
    // A negative height goes out in two's complement, which is how the file marks rows stored from
    // the top down.
    Put32(b, static_cast<std::uint32_t>(f.height));
    Put16(b, 1);
    Put16(b, f.bitCount);
    Put32(b, 0);
    Put32(b, image);
    Put32(b, static_cast<std::uint32_t>(f.xPelsPerMeter));
    Put32(b, static_cast<std::uint32_t>(f.yPelsPerMeter));
    Put32(b, f.colorsUsed);
    Put32(b, 0);
    // The fields so far make 54 bytes. A longer header is filled with zeros, up to 138 bytes for
    // an infoSize of 124.
    b.resize(14 + f.infoSize);
    const Bytes table = ColorTable(f.colors);
    b.insert(b.end(), table.begin(), table.end());
    // These bytes differ from the zeros around them in the header, and a reader that ignored the
    // pixel offset would take them for the first row.
    b.insert(b.end(), f.gap, 0xEE);
    for (std::uint32_t n = 0; n < RowCount(f); ++n) {
        // Row counts from the bottom, so a top-down file needs the numbers reversed: with three
        // rows it stores 2, 1, 0. Both orders therefore describe the same picture.
        const Bytes row = Row(f, f.height < 0 ? RowCount(f) - 1 - n : n);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

TEST(PictureTest, BuiltInBitmapIsWrittenAsACompleteBmpFileWithItsOwnPixels)
{
    const Bytes file = ReadBytes(SourceFile("run/pictures/blob.bmp"));
    // 54 bytes of headers and 124 rows of 240 * 3 = 720 bytes, or 89280. A row of 720 bytes is a
    // multiple of four already and needs no fill.
    ASSERT_EQ(file.size(), 89334u);
    const TBitmap bitmap(file);
    EXPECT_EQ(bitmap.Width(), 240);
    EXPECT_EQ(bitmap.Height(), 124);
    EXPECT_EQ(bitmap.BitCount(), 24);

    const Bytes out = Saved(bitmap);
    ASSERT_EQ(out.size(), 89334u);
    EXPECT_EQ(out[0], 'B');
    EXPECT_EQ(out[1], 'M');
    // The checks go through the header by offset: file size at 2, pixel offset at 10, header size
    // at 14, width and height at 18 and 22, planes and depth at 26 and 28, compression at 30,
    // image size at 34, resolution at 38 and 42, colour counts at 46 and 50.
    EXPECT_EQ(U32(out, 2), 89334u);
    EXPECT_EQ(U16(out, 6), 0u);
    EXPECT_EQ(U16(out, 8), 0u);
    EXPECT_EQ(U32(out, 10), 54u);
    EXPECT_EQ(U32(out, 14), 40u);
    EXPECT_EQ(U32(out, 18), 240u);
    EXPECT_EQ(U32(out, 22), 124u);
    EXPECT_EQ(U16(out, 26), 1u);
    EXPECT_EQ(U16(out, 28), 24u);
    EXPECT_EQ(U32(out, 30), 0u);
    EXPECT_EQ(U32(out, 34), 89280u);
    EXPECT_EQ(U32(out, 38), 2834u);
    EXPECT_EQ(U32(out, 42), 2834u);
    EXPECT_EQ(U32(out, 46), 0u);
    EXPECT_EQ(U32(out, 50), 0u);
    // The committed file carries the same header, so its pixel rows start at 54 as well.
    ASSERT_EQ(U32(file, 10), 54u);
    // With both end iterators given, std::equal also compares the lengths, so missing or extra
    // bytes fail too.
    EXPECT_TRUE(std::equal(out.begin() + 54, out.end(), file.begin() + 54, file.end()));
}

TEST(PictureTest, BuiltInBitmapDisplaysTopRowFirst)
{
    const Bytes file = ReadBytes(SourceFile("run/pictures/blob.bmp"));
    const QImage image = TBitmap(file).ToImage();
    ASSERT_EQ(image.size(), QSize(240, 124));
    // The file stores the top row last; its first pixel is blue, green, red.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{120, 60}, std::pair{239, 123}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        // Row y lies 123 - y rows into the pixel data. The top left pixel is at 54 + 123 * 720 =
        // 88614, the bottom right one at 54 + 239 * 3 = 771. Two opposite corners and a point
        // inside would reveal a picture turned upside down.
        const std::size_t at = 54 + static_cast<std::size_t>(123 - y) * 720 + static_cast<std::size_t>(x) * 3;
        EXPECT_EQ(image.pixel(x, y), qRgb(file[at + 2], file[at + 1], file[at]));
    }
}

TEST(PictureTest, BitmapsOfOtherGeometriesAreWrittenBottomUpWithTheirRowsUnchanged)
{
    struct Case {
        const char* name;
        BmpForm form;
        // Expected in the written header: 0 when the table has as many entries as the depth allows
        // (256, 16 or 2), otherwise the real count. The 1-bit case goes in with 2 and comes out
        // with 0.
        std::uint32_t writtenColorsUsed;
    };
    const Case cases[] = {
        {"24-bit, rows need fill", {.width = 3, .height = 2, .bitCount = 24}, 0},
        {"24-bit, top-down", {.width = 5, .height = -3, .bitCount = 24}, 0},
        {"8-bit, full table given as 0 colours used",
         {.width = 5, .height = 4, .bitCount = 8, .colors = 256},
         0},
        {"8-bit, short table", {.width = 3, .height = 2, .bitCount = 8, .colors = 16, .colorsUsed = 16}, 16},
        {"4-bit, top-down", {.width = 7, .height = -3, .bitCount = 4, .colors = 16}, 0},
        {"1-bit, 33 pixels a row",
         {.width = 33, .height = 2, .bitCount = 1, .colors = 2, .colorsUsed = 2},
         0},
        {"24-bit, gap before the rows, other resolution",
         {.width = 2, .height = 2, .bitCount = 24, .gap = 6, .xPelsPerMeter = 3780, .yPelsPerMeter = 1000},
         0},
        {"8-bit, version 5 header",
         {.width = 4, .height = -2, .bitCount = 8, .colors = 4, .colorsUsed = 4, .infoSize = 124},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpForm& f = c.form;
        const TBitmap bitmap(BuildBmp(f));

        // What the writer gives: the same rows bottom-up, right after a 40-byte header and the colours.
        BmpForm written = f;
        // A positive height makes BuildBmp store the rows bottom-up, while Row gives them the same
        // content as before. The resolution fields are not touched here, so the comparison also
        // requires that they are carried over.
        written.height = static_cast<std::int32_t>(RowCount(f));
        written.colorsUsed = c.writtenColorsUsed;
        written.infoSize = 40;
        written.gap = 0;

        EXPECT_EQ(Saved(bitmap), BuildBmp(written));
        // The displayed height is positive for top-down files too: a form of height -3 gives an
        // image 3 pixels high.
        EXPECT_EQ(bitmap.ToImage().size(), QSize(f.width, static_cast<int>(RowCount(f))));
    }
}

TEST(PictureTest, BitmapRejectsOtherForms)
{
    const BmpForm plain{.width = 4, .height = 2, .bitCount = 24};
    const BmpForm paletted{.width = 4, .height = 2, .bitCount = 8, .colors = 256};
    struct Case {
        const char* name;
        BmpForm form;
        // Damages a finished file in place, for faults that a BmpForm does not express or that
        // must leave the other fields as they were.
        std::function<void(Bytes&)> change;
    };
    // The patched offsets are those of the header fields: 10 pixel offset, 14 header size, 18
    // width, 22 height, 26 planes, 28 depth, 30 compression, 46 colours used. Single-byte changes
    // suffice for planes and depth because their high byte is 0. The table cut to 100 bytes keeps
    // 25 of its 256 entries.
    const Case cases[] = {
        {"not BM", plain, [](Bytes& b) { b[0] = 'X'; }},
        {"run-length compressed", paletted, [](Bytes& b) { Patch32(b, 30, 1); }},
        {"16 bits per pixel", plain, [](Bytes& b) { b[28] = 16; }},
        {"32 bits per pixel", plain, [](Bytes& b) { b[28] = 32; }},
        {"OS/2 header", plain, [](Bytes& b) { Patch32(b, 14, 12); }},
        {"zero width", plain, [](Bytes& b) { Patch32(b, 18, 0); }},
        {"zero height", plain, [](Bytes& b) { Patch32(b, 22, 0); }},
        {"two planes", plain, [](Bytes& b) { b[26] = 2; }},
        {"more colours than the depth has", paletted, [](Bytes& b) { Patch32(b, 46, 257); }},
        {"pixel offset inside the headers", plain, [](Bytes& b) { Patch32(b, 10, 40); }},
        {"pixel rows cut short", plain, [](Bytes& b) { b.pop_back(); }},
        {"colour table cut short", paletted, [](Bytes& b) { b.resize(54 + 100); }},
        {"header cut short", plain, [](Bytes& b) { b.resize(40); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = BuildBmp(c.form);
        // The undamaged file has to load first, which ties the later exception to the change. The
        // braces matter: as a statement, TBitmap(file) would declare a new variable called file
        // instead of reading the bytes.
        ASSERT_NO_THROW(TBitmap{file});
        c.change(file);
        EXPECT_THROW(TBitmap{file}, Exception);
    }
}

// The segment of the first marker in a JPEG file's headers, or an empty one when none comes before the scan.
Bytes Segment(const Bytes& jpeg, std::uint8_t marker)
{
    // Steps over the two-byte start-of-image marker, which has no length field.
    std::size_t at = 2;
    // Four bytes are needed for a marker and its length. The walk ends at the scan marker 0xDA,
    // since compressed data follows there and no longer a plain chain of segments.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];  // big-endian
        if (jpeg[at + 1] == marker)
            return Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                         jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(at + 2 + length, jpeg.size())));
        // The length counts its own two bytes but not the marker's two. A frame header with 15
        // bytes of content has length 17, so its content runs from at + 4 to at + 19, where the
        // next marker begins.
        at += 2 + length;
    }
    return {};
}

TEST(PictureTest, BuiltInJpegIsWrittenByteForByte)
{
    const Bytes file = ReadBytes(SourceFile("run/pictures/blob.jpg"));
    EXPECT_GE(file.size(), 1100u);
    EXPECT_LE(file.size(), 1250u);
    const TJPEGImage jpeg(file);
    EXPECT_EQ(jpeg.Width(), 64);
    EXPECT_EQ(jpeg.Height(), 64);

    const Bytes out = Saved(jpeg);
    // JPEG coding is lossy, so decoding and compressing again could not be relied on to give these
    // bytes; the image has to hand back the data it was given.
    EXPECT_EQ(out, file);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[out.size() - 2], 0xFF);
    EXPECT_EQ(out[out.size() - 1], 0xD9);

    const Bytes jfif = Segment(out, 0xE0);
    ASSERT_GE(jfif.size(), 7u);
    // The length is passed so that the closing zero counts; built from the literal alone, the
    // string would stop after four characters.
    EXPECT_EQ(std::string(jfif.begin(), jfif.begin() + 5), std::string("JFIF\0", 5));
    EXPECT_EQ(jfif[5], 1);
    EXPECT_EQ(jfif[6], 1);

    // Baseline: the frame header is SOF0, 8-bit, 64 x 64, luma sampled 2x2 and both chroma 1x1.
    const Bytes frame = Segment(out, 0xC0);
    // Six bytes for precision, height, width and component count, then three for each component:
    // id, sampling, table. The sampling bytes are therefore at 7, 10 and 13, with the horizontal
    // factor in the high four bits.
    ASSERT_EQ(frame.size(), 6u + 3 * 3);
    EXPECT_EQ(frame[0], 8);
    EXPECT_EQ(frame[1] << 8 | frame[2], 64);
    EXPECT_EQ(frame[3] << 8 | frame[4], 64);
    EXPECT_EQ(frame[5], 3);
    EXPECT_EQ(frame[7], 0x22);
    EXPECT_EQ(frame[10], 0x11);
    EXPECT_EQ(frame[13], 0x11);
    // 0xC2 would be the frame header of a progressive JPEG.
    EXPECT_TRUE(Segment(out, 0xC2).empty());

    const QImage image = jpeg.ToImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(64, 64));
}

TEST(PictureTest, JpegImageRejectsDataWithoutFrameHeader)
{
    const Bytes file = ReadBytes(SourceFile("run/pictures/blob.jpg"));
    struct Case {
        const char* name;
        Bytes data;
    };
    // The second case keeps the frame header and lacks just the opening marker. The fourth
    // announces a segment of 16 bytes, its length field included, where four are left.
    const Case cases[] = {
        {"empty", {}},
        {"no start-of-image marker", Bytes(file.begin() + 2, file.end())},
        {"scan before any frame header", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9}},
        {"segment longer than the data", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'}},
        {"only the start-of-image marker", {0xFF, 0xD8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TJPEGImage{c.data}, Exception);
    }
}

// GoogleTest makes a new fixture object for each test, so each one gets its own folder and names
// cannot collide between tests.
class PictureFileTest : public ::testing::Test {
protected:
    std::string File(const char* name, const Bytes& content) const
    {
        WriteBytes(folder_.File(name), content);
        return folder_.File(name);
    }

    const TempDir folder_;
};

TEST(PictureTest, NewPictureHoldsNoGraphic)
{
    EXPECT_EQ(TPicture().Graphic(), nullptr);
}

TEST_F(PictureFileTest, LoadPicksTheKindFromTheContentNotTheName)
{
    const Bytes bmp = ReadBytes(SourceFile("run/pictures/blob.bmp"));
    const Bytes jpg = ReadBytes(SourceFile("run/pictures/blob.jpg"));
    TPicture picture;

    picture.LoadFromFile(File("bitmap.jpg", bmp));
    // The cast gives null for another kind of graphic, and the ASSERT then ends the test before
    // the pointer is used below.
    ASSERT_NE(dynamic_cast<const TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(Saved(*picture.Graphic()), bmp);

    picture.LoadFromFile(File("jpeg.bmp", jpg));
    ASSERT_NE(dynamic_cast<const TJPEGImage*>(picture.Graphic()), nullptr);
    EXPECT_EQ(Saved(*picture.Graphic()), jpg);
}

TEST_F(PictureFileTest, LoadRejectsOtherContentAndKeepsTheGraphic)
{
    TPicture picture;
    picture.LoadFromFile(File("blob.jpg", ReadBytes(SourceFile("run/pictures/blob.jpg"))));
    // Kept to compare addresses: after a failed load the picture must still hold this very object,
    // not an equal copy.
    const TGraphic* before = picture.Graphic();
    ASSERT_NE(before, nullptr);

    struct Case {
        const char* name;
        Bytes content;
    };
    // The last case starts like a bitmap and fails afterwards, so it covers a load that breaks off
    // once the kind is recognised.
    const Case cases[] = {
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
        {"png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}},
        {"empty", {}},
        {"one letter B", {'B'}},
        {"BM but no bitmap", {'B', 'M', 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(picture.LoadFromFile(File(c.name, c.content)), Exception);
        EXPECT_EQ(picture.Graphic(), before);
    }
    // Written out instead of EXPECT_THROW because the message is checked too; it has to name the
    // file.
    try {
        picture.LoadFromFile(folder_.File("missing.bmp"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("missing.bmp"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(picture.Graphic(), before);
}

TEST(PictureTest, HoldsAnyKindAssignedAndNoneAfterClearing)
{
    TPicture picture;
    auto icon = std::make_unique<TestIcon>();
    // Taken before the move, which leaves icon null. Finding the same address afterwards shows
    // that the picture holds the object itself.
    const TGraphic* held = icon.get();
    picture.SetGraphic(std::move(icon));
    EXPECT_EQ(picture.Graphic(), held);
    EXPECT_EQ(dynamic_cast<const TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(dynamic_cast<const TJPEGImage*>(picture.Graphic()), nullptr);

    picture.SetGraphic(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
}

}  // namespace

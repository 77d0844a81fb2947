#pragma once

#include "platform/Graphic.h"

#include <cstdint>
#include <span>
#include <vector>

// A Windows bitmap of 1, 4, 8 or 24 bits per pixel, uncompressed. It keeps its pixel rows exactly as
// loaded (bottom-up, each with its fill to 4 bytes) and writes a complete BMP file afresh from its
// geometry, so the pixel bytes it stores are the loaded file's own.
class TBitmap : public TGraphic {
public:
    // Reads a complete BMP file with a BITMAPINFOHEADER (or a later header that extends it). Any
    // other form, or a file too short for what its headers promise, fails with Exception.
    explicit TBitmap(std::span<const std::uint8_t> file);

    void SaveToStream(TStream& stream) const override;
    bool StoredInBlobs() const override { return true; }
    QImage ToImage() const override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    int BitCount() const { return bitCount_; }

private:
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    std::int32_t xPelsPerMeter_ = 0;
    std::int32_t yPelsPerMeter_ = 0;
    std::vector<std::uint8_t> colorTable_;  // 4 bytes an entry: blue, green, red, reserved
    std::vector<std::uint8_t> rows_;  // bottom-up, as the file form stores them
};

#pragma once

#include "platform/Graphic.h"

#include <cstdint>
#include <span>
#include <vector>

// A JPEG image that keeps its compressed data. It writes that data byte for byte and decodes it only
// for display, so what gets stored is never re-encoded.
class TJPEGImage : public TGraphic {
public:
    // Takes the bytes of a JPEG file. Data that does not begin with the start-of-image marker, or whose
    // frame header cannot be read, fails with Exception.
    explicit TJPEGImage(std::span<const std::uint8_t> data);

    void SaveToStream(TStream& stream) const override;
    bool StoredInBlobs() const override { return true; }
    // A null image when the data does not decode.
    QImage ToImage() const override;
    int Width() const override { return width_; }
    int Height() const override { return height_; }

private:
    std::vector<std::uint8_t> data_;
    int width_ = 0;
    int height_ = 0;
};

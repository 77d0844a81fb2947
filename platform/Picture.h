#pragma once

#include "platform/Graphic.h"

#include <memory>
#include <string>

// The picture of an image control: no graphic, or exactly one that it owns.
class TPicture {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The graphic held, or nullptr when the picture holds no image.
    const TGraphic* Graphic() const { return graphic_.get(); }
    // Replaces the graphic; nullptr leaves the picture without an image.
    void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }

    // Loads a file or a Qt resource (":/..."), choosing the kind from the content: "BM" makes a
    // bitmap, FF D8 a JPEG image. An unreadable file or any other content fails with Exception and
    // leaves the picture as it was.
    void LoadFromFile(const std::string& path);

private:
    std::unique_ptr<TGraphic> graphic_;
};

#pragma once

#include "platform/Stream.h"

#include <QImage>

// One graphic of a picture holder. Each kind knows the file form it writes itself in; the image it
// gives is for display only and never what gets stored.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    virtual void SaveToStream(TStream& stream) const = 0;
    // Whether the picture holders store this kind in a blob as it saves itself: bitmaps and JPEG
    // images do, other kinds are refused.
    virtual bool StoredInBlobs() const { return false; }
    virtual QImage ToImage() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;

protected:
    TGraphic() = default;
};

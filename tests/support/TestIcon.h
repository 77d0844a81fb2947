#pragma once

#include "platform/Graphic.h"

#include <QImage>

// A graphic of a kind that the platform neither writes nor stores, as an icon would be.
class TestIcon final : public TGraphic {
public:
    void SaveToStream(TStream&) const override { }
    QImage ToImage() const override { return {}; }
    int Width() const override { return 32; }
    int Height() const override { return 32; }
};

#include "platform/ScrollBar.h"

#include <QStyleOptionSlider>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Styles draw a slider's outline and shadow a pixel or two outside its rectangle.
constexpr int SliderMargin = 3;

// The stretch along a bar, between two places of one end of its slider and a margin around them.
QRect SweptByEnd(int from, int to, Qt::Orientation orientation, const QRect& bar)
{
    const int start = std::min(from, to) - SliderMargin;
    const int length = std::abs(to - from) + 2 * SliderMargin + 1;
    return orientation == Qt::Vertical ? QRect(0, start, bar.width(), length)
                                       : QRect(start, 0, length, bar.height());
}

}  // namespace

TScrollBar::TScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
}

TScrollBar::Batch::Batch(TScrollBar& bar) : bar_(bar)
{
    bar_.inBatch_ = true;
}

TScrollBar::Batch::~Batch()
{
    bar_.EndBatch();
}

void TScrollBar::sliderChange(SliderChange change)
{
    if (inBatch_ && change != SliderOrientationChange)
        heldRepaint_ = true;
    else
        QScrollBar::sliderChange(change);
}

void TScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    painted_ = CurrentLook();
}

void TScrollBar::EndBatch()
{
    inBatch_ = false;
    if (!std::exchange(heldRepaint_, false))
        return;
    const Look now = CurrentLook();
    if (!painted_ || !now.SameBesidesSlider(*painted_))
        update();
    else if (now.slider != painted_->slider)
        update(ChangedBySliderMove(painted_->slider, now.slider));
}

QRegion TScrollBar::ChangedBySliderMove(const QRect& from, const QRect& to) const
{
    // Fusion paints the groove and the slider alike all along the bar but for the slider's two
    // ends, so only the stretches that the ends swept change. With another style, both of the
    // slider's places are repainted whole.
    if (style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return (from | to).adjusted(-SliderMargin, -SliderMargin, SliderMargin, SliderMargin);
    if (orientation() == Qt::Vertical)
        return QRegion(SweptByEnd(from.top(), to.top(), Qt::Vertical, rect())) |
            SweptByEnd(from.bottom(), to.bottom(), Qt::Vertical, rect());
    return QRegion(SweptByEnd(from.left(), to.left(), Qt::Horizontal, rect())) |
        SweptByEnd(from.right(), to.right(), Qt::Horizontal, rect());
}

bool TScrollBar::Look::SameBesidesSlider(const Look& other) const
{
    return rect == other.rect && state == other.state && atMinimum == other.atMinimum &&
        atMaximum == other.atMaximum && rangeEmpty == other.rangeEmpty;
}

TScrollBar::Look TScrollBar::CurrentLook() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {option.rect,
            option.state,
            option.sliderValue == option.minimum,
            option.sliderValue == option.maximum,
            option.minimum == option.maximum,
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this)};
}

#pragma once

#include <QRect>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>

#include <optional>

// A scroll bar that can take a batch of changes to its range and value, such as a text box's append
// of a line, and then repaint only what the batch changed in its look: nothing when the slider ended
// where it was painted, the part of the bar that the slider's move changed when nothing else did, the
// whole bar otherwise. Outside a batch it repaints as every scroll bar does.
class TScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit TScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Holds the repaints of the changes made during its life, and asks at its end for the one needed.
    class Batch {
    public:
        explicit Batch(TScrollBar& bar);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TScrollBar& bar_;
    };

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the style is told when it paints the bar, and where that puts the slider.
    struct Look {
        QRect rect;
        QStyle::State state;
        bool atMinimum = false;
        bool atMaximum = false;
        bool rangeEmpty = false;
        QRect slider;

        // Alike but for the slider's place.
        bool SameBesidesSlider(const Look& other) const;
    };
    Look CurrentLook() const;
    // The part of the bar whose look a move of the slider from one place to another changes.
    QRegion ChangedBySliderMove(const QRect& from, const QRect& to) const;
    void EndBatch();

    // What the last paint showed, once there was one.
    std::optional<Look> painted_;
    bool inBatch_ = false;
    // A change in the batch asked for a repaint that was held.
    bool heldRepaint_ = false;
};

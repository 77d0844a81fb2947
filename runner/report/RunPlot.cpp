/*
 * Draws a run as one picture: each commit unit's time per insert as a dot over the insert index,
 * the same times as a histogram lying on its side, and a bar that splits the mean insert into its
 * steps. DrawRunPlot lays out the areas and calls Plot for each. Plot's constructor takes the ends
 * of the time axis from the statistics, and both panels place times between those ends, so one
 * height means one time in both. Within a panel Frame must come first, because it paints the
 * background over the whole area, and the percentile lines come last, to lie on top.
 */
#include "runner/report/RunPlot.h"

#include "runner/report/StatisticNames.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Width = 1400;
constexpr int Height = 780;
constexpr int StepSplitHeight = 48;
constexpr int HistogramBins = 60;
// No time is drawn below a microsecond, where a logarithm has nothing more to say.
constexpr double SmallestShown = 0.001;

// The fourth number is the opacity: where dots overlap the colour grows denser, which shows where
// times crowd together.
const QColor Committed(31, 119, 180, 170);
const QColor Failed(214, 39, 40);
const QColor P50Colour(44, 160, 44);
const QColor P99Colour(255, 127, 14);
const QColor DrawIdColour(148, 103, 189);
const QColor SendRowColour(23, 150, 170);
const QColor CommitColour(140, 86, 75);
const QColor Grid(225, 225, 225);
const QColor Ink(40, 40, 40);

// For positions on the axis. The lower bound keeps a time of 0 from reaching a logarithm.
double Milli(std::int64_t microseconds)
{
    return std::max(static_cast<double>(microseconds) / 1000.0, SmallestShown);
}

// For text, so it has no lower bound: 0 reads "0.00 ms".
QString Milliseconds(std::int64_t microseconds)
{
    return QString::number(static_cast<double>(microseconds) / 1000.0, 'f', 2) + " ms";
}

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is not below value.
double NiceCeiling(double value)
{
    if (value <= 0)
        return 1;
    // For 30 the power is 10; 10, 20 and 25 are too small, so the result is 50. For 7 none of the
    // four steps is enough and the result is 10. The tolerance keeps a value that is itself a step
    // from being pushed to the next one by rounding.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double step : {1.0, 2.0, 2.5, 5.0})
        if (step * power >= value * (1 - 1e-12))
            return step * power;
    return 10 * power;
}

// The values 1, 2 and 5 times a power of ten next to value: the one below it or the one above.
double LogStep(double value, bool up)
{
    // value must be above 0, which Milli sees to. For 0.3 the power is 0.1, giving 0.2 downwards
    // and 0.5 upwards. A value that is itself a step gives itself both ways.
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    const double steps[] = {1, 2, 5, 10};
    if (up) {
        for (const double step : steps)
            if (step * power >= value * (1 - 1e-12))
                return step * power;
    }
    // From the largest step down, so that the first one that fits is the nearest below value.
    for (int i = 3; i >= 0; --i)
        if (steps[i] * power <= value * (1 + 1e-12))
            return steps[i] * power;
    return power;
}

// Linear ticks from 0 at a nice step, about count of them, the last one at or above top.
std::vector<double> Ticks(double top, int count)
{
    // For a top of 999 and a count of 8, 124.9 is rounded up to a step of 200, which gives six
    // ticks from 0 to 1000. Each tick is a multiple of the step, not a running sum, so rounding
    // errors do not pile up.
    const double step = NiceCeiling(top / count);
    std::vector<double> ticks{0};
    while (ticks.back() < top * (1 - 1e-9))
        ticks.push_back(static_cast<double>(ticks.size()) * step);
    return ticks;
}

// Ticks of the logarithmic time axis: 1, 2 and 5 times the powers of ten from lowest to highest, or
// finer steps where those are too few for a narrow range.
std::vector<double> LogTicks(double lowest, double highest)
{
    std::vector<double> ticks;
    // From 1 to 5 ms the coarse set gives only 1, 2 and 5, so the finer one is used: 1, 1.5, 2, 3,
    // 4 and 5. The finer ticks are returned even if they too are fewer than four.
    for (const std::vector<double>& mantissas :
         {std::vector<double>{1, 2, 5}, std::vector<double>{1, 1.5, 2, 3, 4, 5, 6, 7, 8}}) {
        ticks.clear();
        // Starts at the power of ten at or below lowest, so the first round can produce ticks
        // under the range, which the condition drops.
        for (double power = std::pow(10.0, std::floor(std::log10(lowest))); power <= highest * 1.000001;
             power *= 10)
            for (const double mantissa : mantissas)
                if (mantissa * power >= lowest * (1 - 1e-9) && mantissa * power <= highest * (1 + 1e-9))
                    ticks.push_back(mantissa * power);
        if (ticks.size() >= 4)
            break;
    }
    return ticks;
}

QString TimeLabel(double ms)
{
    return QString::number(ms, 'g', 3);
}

// Draws into one image: a frame per panel, the points, the bars, the percentile lines and the axes.
// Times run upwards on a logarithmic scale shared by both panels, so that the bulk of the inserts and
// the slow few are both readable.
class Plot {
public:
    Plot(QImage& image, const std::vector<InsertRecord>& records, const RunStatistics& statistics)
        : painter_(&image), records_(records), statistics_(statistics)
    {
        painter_.setRenderHint(QPainter::Antialiasing);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        painter_.setFont(font);
        // The axis is widened to round steps: times from 0.3 to 45 ms give an axis from 0.2 to 50.
        lowest_ = LogStep(Milli(statistics.Min), false);
        highest_ = LogStep(Milli(statistics.Max), true);
        // If all times fall on one step, say 2 ms, both ends are equal and Y would divide by the
        // logarithm of 1, which is 0. Going up from 2.02 makes the upper end 5.
        if (highest_ <= lowest_)
            highest_ = LogStep(lowest_ * 1.01, true);
    }

    void Title(const QString& title, const QString& subtitle, const QString& engine)
    {
        QFont font = painter_.font();
        font.setPixelSize(20);
        font.setBold(true);
        // Saving and restoring keeps the large bold font to this one line; the labels drawn later
        // count on the smaller font set in the constructor.
        painter_.save();
        painter_.setFont(font);
        painter_.setPen(Ink);
        painter_.drawText(QRect(0, 12, Width, 28), Qt::AlignCenter, title);
        painter_.restore();
        painter_.setPen(Ink);
        painter_.drawText(QRect(0, 42, Width, 22), Qt::AlignCenter, subtitle);
        painter_.drawText(QRect(0, 62, Width, 22), Qt::AlignCenter, engine);
    }

    void Scatter(const QRectF& area)
    {
        // At least 1, so that the axis has a length even for a single record; positions are
        // divided by its top.
        const double lastIndex = std::max<double>(static_cast<double>(records_.size()) - 1, 1);
        const std::vector<double> xTicks = Ticks(lastIndex, 8);
        const double xTop = xTicks.back();
        Frame(area, xTicks, xTop, "insert index");

        // Dots small enough not to merge into a band, large enough to see one alone.
        const double radius = records_.size() > 20000 ? 1.2 : records_.size() > 5000 ? 1.8 : 2.4;
        painter_.setPen(Qt::NoPen);
        // A dot a commit unit, at its last row: a row's time by the unit.
        for (const InsertRecord& record : records_) {
            // A unit of ten rows gives one dot, at its tenth row. Rolled-back units are drawn too,
            // unlike in the histogram.
            if (record.Result == InsertResult::Raised || !record.EndsUnit())
                continue;
            const bool failed = record.Result == InsertResult::RolledBack;
            painter_.setBrush(failed ? Failed : Committed);
            // Rolled-back units get larger dots, 4.32 pixels in radius instead of 2.4 in a short
            // run, so that a few stand out among many.
            const double r = failed ? radius * 1.8 : radius;
            painter_.drawEllipse(QPointF(area.left() + record.Index / xTop * area.width(),
                                         Y(area, Milli(RowTimeUs(record.UnitTimeUs(), record.UnitRows)))),
                                 r, r);
        }
        Percentiles(area, false);
        TimeAxis(area);
        if (statistics_.RolledBack > 0) {
            painter_.setPen(Failed);
            painter_.drawText(QRectF(area.left() + 8, area.top() + 6, area.width() - 16, 20),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              QString("● rolled back (%1)").arg(statistics_.RolledBack));
        }
    }

    void Histogram(const QRectF& area)
    {
        // Bins of equal width on the logarithmic axis.
        std::vector<int> bins(HistogramBins);
        // Not zero, since the constructor keeps highest_ above lowest_.
        const double span = std::log(highest_ / lowest_);
        for (const InsertRecord& record : records_) {
            if (record.Result != InsertResult::Inserted || !record.EndsUnit())
                continue;
            // On an axis from 0.1 to 10 ms, a time of 2 ms lies at log(20) / log(100), about 0.65
            // of the way, and 0.65 of 60 bins puts it in bin 39.
            const double position =
                std::log(Milli(RowTimeUs(record.UnitTimeUs(), record.UnitRows)) / lowest_) / span *
                HistogramBins;
            // A time equal to highest_ comes out at 60, one past the last bin, and is counted in
            // bin 59. The clamp comes before the cast, so a negative position cannot become a huge
            // index.
            bins[static_cast<std::size_t>(std::clamp(position, 0.0, HistogramBins - 1.0))]++;
        }
        const int most = *std::max_element(bins.begin(), bins.end());
        const std::vector<double> xTicks = Ticks(std::max(most, 1), 4);
        const double xTop = xTicks.back();
        Frame(area, xTicks, xTop, "number of inserts");

        painter_.setPen(QPen(Committed.darker(150), 0.5));
        painter_.setBrush(Committed);
        // Bin 0 lies at the bottom and the bars grow to the right. Bins are equal steps of the
        // logarithm, as heights in Y are, so a bar lies level with the scatter's dots of the same
        // time.
        const double binHeight = area.height() / HistogramBins;
        for (int i = 0; i < HistogramBins; ++i)
            if (bins[i] > 0)
                painter_.drawRect(QRectF(area.left(), area.bottom() - (i + 1) * binHeight,
                                         bins[i] / xTop * area.width(), binHeight));
        Percentiles(area, true);
    }

    // One bar across area, the mean insert's time split into its steps, each labelled with its share.
    void StepSplit(const QRectF& area)
    {
        const struct {
            const char* name;
            double mean;
            QColor colour;
        } steps[] = {{"draw id", statistics_.DrawId.Mean, DrawIdColour},
                     {"send row", statistics_.SendRow.Mean, SendRowColour},
                     {"commit", statistics_.Commit.Mean, CommitColour}};
        // The shares are of the three steps' sum, so the parts fill the bar exactly. With nothing
        // measured there is no bar, and no division by zero.
        const double total = steps[0].mean + steps[1].mean + steps[2].mean;
        if (total <= 0)
            return;
        painter_.setPen(Ink);
        const QRectF caption(area.left(), area.top(), area.width(), 20);
        painter_.drawText(
            caption, Qt::AlignLeft | Qt::AlignVCenter,
            QString("the mean insert, %1, by step:").arg(Milliseconds(static_cast<std::int64_t>(total))));
        const QRectF bar(area.left(), caption.bottom() + 2, area.width(),
                         area.height() - caption.height() - 2);
        double left = bar.left();
        for (const auto& step : steps) {
            // Means of 100, 300 and 600 microseconds on a bar 1260 pixels wide give parts of 126,
            // 378 and 756 pixels.
            const double width = step.mean / total * bar.width();
            const QRectF part(left, bar.top(), width, bar.height());
            painter_.fillRect(part, step.colour);
            const QString label = QString("%1 %2 (%3%)")
                                      .arg(step.name, Milliseconds(static_cast<std::int64_t>(step.mean)))
                                      .arg(step.mean / total * 100, 0, 'f', 0);
            // A label too long for its part goes without its time.
            const QString shown = painter_.fontMetrics().horizontalAdvance(label) + 8 < width ? label
                : painter_.fontMetrics().horizontalAdvance(step.name) + 8 < width ? QString(step.name)
                                                                                  : QString();
            painter_.setPen(Qt::white);
            painter_.drawText(part, Qt::AlignCenter, shown);
            left += width;
        }
        painter_.setPen(QPen(Ink, 1));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(bar);
    }

    void Empty(const QRectF& area)
    {
        painter_.setPen(Ink);
        painter_.drawText(area, Qt::AlignCenter, "no insert was committed");
    }

private:
    double Y(const QRectF& area, double ms) const
    {
        // Pixels count downwards, so the height is taken off the bottom: lowest_ lies on the
        // bottom edge, highest_ on the top edge, and 1 ms halfway up an axis from 0.1 to 10. ms
        // must be above 0.
        return area.bottom() - std::log(ms / lowest_) / std::log(highest_ / lowest_) * area.height();
    }

    // Background, grid, frame and the horizontal axis with its ticks and label.
    void Frame(const QRectF& area, const std::vector<double>& xTicks, double xTop, const QString& label)
    {
        painter_.fillRect(area, Qt::white);
        // Fainter lines at every whole step of each decade help to read a time between two ticks.
        painter_.setPen(QPen(Grid.lighter(108), 1));
        // The strict comparisons leave out both ends of the axis, where the frame itself is drawn.
        for (double power = std::pow(10.0, std::floor(std::log10(lowest_))); power < highest_; power *= 10)
            for (int step = 1; step < 10; ++step)
                if (step * power > lowest_ && step * power < highest_)
                    painter_.drawLine(QPointF(area.left(), Y(area, step * power)),
                                      QPointF(area.right(), Y(area, step * power)));
        painter_.setPen(QPen(Grid.darker(108), 1));
        // The same ticks that TimeAxis labels, drawn over the fainter lines, so the labelled ones
        // stand out in both panels.
        for (const double ms : LogTicks(lowest_, highest_))
            painter_.drawLine(QPointF(area.left(), Y(area, ms)), QPointF(area.right(), Y(area, ms)));
        for (const double tick : xTicks) {
            const double x = area.left() + tick / xTop * area.width();
            painter_.setPen(QPen(Grid, 1));
            painter_.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
            painter_.setPen(Ink);
            painter_.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 5));
            painter_.drawText(QRectF(x - 50, area.bottom() + 6, 100, 20), Qt::AlignHCenter | Qt::AlignTop,
                              QString::number(static_cast<qint64>(tick)));
        }
        painter_.setPen(QPen(Ink, 1));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(area);
        painter_.drawText(QRectF(area.left(), area.bottom() + 28, area.width(), 22), Qt::AlignCenter, label);
    }

    // Called for the scatter only; the histogram beside it has the same heights and needs no
    // labels of its own.
    void TimeAxis(const QRectF& area)
    {
        painter_.setPen(Ink);
        for (const double ms : LogTicks(lowest_, highest_)) {
            painter_.drawLine(QPointF(area.left() - 5, Y(area, ms)), QPointF(area.left(), Y(area, ms)));
            painter_.drawText(QRectF(area.left() - 70, Y(area, ms) - 10, 62, 20),
                              Qt::AlignRight | Qt::AlignVCenter, TimeLabel(ms));
        }
        painter_.save();
        // The origin moves to the middle of the axis and turns a quarter, so the text runs upwards
        // and its box is as wide as the area is high. The restore brings back the coordinates that
        // the next panel is drawn in.
        painter_.translate(area.left() - 78, area.center().y());
        painter_.rotate(-90);
        painter_.drawText(QRectF(-area.height() / 2, -22, area.height(), 22), Qt::AlignCenter,
                          "time per insert (ms, logarithmic)");
        painter_.restore();
    }

    // The p50 and p99 lines across area, labelled on the histogram's side.
    void Percentiles(const QRectF& area, bool labelled)
    {
        const struct {
            const char* name;
            std::int64_t value;
            QColor colour;
        } lines[] = {{Statistic::P50.Text, statistics_.P50, P50Colour}, {Statistic::P99.Text, statistics_.P99, P99Colour}};
        // Worked out before the loop, because the p50's label, drawn first, depends on where the
        // p99's line is.
        const double p99Y = Y(area, Milli(statistics_.P99));
        for (const auto& line : lines) {
            const double y = Y(area, Milli(line.value));
            painter_.setPen(QPen(line.colour, 2, Qt::DashLine));
            painter_.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            if (!labelled)
                continue;
            const QString text = QString("%1 %2").arg(line.name, Milliseconds(line.value));
            // Above its line; the p50's goes below it when the p99's label would cover it.
            const bool below = line.value == statistics_.P50 && y - p99Y < 22;
            // Labels end at the right edge. If the p99's line is 10 pixels above the p50's, the
            // difference is under 22 and the p50's label starts 3 pixels below its own line.
            const double width = painter_.fontMetrics().horizontalAdvance(text) + 8;
            const QRectF box(area.right() - width - 4, below ? y + 3 : y - 21, width, 18);
            // Almost opaque, so the text stays readable over the bars.
            painter_.fillRect(box, QColor(255, 255, 255, 220));
            painter_.setPen(line.colour.darker(130));
            painter_.drawText(box, Qt::AlignCenter, text);
        }
    }

    QPainter painter_;
    // References to the caller's data, which must outlive the plot.
    const std::vector<InsertRecord>& records_;
    const RunStatistics& statistics_;
    // The ends of the time axis in milliseconds; the constructor replaces both values and keeps
    // highest_ above lowest_.
    double lowest_ = 1;
    double highest_ = 10;
};

}  // namespace

QImage DrawRunPlot(const std::vector<InsertRecord>& records, const RunStatistics& statistics,
                   const std::string& title, const std::string& engine)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(248, 248, 248));
    // Declared after image, so that the painter inside ends before the image it draws on goes
    // away.
    Plot plot(image, records, statistics);
    QString figures;
    for (const auto& [name, value] :
         {std::pair{Statistic::P50, statistics.P50}, std::pair{Statistic::P90, statistics.P90},
          std::pair{Statistic::P99, statistics.P99}, std::pair{Statistic::P999, statistics.P999},
          std::pair{Statistic::Max, statistics.Max}})
        figures += QString("%1%2 %3").arg(figures.isEmpty() ? "" : ", ", name.Text, Milliseconds(value));
    plot.Title(QString::fromStdString(title),
               QString("%1 inserts committed, one dot each: %2; %3 rows/s")
                   .arg(statistics.Committed)
                   .arg(figures)
                   .arg(statistics.RowsPerSecond, 0, 'f', 1),
               engine.empty() ? QString() : "the engine, per insert: " + QString::fromStdString(engine));
    // The height comes to 550 pixels: 96 above for the titles, 70 below for the axis labels, then
    // the step bar and its margin. The histogram takes the 330 pixels from 1030 to 1360.
    const QRectF scatter(100, 96, 900, Height - 96 - 70 - StepSplitHeight - 16);
    const QRectF histogram(scatter.right() + 30, scatter.top(), Width - scatter.right() - 30 - 40,
                           scatter.height());
    // Without committed inserts there are no times to scale the axis by, so the picture holds the
    // titles and one sentence; rolled-back units are not drawn either.
    if (statistics.Committed == 0) {
        plot.Empty(scatter);
        return image;
    }
    plot.Scatter(scatter);
    plot.Histogram(histogram);
    // Runs from 100 to 1360, from the scatter's left edge to the histogram's right one.
    plot.StepSplit(
        QRectF(scatter.left(), Height - StepSplitHeight - 12, Width - scatter.left() - 40, StepSplitHeight));
    return image;
}

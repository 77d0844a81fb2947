/*
 * Turns the runs' insert times into one image. A first pass over the times fixes the ends of the
 * logarithmic axis, and two small functions then map milliseconds and shares to pixels for
 * everything drawn after. Painting goes from back to front: title, white plot area, grid with its
 * labels, the curves with their legend, and the frame last. A run's place in the list picks both
 * its colour and its legend row.
 */
#include "runner/compare/ComparePlot.h"

#include "runner/identity/ProgramName.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Width = 1200;
constexpr int Height = 700;
const QRectF Area(100, 70, 1040, 540);
const QColor Ink(40, 40, 40);
const QColor Grid(225, 225, 225);
// Distinct on screen and in grey print.
const QColor Lines[] = {{31, 119, 180}, {214, 39, 40}, {44, 160, 44},  {148, 103, 189},
                        {255, 127, 14}, {140, 86, 75}, {23, 190, 207}, {127, 127, 127}};

}  // namespace

QImage DrawComparePlot(const std::vector<SavedRun>& runs)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(248, 248, 248));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);

    // Zero stands for no time seen yet, so the first time replaces it instead of zero winning the
    // minimum. With no times at all both stay zero and the clamps to 1 below still give the
    // logarithms a valid input.
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
    for (const SavedRun& run : runs)
        for (const std::int64_t time : run.TimesUs) {
            lowest = lowest == 0 ? time : std::min(lowest, time);
            highest = std::max(highest, time);
        }
    // Whole decades of milliseconds around every time.
    const double from =
        std::pow(10.0, std::floor(std::log10(std::max(static_cast<double>(lowest), 1.0) / 1000.0)));
    // Times from 2500 to 42000 us are 2.5 to 42 ms, so the axis runs from 1 to 100 ms. When the
    // times all equal one power of ten both ends would coincide; the floor of ten times the start
    // keeps the divisor in x from being zero.
    const double to =
        std::max(from * 10,
                 std::pow(10.0, std::ceil(std::log10(std::max(static_cast<double>(highest), 1.0) / 1000.0))));
    // Equal ratios take equal widths: on an axis from 1 to 100 ms, 10 ms lies halfway, at 100 +
    // 0.5 * 1040 = 620.
    const auto x = [&](double ms) {
        return Area.left() + std::log(ms / from) / std::log(to / from) * Area.width();
    };
    // Pixels grow downwards, so a share is subtracted from the bottom edge: 0 lies at 610, 0.5 at
    // 340 and 1 at 70.
    const auto y = [&](double share) { return Area.bottom() - share * Area.height(); };

    painter.setPen(Ink);
    QFont title = font;
    title.setPixelSize(20);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 15, Width, 30), Qt::AlignCenter,
                     QString::fromStdString(MessagePrefix) + "insert times of the runs compared");
    painter.setFont(font);
    painter.fillRect(Area, Qt::white);
    // Repeated multiplication by ten can land slightly above the end, so the 0.1% allowance keeps
    // the last decade's line and label. Within the last decade it lets only step 1 through.
    for (double decade = from; decade <= to * 1.001; decade *= 10) {
        for (int step = 1; step < 10 && decade * step <= to * 1.001; ++step) {
            painter.setPen(QPen(step == 1 ? Grid.darker(110) : Grid, 1));
            painter.drawLine(QPointF(x(decade * step), Area.top()), QPointF(x(decade * step), Area.bottom()));
        }
        painter.setPen(Ink);
        painter.drawText(QRectF(x(decade) - 50, Area.bottom() + 6, 100, 20), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(decade) + " ms");
    }
    for (int tenth = 0; tenth <= 10; ++tenth) {
        painter.setPen(QPen(Grid, 1));
        painter.drawLine(QPointF(Area.left(), y(tenth / 10.0)), QPointF(Area.right(), y(tenth / 10.0)));
        painter.setPen(Ink);
        painter.drawText(QRectF(Area.left() - 60, y(tenth / 10.0) - 10, 52, 20),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(tenth * 10) + "%");
    }
    painter.drawText(QRectF(Area.left(), Area.bottom() + 30, Area.width(), 22), Qt::AlignCenter,
                     "time per insert (logarithmic)");
    // Rotating turns the whole coordinate system, so the label is laid out around a moved origin,
    // and the restore must come before the curves are drawn.
    painter.save();
    painter.translate(Area.left() - 75, Area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-Area.height() / 2, -22, Area.height(), 22), Qt::AlignCenter,
                     "inserts at or below the time");
    painter.restore();

    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Sorted in a copy, since the runs are the caller's. A run without times draws nothing but
        // still counts in i, so the other runs keep their colours and legend rows.
        std::vector<std::int64_t> times = runs[i].TimesUs;
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        // A step up at each time, by one insert's share.
        QPainterPath path(QPointF(x(static_cast<double>(times.front()) / 1000.0), y(0)));
        // With four times each rise is a quarter: the second goes level at 25% to its time, then
        // up to 50%. Equal times stack their rises at one x, and the last rise ends at exactly
        // 100%.
        for (std::size_t n = 0; n < times.size(); ++n) {
            const double at = x(static_cast<double>(times[n]) / 1000.0);
            path.lineTo(at, y(static_cast<double>(n) / static_cast<double>(times.size())));
            path.lineTo(at, y(static_cast<double>(n + 1) / static_cast<double>(times.size())));
        }
        // The colours repeat after the eighth run.
        const QColor colour = Lines[i % std::size(Lines)];
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        const QString legend = QString("%1 (%2 inserts, p50 %3 ms)")
                                   .arg(QString::fromStdString(runs[i].Name))
                                   .arg(times.size())
                                   .arg(static_cast<double>(runs[i].P50) / 1000.0, 0, 'f', 2);
        // Bottom right, where the lines that climb from left to right leave room.
        const QRectF entry(Area.right() - 536, Area.bottom() - 12 - static_cast<double>(runs.size() - i) * 22,
                           520, 20);
        painter.fillRect(entry.adjusted(-6, 0, 0, 0), QColor(255, 255, 255, 220));
        painter.fillRect(QRectF(entry.left(), entry.center().y() - 2, 24, 4), colour);
        painter.setPen(Ink);
        painter.drawText(entry.adjusted(32, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, legend);
    }
    painter.setPen(QPen(Ink, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(Area);
    return image;
}

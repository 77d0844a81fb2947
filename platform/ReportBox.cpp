/*
 * Installs a scroll bar that can hold its repaints and wraps each append in one batch.
 */
#include "platform/ReportBox.h"

#include "platform/ScrollBar.h"

#include <optional>

void PrepareForAppends(QPlainTextEdit& box)
{
    // The box takes it over as its own.
    box.setVerticalScrollBar(new TScrollBar(Qt::Vertical));
}

void AppendLine(QPlainTextEdit& box, const QString& line)
{
    // Declared before the append so that it ends after it; with another kind of bar it stays
    // empty.
    std::optional<TScrollBar::Batch> batch;
    if (auto* bar = qobject_cast<TScrollBar*>(box.verticalScrollBar()))
        batch.emplace(*bar);
    box.appendPlainText(line);
}

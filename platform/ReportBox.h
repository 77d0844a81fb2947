#pragma once

#include <QPlainTextEdit>
#include <QString>

// A plain-text box that grows a line at a time, as the window's report does, made cheap to grow
// without a change to anything it shows: its scroll bar repaints only what an appended line changed
// in it.
void PrepareForAppends(QPlainTextEdit& box);

// Adds line at the end of box as the box's own append does; on a prepared box, with the saving above.
void AppendLine(QPlainTextEdit& box, const QString& line);

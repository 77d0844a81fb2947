#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

// A control of a window found by its object name, as the window's layout names it.
template <class Widget>
Widget& Control(const QWidget& window, const char* name)
{
    return *window.findChild<Widget*>(name);
}

// The lines of the window's report box, Memo1.
inline std::vector<std::string> ReportLines(const QWidget& window)
{
    std::vector<std::string> lines;
    const QString text = Control<QPlainTextEdit>(window, "Memo1").toPlainText();
    if (!text.isEmpty())
        for (const QString& line : text.split('\n'))
            lines.push_back(line.toStdString());
    return lines;
}

#pragma once

#include <QString>

#include <cstdio>
#include <string>

// The small pieces of text that the runner's reports are made of.

// printf's formatting into a string, for a line of at most 255 characters.
template <class... Values>
std::string Format(const char* format, Values... values)
{
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// A number with decimals after the point.
inline std::string Fixed(double value, int decimals)
{
    return Format("%.*f", decimals, value);
}

inline QString QText(const std::string& text)
{
    return QString::fromStdString(text);
}

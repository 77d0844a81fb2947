#pragma once

#include <QString>

#include <cstdio>
#include <string>

// The small pieces of text that the runner's reports are made of.

// printf's formatting into a string.
template <class... Values>
std::string Format(const char* format, Values... values)
{
    std::string text(256, '\0');
    int length = std::snprintf(text.data(), text.size(), format, values...);
    if (length >= static_cast<int>(text.size())) {
        text.resize(static_cast<std::size_t>(length) + 1);
        length = std::snprintf(text.data(), text.size(), format, values...);
    }
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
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

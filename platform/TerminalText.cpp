#include "platform/TerminalText.h"

#include <cstdio>
#include <cwchar>

#include <locale.h>

namespace {

// The C library's UTF-8 tables in the calling thread for as long as it lives, whatever the process's
// locale is.
class Utf8InThisThread {
public:
    Utf8InThisThread() : previous_(utf8_ ? uselocale(utf8_) : nullptr) { }
    ~Utf8InThisThread()
    {
        if (utf8_)
            uselocale(previous_);
    }
    Utf8InThisThread(const Utf8InThisThread&) = delete;
    Utf8InThisThread& operator=(const Utf8InThisThread&) = delete;

private:
    static inline const locale_t utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    locale_t previous_;
};

// One character of text from at: its bytes (0 for a byte that starts no valid UTF-8 character) and
// its code point.
struct Decoded {
    std::size_t Bytes = 0;
    wchar_t Point = 0;
};

Decoded Decode(const std::string& text, std::size_t at)
{
    std::mbstate_t state{};
    wchar_t point = 0;
    const std::size_t length = std::mbrtowc(&point, text.data() + at, text.size() - at, &state);
    if (length == 0)  // the NUL character
        return {1, 0};
    if (length > text.size() - at)  // invalid, or cut short
        return {};
    return {length, point};
}

bool IsControl(wchar_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// A character that is no valid UTF-8 takes a column as its escape's first byte would.
std::size_t Columns(const Decoded& character)
{
    const int width = character.Bytes > 0 ? wcwidth(character.Point) : 1;
    return width < 0 ? 1 : static_cast<std::size_t>(width);
}

}  // namespace

std::string EscapeControls(const std::string& text)
{
    const Utf8InThisThread utf8;
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded character = Decode(text, at);
        if (character.Bytes > 0 && !IsControl(character.Point)) {
            shown.append(text, at, character.Bytes);
            at += character.Bytes;
            continue;
        }
        // A control character of two bytes (C1) is escaped byte by byte, as an invalid byte is.
        const std::size_t bytes = character.Bytes > 0 ? character.Bytes : 1;
        for (std::size_t i = 0; i < bytes; ++i) {
            const auto byte = static_cast<unsigned char>(text[at + i]);
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += byte == '\n' ? "\\n" : byte == '\t' ? "\\t" : byte == '\r' ? "\\r" : escape;
        }
        at += bytes;
    }
    return shown;
}

std::string FitColumns(const std::string& text, std::size_t columns)
{
    const Utf8InThisThread utf8;
    std::string fitted;
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded character = Decode(text, at);
        const std::size_t bytes = character.Bytes > 0 ? character.Bytes : 1;
        if (used + Columns(character) > columns)
            break;
        fitted.append(text, at, bytes);
        used += Columns(character);
        at += bytes;
    }
    return fitted + std::string(columns - used, ' ');
}

std::size_t ColumnsOf(const std::string& text)
{
    const Utf8InThisThread utf8;
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded character = Decode(text, at);
        used += Columns(character);
        at += character.Bytes > 0 ? character.Bytes : 1;
    }
    return used;
}

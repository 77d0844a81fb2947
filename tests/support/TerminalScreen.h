#pragma once

#include <string>
#include <vector>

// What a terminal shows of the bytes written to it, as far as the runner's output needs: printable
// bytes written over the line at the cursor, carriage return, line feed, and the erasing of a line's
// rest (ESC [ K); other escape sequences are taken and shown as nothing. A test reads the screen at
// a moment, as a user sees it, rather than the stream of bytes that made it.
class TerminalScreen {
public:
    explicit TerminalScreen(const std::string& written)
    {
        lines_.emplace_back();
        for (std::size_t at = 0; at < written.size(); ++at) {
            const char c = written[at];
            if (c == '\r') {
                column_ = 0;
            } else if (c == '\n') {
                ++row_;
                if (row_ == lines_.size())
                    lines_.emplace_back();
            } else if (c == '\x1b' && at + 1 < written.size() && written[at + 1] == '[') {
                std::size_t end = at + 2;
                while (end < written.size() && !(written[end] >= '@' && written[end] <= '~'))
                    ++end;
                if (end < written.size() && written[end] == 'K' && column_ < lines_[row_].size())
                    lines_[row_].resize(column_);
                at = end;
            } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                std::string& line = lines_[row_];
                if (column_ < line.size())
                    line[column_] = c;
                else
                    line.append(column_ - line.size(), ' ').push_back(c);
                ++column_;
            }
        }
    }

    // The line the cursor is on: where a progress line stands.
    const std::string& CursorLine() const { return lines_[row_]; }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
};

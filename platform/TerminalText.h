#pragma once

#include <cstddef>
#include <string>

// Text from a file, as a terminal may be shown it: every control character (C0, DEL, C1) and every
// byte that is no part of valid UTF-8 written as an escape ("\x1b", "\n", "\xff"), so that a label
// can neither move the cursor, clear the screen nor set the terminal's title.
std::string EscapeControls(const std::string& text);

// text cut to at most columns columns, never inside a character, and padded with spaces to exactly
// that many: wide East Asian characters take two, combining marks none.
std::string FitColumns(const std::string& text, std::size_t columns);

// The columns that text takes on a terminal, counted as FitColumns counts them.
std::size_t ColumnsOf(const std::string& text);

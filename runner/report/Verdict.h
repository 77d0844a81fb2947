#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A comparison's verdict in words, the way hyperfine says "1.13 ± 0.02 times faster": ratio is the
// median time of name over the baseline's, low and high its interval (none without one).
//   "forced-writes=off: 9.8× faster [7.1×, 13.6×]"
//   "page-size=16384: no difference to be sure of (the interval holds 1)"
//   "forced-writes=on #2: 1.04× slower, without an interval: too few blocks for an interval"
// without says why there is no interval when there is none.
std::string Verdict(const std::string& name, double ratio, std::optional<double> low,
                    std::optional<double> high, const std::string& without);

// A row of a table whose first column is a name: the name cut to nothing and padded to width, then
// the rest; a name wider than width gets a line of its own (cut to 100 columns), the rest following
// under the column.
std::vector<std::string> TableRow(const std::string& name, std::size_t width, const std::string& rest);

// The width of a table's first column for names: the widest of them, at least the heading's and at
// most most.
std::size_t NameColumn(const std::vector<std::string>& names, const std::string& heading, std::size_t most);

// A note under a table on name: "name: note", the name as the tables show it and never split, the
// note's words within 100 columns, the lines after the first indented.
std::vector<std::string> NoteLines(const std::string& name, const std::string& note);

// Where a run's or a cell's units (its transactions, each of one batch execution or of rows one by
// one) hold several rows, the note that says what its figures rest on: its rows counted apart from
// its units, each unit being one sample of a row's time, its time over its rows.
//   "batch=50: 2000 rows, its figures over 40 transactions"
// None where every unit is one row.
std::vector<std::string> RowsInUnitsNote(const std::string& name, std::size_t rows, std::size_t units);

// Why a ratio over blocks has no interval of that confidence: "too few blocks for an interval (2; it
// takes 6)".
std::string TooFewBlocks(std::size_t blocks, double confidence = 0.95);

// What a ratio over blocks rests on: "over 10 blocks, coverage 97.9%".
std::string OverBlocks(std::size_t blocks, double coverage);

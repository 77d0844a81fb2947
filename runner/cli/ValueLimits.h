#pragma once

#include "runner/load/PayloadRequest.h"

#include <cstdint>

// The bounds of the command line's values, each in the unit its value is checked in, with the reason
// for it. The value parsers (OptionValues.h) check every value against its entry once it is in that
// unit, and say the bound, the unit and the reason when it is out of bounds.
struct ValueLimit {
    double Least;
    double Most;
    const char* Unit;
    // Why no more; and why no less, where less is not plainly meaningless.
    const char* Reason;
    const char* LeastReason = nullptr;
};

namespace Limits {

inline constexpr ValueLimit Count{0, 2147483647, "inserts", "an insert's index is a 32-bit number"};
inline constexpr ValueLimit Clients{1, 256, "clients", "each client is a connection and a thread of its own",
                                    "a run without a client makes no insert"};
// --time and --warmup.
inline constexpr ValueLimit Duration{
    0.001, 31536000, "s", "a year is longer than any run needs, and keeps its deadline on the clock",
    "a run shorter than a millisecond ends before its first insert does"};
inline constexpr ValueLimit Pause{0, 3600000, "ms",
                                  "an hour between two inserts is longer than any pace needs"};
inline constexpr ValueLimit Rate{0.001, 1000000, "rows/s", "a million rows a second are more than any engine stores",
                                 "a row every 1000 s is slower than any load needs"};
inline constexpr ValueLimit ReportInterval{0.1, 86400, "s", "a day between two lines is more than any run waits for",
                                           "more than ten lines a second cost the run, and nobody reads them"};
inline constexpr ValueLimit BlobSize{0, static_cast<double>(MaxBlobBytes), "bytes",
                                     "1 GiB a blob is as much as a row is sent with here"};
inline constexpr ValueLimit EngineSampleEvery{1, 2147483647, "inserts",
                                              "an insert's index is a 32-bit number"};
inline constexpr ValueLimit PageBuffers{0, 2147483647, "pages", "Firebird stores the number in 32 bits"};
inline constexpr ValueLimit Seed{0, 2147483647, "",
                                 "a seed of 31 bits is as many byte sequences as anyone tells apart"};
// A server's, in --database and --server.
inline constexpr ValueLimit Port{1, 65535, "", "a TCP port"};
// How the application writes.
inline constexpr ValueLimit RowsPerTransaction{
    1, 1000000, "rows", "a million rows a transaction are more than any application commits"};
inline constexpr ValueLimit Batch{0, 1000000, "rows",
                                  "a million rows a batch are more than any buffer holds"};
inline constexpr ValueLimit SegmentSize{1, 65535, "bytes",
                                        "the client takes at most 65535 bytes in one call"};
// An experiment's: every cell is a database of its own whose clients stay connected from the first
// block to the last.
inline constexpr ValueLimit Cells{1, 64, "cells",
                                  "each cell is a database of its own, its clients connected throughout"};
inline constexpr ValueLimit Blocks{1, 100000, "blocks",
                                   "a hundred thousand blocks are more than any interval needs"};
inline constexpr ValueLimit BlockRows{1, 1000000, "rows",
                                      "a million rows a block are more than any drift allows"};
// --blocks times --block-rows: a client's inserts in an experiment.
inline constexpr ValueLimit ExperimentRows{1, 2147483647, "inserts a client",
                                           "an insert's index is a 32-bit number"};

}  // namespace Limits

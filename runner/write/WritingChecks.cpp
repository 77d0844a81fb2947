/*
 * Tests a writing mode against the writer asked for, then the engine's version, then the batch
 * size, and returns the words of the first rule broken, or an empty string.
 */
#include "runner/write/WritingChecks.h"

std::string WritingRefused(const WritingMode& mode, int engineMajor, const std::string& who)
{
    // Only an explicit request can clash: with no writer asked for, WrittenBy falls back to the
    // runner's.
    if (mode.WriterAsked == Writer::Window && !mode.WindowsWay())
        return (who.empty() ? std::string("--writer window") : who) +
            ": the window's insert writes one row a transaction, row by row, its segmented blobs 65535 "
            "bytes a call; give --writer runner for any other way";
    if (mode.Batch == 0)
        return {};
    const std::string what = who.empty() ? std::string("--batch") : who;
    // The batch interface came with Firebird 4.
    if (engineMajor != 0 && engineMajor < 4)
        return what + " needs Firebird 4 or 5, whose batch interface Firebird " +
            std::to_string(engineMajor) + " lacks: give --engine 4 or 5";
    // UnitRows equals Batch when no count is given, so only a given one can fail: 500 rows with
    // --batch 200.
    if (mode.UnitRows() > mode.Batch)
        return what + ": --rows-per-transaction " + std::to_string(mode.UnitRows()) +
            " is more than --batch " + std::to_string(mode.Batch) +
            ": a transaction holds one batch's execution, since Firebird 4 and 5 refuse the blobs of a "
            "second one in some transactions (\"invalid BLOB ID\")";
    return {};
}

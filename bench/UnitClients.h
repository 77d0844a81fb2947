#pragma once

#include "runner/write/WritingMode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TestDatabase;

// A way of writing that the benchmark compares: the window's insert (no mode), or a mode of the
// runner's own writer.
struct WayOfWriting {
    std::string Name;
    std::optional<WritingMode> Mode;

    std::int32_t UnitRows() const { return Mode ? Mode->UnitRows() : 1; }
};

// The window's insert, 10 rows a transaction, stream blobs in calls of 4 KiB and, where the client
// library has them (Firebird 4 and later), batches of 50 with segmented and with stream blobs.
std::vector<WayOfWriting> WaysOfWriting();

// One client of a comparison's side: a connection of its own to a database, writing one commit unit
// at a time, each row with the built-in BMP picture in BLOB1 and the JPEG in the other three.
class UnitClient {
public:
    virtual ~UnitClient() = default;
    // Writes and commits one unit; its time in microseconds, around the calls alone.
    virtual std::int64_t WriteUnit() = 0;
};

// The tool's: the calls that the runner's clients make, on a data module of its own (the window's
// InsertBlob, or the runner's writer for the mode). Raises when a unit is not committed.
std::unique_ptr<UnitClient> ToolClient(const TestDatabase& database, const WayOfWriting& way);

// The native loop's that writes the same way, straight on Firebird's client API.
std::unique_ptr<UnitClient> NativeClient(const TestDatabase& database, const WayOfWriting& way);

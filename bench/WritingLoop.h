#pragma once

#include "runner/write/WritingMode.h"

#include <cstdint>
#include <memory>

class TestDatabase;

// The native counterpart of the runner's own writer: a minimal loop straight on Firebird's OO API
// that writes a commit unit as the mode says, with the built-in BMP file in BLOB1 and the JPEG file
// in the other three. Rows per transaction: each row's id drawn by GEN_ID in the unit's transaction,
// its blobs created with the mode's blob parameter block and segments, one commit. A batch: the ids
// drawn by the insert, the blobs inline (addBlob, appendBlobData), one execution and one commit.
class WritingLoop {
public:
    WritingLoop(const TestDatabase& database, const WritingMode& mode);
    ~WritingLoop();
    WritingLoop(const WritingLoop&) = delete;
    WritingLoop& operator=(const WritingLoop&) = delete;

    // Writes and commits one unit of the mode's rows; returns how long that took, in microseconds.
    std::int64_t WriteUnit();

private:
    // The Firebird side, kept out of this header.
    struct Native;
    std::unique_ptr<Native> native_;
};

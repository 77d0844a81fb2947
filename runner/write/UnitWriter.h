#pragma once

#include "datamodules/DModule_BlobBDE.h"
#include "platform/db/RowInsert.h"
#include "runner/write/WritingMode.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The moments of one commit unit, for the front that records them: each row begun, then the commit.
struct UnitSteps {
    using Clock = std::chrono::steady_clock;
    struct Row {
        std::optional<std::int32_t> Id;
        std::optional<Clock::time_point> IdDrawn;
        // The row and its blobs are on the server.
        std::optional<Clock::time_point> Posted;
    };
    // The rows begun, in order: all the unit's rows, or up to the one that failed.
    std::vector<Row> Rows;
    // The rows the unit was to hold.
    std::int32_t Planned = 0;
    // On a failure, which rolled the whole unit back: Firebird's error code (0 for a failure of
    // another kind), and its text.
    std::optional<long> RollbackCode;
    std::string Failure;
};

// The runner's own writer on one client's connection: a transaction of rows, each with a fresh ID
// from GEN_BLOB_ID drawn in that transaction and its four blobs written as the mode says, then one
// commit. It must end before the connection closes.
class UnitWriter {
public:
    UnitWriter(TDM_BlobBDE& module, const WritingMode& mode, TBlobData blobs);

    // Inserts rows rows in one transaction and commits it: true when committed. A failure inside
    // the transaction rolls it back, rows already inserted with it, and returns false with Steps()
    // saying why; a failure to start the transaction raises.
    bool Write(std::int32_t rows);
    const UnitSteps& Steps() const { return steps_; }

private:
    TDM_BlobBDE& module_;
    TQuery drawId_;
    TRowInsert insert_;
    TBlobData blobs_;
    std::array<std::span<const std::uint8_t>, 4> blobBytes_;
    UnitSteps steps_;
};

#pragma once

#include "datamodules/DModule_BlobBDE.h"
#include "runner/write/WritingMode.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The moments of one commit unit, for the front that records them: each row begun, then the commit.
struct UnitSteps {
    using Clock = std::chrono::steady_clock;
    struct Row {
        std::optional<std::int32_t> Id;
        std::optional<Clock::time_point> IdDrawn;
        // The row and its blobs are on the server, or in a batch: in the batch's buffer.
        std::optional<Clock::time_point> Posted;
        // Firebird's words for a row that a batch refused.
        std::optional<std::string> Refusal;
    };
    // The rows begun, in order: all the unit's rows, or up to the one that failed.
    std::vector<Row> Rows;
    // The rows went in batches: their ids are the insert's own, and a row's time on the server is
    // not its own but its batch's.
    bool Batched = false;
    // On a failure, which rolled the whole unit back: Firebird's error code (0 for a failure of
    // another kind, or for rows that a batch refused), and its text.
    std::optional<long> RollbackCode;
    std::string Failure;
    // The failure is one that every later unit meets too, such as a missing table or no permission.
    bool FailureRecurs = false;
};

// One client's writer of commit units on its connection. It must end before the connection closes.
class UnitWriter {
public:
    virtual ~UnitWriter() = default;

    // Inserts rows rows in one transaction and commits it: true when committed. A failure inside
    // the transaction rolls it back, rows already inserted with it, and returns false with Steps()
    // saying why; a failure to start the transaction raises.
    virtual bool Write(std::int32_t rows) = 0;
    const UnitSteps& Steps() const { return steps_; }

protected:
    UnitSteps steps_;
};

// The writer that mode asks for on module's open connection, each row carrying blobs: a transaction
// of rows, each with a fresh ID from GEN_BLOB_ID drawn in that transaction and its four blobs written
// as the mode says, then one commit; or the rows in batches (Firebird 4 and later), their ids drawn by
// the insert itself. Raises EDatabaseError when the batch interface cannot be had.
std::unique_ptr<UnitWriter> MakeUnitWriter(TDM_BlobBDE& module, const WritingMode& mode, TBlobData blobs);

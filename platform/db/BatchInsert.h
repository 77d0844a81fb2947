#pragma once

#include "platform/db/BatchLayout.h"
#include "platform/db/BlobWriting.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TDatabase;

// One prepared INSERT whose parameters are blobs alone, its rows sent through Firebird's batch
// interface (Firebird 4 and later) and run together in the connection's explicit transaction, with
// each row's record count and every refusal kept. Its blobs are of the writing's type, handed over
// in its segments; they go inline while rowsPerBatch rows of rowBlobBytes fit in bufferLimit, and
// are registered otherwise (BatchBlobsFor). The batch's buffer is sized for rowsPerBatch rows either
// way, up to bufferLimit, since Firebird's default of 16 MB holds far fewer. It must end before its
// connection closes.
class TBatchInsert {
public:
    // Raises EDatabaseError when the client or the server has no batch interface.
    TBatchInsert(TDatabase& database, const std::string& sql, TBlobWriting writing, std::int32_t rowsPerBatch,
                 std::size_t rowBlobBytes, std::size_t bufferLimit = MaxBatchBuffer);
    ~TBatchInsert();
    TBatchInsert(const TBatchInsert&) = delete;
    TBatchInsert& operator=(const TBatchInsert&) = delete;

    TBatchBlobs Blobs() const { return blobs_; }
    // Adds a row with blobs to the batch. A failed Add or Execute cancels the batch, with every row
    // added since the last execution, and lets it go: whatever the failure left in it (a blob half
    // written, a full buffer) never reaches a later execution, and the next Add starts a fresh batch
    // on the same statement.
    void Add(std::span<const std::span<const std::uint8_t>> blobs);
    // The bytes of blob data that the batch holds inline now, as the batch itself counts them.
    std::int64_t InlineBlobBytes() const;
    // Runs the rows added since the last execution: for each, none when it was inserted, or
    // Firebird's words for its refusal. Raises EDatabaseError when no transaction is active or the
    // execution itself fails. Firebird 4.0.7 and 5.0.4 refuse the blobs of a second execution in
    // some transactions ("invalid BLOB ID"), inline and registered alike: run one a transaction.
    std::vector<std::optional<std::string>> Execute();

private:
    struct Batch;

    TDatabase& database_;
    TBlobWriting writing_;
    TBatchBlobs blobs_ = TBatchBlobs::Inline;
    std::unique_ptr<Batch> batch_;
};

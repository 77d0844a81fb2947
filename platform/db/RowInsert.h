#pragma once

#include "platform/db/BlobWriting.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class TDatabase;

// One prepared INSERT whose parameters are an integer followed by blobs, each row run in the
// connection's explicit transaction: for a writer that puts many rows into one transaction, with
// its blobs written as it asks. Prepared at the first row; it must end before its connection closes.
class TRowInsert {
public:
    TRowInsert(TDatabase& database, std::string sql, TBlobWriting writing);
    ~TRowInsert();
    TRowInsert(const TRowInsert&) = delete;
    TRowInsert& operator=(const TRowInsert&) = delete;

    // Writes blobs and inserts the row with key; raises EDatabaseError when no transaction is active
    // or a call fails.
    void Execute(std::int32_t key, std::span<const std::span<const std::uint8_t>> blobs);

private:
    struct Statement;

    TDatabase& database_;
    std::string sql_;
    TBlobWriting writing_;
    std::unique_ptr<Statement> statement_;
};

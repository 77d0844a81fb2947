#include "runner/write/UnitWriter.h"

#include "platform/Exception.h"
#include "platform/db/BatchInsert.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/RowInsert.h"

#include <array>
#include <span>

using Clock = std::chrono::steady_clock;

namespace {

const TQuerySettings DrawIdSettings{"SELECT GEN_ID(GEN_BLOB_ID, 1) FROM RDB$DATABASE"};
const char* const InsertSql = "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (?, ?, ?, ?, ?)";
const char* const BatchInsertSql =
    "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (NEXT VALUE FOR GEN_BLOB_ID, ?, ?, ?, ?)";

// A row's four blobs, held for as long as the writer lives, and their bytes as the inserts take them.
struct RowBytes {
    explicit RowBytes(TBlobData held) : blobs(std::move(held))
    {
        for (std::size_t i = 0; i < blobs.size(); ++i)
            bytes[i] = std::span<const std::uint8_t>(*blobs[i]);
    }

    std::size_t Total() const
    {
        std::size_t total = 0;
        for (const std::span<const std::uint8_t> blob : bytes)
            total += blob.size();
        return total;
    }

    TBlobData blobs;
    std::array<std::span<const std::uint8_t>, 4> bytes;
};

// Runs a unit's rows between the transaction's start and its commit; any failure rolls the whole
// transaction back. rows returns false when the unit is to be rolled back without a failure.
template <class Rows>
bool InTransaction(TDatabase& database, UnitSteps& steps, Rows&& rows)
{
    database.StartTransaction();
    try {
        if (rows()) {
            database.Commit();
            return true;
        }
        steps.RollbackCode = 0;
    } catch (const Exception& failure) {
        const auto* databaseError = dynamic_cast<const EDatabaseError*>(&failure);
        steps.RollbackCode = databaseError ? databaseError->ErrorCode() : 0;
        steps.FailureRecurs = databaseError && WillRecur(*databaseError);
        steps.Failure = failure.Message();
    }
    database.Rollback();
    return false;
}

class TransactionWriter final : public UnitWriter {
public:
    TransactionWriter(TDM_BlobBDE& module, const WritingMode& mode, TBlobData blobs)
        : database_(module.DB), drawId_(module.DB, DrawIdSettings), insert_(module.DB, InsertSql, mode.Blobs),
          row_(std::move(blobs))
    {
    }

    bool Write(std::int32_t rows) override
    {
        steps_ = {};
        steps_.Rows.reserve(static_cast<std::size_t>(rows));
        return InTransaction(database_, steps_, [&] {
            for (std::int32_t row = 0; row < rows; ++row) {
                UnitSteps::Row& step = steps_.Rows.emplace_back();
                drawId_.Open();
                try {
                    step.Id = drawId_.Fields(0).AsInteger();
                } catch (...) {
                    drawId_.Close();
                    throw;
                }
                drawId_.Close();
                step.IdDrawn = Clock::now();
                insert_.Execute(*step.Id, row_.bytes);
                step.Posted = Clock::now();
            }
            return true;
        });
    }

private:
    TDatabase& database_;
    TQuery drawId_;
    TRowInsert insert_;
    RowBytes row_;
};

// Rows in a batch, one execution a transaction. A row that the batch refuses is named and rolls
// its whole transaction back, as a failed row does row by row: the batch goes on past refusals, so
// its other rows are inserted first, and go with it.
class BatchWriter final : public UnitWriter {
public:
    BatchWriter(TDM_BlobBDE& module, const WritingMode& mode, TBlobData blobs)
        : database_(module.DB), row_(std::move(blobs))
    {
        // The batch is made, and its statement prepared, in a transaction of its own.
        database_.StartTransaction();
        try {
            // An execution holds a transaction's rows, which --rows-per-transaction may make fewer.
            batch_ = std::make_unique<TBatchInsert>(database_, BatchInsertSql, mode.Blobs, mode.UnitRows(),
                                                    row_.Total());
        } catch (...) {
            database_.Rollback();
            throw;
        }
        database_.Commit();
    }

    bool Write(std::int32_t rows) override
    {
        steps_ = {};
        steps_.Batched = true;
        steps_.Rows.reserve(static_cast<std::size_t>(rows));
        return InTransaction(database_, steps_, [&] {
            for (std::int32_t row = 0; row < rows; ++row) {
                batch_->Add(row_.bytes);
                steps_.Rows.emplace_back().Posted = Clock::now();
            }
            const std::vector<std::optional<std::string>> outcome = batch_->Execute();
            bool refused = false;
            for (std::size_t row = 0; row < outcome.size() && row < steps_.Rows.size(); ++row)
                if (outcome[row]) {
                    steps_.Rows[row].Refusal = outcome[row];
                    refused = true;
                }
            return !refused;
        });
    }

private:
    TDatabase& database_;
    RowBytes row_;
    std::unique_ptr<TBatchInsert> batch_;
};

}  // namespace

std::unique_ptr<UnitWriter> MakeUnitWriter(TDM_BlobBDE& module, const WritingMode& mode, TBlobData blobs)
{
    if (mode.Batch > 0)
        return std::make_unique<BatchWriter>(module, mode, std::move(blobs));
    return std::make_unique<TransactionWriter>(module, mode, std::move(blobs));
}

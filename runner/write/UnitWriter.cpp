#include "runner/write/UnitWriter.h"

#include "platform/Exception.h"
#include "platform/db/DatabaseError.h"

using Clock = std::chrono::steady_clock;

namespace {

const TQuerySettings DrawIdSettings{"SELECT GEN_ID(GEN_BLOB_ID, 1) FROM RDB$DATABASE"};
const char* const InsertSql = "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (?, ?, ?, ?, ?)";

}  // namespace

UnitWriter::UnitWriter(TDM_BlobBDE& module, const WritingMode& mode, TBlobData blobs)
    : module_(module), drawId_(module.DB, DrawIdSettings), insert_(module.DB, InsertSql, mode.Blobs),
      blobs_(std::move(blobs))
{
    for (std::size_t i = 0; i < blobs_.size(); ++i)
        blobBytes_[i] = std::span<const std::uint8_t>(*blobs_[i]);
}

bool UnitWriter::Write(std::int32_t rows)
{
    steps_ = {};
    steps_.Planned = rows;
    steps_.Rows.reserve(static_cast<std::size_t>(rows));
    module_.DB.StartTransaction();
    try {
        for (std::int32_t row = 0; row < rows; ++row) {
            UnitSteps::Row& step = steps_.Rows.emplace_back();
            drawId_.Open();
            step.Id = drawId_.Fields(0).AsInteger();
            drawId_.Close();
            step.IdDrawn = Clock::now();
            insert_.Execute(*step.Id, blobBytes_);
            step.Posted = Clock::now();
        }
        module_.DB.Commit();
        return true;
    } catch (const Exception& failure) {
        const auto* databaseError = dynamic_cast<const EDatabaseError*>(&failure);
        steps_.RollbackCode = databaseError ? databaseError->ErrorCode() : 0;
        steps_.Failure = failure.Message();
        drawId_.Close();
        module_.DB.Rollback();
        return false;
    }
}

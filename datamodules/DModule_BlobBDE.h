#pragma once

#include "datamodules/DModule_FirebirdBDE.h"
#include "platform/db/Query.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TPicture;

// The bytes of one blob, shared by every row and every client that stores them: never copied per row.
using TBlobBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// The bytes of BLOB1 to BLOB4 of one row; two blobs may share their bytes.
using TBlobData = std::array<TBlobBytes, 4>;

// Moments inside one InsertBlob call, for a caller that breaks the call's time down into drawing the
// id, sending the row with its blobs, and the commit. Each is set once its step has ended, so after a
// failure the steps not reached stay empty.
struct TInsertBlobSteps {
    std::optional<std::int32_t> Id;
    std::optional<std::chrono::steady_clock::time_point> IdDrawn;
    // The row and its blobs are on the server, the commit not yet begun.
    std::optional<std::chrono::steady_clock::time_point> RowPosted;
    // Firebird's error code of the failure that rolled the row back; 0 for a failure of another kind.
    std::optional<long> RollbackCode;
};

// The blob table module: writes one T_BLOB row, a fresh ID from GEN_BLOB_ID and four pictures, in a
// transaction of its own. Both queries run over the inherited connection DB.
class TDM_BlobBDE : public TDM_FirebirdBDE {
public:
    explicit TDM_BlobBDE(QObject* owner);
    // Connects to target; reads no settings file.
    TDM_BlobBDE(QObject* owner, const TConnectionTarget& target);

    // The live query of T_BLOB; its fields by position: 0 ID, 1 to 4 BLOB1 to BLOB4.
    TQuery Q_BLOB;
    TQuery Q_GEN_BLOB_ID;

    // Inserts and commits one row with picture1 to picture4 in BLOB1 to BLOB4: True when committed.
    // False, after a message box, when the connection cannot be opened or a step inside the
    // transaction failed and was rolled back. A failure before the transaction (drawing the id,
    // starting the transaction) raises to the caller.
    bool InsertBlob(const TPicture& picture1, const TPicture& picture2, const TPicture& picture3,
                    const TPicture& picture4);
    // Writes a picture into a blob field of the row being inserted: a bitmap as a complete BMP file,
    // a JPEG image as its own bytes, no image as an empty value. Any other kind is refused.
    void SetBlobField(TField& field, const TPicture& picture);
    // Inserts a row as InsertBlob does, with blobs' bytes as they are in BLOB1 to BLOB4.
    bool InsertBlobData(const TBlobData& blobs);

    // Makes every later InsertBlob fill steps (cleared at the start of each call); nullptr, the
    // default, stops it. A filled one costs two clock readings a call.
    void SetStepsObserver(TInsertBlobSteps* steps) { FSteps = steps; }

private:
    TDM_BlobBDE(QObject* owner, const TConnectionTarget* target);
    // The steps of an insert, with setBlobFields writing BLOB1 to BLOB4 of the row being inserted.
    bool InsertRow(const std::function<void()>& setBlobFields);

    TInsertBlobSteps* FSteps = nullptr;
};

// The program's one blob table module.
extern TDM_BlobBDE* DM_BlobBDE;

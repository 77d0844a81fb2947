/*
 * Inserts rows of four blobs into T_BLOB, each in a transaction that ends with the call.
 * InsertBlob and InsertBlobData differ only in how they fill the blob fields; both pass that step
 * to InsertRow, which connects if needed, draws the id, posts the row and commits. A failure
 * raised after the transaction has started is rolled back, shown to the user and returned as
 * false. When FSteps is set, it receives the id, the times and the error code of the latest call.
 */
#include "datamodules/DModule_BlobBDE.h"

#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"
#include "platform/db/BlobStream.h"
#include "platform/db/DatabaseError.h"

TDM_BlobBDE* DM_BlobBDE = nullptr;

namespace {

// The base's description with this module's changes applied on top: its name, the name under which
// its connection is known and the design-time database location.
const TFirebirdBDEDescription& DM_BlobBDE_Description()
{
    // Built once, on the first call, from a copy, so the base's own description stays unchanged.
    static const TFirebirdBDEDescription description = [] {
        TFirebirdBDEDescription blob = DM_FirebirdBDE_Description();
        blob.Name = "DM_BlobBDE";
        blob.DB.DatabaseName = "BLOB_BDE";
        blob.DB.Params.SetValue("SERVER NAME", "e:\\db\\blob1.fdb");
        return blob;
    }();
    return description;
}

// The order of the fields matters: the insert code reaches them by index, 0 for the id and 1 to 4
// for the blobs.
const TQuerySettings Q_BLOB_Settings{"SELECT * FROM T_BLOB",
                                     true,
                                     {{"Q_BLOBID", "ID", TFieldType::Integer},
                                      {"Q_BLOBBLOB1", "BLOB1", TFieldType::Blob},
                                      {"Q_BLOBBLOB2", "BLOB2", TFieldType::Blob},
                                      {"Q_BLOBBLOB3", "BLOB3", TFieldType::Blob},
                                      {"Q_BLOBBLOB4", "BLOB4", TFieldType::Blob}}};

const TQuerySettings Q_GEN_BLOB_ID_Settings{"SELECT GEN_ID(GEN_BLOB_ID, 1) FROM RDB$DATABASE"};

const char* const UnsupportedImage = "This image type is not supportted.";

}  // namespace

TDM_BlobBDE::TDM_BlobBDE(QObject* owner) : TDM_BlobBDE(owner, nullptr)
{
}

TDM_BlobBDE::TDM_BlobBDE(QObject* owner, const TConnectionTarget& target) : TDM_BlobBDE(owner, &target)
{
}

// DB belongs to the base class and so exists before the two queries that are built on it.
TDM_BlobBDE::TDM_BlobBDE(QObject* owner, const TConnectionTarget* target)
    : TDM_FirebirdBDE(owner, DM_BlobBDE_Description(), target), Q_BLOB(DB, Q_BLOB_Settings),
      Q_GEN_BLOB_ID(DB, Q_GEN_BLOB_ID_Settings)
{
}

bool TDM_BlobBDE::InsertBlob(const TPicture& picture1, const TPicture& picture2, const TPicture& picture3,
                             const TPicture& picture4)
{
    return InsertRow([&] {
        SetBlobField(Q_BLOB.Fields(1), picture1);
        SetBlobField(Q_BLOB.Fields(2), picture2);
        SetBlobField(Q_BLOB.Fields(3), picture3);
        SetBlobField(Q_BLOB.Fields(4), picture4);
    });
}

bool TDM_BlobBDE::InsertBlobData(const TBlobData& blobs)
{
    return InsertRow([&] {
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            // Field 0 is the id, so blobs[0] goes to field 1, which is BLOB1.
            TBlobStream stream(Q_BLOB.Fields(static_cast<int>(i) + 1).AsBlobField());
            stream.WriteShared(blobs[i]);
        }
    });
}

bool TDM_BlobBDE::InsertRow(const std::function<void()>& setBlobFields)
{
    // Cleared first, so that a call that fails early does not leave the values of the one before.
    if (FSteps)
        *FSteps = {};
    if (!OpenDatabase()) {
        ShowMessage("データベースへの接続失敗");
        return false;
    }

    // The id is drawn outside the row's transaction: a generator is not rolled back anyway.
    Q_GEN_BLOB_ID.Open();
    std::int32_t id = 0;
    try {
        id = Q_GEN_BLOB_ID.Fields(0).AsInteger();
    } catch (...) {
        // Closed on failure as well, so that the next call does not find the query still open.
        Q_GEN_BLOB_ID.Close();
        throw;
    }
    Q_GEN_BLOB_ID.Close();
    if (FSteps) {
        FSteps->Id = id;
        FSteps->IdDrawn = std::chrono::steady_clock::now();
    }

    // A transaction that is already open is joined, and the commit or rollback below ends it along
    // with whatever else it holds.
    if (!DB.InTransaction())
        DB.StartTransaction();
    try {
        if (!Q_BLOB.Active())
            Q_BLOB.Open();
        Q_BLOB.Insert();
        Q_BLOB.Fields(0).SetAsInteger(id);
        setBlobFields();
        Q_BLOB.Post();
        if (FSteps)
            FSteps->RowPosted = std::chrono::steady_clock::now();
        DB.Commit();
        return true;
    } catch (const Exception& failure) {
        if (FSteps) {
            // Only a database error carries a code; for other exceptions, such as an unsupported
            // picture, 0 is recorded.
            const auto* databaseError = dynamic_cast<const EDatabaseError*>(&failure);
            FSteps->RollbackCode = databaseError ? databaseError->ErrorCode() : 0;
        }
        // The row goes with the rollback, so that no later call posts it again unnoticed.
        Q_BLOB.Cancel();
        DB.Rollback();
        // Shown after the rollback, so the transaction is not held open while the message waits
        // for the user.
        ShowMessage(failure.Message());
        return false;
    }
}

void TDM_BlobBDE::SetBlobField(TField& field, const TPicture& picture)
{
    TBlobStream stream(field.AsBlobField());
    const TGraphic* graphic = picture.Graphic();
    // A picture without a graphic takes neither branch and writes no bytes. One that cannot be
    // stored raises, which makes InsertRow cancel the whole row.
    if (graphic && graphic->StoredInBlobs()) {
        graphic->SaveToStream(stream);
    } else if (graphic) {
        ShowMessage(UnsupportedImage);
        throw Exception(UnsupportedImage);
    }
}

#pragma once

#include "datamodules/DModule_FirebirdBDE.h"
#include "platform/db/Query.h"

class TPicture;

// The blob table module: writes one T_BLOB row, a fresh ID from GEN_BLOB_ID and four pictures, in a
// transaction of its own. Both queries run over the inherited connection DB.
class TDM_BlobBDE : public TDM_FirebirdBDE {
public:
    explicit TDM_BlobBDE(QObject* owner);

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
};

// The program's one blob table module.
extern TDM_BlobBDE* DM_BlobBDE;

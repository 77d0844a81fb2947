#pragma once

#include "datamodules/DModule_BlobBDE.h"

#include <cstddef>

class TPicture;

// What every row of a run carries in BLOB1 to BLOB4, and the call that inserts it.
class InsertPayload {
public:
    virtual ~InsertPayload() = default;

    // One insert through module: True when the row was committed, False when it was rolled back
    // after its message; a failure before the row's transaction raises.
    virtual bool InsertInto(TDM_BlobBDE& module) const = 0;
    // The bytes of blob data in a row.
    virtual std::size_t BytesPerRow() const = 0;
    // The bytes that each row stores in BLOB1 to BLOB4, for a writer of its own.
    virtual TBlobData RowBlobs() const = 0;
};

// The window's rows: bitmap in BLOB1 and jpeg in BLOB2 to BLOB4, written as the picture holders write
// them. The pictures must outlive the payload.
class PicturePayload final : public InsertPayload {
public:
    PicturePayload(const TPicture& bitmap, const TPicture& jpeg) : bitmap_(bitmap), jpeg_(jpeg) { }

    bool InsertInto(TDM_BlobBDE& module) const override;
    std::size_t BytesPerRow() const override;
    TBlobData RowBlobs() const override;

private:
    const TPicture& bitmap_;
    const TPicture& jpeg_;
};

// Rows of bytes stored as they are, byte for byte.
class DataPayload final : public InsertPayload {
public:
    explicit DataPayload(TBlobData blobs) : blobs_(std::move(blobs)) { }

    const TBlobData& Blobs() const { return blobs_; }
    bool InsertInto(TDM_BlobBDE& module) const override;
    std::size_t BytesPerRow() const override;
    TBlobData RowBlobs() const override { return blobs_; }

private:
    TBlobData blobs_;
};

/*
 * Turns a payload into an insert call, a byte count or the raw bytes of its four blobs. Pictures
 * are serialised again on each request, while ready-made data is passed on as held.
 */
#include "run/InsertPayload.h"

#include "platform/Picture.h"
#include "platform/Stream.h"

namespace {

// The bytes that a picture holder writes into a blob field.
std::vector<std::uint8_t> WrittenBytes(const TPicture& picture)
{
    TBytesStream bytes;
    // A holder without a graphic yields no bytes, so its blob counts as 0.
    if (picture.Graphic())
        picture.Graphic()->SaveToStream(bytes);
    return bytes.Bytes();
}

std::size_t WrittenSize(const TPicture& picture)
{
    return WrittenBytes(picture).size();
}

}  // namespace

bool PicturePayload::InsertInto(TDM_BlobBDE& module) const
{
    return module.InsertBlob(bitmap_, jpeg_, jpeg_, jpeg_);
}

std::size_t PicturePayload::BytesPerRow() const
{
    return WrittenSize(bitmap_) + 3 * WrittenSize(jpeg_);
}

TBlobData PicturePayload::RowBlobs() const
{
    // The JPEG is serialised once and its buffer shared by three entries.
    const auto jpeg = std::make_shared<const std::vector<std::uint8_t>>(WrittenBytes(jpeg_));
    return {std::make_shared<const std::vector<std::uint8_t>>(WrittenBytes(bitmap_)), jpeg, jpeg, jpeg};
}

bool DataPayload::InsertInto(TDM_BlobBDE& module) const
{
    return module.InsertBlobData(blobs_);
}

std::size_t DataPayload::BytesPerRow() const
{
    std::size_t bytes = 0;
    for (const auto& blob : blobs_)
        bytes += blob->size();
    return bytes;
}

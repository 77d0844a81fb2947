#include "run/InsertPayload.h"

#include "platform/Picture.h"
#include "platform/Stream.h"

namespace {

std::size_t WrittenSize(const TPicture& picture)
{
    TBytesStream bytes;
    if (picture.Graphic())
        picture.Graphic()->SaveToStream(bytes);
    return bytes.Bytes().size();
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

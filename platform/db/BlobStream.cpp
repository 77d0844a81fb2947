#include "platform/db/BlobStream.h"

#include "platform/db/Field.h"

TBlobStream::TBlobStream(TBlobField& field) : field_(field)
{
    field_.CheckInsertMode();
    field_.value_.emplace();
}

void TBlobStream::WriteBuffer(const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    field_.value_->insert(field_.value_->end(), bytes, bytes + count);
}

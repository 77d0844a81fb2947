/*
 * Writes straight into the field, which holds either bytes of its own or a shared vector.
 */
#include "platform/db/BlobStream.h"

#include "platform/db/Field.h"

TBlobStream::TBlobStream(TBlobField& field) : field_(field)
{
    field_.CheckInsertMode();
    field_.value_.emplace();
}

void TBlobStream::WriteBuffer(const void* data, std::size_t count)
{
    // After WriteShared, the field first takes its own copy, so that appending leaves the shared
    // vector unchanged.
    if (field_.shared_) {
        field_.value_ = *field_.shared_;
        field_.shared_.reset();
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    field_.value_->insert(field_.value_->end(), bytes, bytes + count);
}

void TBlobStream::WriteShared(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
{
    field_.value_.reset();
    field_.shared_ = std::move(bytes);
}

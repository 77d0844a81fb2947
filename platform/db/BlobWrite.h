#pragma once

// Writing a blob's bytes into a new blob; private to platform/db.

#include "platform/db/BlobWriting.h"
#include "platform/db/FirebirdApi.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The blob parameter block that makes a blob of type.
std::vector<unsigned char> BlobParameters(TBlobType type);

// Creates a blob in transaction holding bytes, handed over in calls of at most MaxBlobSegment bytes
// and without a blob parameter block, or as writing says, and returns its id.
ISC_QUAD WriteBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                   std::span<const std::uint8_t> bytes,
                   const std::optional<TBlobWriting>& writing = std::nullopt);

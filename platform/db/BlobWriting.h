#pragma once

#include <cstddef>

// The kind of blob that a write makes (the blob parameter block's isc_bpb_type): stored as the
// segments it was written in, or as one stream of bytes.
enum class TBlobType { Segmented, Stream };

// The most bytes that the client takes in one call.
constexpr std::size_t MaxBlobSegment = 65535;

// How a blob's bytes go to the client: the blob's type, and the most bytes that each call hands over.
// The bytes stored are the same whatever the way.
struct TBlobWriting {
    TBlobType Type = TBlobType::Segmented;
    std::size_t SegmentBytes = MaxBlobSegment;
};

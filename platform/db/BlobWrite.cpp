/*
 * Builds the parameter block for a blob type, and writes bytes into a new blob segment by segment;
 * empty input still creates a blob and returns its id.
 */
#include "platform/db/BlobWrite.h"

#include <algorithm>
#include <vector>

using fbapi::RaisingStatus;
using fbapi::Ref;

std::vector<unsigned char> BlobParameters(TBlobType type)
{
    // The 1 is the length in bytes of the type value that follows it.
    return {
        isc_bpb_version1, isc_bpb_type, 1,
        static_cast<unsigned char>(type == TBlobType::Stream ? isc_bpb_type_stream : isc_bpb_type_segmented)};
}

ISC_QUAD WriteBlob(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                   std::span<const std::uint8_t> bytes, const std::optional<TBlobWriting>& writing)
{
    const std::vector<unsigned char> parameters =
        writing ? BlobParameters(writing->Type) : std::vector<unsigned char>{};
    const std::size_t segment = writing ? writing->SegmentBytes : MaxBlobSegment;
    RaisingStatus status;
    ISC_QUAD id{};
    Ref<Firebird::IBlob> blob(attachment->createBlob(
        &status, transaction, &id, static_cast<unsigned>(parameters.size()), parameters.data()));
    // With a segment of 400, 1000 bytes go as 400, 400 and 200.
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t length = std::min(segment, bytes.size() - done);
        blob->putSegment(&status, static_cast<unsigned>(length), bytes.data() + done);
        done += length;
    }
    // Closed with the raising status, so that a failed close raises instead of returning the id.
    blob.End([&](Firebird::IBlob* b) { b->close(&status); });
    return id;
}

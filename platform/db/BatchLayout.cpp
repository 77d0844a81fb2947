/*
 * Estimates what a batch's rows need inline and chooses inline or registered blobs by whether that
 * fits the smaller of the caller's limit and MaxBatchBuffer.
 */
#include "platform/db/BatchLayout.h"

#include <algorithm>

namespace {

// The most that a blob parameter takes of a message: its id and its null flag, aligned.
constexpr std::size_t MessageBytesPerBlob = 16;

}  // namespace

std::size_t InlineBufferBytes(std::int32_t rows, std::size_t blobBytes, std::size_t blobs, std::size_t segmentBytes)
{
    // Each blob may end in a part-filled segment, hence one more per blob: 100000 bytes in 2 blobs
    // with segments of 32768 count 3 + 2 = 5. A segment size of 0 is taken as 1 to avoid dividing
    // by zero.
    const std::size_t segments = blobBytes / std::max<std::size_t>(segmentBytes, 1) + blobs;
    const std::size_t perRow = blobs * MessageBytesPerBlob + 8 + blobBytes + blobs * 64 + segments * 8;
    return static_cast<std::size_t>(rows) * perRow + (64u << 10);
}

TBatchBlobs BatchBlobsFor(const TBlobWriting& writing, std::int32_t rowsPerBatch, std::size_t rowBlobBytes,
                          std::size_t blobs, std::size_t bufferLimit)
{
    return InlineBufferBytes(rowsPerBatch, rowBlobBytes, blobs, writing.SegmentBytes) <=
            std::min(bufferLimit, MaxBatchBuffer)
        ? TBatchBlobs::Inline
        : TBatchBlobs::Registered;
}

std::size_t StoredSegmentBytes(const TBlobWriting& writing, TBatchBlobs blobs)
{
    return blobs == TBatchBlobs::Inline ? std::min(writing.SegmentBytes, MaxInlineSegment)
                                        : writing.SegmentBytes;
}

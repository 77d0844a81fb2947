/*
 * Puts a writing mode into words for options and the summary. WritingText joins the parts, asking
 * CappedSegmentBytes whether a batch stores shorter segments than the calls hand over.
 */
#include "runner/write/WritingMode.h"

#include "datamodules/DModule_BlobBDE.h"
#include "platform/db/BatchLayout.h"

#include <tuple>

std::string BlobTypeName(TBlobType type)
{
    return type == TBlobType::Stream ? "stream" : "segmented";
}

std::string WriterName(Writer writer)
{
    return writer == Writer::Window ? "window" : "runner";
}

std::optional<std::size_t> CappedSegmentBytes(const WritingMode& mode, std::size_t rowBlobBytes)
{
    if (mode.Batch == 0 || mode.Blobs.Type != TBlobType::Segmented)
        return std::nullopt;
    // The writer's batch takes a transaction's rows, each with its four blobs.
    const TBatchBlobs blobs =
        BatchBlobsFor(mode.Blobs, mode.UnitRows(), rowBlobBytes, std::tuple_size_v<TBlobData>);
    const std::size_t stored = StoredSegmentBytes(mode.Blobs, blobs);
    // A cap equal to the call's size shortens nothing, so it counts as none.
    return stored < mode.Blobs.SegmentBytes ? std::optional(stored) : std::nullopt;
}

std::string WritingText(const WritingMode& mode, std::size_t rowBlobBytes)
{
    const std::int32_t rows = mode.UnitRows();
    const std::optional<std::size_t> capped = CappedSegmentBytes(mode, rowBlobBytes);
    const std::string stored =
        capped ? ", stored in segments of at most " + std::to_string(*capped) + " by the batch" : "";
    std::string batches;
    // With --batch 500 and 200 rows per transaction this reads "in batches of 200 (of the 500 that
    // --batch allows)"; with no count given, rows equals Batch and the bracket goes.
    if (mode.Batch > 0)
        batches = " in batches of " + std::to_string(rows) +
            (rows < mode.Batch ? " (of the " + std::to_string(mode.Batch) + " that --batch allows)" : "");
    // Row by row, batches and stored are both empty, so the text ends at "bytes a call".
    return std::to_string(rows) + (rows == 1 ? " row" : " rows") + " per transaction" + batches + ", " +
        BlobTypeName(mode.Blobs.Type) + " blobs written " + std::to_string(mode.Blobs.SegmentBytes) +
        " bytes a call" + stored;
}

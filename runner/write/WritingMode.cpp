#include "runner/write/WritingMode.h"

std::string BlobTypeName(TBlobType type)
{
    return type == TBlobType::Stream ? "stream" : "segmented";
}

std::string WritingText(const WritingMode& mode)
{
    const std::int32_t rows = mode.UnitRows();
    return std::to_string(rows) + (rows == 1 ? " row" : " rows") + " per transaction" +
        (mode.Batch > 0 ? " in batches of " + std::to_string(mode.Batch) : std::string()) + ", " +
        BlobTypeName(mode.Blobs.Type) + " blobs written " + std::to_string(mode.Blobs.SegmentBytes) +
        " bytes a call";
}

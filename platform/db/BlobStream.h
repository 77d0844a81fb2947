#pragma once

#include "platform/Stream.h"

#include <cstdint>
#include <memory>
#include <vector>

class TBlobField;

// A write stream on a blob field of the row being inserted. Opening it empties the field and marks it
// set; every byte written is stored unchanged and reaches the database when the row is posted.
class TBlobStream final : public TStream {
public:
    // Raises when the field's query is not inserting a row.
    explicit TBlobStream(TBlobField& field);
    TBlobStream(const TBlobStream&) = delete;
    TBlobStream& operator=(const TBlobStream&) = delete;

    void WriteBuffer(const void* data, std::size_t count) override;
    // Makes bytes the field's whole value without copying them: the field shares them until it is
    // cleared, so that a large blob stored in many rows is held once.
    void WriteShared(std::shared_ptr<const std::vector<std::uint8_t>> bytes);

private:
    TBlobField& field_;
};

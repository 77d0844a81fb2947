#pragma once

#include "platform/Stream.h"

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

private:
    TBlobField& field_;
};

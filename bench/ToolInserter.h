#pragma once

#include "platform/Picture.h"
#include "tests/support/ProgramFolder.h"

#include <cstdint>
#include <memory>

class TestDatabase;
class TDM_BlobBDE;

// The tool's own insert path: DM_BlobBDE configured by a settings file in a program folder of its
// own, connected before the first row, and the two built-in pictures loaded from the source tree.
// One inserter at a time: it points the program's path at its folder for as long as it lives.
class ToolInserter {
public:
    explicit ToolInserter(const TestDatabase& database);
    ~ToolInserter();
    ToolInserter(const ToolInserter&) = delete;
    ToolInserter& operator=(const ToolInserter&) = delete;

    // One InsertBlob call with the bitmap first and the JPEG image in the other three places,
    // timed around the call alone, in microseconds. Raises when the call returns False.
    std::int64_t InsertRow();

private:
    ProgramFolder programFolder_;
    TPicture bitmap_;
    TPicture jpeg_;
    std::unique_ptr<TDM_BlobBDE> module_;
};

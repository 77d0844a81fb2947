#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TestDatabase;

// What a row of the tool's shape costs at the least: a minimal loop straight on Firebird's OO API,
// with both statements prepared once and one row's work per iteration. The id is drawn in a
// read-committed transaction of its own; the row goes in with its four blobs (the built-in BMP file
// first, the JPEG file in the other three) in a read-committed no-wait transaction.
// Each loop has a connection of its own, so several can insert into one database at once, each on a
// thread of its own.
class ReferenceLoop {
public:
    // ReadOnly draws the id in a read-only transaction instead of a read-write one.
    enum class IdTransaction { ReadWrite, ReadOnly };

    ReferenceLoop(const TestDatabase& database, IdTransaction idTransaction);
    ~ReferenceLoop();
    ReferenceLoop(const ReferenceLoop&) = delete;
    ReferenceLoop& operator=(const ReferenceLoop&) = delete;

    // Inserts and commits one row; returns how long that took, in microseconds.
    std::int64_t InsertRow();

private:
    // The Firebird side, kept out of this header.
    struct Native;
    std::unique_ptr<Native> native_;
};

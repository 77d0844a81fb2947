// Rows through Firebird's batch interface, on the engines that have one (Firebird 4 and later).
#include "platform/db/BatchInsert.h"

#include "platform/db/ClientLibrary.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"
#include "tests/support/BlobTypes.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <span>

namespace {

const char* const Insert =
    "INSERT INTO T_BLOB (ID, BLOB1, BLOB2, BLOB3, BLOB4) VALUES (NEXT VALUE FOR GEN_BLOB_ID, ?, ?, ?, ?)";

// Four blobs across the segment size: more than a call takes, one byte, none, and a few segments.
std::array<Bytes, 4> RowBlobs()
{
    std::array<Bytes, 4> blobs{Bytes(70000), Bytes{'x'}, Bytes{}, Bytes(5000)};
    std::iota(blobs[0].begin(), blobs[0].end(), std::uint8_t{0});
    std::iota(blobs[3].begin(), blobs[3].end(), std::uint8_t{7});
    return blobs;
}

std::array<std::span<const std::uint8_t>, 4> Spans(const std::array<Bytes, 4>& blobs)
{
    return {blobs[0], blobs[1], blobs[2], blobs[3]};
}

class BatchInsertTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (ClientLibraryMajorVersion() < 4)
            GTEST_SKIP() << "Firebird " << ClientLibraryMajorVersion() << " has no batch interface";
    }

    // Adds rows rows to a batch of the writing asked for, runs it and commits; what the batch
    // said of each row, how its blobs went and the bytes it held inline before it ran.
    struct Ran {
        std::vector<std::optional<std::string>> rows;
        TBatchBlobs blobs = TBatchBlobs::Inline;
        std::int64_t inlineBytes = 0;
    };
    Ran RunBatch(const TestDatabase& database, int rows, TBlobWriting writing,
                 std::size_t bufferLimit = MaxBatchBuffer) const
    {
        const std::unique_ptr<TDatabase> connection = database.Connect();
        connection->StartTransaction();
        Ran ran;
        {
            TBatchInsert batch(*connection, Insert, writing, rows, 75001, bufferLimit);
            for (int row = 0; row < rows; ++row)
                batch.Add(Spans(blobs_));
            ran.blobs = batch.Blobs();
            ran.inlineBytes = batch.InlineBlobBytes();
            ran.rows = batch.Execute();
        }
        connection->Commit();
        connection->Close();
        return ran;
    }

    const TestDatabase database_ = TestDatabase::Embedded();
    const std::array<Bytes, 4> blobs_ = RowBlobs();
};

TEST_F(BatchInsertTest, RowsStoreTheirBlobsInlineOrRegisteredWhenTheyWouldOverflowTheBuffer)
{
    const struct {
        const char* name;
        TBlobWriting writing;
        std::size_t bufferLimit;
        TBatchBlobs blobs;
        int blobType;
    } cases[] = {
        {"segmented, inline", {TBlobType::Segmented, 65535}, MaxBatchBuffer, TBatchBlobs::Inline, 0},
        {"stream in 4K calls, inline", {TBlobType::Stream, 4096}, MaxBatchBuffer, TBatchBlobs::Inline, 1},
        {"segmented, past the buffer", {TBlobType::Segmented, 1000}, 64 << 10, TBatchBlobs::Registered, 0},
        {"stream, past the buffer", {TBlobType::Stream, 65535}, 64 << 10, TBatchBlobs::Registered, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDatabase database = TestDatabase::Embedded();
        const Ran ran = RunBatch(database, 3, c.writing, c.bufferLimit);
        EXPECT_EQ(ran.blobs, c.blobs);
        // The batch's own count: every byte of the three rows' blobs, with their headers, or none.
        if (c.blobs == TBatchBlobs::Inline)
            EXPECT_GE(ran.inlineBytes, 3 * 75001);
        else
            EXPECT_EQ(ran.inlineBytes, 0);
        EXPECT_EQ(ran.rows, std::vector<std::optional<std::string>>(3));
        const std::vector<StoredRow> stored = ReadRows(database);
        ASSERT_EQ(stored.size(), 3u);
        for (const StoredRow& row : stored)
            EXPECT_TRUE(row.Blobs == std::vector<Bytes>(blobs_.begin(), blobs_.end())) << "row " << row.Id;
        EXPECT_EQ(StoredBlobTypes(database), std::set<int>{c.blobType});
    }
}

TEST_F(BatchInsertTest, InlineSegmentedBlobsAreStoredInSegmentsOfAtMost32768AndRegisteredOnesAsWritten)
{
    // The longest segment that the blobs of 70000 and 5000 bytes read back in, as the engine tells it
    // and as StoredSegmentBytes says it for the summary.
    const struct {
        std::size_t segmentBytes;
        std::size_t bufferLimit;
        TBatchBlobs blobs;
        std::size_t stored;
    } cases[] = {
        {1000, MaxBatchBuffer, TBatchBlobs::Inline, 1000},
        {32768, MaxBatchBuffer, TBatchBlobs::Inline, 32768},
        {32769, MaxBatchBuffer, TBatchBlobs::Inline, 32768},
        {65535, MaxBatchBuffer, TBatchBlobs::Inline, 32768},
        {1000, 64 << 10, TBatchBlobs::Registered, 1000},
        {32768, 64 << 10, TBatchBlobs::Registered, 32768},
        {32769, 64 << 10, TBatchBlobs::Registered, 32769},
        {65535, 64 << 10, TBatchBlobs::Registered, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.segmentBytes) + " bytes a call, " +
                     (c.blobs == TBatchBlobs::Inline ? "inline" : "registered"));
        const TBlobWriting writing{TBlobType::Segmented, c.segmentBytes};
        const TestDatabase database = TestDatabase::Embedded();
        const Ran ran = RunBatch(database, 3, writing, c.bufferLimit);
        ASSERT_EQ(ran.blobs, c.blobs);
        EXPECT_EQ(ran.rows, std::vector<std::optional<std::string>>(3));
        EXPECT_EQ(StoredSegmentBytes(writing, ran.blobs), c.stored);
        const StoredSegments longest = LongestStoredSegment(database);
        EXPECT_EQ(longest.Read, c.stored);
        EXPECT_EQ(longest.Told, static_cast<std::int64_t>(c.stored));
        const std::vector<StoredRow> stored = ReadRows(database);
        ASSERT_EQ(stored.size(), 3u);
        for (const StoredRow& row : stored)
            EXPECT_TRUE(row.Blobs == std::vector<Bytes>(blobs_.begin(), blobs_.end())) << "row " << row.Id;
    }
}

TEST_F(BatchInsertTest, ARefusedRowIsNamedWithFirebirdsWordsAndTheOthersAreInserted)
{
    database_.Execute(RefuseRow2);
    const Ran ran = RunBatch(database_, 3, {});
    ASSERT_EQ(ran.rows.size(), 3u);
    EXPECT_FALSE(ran.rows[0]);
    ASSERT_TRUE(ran.rows[1]);
    EXPECT_NE(ran.rows[1]->find("row 2 refused"), std::string::npos) << *ran.rows[1];
    EXPECT_FALSE(ran.rows[2]);
    // Whether they stay is the caller's: committed here.
    EXPECT_EQ(ReadIds(database_), (std::set<std::int32_t>{1, 3}));
}

TEST_F(BatchInsertTest, AFailedBatchIsCancelledAndTheNextTransactionCommitsOnlyItsOwnRows)
{
    // A batch sized for three rows is given rows until its buffer refuses one: inline part-way
    // through a blob's segments, registered at a row's message.
    const struct {
        const char* name;
        TBlobWriting writing;
        std::size_t bufferLimit;
        TBatchBlobs blobs;
    } cases[] = {
        {"inline, a blob half written", {TBlobType::Segmented, 1000}, MaxBatchBuffer, TBatchBlobs::Inline},
        {"registered", {}, 8 << 10, TBatchBlobs::Registered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDatabase database = TestDatabase::Embedded();
        const std::unique_ptr<TDatabase> connection = database.Connect();
        connection->StartTransaction();
        TBatchInsert batch(*connection, Insert, c.writing, 3, 75001, c.bufferLimit);
        ASSERT_EQ(batch.Blobs(), c.blobs);
        std::string failure;
        for (int row = 0; row < 1000 && failure.empty(); ++row) {
            try {
                batch.Add(Spans(blobs_));
            } catch (const EDatabaseError& error) {
                failure = error.Message();
            }
        }
        EXPECT_NE(failure.find("batch too big"), std::string::npos) << failure;
        connection->Rollback();

        // The same batch object goes on; nothing of the failed transaction's rows, nor of a blob
        // left half written, is run with the next one's.
        connection->StartTransaction();
        for (int row = 0; row < 3; ++row)
            batch.Add(Spans(blobs_));
        EXPECT_EQ(batch.Execute(), std::vector<std::optional<std::string>>(3));
        connection->Commit();
        connection->Close();
        const std::vector<StoredRow> stored = ReadRows(database);
        ASSERT_EQ(stored.size(), 3u);
        for (const StoredRow& row : stored)
            EXPECT_TRUE(row.Blobs == std::vector<Bytes>(blobs_.begin(), blobs_.end())) << "row " << row.Id;
    }
}

TEST_F(BatchInsertTest, ABatchOfMoreRowsThanFirebirdsDefaultBufferHoldsCommitsThemAll)
{
    // Firebird's default buffer of 16 MB holds 349,525 messages of four registered blob ids.
    constexpr int Rows = 360000;
    const std::array<Bytes, 4> tiny{Bytes{'a'}, Bytes{'b'}, Bytes{}, Bytes{'d'}};
    const std::unique_ptr<TDatabase> connection = database_.Connect();
    connection->StartTransaction();
    {
        // The limit is below what the rows take inline, not below what they take registered.
        TBatchInsert batch(*connection, Insert, {}, Rows, 3, 64 << 20);
        ASSERT_EQ(batch.Blobs(), TBatchBlobs::Registered);
        for (int row = 0; row < Rows; ++row)
            batch.Add(Spans(tiny));
        const std::vector<std::optional<std::string>> outcome = batch.Execute();
        EXPECT_EQ(std::count(outcome.begin(), outcome.end(), std::nullopt), Rows);
    }
    connection->Commit();
    TQuery count(*connection, {"SELECT COUNT(*), COUNT(DISTINCT ID) FROM T_BLOB"});
    count.Open();
    EXPECT_EQ(count.Fields(0).AsInteger(), Rows);
    EXPECT_EQ(count.Fields(1).AsInteger(), Rows);
    count.Close();
    connection->Close();
}

}  // namespace

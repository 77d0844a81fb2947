// Rows through Firebird's batch interface, on the engines that have one (Firebird 4 and later).
#include "platform/db/BatchInsert.h"

#include "platform/db/ClientLibrary.h"
#include "platform/db/Database.h"
#include "tests/support/BlobTypes.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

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

}  // namespace

/*
 * Checks how TDatabase and TQuery behave against real Firebird databases: transactions, live
 * inserts, blobs, failures and engine counters. Connect opens a connection from a TestDatabase's
 * settings, and InsertRow and Count do much of the writing and checking. Where a test asks what
 * was committed, it looks through a second connection or ReadIds, since a connection also sees its
 * own uncommitted rows. The DatabaseTest cases run on an embedded database; the ServerDatabaseTest
 * cases need a server and are skipped without one.
 */
#include "platform/db/Database.h"
#include "platform/db/BlobStream.h"
#include "platform/db/ClientLibrary.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/EngineCounters.h"
#include "platform/db/Query.h"
#include "tests/platform/db/ConnectionFaults.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

// Returns a connection that is already open. Extra params are kept, but the three set here win
// over entries of the same name, because SetValue replaces them.
std::unique_ptr<TDatabase> Connect(const TestDatabase& database, TParamList params = {})
{
    params.SetValue("SERVER NAME", database.Location());
    params.SetValue("USER NAME", database.User());
    params.SetValue("PASSWORD", database.Password());
    auto connection =
        std::make_unique<TDatabase>(TDatabaseSettings{"DB", "INTRBASE", false, "Default", params});
    connection->Open();
    return connection;
}

// The order here is the order of Fields(i), whatever the table's own: InsertRow counts on the id
// at 0 and the blob at 1.
const std::vector<TFieldDef> BlobRowFields = {
    {"Q_ID", "ID", TFieldType::Integer},
    {"Q_BLOB1", "BLOB1", TFieldType::Blob},
};

// Inserts one row with an id and BLOB1 through a live query.
void InsertRow(TQuery& live, std::int32_t id, const std::vector<std::uint8_t>& bytes)
{
    // Tests call this repeatedly with the same query, so Open also runs on a query that is already
    // open.
    live.Open();
    live.Insert();
    live.Fields(0).SetAsInteger(id);
    // The stream is a temporary that is destroyed at the end of this statement, so it is finished
    // before Post sends the row. With no bytes it still turns the field from null into an empty
    // blob.
    TBlobStream(live.Fields(1).AsBlobField()).WriteBuffer(bytes.data(), bytes.size());
    live.Post();
}

// Counts what the given connection can see, its own uncommitted rows included; pass another
// connection to count committed rows only. A result beyond 32 bits raises in AsInteger.
std::int64_t Count(TDatabase& connection, const std::string& sql)
{
    TQuery query(connection, {sql});
    query.Open();
    const std::int32_t value = query.Fields(0).AsInteger();
    query.Close();
    return value;
}

// Names match without regard to case, and a replaced entry keeps its first spelling and place:
// "user name" changes the value of "USER NAME". A missing name reads as "", just like an entry
// that holds an empty value.
TEST(ParamListTest, SettingANameReplacesItsEntryInPlaceOrAppends)
{
    TParamList params{{"SERVER NAME", "a"}, {"USER NAME", "SYSDBA"}, {"PASSWORD", ""}};
    params.SetValue("user name", "JOE");
    params.SetValue("ROLE NAME", "R");
    const std::vector<TParamList::Entry> expected{
        {"SERVER NAME", "a"}, {"USER NAME", "JOE"}, {"PASSWORD", ""}, {"ROLE NAME", "R"}};
    EXPECT_EQ(params.Entries(), expected);
    EXPECT_EQ(params.Value("Role Name"), "R");
    EXPECT_EQ(params.Value("MISSING"), "");
}

// GoogleTest builds a new fixture object for each test, so each one has its own TestDatabase and
// rows do not carry over through this member.
class DatabaseTest : public testing::Test {
protected:
    TestDatabase database_ = TestDatabase::Embedded();
};

TEST_F(DatabaseTest, ParametersAreRefusedWhileConnectedAndAcceptedWhenClosed)
{
    auto connection = Connect(database_);
    EXPECT_TRUE(connection->Connected());
    EXPECT_THROW(connection->SetParamValue("USER NAME", "X"), EDatabaseError);
    connection->Open();  // opening an open connection does nothing
    connection->Close();
    EXPECT_FALSE(connection->Connected());
    connection->SetParamValue("USER NAME", "X");
    EXPECT_EQ(connection->Params().Value("USER NAME"), "X");
}

TEST_F(DatabaseTest, AFailedConnectRaisesAndLeavesTheConnectionClosed)
{
    TDatabase connection(
        {"DB",
         "INTRBASE",
         false,
         "Default",
         {{"SERVER NAME", database_.DBFile() + ".missing"}, {"USER NAME", "SYSDBA"}, {"PASSWORD", "x"}}});
    EXPECT_THROW(connection.Open(), EDatabaseError);
    EXPECT_FALSE(connection.Connected());
    // Opening an open connection does nothing, so a second exception proves that the first failure
    // did not leave the connection marked as open.
    EXPECT_THROW(connection.Open(), EDatabaseError);
}

TEST_F(DatabaseTest, TransactionsAreReadCommittedRecordVersionAndDoNotWait)
{
    // A lock timeout of 0 means fail at once and -1 means wait without limit.
    for (const auto& [waitOnLocks, lockTimeout] : {std::pair{"FALSE", 0}, std::pair{"TRUE", -1}}) {
        SCOPED_TRACE(waitOnLocks);
        auto connection = Connect(database_, {{"WAIT ON LOCKS", waitOnLocks}});
        connection->StartTransaction();
        EXPECT_TRUE(connection->InTransaction());
        // The query runs inside the transaction started above, so CURRENT_TRANSACTION picks that
        // transaction's row and not one made for the query alone.
        TQuery query(*connection,
                     {"SELECT MON$ISOLATION_MODE, MON$LOCK_TIMEOUT FROM MON$TRANSACTIONS "
                      "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"});
        query.Open();
        // Read committed, record version; from Firebird 4 on, the engine runs it as read consistency.
        EXPECT_EQ(query.Fields(0).AsInteger(), ClientLibraryMajorVersion() < 4 ? 2 : 4);
        EXPECT_EQ(query.Fields(1).AsInteger(), lockTimeout);
        query.Close();
        connection->Commit();
        EXPECT_FALSE(connection->InTransaction());
    }
}

// The first transaction must stay open until the second has tried its insert. Were it committed
// earlier, the second would fail on a plain duplicate key, which raises the same exception type
// and says nothing about waiting.
TEST_F(DatabaseTest, ALockConflictFailsAtOnce)
{
    auto first = Connect(database_);
    auto second = Connect(database_);
    TQuery firstLive(*first, {"SELECT * FROM T_BLOB", true, BlobRowFields});
    TQuery secondLive(*second, {"SELECT * FROM T_BLOB", true, BlobRowFields});
    first->StartTransaction();
    InsertRow(firstLive, 1, {1});
    second->StartTransaction();
    // The same key, still uncommitted elsewhere: a waiting transaction would block here for good.
    EXPECT_THROW(InsertRow(secondLive, 1, {2}), EDatabaseError);
    second->Rollback();
    first->Commit();
}

TEST_F(DatabaseTest, StatementsOutsideATransactionCommitByThemselves)
{
    auto writer = Connect(database_);
    auto reader = Connect(database_);
    TQuery live(*writer, {"SELECT * FROM T_BLOB", true, BlobRowFields});
    InsertRow(live, 1, {1, 2, 3});
    EXPECT_EQ(Count(*reader, "SELECT COUNT(*) FROM T_BLOB"), 1);

    // In an explicit transaction Post alone makes nothing visible to the reader: the count stays
    // at 1 while row 2 is pending and after it is rolled back.
    writer->StartTransaction();
    live.Insert();
    live.Fields(0).SetAsInteger(2);
    live.Post();
    EXPECT_EQ(Count(*reader, "SELECT COUNT(*) FROM T_BLOB"), 1);
    writer->Rollback();
    EXPECT_EQ(Count(*reader, "SELECT COUNT(*) FROM T_BLOB"), 1);

    // The same steps ended by Commit make row 3 visible. The live query stays open across the
    // rollback and the commit.
    writer->StartTransaction();
    live.Insert();
    live.Fields(0).SetAsInteger(3);
    live.Post();
    writer->Commit();
    EXPECT_EQ(Count(*reader, "SELECT COUNT(*) FROM T_BLOB WHERE ID = 3"), 1);
}

TEST_F(DatabaseTest, BlobBytesArriveUnchangedWhateverTheirSize)
{
    auto connection = Connect(database_);
    TQuery live(*connection, {"SELECT * FROM T_BLOB", true, BlobRowFields});
    // The cases are no bytes at all, then zero bytes, 0xFF and a CR LF pair that text handling
    // would cut short or change, then a long payload filled in below.
    std::vector<std::vector<std::uint8_t>> payloads = {{}, {0, 0xFF, 0x0D, 0x0A, 0}, {}};
    payloads.back().resize(3 * 65535 + 7);  // several segments
    // The pattern repeats every 256 bytes, which does not divide 65535, so a swapped or repeated
    // segment shows. The byte at 0 is 7, while the one at 65535 is 232.
    for (std::size_t i = 0; i < payloads.back().size(); ++i)
        payloads.back()[i] = static_cast<std::uint8_t>(i * 31 + 7);
    // The index serves as the ID, so ORDER BY ID returns the rows in the order of payloads.
    for (std::size_t i = 0; i < payloads.size(); ++i)
        InsertRow(live, static_cast<std::int32_t>(i), payloads[i]);

    TQuery read(*connection, {"SELECT ID, BLOB1, BLOB2 FROM T_BLOB ORDER BY ID"});
    read.Open();
    for (const auto& payload : payloads) {
        ASSERT_FALSE(read.Eof());
        EXPECT_FALSE(read.Fields(1).IsNull());  // a stream that wrote nothing leaves an empty blob
        EXPECT_EQ(read.Fields(1).AsBlobField().Bytes(), payload);
        EXPECT_TRUE(read.Fields(2).IsNull());  // a field never written stays null
        read.Next();
    }
    EXPECT_TRUE(read.Eof());
}

// The table's columns run B, NAME, ID while the field list runs ID, B. Binding by position would
// put the integer into the blob column; NAME has no field and stays null.
TEST_F(DatabaseTest, ALiveQueryBindsFieldsByNameWhateverTheColumnOrder)
{
    database_.Execute("CREATE TABLE T_SHUFFLED (B BLOB SUB_TYPE 0, NAME VARCHAR(10), ID INTEGER);\n");
    auto connection = Connect(database_);
    TQuery live(*connection,
                {"SELECT * FROM T_SHUFFLED",
                 true,
                 {{"Q_ID", "ID", TFieldType::Integer}, {"Q_B", "B", TFieldType::Blob}}});
    const std::vector<std::uint8_t> bytes{9, 8, 7};
    InsertRow(live, 42, bytes);
    TQuery read(*connection, {"SELECT ID, B, NAME FROM T_SHUFFLED"});
    read.Open();
    EXPECT_EQ(read.Fields(0).AsInteger(), 42);
    EXPECT_EQ(read.Fields(1).AsBlobField().Bytes(), bytes);
    EXPECT_TRUE(read.Fields(2).IsNull());
}

// The first query names a column that the table lacks, the second declares a blob column as an
// integer. Both are refused by Open, before a row can be written.
TEST_F(DatabaseTest, ALiveQueryRefusesFieldsThatDoNotMatchTheTable)
{
    auto connection = Connect(database_);
    TQuery missing(*connection, {"SELECT * FROM T_BLOB", true, {{"Q_X", "NOPE", TFieldType::Integer}}});
    EXPECT_THROW(missing.Open(), EDatabaseError);
    TQuery mistyped(*connection, {"SELECT * FROM T_BLOB", true, {{"Q_B", "BLOB1", TFieldType::Integer}}});
    EXPECT_THROW(mistyped.Open(), EDatabaseError);
    EXPECT_FALSE(mistyped.Active());
}

TEST_F(DatabaseTest, ValuesAreSetOnlyOnARowBeingInsertedAndCancelDiscardsIt)
{
    auto connection = Connect(database_);
    TQuery live(*connection, {"SELECT * FROM T_BLOB", true, BlobRowFields});
    live.Open();
    // After Open the query only browses, so neither a plain value nor a blob stream may write to
    // it until Insert.
    EXPECT_THROW(live.Fields(0).SetAsInteger(1), EDatabaseError);
    EXPECT_THROW(TBlobStream{live.Fields(1).AsBlobField()}, EDatabaseError);
    // Asking an integer field for its blob side is a wrong cast and raises a different exception
    // type, whatever state the query is in.
    EXPECT_THROW(live.Fields(0).AsBlobField(), EInvalidCast);
    live.Insert();
    live.Fields(0).SetAsInteger(7);
    live.Cancel();
    EXPECT_EQ(live.State(), TDataSetState::Browse);
    EXPECT_EQ(Count(*connection, "SELECT COUNT(*) FROM T_BLOB"), 0);
}

TEST_F(DatabaseTest, AnIntegerBeyond32BitsIsRefusedRatherThanWrapped)
{
    // GEN_ID adds 1 to 2147483647, the largest 32-bit integer. The result 2147483648 would wrap to
    // a negative number, so AsInteger raises, while AsString still gives the value in full.
    database_.Execute("SET GENERATOR GEN_BLOB_ID TO 2147483647;\n");
    auto connection = Connect(database_);
    TQuery generator(*connection, {"SELECT GEN_ID(GEN_BLOB_ID, 1) FROM RDB$DATABASE"});
    generator.Open();
    EXPECT_THROW(generator.Fields(0).AsInteger(), EDatabaseError);
    EXPECT_EQ(generator.Fields(0).AsString(), "2147483648");
}

TEST_F(DatabaseTest, ClosingTheConnectionClosesItsQueriesAndTheyOpenAgainAfterReconnecting)
{
    auto connection = Connect(database_);
    TQuery live(*connection, {"SELECT * FROM T_BLOB", true, BlobRowFields});
    TQuery generator(*connection, {"SELECT GEN_ID(GEN_BLOB_ID, 1) FROM RDB$DATABASE"});
    live.Open();
    generator.Open();
    // The transaction is left open on purpose: Close has to end it as well as the two queries.
    connection->StartTransaction();
    connection->Close();
    EXPECT_FALSE(live.Active());
    EXPECT_FALSE(generator.Active());
    EXPECT_FALSE(connection->InTransaction());
    connection->Open();
    // InsertRow opens the live query again by itself; the generator query has to be opened by
    // hand.
    InsertRow(live, 5, {5});
    generator.Open();
    // The first Open took 1. Generators stand outside transactions, so closing the connection does
    // not give that value back and the next one is 2.
    EXPECT_EQ(generator.Fields(0).AsInteger(), 2);
}

TEST_F(DatabaseTest, ACommitRefusedWhileConnectedIsRolledBackAndTheConnectionGoesOn)
{
    // Only row 2 triggers the refusal, but row 1 shares its transaction and must go with it. That
    // is why row 3 alone is left at the end.
    RefuseCommitsOfRow(database_, 2);
    auto connection = Connect(database_);
    TQuery live(*connection, {"SELECT * FROM T_BLOB", true, BlobRowFields});
    connection->StartTransaction();
    InsertRow(live, 1, {1});
    InsertRow(live, 2, {2});
    try {
        connection->Commit();
        FAIL() << "the refused commit returned";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("this commit is refused on purpose"), std::string::npos)
            << error.what();
    }
    // The transaction is still there, for the caller's rollback to end it.
    EXPECT_TRUE(connection->InTransaction());
    connection->Rollback();
    EXPECT_FALSE(connection->InTransaction());

    connection->StartTransaction();
    InsertRow(live, 3, {3});
    connection->Commit();
    EXPECT_EQ(ReadIds(database_), std::set<std::int32_t>{3});
}

TEST(ServerDatabaseTest, ACommitCutOffByALostNetworkIsNotReportedAsRolledBackAndTheConnectionOpensAgain)
{
    std::optional<TestDatabase> database = TestDatabase::OnServer();
    if (!database)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    // Taken before Connect, so that the difference below holds only the new connection's sockets
    // and Cut spares others to the same port.
    const std::set<int> before = SocketsTo(database->Server());
    auto connection = Connect(*database);
    std::set<int> sockets;
    for (int fd : SocketsTo(database->Server()))
        if (!before.contains(fd))
            sockets.insert(fd);
    // With nothing to cut, the commit would simply succeed and the test would prove nothing about
    // a lost network.
    ASSERT_FALSE(sockets.empty());
    TQuery live(*connection, {"SELECT * FROM T_BLOB", true, BlobRowFields});
    connection->StartTransaction();
    InsertRow(live, 1, {1});

    Cut(sockets);
    EXPECT_THROW(connection->Commit(), EDatabaseError);
    // A failed commit leaves the transaction in place here too, but its outcome is in doubt.
    // Rollback then ends it and still raises, so that the caller does not take it for undone.
    EXPECT_TRUE(connection->InTransaction());
    try {
        connection->Rollback();
        FAIL() << "the rollback of a commit in doubt returned";
    } catch (const EDatabaseError& error) {
        EXPECT_NE(std::string(error.what()).find("whether the transaction was committed is unknown"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(connection->InTransaction());
    connection->Close();
    EXPECT_FALSE(connection->Connected());

    // Nothing of the lost connection is left to get in the way of the next one.
    connection->Open();
    InsertRow(live, 2, {2});
    // The sockets were cut before the commit could be sent, so the server never committed row 1.
    EXPECT_EQ(ReadIds(*database), std::set<std::int32_t>{2});
}

TEST(ServerDatabaseTest, TheServerPathConnectsOverTcpAndAWrongPasswordNeverShowsInTheError)
{
    std::optional<TestDatabase> database = TestDatabase::OnServer();
    if (!database)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    auto connection = Connect(*database);
    TQuery protocol(*connection,
                    {"SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                     "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"});
    protocol.Open();
    // Four characters are compared so that both TCPv4 and TCPv6 pass.
    EXPECT_EQ(protocol.Fields(0).AsString().substr(0, 4), "TCPv");

    const std::string wrongPassword = "Wr0ngPassw0rd";
    TDatabase refused({"DB",
                       "INTRBASE",
                       false,
                       "Default",
                       {{"SERVER NAME", database->Location()},
                        {"USER NAME", database->User()},
                        {"PASSWORD", wrongPassword}}});
    try {
        refused.Open();
        FAIL() << "a wrong password connected";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(std::string(error.what()).find(wrongPassword), std::string::npos);
        // SQLSTATE 28000 is the standard code for a refused login, so the failure is known to come
        // from the password and not from an unreachable server.
        EXPECT_EQ(error.SqlState(), "28000");
    }
    EXPECT_FALSE(refused.Connected());
}

TEST_F(DatabaseTest, TheEngineCountersMoveAsTheMonitoringTablesShowTheSameWork)
{
    const std::unique_ptr<TDatabase> connection = Connect(database_);
    // The connection's own monitoring snapshot, in a transaction of its own: the query itself costs
    // pages, so two snapshots with nothing between them show what one costs.
    const auto monitored = [&] {
        TQuery io(*connection,
                  {"SELECT S.MON$PAGE_READS, S.MON$PAGE_WRITES, S.MON$PAGE_FETCHES, S.MON$PAGE_MARKS "
                   "FROM MON$ATTACHMENTS A JOIN MON$IO_STATS S ON S.MON$STAT_ID = A.MON$STAT_ID "
                   "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"});
        io.Open();
        EXPECT_FALSE(io.Eof());
        // The query does not ask for inserts, so the last figure is a plain 0 and is left out of
        // the comparison below.
        return TEngineCounters{io.Fields(0).AsInteger(), io.Fields(1).AsInteger(), io.Fields(2).AsInteger(),
                               io.Fields(3).AsInteger(), 0};
    };
    // This first snapshot is thrown away, so that one-time costs such as filling caches do not
    // count towards the price of a snapshot.
    monitored();
    const TEngineCounters idleBefore = monitored();
    const TEngineCounters idleAfter = monitored();
    const TEngineCounters snapshotCost = idleAfter - idleBefore;

    // The order matters: the monitoring snapshots enclose the counter readings, which enclose the
    // work. Between the two snapshots lie the work and the cost of one snapshot, which is
    // subtracted below.
    const TEngineCounters monitoredBefore = monitored();
    const TEngineCounters before = ReadEngineCounters(*connection);
    TQuery live(*connection, {"SELECT ID, BLOB1 FROM T_BLOB", true, BlobRowFields});
    connection->StartTransaction();
    for (std::int32_t row = 1; row <= 3; ++row)
        InsertRow(live, row, std::vector<std::uint8_t>(20000, 7));
    connection->Commit();
    // Closed before the second reading, so that whatever closing costs falls inside both measured
    // stretches.
    live.Close();
    const TEngineCounters after = ReadEngineCounters(*connection);
    // Reading the counters costs nothing: two readings in a row agree.
    const TEngineCounters again = ReadEngineCounters(*connection);
    const TEngineCounters monitoredAfter = monitored();

    const TEngineCounters work = after - before;
    const TEngineCounters seen = monitoredAfter - monitoredBefore - snapshotCost;
    EXPECT_EQ(work.Inserts, 3);
    EXPECT_GT(work.Writes, 0);
    // The counters are the database's. On Firebird 3 they show the very work of the connection's own
    // monitoring; from Firebird 4 on they are at times a little above it (20 reads against 19, 19
    // writes against 16, 244 fetches against 218 for these rows): work that was not the connection's.
    const struct {
        const char* name;
        std::int64_t database;
        std::int64_t connection;
    } figures[] = {{"reads", work.Reads, seen.Reads},
                   {"writes", work.Writes, seen.Writes},
                   {"fetches", work.Fetches, seen.Fetches},
                   {"marks", work.Marks, seen.Marks}};
    for (const auto& figure : figures) {
        SCOPED_TRACE(figure.name);
        if (ClientLibraryMajorVersion() < 4)
            EXPECT_EQ(figure.database, figure.connection);
        else
            EXPECT_GE(figure.database, figure.connection);
    }
    EXPECT_EQ((again - after).Fetches, 0);
    EXPECT_EQ((again - after).Writes, 0);
}

TEST_F(DatabaseTest, TheEnginesPageCountersAreTheDatabasesAndItsInsertCountTheConnections)
{
    const std::unique_ptr<TDatabase> idle = Connect(database_);
    const std::unique_ptr<TDatabase> working = Connect(database_);
    // Both connections are already open here, so the pages that attaching cost are not taken for
    // the inserts' work.
    const TEngineCounters before = ReadEngineCounters(*idle);
    TQuery live(*working, {"SELECT ID, BLOB1 FROM T_BLOB", true, BlobRowFields});
    working->StartTransaction();
    for (std::int32_t row = 1; row <= 3; ++row)
        InsertRow(live, row, std::vector<std::uint8_t>(20000, 7));
    working->Commit();
    // The idle connection sees the other one's pages, not its rows.
    const TEngineCounters seen = ReadEngineCounters(*idle) - before;
    // No earlier reading is subtracted: this connection is new and has inserted nothing but the
    // three rows.
    const TEngineCounters own = ReadEngineCounters(*working);
    EXPECT_GT(seen.Fetches, 0);
    EXPECT_GT(seen.Writes, 0);
    EXPECT_EQ(seen.Inserts, 0);
    EXPECT_EQ(own.Inserts, 3);
}

}  // namespace

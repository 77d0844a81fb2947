#include "platform/db/ClientLibrary.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FirebirdApi.h"
#include "tests/platform/db/ConnectionFaults.h"
#include "tests/reliability/OutputCapture.h"
#include "tests/support/FirebirdAttach.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

// Ref<>::End takes the client's word that a life-ending call releases its interface when it succeeds
// and leaves the reference to the caller when it fails, in the 3.0 form of the call and in 4.0's. The
// sanitizer run suppresses leaks inside the client library, so only counting references shows whether that
// still holds. The client's objects answer release() with 1 while they live and 0 once they are destroyed,
// not with a count: an extra reference keeps an object alive across the call under test, and the references
// left afterwards are counted by releasing them one by one until the object goes.

namespace {

using fbapi::RaisingStatus;
using fbapi::Ref;
using fbapi::TransactionState;

constexpr unsigned SqlDialect = 3;
// The database refuses the commit of a transaction that inserted this row.
constexpr std::int32_t RefusedId = 13;
const std::string InsertRefusedRow = "INSERT INTO T_BLOB (ID) VALUES (" + std::to_string(RefusedId) + ")";

void Execute(Firebird::IAttachment* attachment, Firebird::ITransaction* transaction, const std::string& sql)
{
    RaisingStatus status;
    attachment->execute(&status, transaction, 0, sql.c_str(), SqlDialect, nullptr, nullptr, nullptr, nullptr);
}

const auto Commit = [](Firebird::ITransaction* t, RaisingStatus* s) { t->commit(s); };
const auto Rollback = [](Firebird::ITransaction* t, RaisingStatus* s) { t->rollback(s); };
const auto Detach = [](Firebird::IAttachment* a, RaisingStatus* s) { a->detach(s); };
const auto DropDatabase = [](Firebird::IAttachment* a, RaisingStatus* s) { a->dropDatabase(s); };
const auto CloseBlob = [](Firebird::IBlob* b, RaisingStatus* s) { b->close(s); };
const auto CloseCursor = [](Firebird::IResultSet* c, RaisingStatus* s) { c->close(s); };
const auto Free = [](Firebird::IStatement* st, RaisingStatus* s) { st->free(s); };

// Ends an object on the way to the call under test; a failure there raises.
template <class Interface, class Call>
void EndNow(Ref<Interface>& ending, Call call)
{
    RaisingStatus status;
    ending.End([&](Interface* object) { call(object, &status); });
}

// The only attachment to the test database while a case runs, and the ways to make its calls fail
// on purpose. The objects it makes are the caller's, one reference each.
class Session {
public:
    explicit Session(const TestDatabase& database) : database_(database)
    {
        const std::set<int> before = Sockets();
        attachment = Ref<Firebird::IAttachment>(AttachDirectly(database));
        for (int fd : Sockets())
            if (!before.contains(fd))
                sockets_.insert(fd);
    }

    Firebird::ITransaction* Start() const
    {
        RaisingStatus status;
        return attachment->startTransaction(&status, 0, nullptr);
    }

    Firebird::IStatement* Prepare(Firebird::ITransaction* transaction) const
    {
        RaisingStatus status;
        return attachment->prepare(&status, transaction, 0, "SELECT RDB$RELATION_ID FROM RDB$RELATIONS",
                                   SqlDialect, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    }

    Firebird::IBlob* WrittenBlob(Firebird::ITransaction* transaction) const
    {
        RaisingStatus status;
        ISC_QUAD id{};
        Firebird::IBlob* blob = attachment->createBlob(&status, transaction, &id, 0, nullptr);
        blob->putSegment(&status, 3, "abc");
        return blob;
    }

    // Another connection ends this one, as an administrator would: from then on every call that
    // reaches the engine fails with "connection shutdown", while the network stays up.
    void ShutDown() const
    {
        Ref<Firebird::IAttachment> other(AttachDirectly(database_));
        fbapi::Transaction transaction(other.get(), 0, nullptr);
        Execute(other.get(), transaction.get(),
                "DELETE FROM MON$ATTACHMENTS "
                "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
        transaction.Commit();
        EndNow(other, Detach);
    }

    // The network between this connection and the server is lost; the server lives on.
    void LoseNetwork() const { Cut(sockets_); }

    Ref<Firebird::IAttachment> attachment;

private:
    std::set<int> Sockets() const
    {
        return database_.Server().empty() ? std::set<int>{} : SocketsTo(database_.Server());
    }

    const TestDatabase& database_;
    std::set<int> sockets_;
};

Firebird::IResultSet* OpenCursor(Firebird::IStatement* statement, Firebird::ITransaction* transaction)
{
    RaisingStatus status;
    return statement->openCursor(&status, transaction, nullptr, nullptr, nullptr, 0);
}

struct Outcome {
    bool failed = false;
    // Of the one reference to the counted object that the test held: 1 when the call released it,
    // 0 when it left it.
    int givenBack = 0;
};

// Runs endingCall and counts what it gave back of the one reference to object that the caller hands
// over; whatever is left is released here.
Outcome GivenBack(Firebird::IReferenceCounted* object, const std::function<void()>& endingCall)
{
    object->addRef();
    Outcome outcome;
    try {
        endingCall();
    } catch (const EDatabaseError&) {
        outcome.failed = true;
    }
    // The test held two references, its own and the extra one: those that the call left are
    // released one by one until the object goes, with a bound should it never go.
    int releases = 0;
    for (bool alive = true; alive && releases < 4; ++releases)
        alive = object->release() != 0;
    outcome.givenBack = 2 - releases;
    return outcome;
}

template <class Interface, class Call>
Outcome GivenBackBy(Interface* object, Call call)
{
    return GivenBack(object, [&] {
        RaisingStatus status;
        call(object, &status);
    });
}

class ReleaseRuleTest : public testing::TestWithParam<bool> {
protected:
    bool ThroughServer() const { return GetParam(); }

    void SetUp() override
    {
        std::optional<TestDatabase> database =
            ThroughServer() ? TestDatabase::OnServer() : TestDatabase::Embedded();
        if (!database)
            GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
        database_.emplace(std::move(*database));
        RefuseCommitsOfRow(*database_, RefusedId);
    }

    std::optional<TestDatabase> database_;
};

TEST_P(ReleaseRuleTest, AnEndingCallGivesBackItsReferenceWhenItSucceedsAndNoneWhenItFails)
{
    struct Case {
        const char* name;
        bool fails;
        // Only the server path has a network connection to lose.
        bool needsServer;
        std::function<Outcome(const TestDatabase&)> run;
    };
    const Case cases[] = {
        {"commit", false, false,
         [](const TestDatabase& database) {
             const Session s(database);
             return GivenBackBy(s.Start(), Commit);
         }},
        {"commit refused by the database", true, false,
         [](const TestDatabase& database) {
             const Session s(database);
             Firebird::ITransaction* t = s.Start();
             Execute(s.attachment.get(), t, InsertRefusedRow);
             return GivenBackBy(t, Commit);
         }},
        {"commit after the network was lost", true, true,
         [](const TestDatabase& database) {
             const Session s(database);
             Firebird::ITransaction* t = s.Start();
             s.LoseNetwork();
             return GivenBackBy(t, Commit);
         }},
        {"rollback", false, false,
         [](const TestDatabase& database) {
             const Session s(database);
             return GivenBackBy(s.Start(), Rollback);
         }},
        {"rollback after the connection was shut down", true, false,
         [](const TestDatabase& database) {
             const Session s(database);
             Firebird::ITransaction* t = s.Start();
             s.ShutDown();
             return GivenBackBy(t, Rollback);
         }},
        // The client reports the rollback as done, although it never reached the server.
        {"rollback after the network was lost", false, true,
         [](const TestDatabase& database) {
             const Session s(database);
             Firebird::ITransaction* t = s.Start();
             s.LoseNetwork();
             return GivenBackBy(t, Rollback);
         }},
        {"detach", false, false,
         [](const TestDatabase& database) { return GivenBackBy(AttachDirectly(database), Detach); }},
        {"detach with a transaction open", true, false,
         [](const TestDatabase& database) {
             Firebird::IAttachment* attachment = AttachDirectly(database);
             RaisingStatus status;
             const Ref<Firebird::ITransaction> t(attachment->startTransaction(&status, 0, nullptr));
             return GivenBackBy(attachment, Detach);
         }},
        {"blob close", false, false,
         [](const TestDatabase& database) {
             const Session s(database);
             const Ref<Firebird::ITransaction> t(s.Start());
             return GivenBackBy(s.WrittenBlob(t.get()), CloseBlob);
         }},
        {"blob close after the connection was shut down", true, false,
         [](const TestDatabase& database) {
             const Session s(database);
             const Ref<Firebird::ITransaction> t(s.Start());
             Firebird::IBlob* blob = s.WrittenBlob(t.get());
             s.ShutDown();
             return GivenBackBy(blob, CloseBlob);
         }},
        {"cursor close", false, false,
         [](const TestDatabase& database) {
             const Session s(database);
             const Ref<Firebird::ITransaction> t(s.Start());
             const Ref<Firebird::IStatement> statement(s.Prepare(t.get()));
             return GivenBackBy(OpenCursor(statement.get(), t.get()), CloseCursor);
         }},
        // The remote client defers a cursor's close, so a shut-down connection does not fail it;
        // Firebird 3's client itself refuses it once the cursor's transaction has ended, later ones
        // close it.
        {"cursor close after its transaction was committed", ClientLibraryMajorVersion() < 4, false,
         [](const TestDatabase& database) {
             const Session s(database);
             Ref<Firebird::ITransaction> t(s.Start());
             const Ref<Firebird::IStatement> statement(s.Prepare(t.get()));
             Firebird::IResultSet* cursor = OpenCursor(statement.get(), t.get());
             EndNow(t, Commit);
             return GivenBackBy(cursor, CloseCursor);
         }},
        {"statement free", false, false,
         [](const TestDatabase& database) {
             const Session s(database);
             const Ref<Firebird::ITransaction> t(s.Start());
             return GivenBackBy(s.Prepare(t.get()), Free);
         }},
        // As with a cursor's close, the remote client defers a statement's free; Firebird 3's client
        // refuses it once the connection is gone, later ones free it.
        {"statement free after its connection was detached", ClientLibraryMajorVersion() < 4, false,
         [](const TestDatabase& database) {
             Session s(database);
             Ref<Firebird::ITransaction> t(s.Start());
             Firebird::IStatement* statement = s.Prepare(t.get());
             EndNow(t, Commit);
             EndNow(s.attachment, Detach);
             return GivenBackBy(statement, Free);
         }},
        // A statement's free ends a cursor left open on it too, and gives back the cursor's
        // reference with its own.
        {"statement free, counted on its open cursor", false, false,
         [](const TestDatabase& database) {
             const Session s(database);
             const Ref<Firebird::ITransaction> t(s.Start());
             Ref<Firebird::IStatement> statement(s.Prepare(t.get()));
             return GivenBack(OpenCursor(statement.get(), t.get()), [&] { EndNow(statement, Free); });
         }},
        // A database dropped goes the way of a detached one; the cases' database goes with it, last.
        {"drop while another connection has the database open", true, false,
         [](const TestDatabase& database) {
             const Session other(database);
             return GivenBackBy(AttachDirectly(database), DropDatabase);
         }},
        {"drop", false, false,
         [](const TestDatabase& database) { return GivenBackBy(AttachDirectly(database), DropDatabase); }},
    };
    for (const Case& c : cases) {
        if (c.needsServer && !ThroughServer())
            continue;
        SCOPED_TRACE(c.name);
        const Outcome outcome = c.run(*database_);
        EXPECT_EQ(outcome.failed, c.fails);
        EXPECT_EQ(outcome.givenBack, c.fails ? 0 : 1);
    }
}

// A batch (Firebird 4 and later) follows the rule as well. Its cancel only empties it: the reference
// stays the caller's, who lets it go after cancelling a failed batch.
TEST_P(ReleaseRuleTest, ABatchGivesBackItsReferenceWhenItsCloseSucceedsAndNoneWhenItFailsOrIsCancelled)
{
    if (ClientLibraryMajorVersion() < 4 || ThroughServer())
        GTEST_SKIP() << "a batch needs a client and a server of Firebird 4 or later";
    const auto closeBatch = [](Firebird::IBatch* b, RaisingStatus* s) { b->close(s); };
    const auto cancelBatch = [](Firebird::IBatch* b, RaisingStatus* s) { b->cancel(s); };
    const struct {
        const char* name;
        bool shutDown;
        bool close;
        bool fails;
        int givenBack;
    } cases[] = {
        {"close", false, true, false, 1},
        {"close after the connection was shut down", true, true, true, 0},
        {"cancel", false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Session s(*database_);
        const Ref<Firebird::ITransaction> t(s.Start());
        RaisingStatus status;
        const Ref<Firebird::IStatement> insert(
            s.attachment->prepare(&status, t.get(), 0, "INSERT INTO T_BLOB (ID) VALUES (?)", SqlDialect, 0));
        const Ref<Firebird::IMessageMetadata> input(insert->getInputMetadata(&status));
        Firebird::IBatch* batch = insert->createBatch(&status, input.get(), 0, nullptr);
        if (c.shutDown)
            s.ShutDown();
        const Outcome outcome = c.close ? GivenBackBy(batch, closeBatch) : GivenBackBy(batch, cancelBatch);
        EXPECT_EQ(outcome.failed, c.fails);
        EXPECT_EQ(outcome.givenBack, c.givenBack);
    }
}

// A transaction holds its reference exactly while a call may still end it, and gives it back once,
// however it ends.
TEST_P(ReleaseRuleTest, ATransactionHoldsItsReferenceOnlyWhileItsStateCanStillEnd)
{
    struct Case {
        const char* name;
        bool needsServer;
        // What happens to the transaction, or its connection, before it is committed or abandoned.
        std::function<void(const Session&, Firebird::ITransaction*)> before;
        bool commits;
        bool commitRaises;
        TransactionState state;
        // The transaction still holds its reference, for a rollback to end it.
        bool holds;
        // Destroying the transaction reports a failed rollback.
        bool reported;
    };
    const auto nothing = [](const Session&, Firebird::ITransaction*) {};
    const Case cases[] = {
        {"commit accepted", false, nothing, true, false, TransactionState::Committed, false, false},
        {"commit refused by the database", false,
         [](const Session& s, Firebird::ITransaction* t) {
             Execute(s.attachment.get(), t, InsertRefusedRow);
         },
         true, true, TransactionState::Active, true, false},
        {"commit cut off by a lost network", true,
         [](const Session& s, Firebird::ITransaction*) { s.LoseNetwork(); }, true, true,
         TransactionState::InDoubt, false, false},
        {"abandoned, its rollback refused", false,
         [](const Session& s, Firebird::ITransaction*) { s.ShutDown(); }, false, false,
         TransactionState::Active, true, true},
    };
    for (const Case& c : cases) {
        if (c.needsServer && !ThroughServer())
            continue;
        SCOPED_TRACE(c.name);
        const Session session(*database_);
        auto transaction = std::make_unique<fbapi::Transaction>(session.attachment.get(), 0, nullptr);
        Firebird::ITransaction* object = transaction->get();
        object->addRef();
        c.before(session, object);
        if (c.commits) {
            bool raised = false;
            try {
                transaction->Commit();
            } catch (const EDatabaseError&) {
                raised = true;
            }
            EXPECT_EQ(raised, c.commitRaises);
        }
        EXPECT_EQ(transaction->State(), c.state);
        EXPECT_EQ(transaction->get() != nullptr, c.holds);
        if (c.state != TransactionState::Active) {
            EXPECT_THROW(transaction->Rollback(), EDatabaseError);
            EXPECT_EQ(transaction->State(), c.state);
        }

        std::string output;
        {
            const OutputCapture capture;
            transaction.reset();
            output = capture.Text();
        }
        EXPECT_EQ(output.find("rollback of an abandoned transaction failed") != std::string::npos, c.reported)
            << output;
        // The transaction gave its reference back, once: the test's own one is the last.
        EXPECT_EQ(object->release(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Providers, ReleaseRuleTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& provider) {
                             return provider.param ? "ThroughTheServer" : "OnTheEmbeddedEngine";
                         });

}  // namespace

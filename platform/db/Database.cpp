/*
 * Opens and closes a Firebird attachment and runs the explicit transaction on it. A set
 * connection_ is what counts as connected, and RequireConnection guards the calls that need one.
 * Open prepares the transaction parameter block once, and StartTransaction hands it to each
 * explicit transaction. Close works from the dependents inwards: the registered queries, then the
 * transaction, then the attachment.
 */
#include "platform/db/Database.h"

#include "platform/db/Attachment.h"
#include "platform/db/BoundedDetach.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/Query.h"

#include <algorithm>
#include <utility>

namespace {

// Whether an information answer ran out of room: its items, each a code, a two-byte length and the
// value, end in isc_info_truncated instead of isc_info_end.
bool Truncated(const std::vector<unsigned char>& answer)
{
    // An item with length bytes 4, 0 and four value bytes moves the position from 0 to 7. The
    // check for three remaining bytes keeps the length read inside the answer.
    std::size_t at = 0;
    while (at + 3 <= answer.size() && answer[at] != isc_info_end && answer[at] != isc_info_truncated)
        at += 3 + static_cast<std::size_t>(isc_portable_integer(&answer[at + 1], 2));
    // Running off the end counts as truncated too. An isc_info_end in the last two bytes stops the
    // loop for want of room, yet still counts as complete.
    return at >= answer.size() || answer[at] != isc_info_end;
}

bool IsTrue(const std::string& value)
{
    // Other spellings, such as "tRUE" or "1", count as false.
    return value == "TRUE" || value == "true" || value == "True";
}

std::vector<unsigned char> TransactionParameters(bool waitOnLocks)
{
    fbapi::RaisingStatus status;
    fbapi::Disposable<Firebird::IXpbBuilder> tpb(
        fbapi::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::TPB, nullptr, 0));
    tpb->insertTag(&status, isc_tpb_read_committed);
    // With record versions a reader gets the last committed version of a row that another
    // transaction is changing, instead of a conflict.
    tpb->insertTag(&status, isc_tpb_rec_version);
    tpb->insertTag(&status, waitOnLocks ? isc_tpb_wait : isc_tpb_nowait);
    tpb->insertTag(&status, isc_tpb_write);
    // The buffer belongs to the builder, so its bytes are copied out before the builder goes.
    const unsigned char* bytes = tpb->getBuffer(&status);
    return {bytes, bytes + tpb->getBufferLength(&status)};
}

}  // namespace

TDatabase::TDatabase(TDatabaseSettings settings) : settings_(std::move(settings))
{
}

TDatabase::~TDatabase()
{
    // Destructors are noexcept, so an EDatabaseError from the rollback or the detach would
    // otherwise terminate the process.
    try {
        Close();
    } catch (const EDatabaseError&) {
        // The connection is released all the same; its owner reports close failures itself.
    }
}

void TDatabase::SetParamValue(const std::string& name, const std::string& value)
{
    if (Connected())
        throw EDatabaseError("Cannot perform this operation on an open database");
    settings_.Params.SetValue(name, value);
}

void TDatabase::Open()
{
    if (Connected())
        return;
    const TParamList& params = settings_.Params;
    // Built in a local first: a raise from a later step destroys it and leaves connection_ null,
    // so Open can be tried again.
    auto connection = std::make_unique<Connection>();
    connection->transactionParameters = TransactionParameters(IsTrue(params.Value("WAIT ON LOCKS")));
    connection->commitRetaining = IsTrue(params.Value("COMMIT RETAIN"));

    const std::string location = params.Value("SERVER NAME");
    fbapi::RefuseWhileDetaching(location);
    connection->attachment =
        fbapi::AttachDatabase(location, params.Value("USER NAME"), params.Value("PASSWORD"));
    connection_ = std::move(connection);
}

void TDatabase::Close()
{
    if (!Connected())
        return;
    for (TQuery* query : queries_)
        query->Disconnect();
    // From here on the connection is closed, whatever the server answers.
    const std::unique_ptr<Connection> closing = std::move(connection_);
    if (closing->explicitTransaction) {
        // A transaction in doubt has nothing left that a rollback could end.
        if (closing->explicitTransaction->State() == fbapi::TransactionState::Active)
            closing->explicitTransaction->Rollback();
        // DetachWithin moves the attachment out of closing, so the transaction must be gone before
        // that.
        closing->explicitTransaction.reset();
    }
    // The location is still the one that Open used, because SetParamValue refuses changes while
    // connected. RefuseWhileDetaching finds an abandoned detach by this exact text.
    fbapi::DetachWithin(closing->attachment, settings_.Params.Value("SERVER NAME"));
}

std::vector<unsigned char> TDatabase::AttachmentInfo(const std::vector<unsigned char>& items) const
{
    Connection& connection = RequireConnection();
    // Grown until the answer is not cut short.
    for (std::size_t size = 256;; size *= 4) {
        // Sizes go 256, 1024, 4096 and so on. Each round asks for all items again, as nothing is
        // kept from a truncated answer.
        std::vector<unsigned char> answer(size);
        fbapi::RaisingStatus status;
        connection.attachment->getInfo(&status, static_cast<unsigned>(items.size()), items.data(),
                                       static_cast<unsigned>(answer.size()), answer.data());
        if (!Truncated(answer))
            return answer;
    }
}

bool TDatabase::InTransaction() const
{
    // Stays true after a failed commit, even one in doubt, until Rollback or Close takes the
    // transaction away.
    return Connected() && connection_->explicitTransaction != nullptr;
}

void TDatabase::StartTransaction()
{
    Connection& connection = RequireConnection();
    if (connection.explicitTransaction)
        throw EDatabaseError("A transaction is already active");
    connection.explicitTransaction = std::make_unique<fbapi::Transaction>(
        connection.attachment.get(), static_cast<unsigned>(connection.transactionParameters.size()),
        connection.transactionParameters.data());
}

void TDatabase::Commit()
{
    Connection& connection = RequireConnection();
    if (!connection.explicitTransaction)
        throw EDatabaseError("No transaction is active");
    // A commit that raises leaves the transaction for Rollback to end, active or in doubt.
    if (connection.commitRetaining) {
        // A retaining commit keeps the transaction running, so explicitTransaction stays set and a
        // further StartTransaction raises. With this setting only Rollback or Close ends it.
        connection.explicitTransaction->CommitRetaining();
        return;
    }
    connection.explicitTransaction->Commit();
    connection.explicitTransaction.reset();
}

void TDatabase::Rollback()
{
    Connection& connection = RequireConnection();
    if (!connection.explicitTransaction)
        throw EDatabaseError("No transaction is active");
    // The transaction is over even when the server refuses the rollback: its handle is released.
    const std::unique_ptr<fbapi::Transaction> ending = std::move(connection.explicitTransaction);
    // By now explicitTransaction is empty, so even after this raise InTransaction is false.
    if (ending->State() == fbapi::TransactionState::InDoubt)
        throw EDatabaseError("The connection was lost during the commit: whether the transaction was "
                             "committed is unknown, so it cannot be rolled back",
                             isc_lost_db_connection);
    ending->Rollback();
}

TDatabase::Connection& TDatabase::RequireConnection() const
{
    if (!connection_)
        throw EDatabaseError("Database not connected");
    // The constness of the pointer does not reach the Connection, which lets const methods such as
    // AttachmentInfo use it.
    return *connection_;
}

void TDatabase::Register(TQuery* query)
{
    // The pointer is not owned: a query must be unregistered before it is destroyed, or Close
    // would call Disconnect on a dead object.
    queries_.push_back(query);
}

void TDatabase::Unregister(TQuery* query)
{
    std::erase(queries_, query);
}

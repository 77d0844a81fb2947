#include "platform/db/FirebirdApi.h"

#include "platform/db/DatabaseError.h"

#include <cstdio>
#include <string>
#include <vector>

namespace fbapi {

Firebird::IMaster* Master()
{
    static Firebird::IMaster* const master = Firebird::fb_get_master_interface();
    return master;
}

Firebird::IUtil* Util()
{
    return Master()->getUtilInterface();
}

// Read into a buffer that grows until the text fits.
std::string FormatStatus(Firebird::IStatus* status)
{
    std::vector<char> buffer(512);
    for (;;) {
        const unsigned length =
            Util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
        if (length < buffer.size() - 1)
            return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

long PrimaryErrorCode(const intptr_t* errors)
{
    return errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0;
}

// Every error code of the status vector, in order, its arguments skipped.
std::vector<long> ErrorCodes(const intptr_t* errors)
{
    std::vector<long> codes;
    for (const intptr_t* item = errors; *item != isc_arg_end;) {
        const intptr_t kind = *item;
        if (kind == isc_arg_gds)
            codes.push_back(static_cast<long>(item[1]));
        // A counted string is its length and its address.
        item += kind == isc_arg_cstring ? 3 : 2;
    }
    return codes;
}

std::string SqlState(const intptr_t* errors)
{
    char state[6] = {};
    fb_sqlstate(state, errors);
    return state;
}

// The failures that say the connection was lost. Firebird's client then reports the rollback of a
// transaction as done although it never reached the server.
bool IsConnectionLost(const EDatabaseError& error)
{
    switch (error.ErrorCode()) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection: return true;
    default: return false;
    }
}

}  // namespace

RaisingStatus::RaisingStatus() : BaseStatusWrapper(Master()->getStatus())
{
}

RaisingStatus::~RaisingStatus()
{
    status->dispose();
}

void RaisingStatus::checkException(RaisingStatus* status)
{
    if (status->dirty && (status->getState() & Firebird::IStatus::STATE_ERRORS)) {
        const intptr_t* errors = status->getErrors();
        throw EDatabaseError(FormatStatus(status), PrimaryErrorCode(errors), SqlState(errors),
                             ErrorCodes(errors));
    }
}

Transaction::Transaction(Firebird::IAttachment* attachment, unsigned tpbLength, const unsigned char* tpb)
{
    RaisingStatus status;
    transaction_ = Ref<Firebird::ITransaction>(attachment->startTransaction(&status, tpbLength, tpb));
}

Transaction::~Transaction()
{
    if (state_ != TransactionState::Active)
        return;
    try {
        Rollback();
    } catch (const EDatabaseError& error) {
        std::fprintf(stderr, "rollback of an abandoned transaction failed: %s\n", error.what());
    }
}

void Transaction::CheckActive() const
{
    if (state_ != TransactionState::Active)
        throw EDatabaseError("The transaction is no longer active");
}

template <class CommitCall>
void Transaction::RunCommit(CommitCall&& commitCall)
{
    CheckActive();
    try {
        commitCall();
    } catch (const EDatabaseError& error) {
        // The commit may have been carried out before the connection was lost, and a rollback could
        // not undo it: the reference, still ours after the failed call, goes without another call.
        if (IsConnectionLost(error)) {
            state_ = TransactionState::InDoubt;
            transaction_.reset();
        }
        throw;
    }
}

void Transaction::Commit()
{
    RunCommit([this] {
        RaisingStatus status;
        transaction_.End([&](Firebird::ITransaction* transaction) { transaction->commit(&status); });
    });
    state_ = TransactionState::Committed;
}

void Transaction::CommitRetaining()
{
    RunCommit([this] {
        RaisingStatus status;
        transaction_->commitRetaining(&status);
    });
}

void Transaction::Rollback()
{
    CheckActive();
    RaisingStatus status;
    transaction_.End([&](Firebird::ITransaction* transaction) { transaction->rollback(&status); });
    state_ = TransactionState::RolledBack;
}

}  // namespace fbapi

#pragma once

// The Firebird side of an open TDatabase; private to platform/db.

#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/FirebirdApi.h"

#include <memory>
#include <optional>
#include <vector>

struct TDatabase::Connection {
    fbapi::Ref<Firebird::IAttachment> attachment;
    std::vector<unsigned char> transactionParameters;
    bool commitRetaining = false;
    // Declared after the attachment, so that it ends before the attachment is released. A pointer,
    // so that a rollback can take it over and end it whatever the server answers.
    std::unique_ptr<fbapi::Transaction> explicitTransaction;
};

// The connection's explicit transaction, for statements that must run in it; raises when none is
// active.
inline Firebird::ITransaction* ActiveTransaction(const TDatabase::Connection& connection)
{
    if (!connection.explicitTransaction)
        throw EDatabaseError("No transaction is active");
    return connection.explicitTransaction->get();
}

// The transaction that one statement runs in: the connection's explicit transaction while there is
// one, otherwise a transaction of its own that Finish commits (automatic commit). An own transaction
// that is not finished is rolled back.
class StatementTransaction {
public:
    explicit StatementTransaction(const TDatabase::Connection& connection)
    {
        if (!connection.explicitTransaction)
            own_.emplace(connection.attachment.get(),
                         static_cast<unsigned>(connection.transactionParameters.size()),
                         connection.transactionParameters.data());
        transaction_ = own_ ? own_->get() : connection.explicitTransaction->get();
    }

    Firebird::ITransaction* get() const { return transaction_; }

    void Finish()
    {
        if (own_) {
            own_->Commit();
            own_.reset();
        }
    }

private:
    std::optional<fbapi::Transaction> own_;
    Firebird::ITransaction* transaction_ = nullptr;
};

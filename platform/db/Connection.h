#pragma once

// The Firebird side of an open TDatabase; private to platform/db.

#include "platform/db/Database.h"
#include "platform/db/FirebirdApi.h"

#include <optional>
#include <vector>

struct TDatabase::Connection {
    fbapi::Ref<Firebird::IAttachment> attachment;
    std::vector<unsigned char> transactionParameters;
    bool commitRetaining = false;
    // Declared after the attachment, so that it ends before the attachment is released.
    std::optional<fbapi::Transaction> explicitTransaction;
    // The explicit transaction's commit failed because the server was lost, so it may have been
    // committed: its rollback then fails instead of reporting what it cannot know.
    bool commitOutcomeUnknown = false;

    fbapi::Transaction NewTransaction() const
    {
        return fbapi::Transaction(attachment.get(),
                                  static_cast<unsigned>(transactionParameters.size()),
                                  transactionParameters.data());
    }
};

// The transaction that one statement runs in: the connection's explicit transaction while there is
// one, otherwise a transaction of its own that Finish commits (automatic commit). An own transaction
// that is not finished is rolled back.
class StatementTransaction {
public:
    explicit StatementTransaction(const TDatabase::Connection& connection)
    {
        if (!connection.explicitTransaction)
            own_.emplace(connection.NewTransaction());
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

#pragma once

// The one header that includes Firebird's OO client API. It is private to platform/db: the program
// talks to the database through TDatabase and TQuery and never sees a Firebird interface.

#include <firebird/Interface.h>

#include <string>
#include <utility>

namespace fbapi {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// Firebird's full text for a status vector.
std::string FormatStatus(Firebird::IStatus* status);

// A status wrapper that turns a failed call into an EDatabaseError right after the call: the single
// point where Firebird's status vector becomes an exception.
class RaisingStatus final : public Firebird::BaseStatusWrapper<RaisingStatus> {
public:
    RaisingStatus();
    ~RaisingStatus();
    RaisingStatus(const RaisingStatus&) = delete;
    RaisingStatus& operator=(const RaisingStatus&) = delete;

    static void checkException(RaisingStatus* status);
};

// Owns one reference to a reference-counted Firebird interface and releases it when destroyed.
template <class Interface>
class Ref {
public:
    Ref() = default;
    explicit Ref(Interface* pointer) : pointer_(pointer) { }
    Ref(Ref&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) { }
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

    void reset() noexcept
    {
        if (pointer_)
            std::exchange(pointer_, nullptr)->release();
    }

    // Runs one of the calls that end an object's life: commit, rollback, detach, drop, close, free or
    // cancel. The client releases the interface itself when such a call succeeds, so the handle then
    // only forgets it; when the call fails the reference is still ours to release. The program is
    // built against Firebird 4.0's headers, whose wrappers call 4.0's forms of these calls on a client
    // of 4.0 or later and the 3.0 forms on a 3.0 client: both forms follow this rule.
    // A statement's free also releases a cursor still open on it: close or release the cursor first.
    // tests/platform/db/ReleaseRuleTest counts what each call gives back, so a client that changes
    // the rule fails there instead of leaking or releasing twice.
    template <class EndingCall>
    void End(EndingCall&& endingCall)
    {
        endingCall(pointer_);
        pointer_ = nullptr;
    }

private:
    Interface* pointer_ = nullptr;
};

// Owns a disposable Firebird object (a parameter-block builder) and disposes of it when destroyed.
template <class Interface>
class Disposable {
public:
    explicit Disposable(Interface* pointer) : pointer_(pointer) { }
    Disposable(const Disposable&) = delete;
    Disposable& operator=(const Disposable&) = delete;
    ~Disposable()
    {
        if (pointer_)
            pointer_->dispose();
    }

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }

private:
    Interface* pointer_;
};

// Where a transaction stands. A commit cut off by a lost connection may have been carried out or
// not, and no call can tell: such a transaction is in doubt.
enum class TransactionState { Active, Committed, RolledBack, InDoubt };

// One Firebird transaction. Only an active one takes calls. A commit or rollback that the server
// refuses leaves it active; a commit cut off by a lost connection leaves it in doubt, with its
// reference released and nothing more tried. Destroying it while it is still active rolls it back;
// a failing rollback there is reported on standard error, since a destructor cannot raise. It is
// neither copied nor moved, so that its state always speaks for the reference it holds.
class Transaction {
public:
    Transaction(Firebird::IAttachment* attachment, unsigned tpbLength, const unsigned char* tpb);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    TransactionState State() const { return state_; }
    Firebird::ITransaction* get() const { return transaction_.get(); }
    void Commit();
    void CommitRetaining();
    void Rollback();

private:
    void CheckActive() const;
    template <class CommitCall>
    void RunCommit(CommitCall&& commitCall);

    Ref<Firebird::ITransaction> transaction_;
    TransactionState state_ = TransactionState::Active;
};

}  // namespace fbapi

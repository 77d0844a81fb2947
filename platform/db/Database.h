#pragma once

#include "platform/db/ParamList.h"

#include <memory>
#include <string>
#include <vector>

class TQuery;

// The settings of a connection component, as its owner's stored description gives them.
struct TDatabaseSettings {
    std::string DatabaseName;
    std::string DriverName;
    bool LoginPrompt = false;
    std::string SessionName;
    TParamList Params;
};

// A connection to one Firebird database. The location, user and password come from the parameter
// entries "SERVER NAME" (a file path for the embedded engine, or host:path for a server),
// "USER NAME" and "PASSWORD". Transactions are read committed (record version) and, unless
// "WAIT ON LOCKS" is TRUE, fail at once on a lock conflict; "COMMIT RETAIN" TRUE keeps a committed
// transaction's context. A statement run outside an explicit transaction commits by itself.
// The remaining entries are driver tuning of the original data-access engine: they are kept in the
// list as given and have no counterpart in Firebird's client.
class TDatabase {
public:
    explicit TDatabase(TDatabaseSettings settings);
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    const std::string& DatabaseName() const { return settings_.DatabaseName; }
    const std::string& DriverName() const { return settings_.DriverName; }
    bool LoginPrompt() const { return settings_.LoginPrompt; }
    const std::string& SessionName() const { return settings_.SessionName; }
    const TParamList& Params() const { return settings_.Params; }
    // Raises while the connection is open: the parameters take effect only at the next Open.
    void SetParamValue(const std::string& name, const std::string& value);

    bool Connected() const { return connection_ != nullptr; }
    // Connects when not connected; raises EDatabaseError when that fails, also when a server has not
    // answered within 10 seconds, and while the engine is still ending a connection to the same
    // location that Close gave up waiting for.
    void Open();
    // Closes every query of the connection, rolls back an active transaction and disconnects. The
    // connection counts as closed afterwards even when the disconnect raised. A disconnect that has
    // not returned within 20 seconds raises and is left to end on its own; until it does, the process
    // ends at exit without the engine's own shutdown, which would wait for it for ever.
    void Close();

    // Firebird's answer to the information items asked of the open connection itself, no transaction
    // needed (isc_info_* items, ending with isc_info_end): raw, for platform/db to read.
    std::vector<unsigned char> AttachmentInfo(const std::vector<unsigned char>& items) const;

    bool InTransaction() const;
    void StartTransaction();
    void Commit();
    // Ends the transaction, also when the server refuses. Raises when the commit before it failed
    // because the server was lost: that commit may have been carried out, which no rollback undoes.
    void Rollback();

    struct Connection;

private:
    friend class TQuery;
    friend class TRowInsert;
    friend class TBatchInsert;
    // The open connection; raises when there is none.
    Connection& RequireConnection() const;
    void Register(TQuery* query);
    void Unregister(TQuery* query);

    TDatabaseSettings settings_;
    std::unique_ptr<Connection> connection_;
    std::vector<TQuery*> queries_;
};

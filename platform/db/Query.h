#pragma once

#include "platform/db/Field.h"

#include <memory>
#include <string>
#include <vector>

class TDatabase;

enum class TDataSetState { Inactive, Browse, Insert };

struct TQuerySettings {
    std::string SQL;
    // A live query inserts rows into the one table that its SELECT reads.
    bool RequestLive = false;
    // The persistent fields, bound to their columns by name; with none, there is one field per column.
    std::vector<TFieldDef> Fields;
};

// A statement over a TDatabase, in the connection's explicit transaction when one is active and
// otherwise in a transaction of its own that commits as soon as the statement is done.
//
// A read-only query runs its SELECT on Open and reads the result row by row (Next, Eof); the SELECT
// stays prepared from one Open to the next while the connection is open.
//
// A live query learns its columns and prepares the insert of a row on Open, without fetching any row,
// so that inserting costs the same whatever the table holds. Insert begins an empty row, the fields
// take its values, Post sends it to the server and Cancel discards it.
class TQuery {
public:
    TQuery(TDatabase& database, TQuerySettings settings);
    ~TQuery();
    TQuery(const TQuery&) = delete;
    TQuery& operator=(const TQuery&) = delete;

    const std::string& SQL() const { return settings_.SQL; }
    bool RequestLive() const { return settings_.RequestLive; }
    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != TDataSetState::Inactive; }

    // Opening an open query does nothing. Both raise EDatabaseError when the server refuses.
    void Open();
    void Close();

    bool Eof() const { return eof_; }
    void Next();

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int index);

    void Insert();
    void Post();
    void Cancel();

private:
    friend class TDatabase;
    // The connection is closing: the query closes, and whatever it had prepared is dropped.
    void Disconnect() noexcept;

    void OpenCursor();
    void OpenForInsert();
    void Fetch();
    void CheckActive() const;
    void CheckInserting() const;

    struct Statements;

    TDatabase& database_;
    TQuerySettings settings_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::unique_ptr<Statements> statements_;
    TDataSetState state_ = TDataSetState::Inactive;
    bool eof_ = true;
};

#pragma once

#include "tests/support/TempDir.h"

#include <memory>
#include <optional>
#include <string>

// A fresh database holding T_BLOB and GEN_BLOB_ID, created by the set-up's own script, removed when
// the test is done. Embedded ones live in a temporary folder; those on the test server (started by
// the test command, which exports BLOB_TEST_SERVER and its user, password and folder) in the
// server's folder.
class TDatabase;

class TestDatabase {
public:
    static TestDatabase Embedded();
    // Empty when the environment names no test server.
    static std::optional<TestDatabase> OnServer();

    TestDatabase(TestDatabase&& other) noexcept;
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase();

    // The settings-file values that reach this database.
    const std::string& Server() const { return server_; }
    const std::string& DBFile() const { return dbFile_; }
    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    // Server + ":" + file, or the file alone.
    std::string Location() const;

    // An open connection of the data-access layer to this database, as its owner: an independent
    // reader beside the code under test.
    std::unique_ptr<TDatabase> Connect() const;

    // Runs SQL statements through isql-fb, as the database's owner.
    void Execute(const std::string& sql) const;
    // Turns forced writes on or off through gfix, as the database's owner, with nobody connected.
    void SetForcedWrites(bool on) const;

private:
    TestDatabase(std::string server, std::string dbFile, std::string user, std::string password,
                 std::optional<TempDir> folder);

    std::string server_;
    std::string dbFile_;
    std::string user_;
    std::string password_;
    std::optional<TempDir> folder_;
    bool owner_ = true;
};

// SQL for Execute that makes the database refuse the row with ID 2: a trigger raises the exception
// E_REFUSED, "row 2 refused", before that row is inserted.
inline const std::string RefuseRow2 = "SET TERM ^;\n"
                                      "CREATE EXCEPTION E_REFUSED 'row 2 refused'^\n"
                                      "CREATE TRIGGER T_BLOB_REFUSE FOR T_BLOB BEFORE INSERT AS\n"
                                      "BEGIN IF (NEW.ID = 2) THEN EXCEPTION E_REFUSED; END^\n"
                                      "SET TERM ;^\n";

// The commit of the row with ID slowId runs a database trigger that holds it for three seconds, so
// that a test can end the server while that commit is under way.
inline std::string SlowCommitOf(int slowId)
{
    return "SET TERM ^;\n"
           "CREATE TRIGGER T_BLOB_MARK_SLOW FOR T_BLOB AFTER INSERT AS\n"
           "  DECLARE DONE INTEGER;\n"
           "BEGIN\n"
           "  IF (NEW.ID = " +
        std::to_string(slowId) +
        ") THEN\n"
        "    DONE = RDB$SET_CONTEXT('USER_TRANSACTION', 'SLOW_COMMIT', '1');\n"
        "END^\n"
        "CREATE TRIGGER T_SLOW_COMMIT ON TRANSACTION COMMIT AS\n"
        "  DECLARE STARTED TIMESTAMP;\n"
        "BEGIN\n"
        "  IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'SLOW_COMMIT') = '1') THEN\n"
        "  BEGIN\n"
        "    STARTED = CAST('NOW' AS TIMESTAMP);\n"
        "    WHILE (DATEDIFF(MILLISECOND FROM STARTED TO CAST('NOW' AS TIMESTAMP)) < 3000) DO\n"
        "      STARTED = STARTED;\n"
        "  END\n"
        "END^\n"
        "SET TERM ;^\n";
}

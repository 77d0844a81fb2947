/*
 * Creates a database through the set-up script, run as a shell command, and removes it when its
 * owner is destroyed. Both factories end in the private constructor, which runs the script against
 * Location(), so a TestDatabase that exists has had its script succeed. RunIsql carries the
 * script, later SQL and gfix alike, and turns a failing command into an exception, while Connect
 * goes through the data-access layer instead.
 */
#include "tests/support/TestDatabase.h"

#include "platform/db/Database.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace {

std::string Env(const char* name)
{
    // An unset variable gives a null pointer, which std::string must not be built from; unset and
    // empty thus look the same to callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Runs a command with the Firebird user and password in isql-fb's environment variables, so that the
// password never appears on a command line; feeds it stdin.
void RunIsql(const std::string& command, const std::string& user, const std::string& password,
             const std::string& input)
{
    ::setenv("ISC_USER", user.c_str(), 1);
    ::setenv("ISC_PASSWORD", password.c_str(), 1);
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::fwrite(input.data(), 1, input.size(), pipe);
    // Waits for the command to end, so the credentials stay in the environment until it is done
    // and the status tells whether it succeeded.
    const int status = ::pclose(pipe);
    ::unsetenv("ISC_USER");
    ::unsetenv("ISC_PASSWORD");
    if (status != 0)
        throw std::runtime_error(command + " failed on: " + input);
}

std::string UniqueName()
{
    // The process ID keeps test processes running side by side apart, the counter the databases
    // within one: process 4711 makes test-4711-0.fdb, then test-4711-1.fdb.
    static std::atomic<int> counter;
    return "test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".fdb";
}

}  // namespace

TestDatabase::TestDatabase(std::string server, std::string dbFile, std::string user, std::string password,
                           std::optional<TempDir> folder)
    : server_(std::move(server)), dbFile_(std::move(dbFile)), user_(std::move(user)),
      password_(std::move(password)), folder_(std::move(folder))
{
    RunIsql(std::string(BLOB_SOURCE_DIR) + "/scripts/create-database.sh '" + Location() + "' >/dev/null",
            user_, password_, "");
}

TestDatabase TestDatabase::Embedded()
{
    TempDir folder;
    // Taken before the folder is moved: the order in which arguments are evaluated is not fixed,
    // and a moved-from folder would give "/blob.fdb".
    const std::string file = folder.File("blob.fdb");
    // The embedded engine does not check passwords; a non-blank one is set as users of the tool must.
    return TestDatabase("", file, "SYSDBA", "embedded-secret", std::move(folder));
}

std::optional<TestDatabase> TestDatabase::OnServer()
{
    if (Env("BLOB_TEST_SERVER").empty())
        return std::nullopt;
    return TestDatabase(Env("BLOB_TEST_SERVER"), Env("BLOB_TEST_SERVER_DIR") + "/" + UniqueName(),
                        Env("BLOB_TEST_USER"), Env("BLOB_TEST_PASSWORD"), std::nullopt);
}

// A server database has no folder to mark who owns it, so the source gives up owner_; otherwise
// its destructor would delete the file still in use here.
TestDatabase::TestDatabase(TestDatabase&& other) noexcept
    : server_(std::move(other.server_)), dbFile_(std::move(other.dbFile_)), user_(std::move(other.user_)),
      password_(std::move(other.password_)), folder_(std::move(other.folder_)),
      owner_(std::exchange(other.owner_, false))
{
}

TestDatabase::~TestDatabase()
{
    // Embedded databases go with their folder; those on the server are removed one by one.
    if (owner_ && !folder_) {
        std::error_code ignored;
        std::filesystem::remove(dbFile_, ignored);
    }
}

std::string TestDatabase::Location() const
{
    // Server "localhost" and file "/db/a.fdb" give "localhost:/db/a.fdb"; an embedded database has
    // no server and gives its path alone.
    return server_.empty() ? dbFile_ : server_ + ":" + dbFile_;
}

std::unique_ptr<TDatabase> TestDatabase::Connect() const
{
    auto connection = std::make_unique<TDatabase>(
        TDatabaseSettings{"TEST",
                          "INTRBASE",
                          false,
                          "Default",
                          {{"SERVER NAME", Location()}, {"USER NAME", user_}, {"PASSWORD", password_}}});
    connection->Open();
    return connection;
}

void TestDatabase::Execute(const std::string& sql) const
{
    RunIsql("isql-fb -q -bail '" + Location() + "' >/dev/null", user_, password_, sql);
}

void TestDatabase::SetForcedWrites(bool on) const
{
    RunIsql(std::string("gfix -write ") + (on ? "sync" : "async") + " '" + Location() + "'", user_, password_, "");
}

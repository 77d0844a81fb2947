#include "platform/db/Database.h"
#include "tests/reliability/OutputCapture.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string Password = "Hostile-Secret-8086";

// A TCP port on 127.0.0.1 that takes connections into its queue and never answers them, as a server
// that hangs does; once closed, connections to the port are refused.
class SilentServer {
public:
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listening socket");
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { Close(); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Location() const { return "127.0.0.1/" + std::to_string(port_); }
    void Close()
    {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
    int port_ = 0;
};

// The real window with a data module that reads its settings afresh for each case: settings that
// reach no database must end the Start as a failed connect does, and the next Start must work as
// soon as the database is there.
class HostileSettingsTest : public testing::Test {
protected:
    void Configure(const std::string& server, const std::string& dbFile, const std::string& user,
                   const std::string& password)
    {
        program_.Folder().WriteFile("DM_BlobBDE.ini",
                                    "[DATABASE]\nSERVER=" + server + "\nDBFILE=" + dbFile +
                                        "\nUserID=" + user + "\nPasswd=" + password + "\n");
        program_.MakeDataModule();
        program_.Folder().ClearLog();
        program_.Messages().Clear();
        program_.ClearReport();
    }

    WindowProgram program_;
};

TEST_F(HostileSettingsTest, SettingsThatReachNoDatabaseFailTheStartQuietlyAndTheNextStartWorksOnceItIsThere)
{
    const TempDir files;
    // A database made by the set-up, copied into place where a case mends its settings' target.
    const TestDatabase model = TestDatabase::Embedded();
    const auto putDatabase = [&](const std::string& path) {
        fs::remove_all(path);
        fs::copy_file(model.DBFile(), path);
    };
    const auto writeFile = [](const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    };
    std::string firstPage(8192, '\0');
    std::ifstream(model.DBFile(), std::ios::binary).read(firstPage.data(), 8192);
    SilentServer silent;
    SilentServer refusing;
    refusing.Close();

    struct Case {
        const char* name;
        std::string server;
        std::string dbFile;
        std::function<void()> prepare;
        // What changes before the next Start, which then makes a whole run or fails again.
        std::function<void()> mend;
        bool nextStartRuns;
        std::string user = "SYSDBA";
        std::string password = Password;
    };
    std::vector<Case> cases = {
        {"a database file that does not exist yet",
         "",
         files.File("missing.fdb"),
         {},
         [&] { putDatabase(files.File("missing.fdb")); },
         true},
        {"a text file", "", files.File("text.fdb"),
         [&] { writeFile(files.File("text.fdb"), std::string(12000, 'x') + "\n[DATABASE]\n"); },
         [&] { putDatabase(files.File("text.fdb")); }, true},
        {"an empty file", "", files.File("empty.fdb"), [&] { writeFile(files.File("empty.fdb"), ""); },
         [&] { putDatabase(files.File("empty.fdb")); }, true},
        {"a database cut after its first page", "", files.File("cut.fdb"),
         [&] { writeFile(files.File("cut.fdb"), firstPage); }, [&] { putDatabase(files.File("cut.fdb")); },
         true},
        {"a folder", "", files.File("folder.fdb"), [&] { fs::create_directory(files.File("folder.fdb")); },
         [&] { putDatabase(files.File("folder.fdb")); }, true},
        // The reader cuts every value to 2047 characters; the connection's parameters take 255 at most.
        {"values as long as the reader gives them",
         "",
         "/" + std::string(2046, 'd'),
         {},
         {},
         false,
         std::string(2047, 'u'),
         "Long-Secret-" + std::string(2035, 'p')},
        // The hung server goes away, so the next Start is refused at once.
        {"a server that never answers",
         silent.Location(),
         "/tmp/blob.fdb",
         {},
         [&] { silent.Close(); },
         false},
        {"a server that refuses the connection", refusing.Location(), "/tmp/blob.fdb", {}, {}, false},
    };
    const std::optional<TestDatabase> onServer = TestDatabase::OnServer();
    std::unique_ptr<TDatabase> holder;
    if (onServer) {
        cases.push_back({"a wrong password on the server",
                         onServer->Server(),
                         onServer->DBFile(),
                         {},
                         {},
                         false,
                         onServer->User()});
        // The embedded engine cannot open a file that the server holds open; the settings name no
        // server, so the tool must not reach the database through one either.
        cases.push_back({"a file that the server holds open, named without the server",
                         "",
                         onServer->DBFile(),
                         [&] { holder = onServer->Connect(); },
                         {},
                         false,
                         onServer->User(),
                         onServer->Password()});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare)
            c.prepare();
        Configure(c.server, c.dbFile, c.user, c.password);
        const Lines failed = {"Database Open Error! --- " + c.server + ":" + c.dbFile + " --- " + c.user,
                              "データベースへの接続失敗"};
        const OutputCapture output;

        program_.StartRun(2);
        EXPECT_EQ(program_.Report(), Lines{});
        EXPECT_EQ(program_.Messages().Texts(), Lines{});
        EXPECT_EQ(program_.Folder().LogMessages(), failed);
        EXPECT_FALSE(program_.Module().DB.Connected());

        if (c.mend)
            c.mend();
        program_.StartRun(2);
        EXPECT_EQ(program_.Messages().Texts(), Lines{});
        if (c.nextStartRuns) {
            // The same module, with the settings it read when it was made, now makes a whole run.
            const Lines report = program_.Report();
            ASSERT_EQ(report.size(), 6u);
            EXPECT_EQ(report[2], "--- 終了 ---");
            EXPECT_EQ(program_.Folder().LogMessages(), failed);
        } else {
            EXPECT_EQ(program_.Report(), Lines{});
            EXPECT_EQ(program_.Folder().LogMessages(), (Lines{failed[0], failed[1], failed[0], failed[1]}));
        }

        // Not even a piece of a password shows.
        for (const std::string& secret : {c.password, onServer ? onServer->Password() : Password}) {
            EXPECT_EQ(program_.Folder().LogText().find(secret.substr(0, 12)), std::string::npos);
            EXPECT_EQ(output.Text().find(secret.substr(0, 12)), std::string::npos);
        }
    }
}

}  // namespace

/*
 * Checks how the data modules take their connection settings and open, close and reopen the
 * database. Building a module reads its settings file and logs blank values, yet the module is
 * still made; OpenDatabase then checks the settings again, writes them into the connection's
 * parameter list and connects. Settings are read at construction, so a test writes the file first
 * and builds a new module for new content. Results are read mostly from the log, which must not
 * contain a password.
 */
#include "datamodules/DModule_BlobBDE.h"
#include "datamodules/DModule_FirebirdBDE.h"
#include "platform/db/Query.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Lines = std::vector<std::string>;

// These texts are compared with the log as whole messages, odd spelling included, so a change of
// wording in the module has to be repeated here.
const std::string NoFile = "Ini File Error! --- DM_BlobBDE.ini is not exist.";
const std::string BothBlank = "Ini File Error! --- DATABASE - SERVER and DBFILE is blank.";
const std::string FileBlank = "Ini File Error! --- DATABASE - DBFILE is blank.";
const std::string UserBlank = "Ini File Error! --- DATABASE - UserID is blank.";
const std::string PasswordBlank = "Ini File Error! --- DATABASE - Password is blank.";
// Closes the list whenever at least one problem was logged; complete settings log nothing at all.
const std::string GoingOn = "Ini File Error happend, then Set default value and running.";

class FirebirdBDETest : public testing::Test {
protected:
    ProgramFolder program_;
};

TEST_F(FirebirdBDETest, EachSettingsFileLogsItsProblemsInOrder)
{
    struct Case {
        const char* name;
        const char* content;  // nullptr: no settings file at all
        Lines log;
    };
    // A blank server alone is no problem, as it means an embedded database. With the file blank as
    // well, two lines appear, BothBlank and then FileBlank. A user ID of spaces counts as blank,
    // and section and key names match in any letter case.
    const Case cases[] = {
        {"missing file", nullptr, {NoFile, BothBlank, FileBlank, UserBlank, PasswordBlank, GoingOn}},
        {"complete, embedded", "[DATABASE]\nSERVER=\nDBFILE=/db/a.fdb\nUserID=U\nPasswd=P\n", {}},
        {"complete, server", "[DATABASE]\nSERVER=host\nDBFILE=/db/a.fdb\nUserID=U\nPasswd=P\n", {}},
        {"database file blank", "[DATABASE]\nSERVER=host\nUserID=U\nPasswd=P\n", {FileBlank, GoingOn}},
        {"server and file blank", "[DATABASE]\nUserID=U\nPasswd=P\n", {BothBlank, FileBlank, GoingOn}},
        {"user and password blank",
         "[DATABASE]\nDBFILE=/db/a.fdb\nUserID=  \nPasswd=\n",
         {UserBlank, PasswordBlank, GoingOn}},
        {"keys in other letter case", "[database]\ndbfile=/db/a.fdb\nuserid=U\nPASSWD=P\n", {}},
        {"keys in another section",
         "[OTHER]\nDBFILE=/db/a.fdb\nUserID=U\nPasswd=P\n",
         {BothBlank, FileBlank, UserBlank, PasswordBlank, GoingOn}},
        {"empty file", "", {BothBlank, FileBlank, UserBlank, PasswordBlank, GoingOn}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's file, so that the case without content really finds none.
        std::filesystem::remove(program_.File("DM_BlobBDE.ini"));
        if (c.content)
            program_.WriteFile("DM_BlobBDE.ini", c.content);
        // Has to come before the module is built, since the constructor writes the lines under
        // test.
        program_.ClearLog();
        TDM_BlobBDE module(nullptr);
        EXPECT_EQ(program_.LogMessages(), c.log);
    }
}

TEST_F(FirebirdBDETest, TheBaseModuleAloneReadsItsOwnSettingsFile)
{
    // Complete settings under the other module's name: had the base module read them, it would
    // have logged no missing file.
    program_.WriteFile("DM_BlobBDE.ini", "[DATABASE]\nDBFILE=/db/a.fdb\nUserID=U\nPasswd=P\n");
    TDM_FirebirdBDE module(nullptr);
    EXPECT_EQ(module.Name(), "DM_FirebirdBDE");
    EXPECT_EQ(module.DB.DatabaseName(), "DB_BLOB");
    EXPECT_EQ(program_.LogMessages().front(), "Ini File Error! --- DM_FirebirdBDE.ini is not exist.");
}

TEST_F(FirebirdBDETest, TheStoredDescriptionsGiveTheConnectionItsSettings)
{
    // No settings file exists here, so the parameters are the stored ones, untouched by any
    // setting.
    TDM_BlobBDE module(nullptr);
    EXPECT_EQ(module.Name(), "DM_BlobBDE");
    EXPECT_EQ(module.DB.DatabaseName(), "BLOB_BDE");
    EXPECT_EQ(module.DB.DriverName(), "INTRBASE");
    EXPECT_FALSE(module.DB.LoginPrompt());
    EXPECT_EQ(module.DB.SessionName(), "Default");
    EXPECT_FALSE(module.DB.Connected());
    const auto& blob = module.DB.Params().Entries();
    const auto& base = DM_FirebirdBDE_Description().DB.Params.Entries();
    // Both sizes are asserted first because the comparison below walks the two lists in step and
    // does not check where the second one ends.
    ASSERT_EQ(blob.size(), 19u);
    ASSERT_EQ(base.size(), 19u);
    EXPECT_EQ(blob.front(), (TParamList::Entry{"SERVER NAME", "e:\\db\\blob1.fdb"}));
    // Only the first entry, the server name, is the derived module's own; the other 18 equal those
    // of the base module.
    EXPECT_TRUE(std::equal(blob.begin() + 1, blob.end(), base.begin() + 1));
    EXPECT_EQ(blob[6], (TParamList::Entry{"SQLPASSTHRU MODE", "SHARED AUTOCOMMIT"}));
    EXPECT_EQ(blob[15], (TParamList::Entry{"WAIT ON LOCKS", "FALSE"}));
}

TEST_F(FirebirdBDETest, OpenDatabaseRefusesIncompleteSettingsWithOneLine)
{
    struct Case {
        const char* settings;
        const char* line;
    };
    // The checks run in the order user, password, location, and the first failure ends them: in
    // the first case both user and password are blank, but only the user is logged. A blank server
    // and file share one line here, unlike at construction.
    const Case cases[] = {
        {"SERVER=h\nDBFILE=/f\nUserID=\nPasswd=\n", "Database Open Error! --- UserID is blank."},
        {"SERVER=h\nDBFILE=/f\nUserID=U\nPasswd=\n", "Database Open Error! --- Password is blank."},
        {"SERVER=\nDBFILE=\nUserID=U\nPasswd=P\n", "Database Open Error! --- Server and DBFile is blank."},
        {"SERVER=h\nDBFILE=\nUserID=U\nPasswd=P\n", "Database Open Error! --- DBFile is blank."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        program_.WriteFile("DM_BlobBDE.ini", std::string("[DATABASE]\n") + c.settings);
        TDM_BlobBDE module(nullptr);
        // Drops what the constructor logged about the same blank values, leaving only
        // OpenDatabase's line.
        program_.ClearLog();
        // A copy taken before the call, to show that refused settings never reach the parameter
        // list.
        const TParamList before = module.DB.Params();
        EXPECT_FALSE(module.OpenDatabase());
        EXPECT_EQ(program_.LogMessages(), Lines{c.line});
        EXPECT_EQ(module.DB.Params().Entries(), before.Entries());
    }
}

TEST_F(FirebirdBDETest, AFailedConnectLogsTheLocationAndUserAndTriesAgainNextTime)
{
    program_.WriteFile("DM_BlobBDE.ini",
                       "[DATABASE]\nDBFILE=/nowhere/blob.fdb\nUserID=SYSDBA\nPasswd=Secret123\n");
    TDM_BlobBDE module(nullptr);
    // The second round shows that a failure is not remembered: the module tries to connect again
    // and logs the same line again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        program_.ClearLog();
        EXPECT_FALSE(module.OpenDatabase());
        EXPECT_FALSE(module.DB.Connected());
        // The parameters keep the values of the failed attempt. With no server the name is the
        // bare path, whereas the log line always puts a colon between server and file, here with
        // nothing before it.
        EXPECT_EQ(module.DB.Params().Value("SERVER NAME"), "/nowhere/blob.fdb");
        EXPECT_EQ(program_.LogMessages(), Lines{"Database Open Error! --- :/nowhere/blob.fdb --- SYSDBA"});
    }
    EXPECT_EQ(program_.LogText().find("Secret123"), std::string::npos);
}

TEST_F(FirebirdBDETest, AModuleHandedItsTargetReadsNoSettingsFileAndSaysWhyItCannotConnect)
{
    // A settings file that would lead elsewhere, and would log its blank values.
    program_.WriteFile("DM_BlobBDE.ini", "[DATABASE]\nDBFILE=/elsewhere.fdb\n");
    const TestDatabase database = TestDatabase::Embedded();
    {
        // The target is given as server, database file, user and password; the empty server
        // selects the embedded database.
        TDM_BlobBDE module(nullptr, {"", database.DBFile(), database.User(), database.Password()});
        EXPECT_EQ(module.DBFile(), database.DBFile());
        ASSERT_TRUE(module.OpenDatabase());
        EXPECT_EQ(module.OpenFailure(), "");
    }
    // The settings file has no user or password, so reading it would have left lines here.
    EXPECT_EQ(program_.LogText(), "");

    TDM_BlobBDE unreachable(nullptr, {"", "/nowhere/blob.fdb", "SYSDBA", "Secret123"});
    EXPECT_FALSE(unreachable.OpenDatabase());
    // OpenFailure carries the system's reason, which the log line below leaves out; neither may
    // reveal the password.
    EXPECT_NE(unreachable.OpenFailure().find("No such file or directory"), std::string::npos)
        << unreachable.OpenFailure();
    EXPECT_EQ(unreachable.OpenFailure().find("Secret123"), std::string::npos);
    EXPECT_EQ(program_.LogMessages(), Lines{"Database Open Error! --- :/nowhere/blob.fdb --- SYSDBA"});
}

TEST_F(FirebirdBDETest, OpensClosesAndReopensARealDatabaseWithoutLogging)
{
    const TestDatabase database = TestDatabase::Embedded();
    program_.WriteSettings("DM_BlobBDE", database);
    TDM_BlobBDE module(nullptr);
    EXPECT_TRUE(module.CloseDatabase());  // closing a closed connection does nothing
    ASSERT_TRUE(module.OpenDatabase());
    EXPECT_EQ(module.DB.Params().Value("SERVER NAME"), database.DBFile());
    EXPECT_EQ(module.DB.Params().Value("USER NAME"), database.User());
    EXPECT_EQ(module.DB.Params().Value("PASSWORD"), database.Password());

    // On an open connection nothing is checked or written: the list would refuse a change anyway.
    EXPECT_TRUE(module.OpenDatabase());
    // Opened so that CloseDatabase has an active query to close, which is checked two steps later.
    module.Q_GEN_BLOB_ID.Open();
    EXPECT_TRUE(module.CloseDatabase());
    EXPECT_FALSE(module.DB.Connected());
    EXPECT_FALSE(module.Q_GEN_BLOB_ID.Active());
    EXPECT_TRUE(module.OpenDatabase());
    EXPECT_EQ(program_.LogText(), "");
}

TEST_F(FirebirdBDETest, DestroyingTheModuleClosesAnOpenConnection)
{
    const TestDatabase database = TestDatabase::Embedded();
    program_.WriteSettings("DM_BlobBDE", database);
    // Connected before the module and kept to the end, so it counts itself in both results: 2 with
    // the module connected, 1 after it is gone.
    const std::unique_ptr<TDatabase> observer = database.Connect();
    const auto attachments = [&] {
        // The flag condition leaves out the engine's own system attachments, which would otherwise
        // raise the count.
        TQuery count(*observer, {"SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0"});
        count.Open();
        return count.Fields(0).AsInteger();
    };
    {
        // CloseDatabase is deliberately not called: the end of this block destroys the module with
        // its connection open.
        TDM_BlobBDE module(nullptr);
        ASSERT_TRUE(module.OpenDatabase());
        EXPECT_EQ(attachments(), 2);
    }
    EXPECT_EQ(attachments(), 1);
    EXPECT_EQ(program_.LogText(), "");
}

TEST_F(FirebirdBDETest, AWrongPasswordOnTheServerIsLoggedWithoutThePassword)
{
    // Needs a real server, because an embedded connection does not verify the password. Without
    // one the test is skipped, not failed.
    std::optional<TestDatabase> database = TestDatabase::OnServer();
    if (!database)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    program_.WriteFile("DM_BlobBDE.ini",
                       "[DATABASE]\nSERVER=" + database->Server() + "\nDBFILE=" + database->DBFile() +
                           "\nUserID=" + database->User() + "\nPasswd=Wr0ngSecret\n");
    {
        TDM_BlobBDE module(nullptr);
        EXPECT_FALSE(module.OpenDatabase());
    }
    EXPECT_EQ(program_.LogMessages(),
              Lines{"Database Open Error! --- " + database->Server() + ":" + database->DBFile() + " --- " +
                    database->User()});
    EXPECT_EQ(program_.LogText().find("Wr0ngSecret"), std::string::npos);

    // The same server, file and user with the right password: success here shows that the password
    // alone caused the failure above. A new module is built because the first one had read the old
    // file.
    program_.WriteSettings("DM_BlobBDE", *database);
    TDM_BlobBDE module(nullptr);
    EXPECT_TRUE(module.OpenDatabase());
}

}  // namespace

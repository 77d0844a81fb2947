// The guard of a database that a run made: it removes that file, and only that file, or drops it
// through the server, and names what it could not.
#include "runner/target/MadeDatabase.h"
#include "runner/target/TargetCreation.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

DatabaseTarget EmbeddedAt(const std::string& file)
{
    DatabaseTarget target;
    target.Connection.DBFile = file;
    target.Connection.UserID = "SYSDBA";
    return target;
}

// Creates a real file. The guard returned has to be held in a variable or used at once: left
// alone, it removes the file at the end of the statement.
MadeDatabase Made(const std::string& file)
{
    return MakeTargetDatabase(EmbeddedAt(file), {});
}

// The whole folder as a set, so that a comparison also shows a file too many.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(MadeDatabaseTest, TheFileMadeGoesUnlessKept)
{
    const TempDir folder;
    { const MadeDatabase dropped = Made(folder.File("dropped.fdb")); }
    MadeDatabase kept = Made(folder.File("kept.fdb"));
    kept.Keep();
    // An empty answer means that there is nothing to report; after Keep the guard no longer drops
    // the file.
    EXPECT_EQ(kept.Drop(), "");
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"kept.fdb"});

    // Through the user's link to it: the file goes, the link stays.
    fs::create_directory(folder.File("elsewhere"));
    // The link dangles until the database is made through it, which puts the file into elsewhere;
    // that folder has to exist first.
    fs::create_symlink(folder.File("elsewhere/real.fdb"), folder.File("link.fdb"));
    EXPECT_EQ(Made(folder.File("link.fdb")).Drop(), "");
    // is_symlink looks at the link itself, so it holds although the file it points to is gone.
    EXPECT_TRUE(fs::is_symlink(folder.File("link.fdb")));
    EXPECT_TRUE(fs::is_empty(folder.File("elsewhere")));
}

TEST(MadeDatabaseTest, AFileThatIsNoLongerTheOneMadeIsLeftAndNamed)
{
    const TempDir folder;
    const std::string file = folder.File("blob.fdb");
    MadeDatabase made = Made(file);
    // The path now gets a file that the guard did not make, while the one it made lives on under
    // another name. A guard that went by the path alone would delete the wrong file.
    fs::rename(file, folder.File("moved.fdb"));
    std::ofstream(file, std::ios::binary) << "someone else's\n";
    const std::string left = made.Drop();
    EXPECT_NE(left.find(file + " could not be told to be the file that this run made, and was left as it is"),
              std::string::npos)
        << left;
    EXPECT_EQ(ReadFile(file), "someone else's\n");
    EXPECT_TRUE(fs::exists(folder.File("moved.fdb")));
    // Said once: the guard holds nothing after it.
    EXPECT_EQ(made.Drop(), "");

    // Gone already: nothing is left to say.
    MadeDatabase gone = Made(folder.File("gone.fdb"));
    fs::remove(folder.File("gone.fdb"));
    EXPECT_EQ(gone.Drop(), "");
}

TEST(MadeDatabaseTest, OneGuardHoldsTheDatabaseAtATime)
{
    const TempDir folder;
    MadeDatabase first = Made(folder.File("first.fdb"));
    // After this move first holds nothing. Moving from it once more gives an empty guard, whose
    // end must leave first.fdb in place.
    MadeDatabase taken = std::move(first);
    { const MadeDatabase ended = std::move(first); }
    EXPECT_TRUE(fs::exists(folder.File("first.fdb")));
    // Another database in its place: the one it held goes as at its end.
    taken = Made(folder.File("second.fdb"));
    EXPECT_EQ(Names(folder.Path()), std::set<std::string>{"second.fdb"});
    EXPECT_EQ(taken.Drop(), "");
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

TEST(MadeDatabaseTest, OnAServerItIsDroppedThroughTheServerOrNamedAsLeftBehind)
{
    const std::optional<TestDatabase> database = TestDatabase::OnServer();
    if (!database)
        GTEST_SKIP() << "no test server: run the suite through scripts/test.sh";
    DatabaseTarget target;
    target.Connection = {database->Server(), database->DBFile(), database->User(), "not-the-password"};
    // The guard is built directly, as the test database exists already. The wrong password makes
    // the drop fail, so the file is still there for the second try below.
    const std::string left = MadeDatabase(target).Drop();
    const std::string said =
        database->Location() + " was made by this run and is left behind: could not drop it: ";
    // rfind from position 0 tests for a prefix; the cause that follows it is not pinned.
    EXPECT_EQ(left.rfind(said, 0), 0u) << left;
    EXPECT_EQ(left.find("not-the-password"), std::string::npos) << left;
    // Looks for the server's file by its path, so the server has to share this file system.
    EXPECT_TRUE(fs::exists(database->DBFile()));

    target.Connection.Passwd = database->Password();
    EXPECT_EQ(MadeDatabase(target).Drop(), "");
    EXPECT_FALSE(fs::exists(database->DBFile()));
}

}  // namespace

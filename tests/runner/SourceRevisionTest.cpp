#include "runner/cli/SourceRevision.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The tree is taken to be as it was when the test was built: an edit since then makes "-dirty" differ.
TEST(SourceRevisionTest, IsWhatGitDescribesOfTheSourceTree)
{
    const std::string revision = SourceRevision();
    ASSERT_FALSE(revision.empty());
    if (!std::filesystem::exists(BLOB_SOURCE_DIR "/.git")) {
        EXPECT_EQ(revision, "unknown");
        return;
    }
    QProcess git;
    git.start("git", {"-C", BLOB_SOURCE_DIR, "describe", "--always", "--dirty"});
    if (!git.waitForStarted())
        GTEST_SKIP() << "no git here";
    ASSERT_TRUE(git.waitForFinished());
    ASSERT_EQ(git.exitCode(), 0) << git.readAllStandardError().toStdString();
    EXPECT_EQ(revision, git.readAllStandardOutput().trimmed().toStdString());
}

}  // namespace

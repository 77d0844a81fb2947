/*
 * Checks the timed page writes against a real temporary folder that holds one file of a user's.
 * ProbeDisk is called for its figures and error messages, ProbeFile directly for its open flags
 * and the bytes it writes. Apart from the page-overwrite test, a listing of names and bytes is
 * taken first and compared at the end. The failure tests change the folder's mode, probe in an
 * unprivileged child and set the mode back before that comparison.
 */
#include "runner/target/DiskProbe.h"
#include "platform/Exception.h"
#include "runner/target/ProbeFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFiles.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::size_t Page = 4096;

// Every entry of folder by name, with its bytes.
std::map<std::string, std::string> Listing(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    // The iterator gives entries in no set order; the map sorts them by name, so two listings can
    // be compared directly.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries[entry.path().filename().string()] = ReadFile(entry.path().string());
    return entries;
}

// What ProbeDisk raised; "probed" when it did not raise.
std::string ProbeFailure(const std::string& folder)
{
    // A child process can hand back text but not an exception, so the tests that call this in a
    // child still get the message.
    try {
        ProbeDisk(folder, static_cast<int>(Page), false);
        return "probed";
    } catch (const Exception& error) {
        return error.Message();
    }
}

// A database's folder, with a file of the user's that the probe must leave as it was.
class DiskProbeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The s suffix keeps the zero byte: as a plain C string the text would end at its first
        // byte and the file would be empty. The unnamed stream closes with the statement.
        std::ofstream(dir_.File("user.fdb"), std::ios::binary) << "\0\1user's pages\xff"s;
    }

    TempDir dir_;
};

TEST_F(DiskProbeTest, ReportsTheWritesAskedForAndLeavesTheFolderAsItWas)
{
    const auto before = Listing(dir_.Path());
    for (const bool forcedWrites : {true, false}) {
        SCOPED_TRACE(forcedWrites ? "forced writes" : "no forced writes");
        const DiskProbeResult result = ProbeDisk(dir_.Path(), 8192, forcedWrites);
        EXPECT_EQ(result.Folder, dir_.Path());
        EXPECT_EQ(result.PageSize, 8192);
        EXPECT_EQ(result.Synced, forcedWrites);
        EXPECT_EQ(result.Writes, 200u);
        EXPECT_LE(result.P50Us, result.P99Us);
        EXPECT_EQ(Listing(dir_.Path()), before);
    }
}

TEST_F(DiskProbeTest, TheFileIsWrittenThroughAndOpenedAsTheEngineOpensTheDatabase)
{
    const auto before = Listing(dir_.Path());
    for (const bool synced : {true, false}) {
        SCOPED_TRACE(synced ? "synced" : "not synced");
        {
            // The inner block ends this object's life before the listing below, which then shows
            // that its file went with it.
            const ProbeFile file(dir_.Path(), static_cast<int>(Page), 4, synced);
            EXPECT_EQ(fs::path(file.Path()).parent_path(), fs::path(dir_.Path()));
            const int flags = ::fcntl(file.Descriptor(), F_GETFL);
            EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
            EXPECT_EQ((flags & O_DSYNC) != 0, synced);

            // Every byte written, not merely allocated: a block that was never written reads as 0.
            const std::string content = ReadFile(file.Path());
            EXPECT_EQ(content.size(), 4 * Page);
            EXPECT_EQ(content.find('\0'), std::string::npos);
            struct stat status { };
            ASSERT_EQ(::stat(file.Path().c_str(), &status), 0);
            // st_blocks counts units of 512 bytes: 4 pages are 16384 bytes, so at least 32 units.
            // A sparse file would have fewer.
            EXPECT_GE(static_cast<std::size_t>(status.st_blocks) * 512, 4 * Page);
        }
        EXPECT_EQ(Listing(dir_.Path()), before);
    }
}

TEST_F(DiskProbeTest, APageWriteOverwritesThatPageWholeAndNothingElse)
{
    ProbeFile file(dir_.Path(), static_cast<int>(Page), 4, false);
    const std::string before = ReadFile(file.Path());
    // Pages count from 0: page 2 is bytes 8192 to 12287, so pages 0 and 1 before it and page 3
    // after it must stay the same.
    file.WritePage(2);
    const std::string after = ReadFile(file.Path());

    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, 2 * Page), before.substr(0, 2 * Page));
    EXPECT_EQ(after.substr(3 * Page), before.substr(3 * Page));
    const std::string written = after.substr(2 * Page, Page);
    const std::string old = before.substr(2 * Page, Page);
    // A byte rewritten with its old value could not be told from one never written, so each has to
    // differ.
    for (std::size_t at = 0; at < Page; ++at) {
        ASSERT_NE(written[at], old[at]) << "byte " << at << " of the page was not written";
        ASSERT_NE(written[at], '\0') << "byte " << at;
    }
}

TEST_F(DiskProbeTest, AFolderThatTakesNoFileRaisesNamingItAndTheErrorAndIsLeftAsItWas)
{
    const auto before = Listing(dir_.Path());
    // Closed to writing, also for the unprivileged child of a root test, which may still look in.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
    const std::string closed = RunUnprivileged([&] { return ProbeFailure(dir_.Path()); });
    const std::string notAFolder = dir_.File("user.fdb");
    const std::string onAFile = RunUnprivileged([&] { return ProbeFailure(notAFolder); });
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0700), 0);

    EXPECT_EQ(closed,
              "cannot time page writes in " + dir_.Path() + ": creating a file: " + std::strerror(EACCES));
    EXPECT_EQ(onAFile,
              "cannot time page writes in " + notAFolder + ": creating a file: " + std::strerror(ENOTDIR));
    EXPECT_EQ(Listing(dir_.Path()), before);
}

TEST_F(DiskProbeTest, AFileThatCannotBeMadeWholeIsRemoved)
{
    const auto before = Listing(dir_.Path());
    // Open to others, since the child may run as another user and has to create its file here.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
    // The child's files may grow to 16 pages, fewer than the probe's file needs: it is created, then
    // cannot grow.
    const std::string message = RunUnprivileged([&] {
        // By default SIGXFSZ ends the process; with it ignored, a write past the limit fails with
        // EFBIG, which the probe can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit drops, to 65536 bytes, and only in the child.
        limit.rlim_cur = 16 * Page;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return ProbeFailure(dir_.Path());
    });
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0700), 0);
    EXPECT_NE(message.find("cannot time page writes in " + dir_.Path() + ": "), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(EFBIG)), std::string::npos) << message;
    EXPECT_EQ(Listing(dir_.Path()), before);
}

}  // namespace

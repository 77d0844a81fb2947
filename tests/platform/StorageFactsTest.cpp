/*
 * Checks what ReadStorageFacts reports about the file system under a folder, and which file system
 * types count as proving nothing on sync. The expected answer for a real folder comes from
 * MountsOfDevice, which looks the device up in the kernel's mount list on its own. Links are tried
 * twice, once leading to shared memory and once leading nowhere.
 */
#include "platform/StorageFacts.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

namespace {

// The file system types and sources that /proc/self/mountinfo gives for the mounts of the device
// that holds the path: the kernel's own account, found by device number rather than by mount point.
std::set<std::pair<std::string, std::string>> MountsOfDevice(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return {};
    // mountinfo writes the device as major:minor in its third field, for example 8:1, so the
    // number is put in the same form to compare as text.
    const std::string device =
        std::to_string(major(status.st_dev)) + ":" + std::to_string(minor(status.st_dev));
    // A device can be mounted in several places; a set merges the entries that agree on type and
    // source.
    std::set<std::pair<std::string, std::string>> mounts;
    for (const std::string& line : SplitLines(ReadFile("/proc/self/mountinfo"))) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor;
        fields >> id >> parent >> majorMinor;
        // A varying number of optional fields stands before this separator, so the type cannot be
        // found by counting fields.
        const auto separator = line.find(" - ");
        if (majorMinor != device || separator == std::string::npos)
            continue;
        std::string type, source;
        std::istringstream(line.substr(separator + 3)) >> type >> source;
        mounts.emplace(type, source);
    }
    return mounts;
}

TEST(StorageFactsTest, ATemporaryFolderIsOnTheMountOfItsDevice)
{
    const TempDir dir;
    const StorageFacts facts = ReadStorageFacts(dir.Path());
    EXPECT_FALSE(facts.FileSystemType.empty());
    EXPECT_FALSE(facts.Device.empty());
    // An empty set, as when stat fails, contains no pair and makes the next check fail.
    const auto mounts = MountsOfDevice(dir.Path());
    EXPECT_TRUE(mounts.contains({facts.FileSystemType, facts.Device}))
        << facts.FileSystemType << " on " << facts.Device;
}

TEST(StorageFactsTest, SharedMemoryIsFlaggedThroughALinkToo)
{
    struct statfs shm { };
    if (::statfs("/dev/shm", &shm) != 0 || shm.f_type != TMPFS_MAGIC)
        GTEST_SKIP() << "/dev/shm is not a tmpfs here";
    const TempDir dir;
    std::filesystem::create_directory_symlink("/dev/shm", dir.File("shm"));
    // Reading through the link must give facts about its target, not about the temporary folder
    // that contains the link.
    for (const std::string& path : {std::string("/dev/shm"), dir.File("shm")}) {
        SCOPED_TRACE(path);
        const StorageFacts facts = ReadStorageFacts(path);
        EXPECT_EQ(facts.FileSystemType, "tmpfs");
        EXPECT_TRUE(facts.SyncProvesNothing());
    }
}

TEST(StorageFactsTest, OnlyMemoryAndOverlayFileSystemsProveNothingOnSync)
{
    // The empty type is what a missing folder reports, as the last test shows, and it is not
    // flagged.
    const std::pair<const char*, bool> cases[] = {
        {"tmpfs", true}, {"ramfs", true}, {"overlay", true}, {"ext4", false}, {"xfs", false}, {"", false},
    };
    for (const auto& [type, provesNothing] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(StorageFacts{.FileSystemType = type}.SyncProvesNothing(), provesNothing);
    }
}

TEST(StorageFactsTest, AMissingFolderHasNoFacts)
{
    const TempDir dir;
    // Linux lets a link be made to a target that does not exist, so the second path is present as
    // a link but cannot be followed.
    std::filesystem::create_directory_symlink(dir.File("missing"), dir.File("dangling"));
    for (const std::string& path : {dir.File("missing"), dir.File("dangling")}) {
        SCOPED_TRACE(path);
        const StorageFacts facts = ReadStorageFacts(path);
        EXPECT_EQ(facts.FileSystemType, "");
        EXPECT_EQ(facts.Device, "");
    }
}

}  // namespace

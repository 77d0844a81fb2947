#include "platform/ProgramPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

TEST(ProgramPathTest, ChangeFileExtReplacesOnlyTheFileNamesExtension)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/bench/tool.exe", "/opt/bench/tool.log"},
        {"/opt/bench/tool", "/opt/bench/tool.log"},
        {"/opt/bench.d/tool", "/opt/bench.d/tool.log"},
        {"/opt/bench.d/tool.exe", "/opt/bench.d/tool.log"},
        {"/opt/bench/tool.tar.gz", "/opt/bench/tool.tar.log"},
        {"/opt/bench/tool.", "/opt/bench/tool.log"},
        // The rule counts from the last dot, so a name that starts with one is all extension.
        {"/opt/bench/.tool", "/opt/bench/.log"},
        {"tool.exe", "tool.log"},
        {"tool", "tool.log"},
        {"/opt/ベンチ.d/ツール", "/opt/ベンチ.d/ツール.log"},
        {"/opt/ベンチ/ツール.exe", "/opt/ベンチ/ツール.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ChangeFileExt(c.path, ".log"), c.expected);
    }
}

TEST(ProgramPathTest, ExtractFilePathKeepsTheTrailingSlash)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/bench/tool.exe", "/opt/bench/"},
        {"/opt/bench.d/tool", "/opt/bench.d/"},
        {"/opt/bench/", "/opt/bench/"},
        {"/tool", "/"},
        {"tool", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(c.path), c.expected);
    }
}

TEST(ProgramPathTest, ProgramFilePathNamesThisTestExecutable)
{
    const std::string path = ProgramFilePath();
    EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
    EXPECT_EQ(std::filesystem::path(path).filename(), "ProgramPathTest");
    EXPECT_TRUE(FileExists(path));
}

TEST(ProgramPathTest, FileExistsOnlyForRegularFiles)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ProgramPathTest.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "file") << "x";
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "file", dir / "link");

    EXPECT_TRUE(FileExists((dir / "file").string()));
    EXPECT_TRUE(FileExists((dir / "link").string()));
    EXPECT_FALSE(FileExists((dir / "folder").string()));
    EXPECT_FALSE(FileExists((dir / "missing").string()));
    std::filesystem::remove_all(dir);
}

}

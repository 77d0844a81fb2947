/*
 * Tests the helpers for program and file paths. Two tests run tables of literal paths through
 * functions that turn one string into another, among them names without an extension and dots in
 * folder names. The other two need a real disk: one asks for the path of the running executable,
 * the other fills a temporary folder.
 */
#include "platform/ProgramPath.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(ProgramPathTest, ChangeFileExtReplacesOnlyTheFileNamesExtension)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    // A dot in a folder name must not count: /opt/bench.d/tool gets .log added and does not lose
    // everything after bench.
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
    // Tied to the name the build gives this executable, so renaming it or moving the test to
    // another one means changing this line.
    EXPECT_EQ(std::filesystem::path(path).filename(), "ProgramPathTest");
    EXPECT_TRUE(FileExists(path));
}

TEST(ProgramPathTest, FileExistsOnlyForRegularFiles)
{
    const TempDir dir;
    std::ofstream(dir.File("file")) << "x";
    std::filesystem::create_directory(dir.File("folder"));
    std::filesystem::create_symlink(dir.File("file"), dir.File("link"));

    EXPECT_TRUE(FileExists(dir.File("file")));
    // The link is followed, so what counts is the kind of file it leads to.
    EXPECT_TRUE(FileExists(dir.File("link")));
    EXPECT_FALSE(FileExists(dir.File("folder")));
    EXPECT_FALSE(FileExists(dir.File("missing")));
}

}  // namespace

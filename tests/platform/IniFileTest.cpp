/*
 * Checks TIniFile::ReadString on files written into a temporary folder. A table of cases covers
 * the parsing rules: names, blanks, quotes, line ends, repeated names, long values and odd bytes.
 * The other tests cover the file itself: changed between two calls, missing, a folder, or closed
 * to the reader, where the last three must give the default and not an error.
 */
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>

namespace {

using namespace std::string_literals;

// No case has this text in its file, so a result equal to it means that nothing was found, as
// distinct from a key found with an empty value.
const std::string Default = "<default>";

// Digits in a repeating pattern, so that a cut at the wrong position shows in the value.
std::string Pattern(std::size_t length)
{
    // Pattern(2047) ends in 6, the digit of index 2046; a cut one character later would end in 7.
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('0' + i % 10);
    return text;
}

class IniFileTest : public testing::Test {
protected:
    std::string WriteFile(const std::string& name, const std::string& content) const
    {
        const auto path = dir_.File(name);
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before the caller gets the path. A second call with the same name replaces the
        // content.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }

    const TempDir dir_;
};

struct Case {
    const char* name;
    std::string content;
    std::string section;
    std::string key;
    std::string expected;
};

TEST_F(IniFileTest, ReadsValuesByTheProfileRules)
{
    // Some cases fix the order of steps. With a quoted value of 3000 digits, cutting first would
    // lose the closing quote and leave the opening one in the result. When [S] appears twice, the
    // search ends with the first one, even if only the second has the key. Contents with a NUL
    // need the s suffix, as a plain literal would end at the first NUL when converted to a string.
    const Case cases[] = {
        {"names ignore letter case", "[database]\nuserid=sysdba\n", "DATABASE", "UserID", "sysdba"},
        {"blanks around names trimmed", " \t[ \tDATABASE  ]\t\n \t UserID \t= x\n", "DATABASE", "UserID",
         "x"},
        {"blanks around value trimmed", "[S]\nK= \t value  with inner blanks \t \n", "S", "K",
         "value  with inner blanks"},
        {"only the first = splits", "[S]\nK=a=b = c\n", "S", "K", "a=b = c"},
        {"double quotes removed", "[S]\nK= \" quoted \" \n", "S", "K", " quoted "},
        {"single quotes removed", "[S]\nK='x'\n", "S", "K", "x"},
        {"only one pair of quotes removed", "[S]\nK=\"\"x\"\"\n", "S", "K", "\"x\""},
        {"empty quotes give empty", "[S]\nK=''\n", "S", "K", ""},
        {"mixed quotes kept", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
        {"one-sided quote kept", "[S]\nK='x\n", "S", "K", "'x"},
        {"lone quote kept", "[S]\nK=\"\n", "S", "K", "\""},
        {"blanks only give empty", "[S]\nK= \t  \n", "S", "K", ""},
        {"nothing after = gives empty", "[S]\nK=\n", "S", "K", ""},
        {"3000 characters cut to 2047", "[S]\nK=" + Pattern(3000) + "\n", "S", "K", Pattern(2047)},
        {"quotes removed before the cut", "[S]\nK=\"" + Pattern(3000) + "\"\n", "S", "K", Pattern(2047)},
        {"2 MB value cut to 2047", "[S]\nK=" + Pattern(2 * 1024 * 1024), "S", "K", Pattern(2047)},
        {"key of an earlier section not found", "[OTHER]\nK=x\n[S]\nJ=y\n", "S", "K", Default},
        {"key of a later section not found", "[S]\nJ=y\n[OTHER]\nK=x\n", "S", "K", Default},
        {"key before any section not found", "K=x\n[S]\nJ=y\n", "S", "K", Default},
        {"missing section", "[OTHER]\nK=x\n", "S", "K", Default},
        {"missing key", "[S]\nJ=y\n", "S", "K", Default},
        {"empty file", "", "S", "K", Default},
        {"first of two equal keys wins", "[S]\nK=first\nk=second\n", "S", "K", "first"},
        {"only the first of two equal sections is searched", "[S]\nJ=y\n[s]\nK=second\n", "S", "K", Default},
        {"first of two equal sections wins", "[S]\nK=first\n[S]\nK=second\n", "S", "K", "first"},
        {"CR LF line ends", "[S]\r\nJ=y\r\nK=v \r\nL=w\r\n", "S", "K", "v"},
        {"LF line ends", "[S]\nJ=y\nK=v\nL=w\n", "S", "K", "v"},
        {"lone CR line ends", "[S]\rJ=y\rK=v\rL=w\r", "S", "K", "v"},
        {"mixed line ends", "[S]\r\n\rJ=y\n\r\nK=v\rL=w", "S", "K", "v"},
        {"no final line end", "[S]\nK=v", "S", "K", "v"},
        {"byte-order mark skipped", "\xEF\xBB\xBF[S]\nK=v\n", "S", "K", "v"},
        {"line without = is no key", "[S]\nK\nK v\nK=v\n", "S", "K", "v"},
        {"line without = only", "[S]\nK\n", "S", "K", Default},
        {"binary bytes kept as they are", "[S]\nJ=\x01\xff\0\xfe\nK=a\0b\x80\x7f\n"s, "S", "K",
         "a\0b\x80\x7f"s},
        {"NUL in a name", "[S\0T]\nK=v\n"s, "S\0T"s, "K", "v"},
        {"100 000-character line passed over", "[S]\n" + std::string(100000, 'x') + "\nK=v\n", "S", "K", "v"},
        {"100 000-character value cut", "[S]\nK=" + Pattern(100000) + "\n", "S", "K", Pattern(2047)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so each overwrites the file of the case before.
        const TIniFile ini(WriteFile("case.ini", c.content));
        EXPECT_EQ(ini.ReadString(c.section, c.key, Default), c.expected);
    }
}

TEST_F(IniFileTest, ReadsTheFileAgainOnEveryCall)
{
    const TIniFile ini(WriteFile("settings.ini", "[S]\nK=old\n"));
    EXPECT_EQ(ini.ReadString("S", "K", Default), "old");
    WriteFile("settings.ini", "[S]\nK=new\n");
    // The same object must see the new content, so a value kept from the first call would fail
    // here.
    EXPECT_EQ(ini.ReadString("S", "K", Default), "new");
}

TEST_F(IniFileTest, MissingFileGivesTheDefault)
{
    EXPECT_EQ(TIniFile(dir_.File("missing.ini")).ReadString("S", "K", Default), Default);
}

TEST_F(IniFileTest, FolderGivesTheDefault)
{
    // A folder exists under the name but has no text to read, so this is a different path from the
    // missing file.
    std::filesystem::create_directory(dir_.File("folder.ini"));
    EXPECT_EQ(TIniFile(dir_.File("folder.ini")).ReadString("S", "K", Default), Default);
}

// Root reads any file whatever its mode, so the refusal is checked in a child process running as
// nobody (uid/gid 65534). It reports the first check that failed.
TEST_F(IniFileTest, UnreadableFileGivesTheDefault)
{
    // Opening a file by name needs execute permission on its folder. Without it nobody would be
    // refused both files, whatever their own modes.
    std::filesystem::permissions(dir_.Path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec);
    const auto readable = WriteFile("readable.ini", "[S]\nK=v\n");
    const auto locked = WriteFile("locked.ini", "[S]\nK=v\n");
    std::filesystem::permissions(readable, std::filesystem::perms::all);
    // The mode is taken away only after the content is written, as a user other than root could
    // not open the file for writing afterwards.
    std::filesystem::permissions(locked, std::filesystem::perms::none);

    // The result comes back as text because a failed EXPECT in a child process would not be
    // recorded in the parent.
    const auto report = RunUnprivileged([&]() -> std::string {
        // The open must be refused for want of permission, or the case below proves nothing.
        if (const int fd = ::open(locked.c_str(), O_RDONLY); fd >= 0 || errno != EACCES)
            return "locked file readable";
        // Shows that the child can read a file in this folder through TIniFile, so the default for
        // the locked file comes from its mode alone.
        if (TIniFile(readable).ReadString("S", "K", Default) != "v")
            return "readable file not read";
        if (TIniFile(locked).ReadString("S", "K", Default) != Default)
            return "locked file did not give the default";
        return "passed";
    });
    EXPECT_EQ(report, "passed");
}

}  // namespace

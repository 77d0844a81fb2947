#include "lib/LIB_VIRNO_INI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

class LIB_VIRNO_INI_Test : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "LIB_VIRNO_INI_Test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fileName_ = (dir_ / "DM_BlobBDE.ini").string();
        std::ofstream(fileName_, std::ios::binary) << "[DATABASE]\r\n"
                                                      "SERVER=127.0.0.1\r\n"
                                                      "DBFILE=/var/lib/firebird/data/blob.fdb\r\n"
                                                      "UserID=SYSDBA\r\n"
                                                      "Passwd=\"masterkey\"\r\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path dir_;
    std::string fileName_;
};

TEST_F(LIB_VIRNO_INI_Test, ReadsTheDatabaseValues)
{
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "SERVER", ""), "127.0.0.1");
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "DBFILE", ""), "/var/lib/firebird/data/blob.fdb");
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "UserID", ""), "SYSDBA");
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "Passwd", ""), "masterkey");
}

TEST_F(LIB_VIRNO_INI_Test, MissingKeyGivesTheDefault)
{
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "Port", "3050"), "3050");
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "Port", ""), "");
}

}

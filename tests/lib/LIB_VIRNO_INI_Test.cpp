/*
 * Checks ReadIniString against a small settings file with CR LF line ends, written anew for each
 * test. One test reads keys that the file holds, the other a key it lacks.
 */
#include "lib/LIB_VIRNO_INI.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

class LIB_VIRNO_INI_Test : public testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(fileName_, std::ios::binary) << "[DATABASE]\r\n"
                                                      "SERVER=127.0.0.1\r\n"
                                                      "DBFILE=/var/lib/firebird/data/blob.fdb\r\n"
                                                      "UserID=SYSDBA\r\n"
                                                      "Passwd=\"masterkey\"\r\n";
    }

    // Must stay declared before fileName_, whose initializer calls dir_.File.
    const TempDir dir_;
    const std::string fileName_ = dir_.File("DM_BlobBDE.ini");
};

TEST_F(LIB_VIRNO_INI_Test, ReadsTheDatabaseValues)
{
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "SERVER", ""), "127.0.0.1");
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "DBFILE", ""), "/var/lib/firebird/data/blob.fdb");
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "UserID", ""), "SYSDBA");
    // The file holds this value in double quotes, and the call returns it without them.
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "Passwd", ""), "masterkey");
}

TEST_F(LIB_VIRNO_INI_Test, MissingKeyGivesTheDefault)
{
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "Port", "3050"), "3050");
    // An empty default comes back as it is, too.
    EXPECT_EQ(ReadIniString(fileName_, "DATABASE", "Port", ""), "");
}

}  // namespace

// The runner program, as its user runs it. compare: saved runs side by side.
#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/db/Database.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseFile.h"
#include "platform/db/Query.h"
#include "tests/support/DatabaseCheck.h"
#include "tests/support/GuiEnvironment.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RunnerProgramFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TextFiles.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST_F(RunnerProgramTest, CompareSetsSavedRunsSideBySideAndFlagsTheFactsThatDiffer)
{
    ASSERT_EQ(Run({"--count", "40", "--quiet", "--json", "a.json", "--label", "paused"}).exitCode, 0);
    ASSERT_EQ(Run({"--count", "40", "--pause", "0", "--quiet", "--json", "b.json"}).exitCode, 0);
    const Finished compared = Run({"compare", "a.json", "b.json", "--plot", "c.png"});
    ASSERT_EQ(compared.exitCode, 0) << compared.errors;
    const Lines lines = SplitLines(compared.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("paused ", 0), 0u) << compared.out;
    // The second, named by its file; its verdict against the baseline in words, with the ratio, its
    // interval and the test's p-value under it.
    EXPECT_EQ(lines[2].rfind("b.json ", 0), 0u) << compared.out;
    const auto against = std::find(lines.begin(), lines.end(), "Against the baseline, paused:");
    ASSERT_NE(against, lines.end()) << compared.out;
    ASSERT_LT(against + 2, lines.end());
    EXPECT_EQ(against[1].rfind("  b.json: ", 0), 0u) << compared.out;
    EXPECT_TRUE(Contains(against[1], "× faster [") || Contains(against[1], "× slower [") ||
                Contains(against[1], "no difference to be sure of (the interval holds 1)"))
        << against[1];
    EXPECT_TRUE(Contains(against[2], ", bootstrap over separate runs' inserts, Mann-Whitney p "))
        << against[2];
    // Both rates, named as such, and the rows already in the table as a fact that differs.
    EXPECT_TRUE(Contains(compared.out, "rows/s calls  rows/s clock")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "  database_before.t_blob_rows: ")) << compared.out;
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 100u) << line;
    EXPECT_TRUE(Contains(compared.out, "  settings.load.pause_ms: 1 | 0\n")) << compared.out;
    EXPECT_FALSE(Contains(compared.out, "database.page_size")) << compared.out;
    EXPECT_TRUE(Contains(compared.out, "the machine's drift between them cannot be excluded"))
        << compared.out;
    EXPECT_FALSE(QImage(QString::fromStdString(File("c.png"))).isNull());

    // What is not a saved run of this format is refused.
    std::ofstream(File("old.json")) << R"({"program": "blob-insert-bench", "time_us": {}})";
    std::ofstream(File("other.json")) << R"({"name": "something else"})";
    ExpectRefused({
        {{"compare"}, "compare needs the JSON files of saved runs"},
        {{"compare", "a.json", "missing.json"}, "cannot compare missing.json"},
        {{"compare", "a.json", "old.json"},
         "written by an older blob-insert-bench, which kept no insert times"},
        {{"compare", "other.json"}, "it is not the JSON file of a blob-insert-bench run"},
        {{"compare", "a.json", "--count", "3"}, "compare takes saved runs' JSON files and --plot FILE.png"},
        {{"--label", "x", "compare", "a.json"},
         "compare takes saved runs' JSON files and --plot FILE.png, not --label"},
        {{"compare", "a.json", "--plot", "c.png", "--plot", "d.png"}, "--plot is given twice"},
    });
}

}  // namespace

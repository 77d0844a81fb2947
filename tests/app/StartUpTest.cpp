#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The built program, copied into a folder of the test's own: it keeps its settings file and its
// log beside itself, so the copy's folder is where it looks.
TEST(StartUpTest, LogThatCannotBeWrittenEndsTheProgramBeforeTheWindow)
{
    const TempDir folder;
    const std::string program = folder.File("BlobInsertTest");
    std::filesystem::copy_file(BLOB_INSERT_TEST_PROGRAM, program);
    // With no settings file the data module logs at once; a folder in the log's place refuses the
    // write even to root.
    std::filesystem::create_directory(folder.File("BlobInsertTest.log"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(program), {});
    // A program that got as far as its main loop would never end by itself.
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not end";

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const std::string errors = process.readAllStandardError().toStdString();
    EXPECT_NE(errors.find("Blobinserttest: File access denied"), std::string::npos) << errors;
}

}  // namespace

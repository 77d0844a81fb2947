/*
 * Gives each test a folder holding a copy of the program, a settings file for the test's database,
 * and helpers that launch the copy there. Run goes through Start, waits for the end and returns
 * the exit code with both output streams; a test that must act while the program runs calls Start
 * with a QProcess of its own. The folder is also the working directory, so a relative name in the
 * arguments is found again through File.
 */
#pragma once

#include "tests/support/ProgramFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Milliseconds, as QProcess's waits take them: two minutes, used up only by a program that hangs.
constexpr int Generously = 120000;

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string errors;
};

// The built runner, copied into a folder of the test's own: it reads DM_BlobBDE.ini beside itself
// and keeps its log there.
class RunnerProgramTest : public testing::Test {
protected:
    RunnerProgramTest()
    {
        std::filesystem::copy_file(BLOB_INSERT_BENCH_PROGRAM, program_);
        WriteSettings(SettingsFor(database_));
    }

    // Opening truncates the file, so a later call replaces the constructor's settings whole.
    void WriteSettings(const std::string& settings) const
    {
        std::ofstream(folder_.File("DM_BlobBDE.ini"), std::ios::binary) << settings;
    }

    // environment comes on top of the test's own, without any ISC_USER or ISC_PASSWORD of its.
    void Start(QProcess& process, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {}) const
    {
        QStringList list;
        for (const std::string& argument : arguments)
            list << QString::fromStdString(argument);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.remove("ISC_USER");
        variables.remove("ISC_PASSWORD");
        for (const auto& [name, value] : environment)
            variables.insert(QString::fromStdString(name), QString::fromStdString(value));
        process.setProcessEnvironment(variables);
        process.setWorkingDirectory(QString::fromStdString(folder_.Path()));
        process.start(QString::fromStdString(program_), list);
        // ASSERT_TRUE needs a function returning void, so the process comes in by reference.
        ASSERT_TRUE(process.waitForStarted());
    }

    Finished Run(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {}) const
    {
        QProcess process;
        Start(process, arguments, environment);
        EXPECT_TRUE(process.waitForFinished(Generously)) << "the runner did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }

    std::string File(const std::string& name) const { return folder_.File(name); }
    std::string Log() const { return File("blob-insert-bench.log"); }

    // Order matters: program_ is built from folder_, and the constructor's body uses all three
    // members.
    const TempDir folder_;
    const std::string program_ = folder_.File("blob-insert-bench");
    const TestDatabase database_ = TestDatabase::Embedded();
};

#pragma once

#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PumpHook.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowReport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Tick readings for a run whose wait does not hold it up: the wait's start and its first check are
// 1001 ms apart, so it returns at that check.
inline const std::vector<std::uint32_t> NoWait = {0, 1001};

// The window program for one test, made as its start-up makes it: the main window, then the data
// module, which reads the settings file in the program's folder and is handed to the window, and
// then the window is shown. Message boxes are recorded instead of shown. At its end the pump hook
// goes and a termination request is withdrawn, so that the next test starts afresh.
class WindowProgram {
public:
    // The window alone, shown: the test writes the settings file, then calls MakeDataModule.
    WindowProgram();
    // Writes the settings that reach database, then makes the data module.
    explicit WindowProgram(TestDatabase database);
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // Drops the data module and the database it reached, then writes the settings that reach
    // database and makes a data module that reads them.
    void UseDatabase(TestDatabase database);
    // Replaces the data module with one that reads the settings file as it is now.
    void MakeDataModule();

    const ProgramFolder& Folder() const { return folder_; }
    // The database that the program was given; only for one made or used with a database.
    const TestDatabase& Database() const { return *database_; }
    MessageRecorder& Messages() { return messages_; }
    TF_Main& Window() { return window_; }
    TDM_BlobBDE& Module() { return *module_; }

    // Runs action at the start of every message pump from now on, in place of an earlier one, given
    // the pump's number counted from 1; an empty action removes it.
    void OnPump(std::function<void(int)> action);

    template <class Widget>
    Widget& Control(const char* name) const
    {
        return ::Control<Widget>(window_, name);
    }
    void SetCount(int count);
    void Click(const char* button);
    // Sets the count and clicks Start, with the tick counter following readings until the run ends.
    void StartRun(int count, std::vector<std::uint32_t> readings = NoWait);
    std::vector<std::string> Report() const { return ReportLines(window_); }
    void ClearReport();

private:
    ProgramFolder folder_;
    std::optional<TestDatabase> database_;
    MessageRecorder messages_;
    TF_Main window_;
    std::unique_ptr<TDM_BlobBDE> module_;
    // Last, so that it goes first: its action may use everything above.
    std::optional<PumpHook> pumpHook_;
};

/*
 * Drives the main window as a user would, by setting its controls and clicking its buttons. The
 * data module is rebuilt whenever the database or settings change, and the window is then pointed
 * at the new one.
 */
#include "tests/support/WindowProgram.h"

#include "platform/Application.h"
#include "platform/SpinEdit.h"
#include "tests/support/ScriptedClock.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <utility>

WindowProgram::WindowProgram()
{
    window_.show();
}

WindowProgram::WindowProgram(TestDatabase database)
{
    UseDatabase(std::move(database));
    window_.show();
}

WindowProgram::~WindowProgram()
{
    Application::ClearTerminateForTesting();
}

void WindowProgram::UseDatabase(TestDatabase database)
{
    // The module must go before emplace destroys the old database, to which it may still be
    // connected.
    module_.reset();
    database_.emplace(std::move(database));
    folder_.WriteSettings("DM_BlobBDE", *database_);
    MakeDataModule();
}

void WindowProgram::MakeDataModule()
{
    // The old module closes its connection before the new one reads the settings.
    module_.reset();
    module_ = std::make_unique<TDM_BlobBDE>(nullptr);
    window_.SetDataModule(*module_);
}

void WindowProgram::OnPump(std::function<void(int)> action)
{
    pumpHook_.reset();
    if (action)
        pumpHook_.emplace(std::move(action));
}

void WindowProgram::SetCount(int count)
{
    Control<TSpinEdit>("SEDT").setValue(count);
}

void WindowProgram::Click(const char* button)
{
    Control<QPushButton>(button).click();
}

void WindowProgram::StartRun(int count, std::vector<std::uint32_t> readings)
{
    // Lives until the click returns. With NoWait the run reads 0, 1001, then 1002, 1003 and so on.
    const ScriptedClock clock(std::move(readings));
    SetCount(count);
    Click("BTN_Start");
}

void WindowProgram::ClearReport()
{
    Control<QPlainTextEdit>("Memo1").clear();
}

/*
 * Drives the main window through its named controls, as a user would: settings and data module
 * first, then the row count, then a click on Start. The report is read as soon as the click
 * returns.
 */
#include "bench/WindowRun.h"

#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/SpinEdit.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/WindowReport.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWindow>

std::vector<std::string> RunTheWindow(int count)
{
    const TestDatabase database = TestDatabase::Embedded();
    const ProgramFolder program;
    program.WriteSettings("DM_BlobBDE", database);
    TF_Main window;
    TDM_BlobBDE module(nullptr);
    window.SetDataModule(module);
    window.show();
    // The window handle exists only after show(). WaitForMoreEvents sleeps between events instead
    // of spinning.
    while (!window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window.findChild<TSpinEdit*>("SEDT")->setValue(count);
    window.findChild<QPushButton*>("BTN_Start")->click();
    return ReportLines(window);
}

#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/Application.h"
#include "platform/CoreFiles.h"
#include "platform/Exception.h"
#include "platform/RuntimeFolder.h"
#include "platform/SignalWatch.h"
#include "platform/WindowSystem.h"

#include <QApplication>

#include <iostream>
#include <memory>

namespace {

// Hands a signal to the window's thread; before there is an application to take it, there is nothing
// to stop or close, and the program ends as the signal would end it.
void TakeSignal(int signal)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        SignalWatch::EndProcessBy(signal);
    QMetaObject::invokeMethod(
        application,
        [] {
            if (F_Main)
                F_Main->SignalReceived();
            else
                Application::Terminate();
        },
        Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char* argv[])
{
    DisableCoreFiles();
    const SignalWatch signalWatch(TakeSignal);
    ProvideRuntimeFolder();
    PrepareWindowSystem();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(Application::Title()));

    // Declared in the order of creation, so that at exit the data module goes first (closing the
    // connection) and the window after it.
    const std::unique_ptr<TF_Main> mainWindow = std::make_unique<TF_Main>();
    std::unique_ptr<TDM_BlobBDE> dataModule;
    try {
        dataModule = std::make_unique<TDM_BlobBDE>(nullptr);
    } catch (const Exception& error) {
        // Only a failing log write gets out of the module's construction; it ends the program
        // before the window is shown.
        std::cerr << Application::Title() << ": " << error.Message() << '\n';
        return 1;
    }
    DM_BlobBDE = dataModule.get();
    mainWindow->SetDataModule(*dataModule);

    mainWindow->show();
    const int status = application.exec();
    // Ended by a signal: the status tells the parent which one, as a shell reports it.
    return SignalWatch::Received() != 0 ? 128 + SignalWatch::Received() : status;
}

#include "app/Form_Main.h"
#include "datamodules/DModule_BlobBDE.h"
#include "platform/Application.h"
#include "platform/Exception.h"
#include "platform/RuntimeFolder.h"

#include <QApplication>

#include <iostream>
#include <memory>

int main(int argc, char* argv[])
{
    ProvideRuntimeFolder();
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
    return application.exec();
}

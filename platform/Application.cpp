/*
 * Wraps Qt's application services and keeps two pieces of process-wide state: the termination flag
 * and the test hook.
 */
#include "platform/Application.h"

#include "platform/ProgramPath.h"

#include <QCoreApplication>
#include <QString>

namespace {

bool terminated = false;
std::function<void()> processMessagesHook;

}  // namespace

namespace Application {

std::string Title()
{
    // "/opt/BlobTool.v2.exe" gives "Blobtool". Without a slash, rfind's npos plus 1 wraps to 0 and
    // the whole path is the name.
    const std::string path = ProgramFilePath();
    const std::string name = path.substr(path.rfind('/') + 1);
    const QString title = QString::fromStdString(name.substr(0, name.find('.')));
    return (title.left(1) + title.mid(1).toLower()).toStdString();
}

void ProcessMessages()
{
    if (processMessagesHook)
        processMessagesHook();
    QCoreApplication::processEvents();
}

void Terminate()
{
    // Kept apart from quit(), which leaves no mark that Terminated could read later.
    terminated = true;
    QCoreApplication::quit();
}

bool Terminated()
{
    return terminated;
}

void ClearTerminateForTesting()
{
    terminated = false;
}

void SetProcessMessagesHookForTesting(std::function<void()> hook)
{
    processMessagesHook = std::move(hook);
}

}  // namespace Application

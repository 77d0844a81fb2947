/*
 * Hands each message to one receiver: the recorder if set, else the handler, else a modal box that
 * holds the caller until it is closed. The icon matters to the box alone; a recorder or handler
 * gets just the text.
 */
#include "platform/MessageBox.h"

#include "platform/Application.h"

#include <QMessageBox>

namespace {

std::function<void(const std::string&)> handler;
std::function<void(const std::string&)> recorder;

void Show(QMessageBox::Icon icon, const std::string& text)
{
    // Tested first, so after termination a recorder or handler gets nothing either.
    if (Application::Terminated())
        return;
    if (recorder) {
        recorder(text);
        return;
    }
    if (handler) {
        handler(text);
        return;
    }
    QMessageBox box(icon, QString::fromStdString(Application::Title()), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace

void ShowMessage(const std::string& text)
{
    Show(QMessageBox::NoIcon, text);
}

void ShowErrorMessage(const std::string& text)
{
    Show(QMessageBox::Critical, text);
}

void SetMessageHandler(std::function<void(const std::string&)> messageHandler)
{
    handler = std::move(messageHandler);
}

void SetMessageBoxRecorderForTesting(std::function<void(const std::string&)> messageRecorder)
{
    recorder = std::move(messageRecorder);
}

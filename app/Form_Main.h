#pragma once

#include "platform/Picture.h"
#include "platform/ReportBox.h"
#include "platform/SignalWatch.h"
#include "run/InsertRun.h"
#include "ui_Form_Main.h"

#include <QString>
#include <QWidget>

#include <string>

// The main window: Start, Stop, the count of inserts, the report box and the two built-in pictures
// whose contents every inserted row receives. Its controls come from Form_Main.ui.
// A run talks to the window through InsertRunFront: its lines go to Memo1, its count is SEDT's value
// and its stop request FStop.
class TDM_BlobBDE;

class TF_Main : public QWidget, private InsertRunFront {
    Q_OBJECT

public:
    explicit TF_Main(QWidget* parent = nullptr);
    ~TF_Main() override;

    // The bitmap shown in IMG1 and the JPEG image shown in IMG2.
    const TPicture& IMG1Picture() const { return FIMG1Picture; }
    const TPicture& IMG2Picture() const { return FIMG2Picture; }

    // Appends line to Memo1 as its new last line, without re-laying out what is already there.
    void AppendReportLine(const std::string& line) { AppendLine(*ui.Memo1, QString::fromStdString(line)); }

    // A signal taken by the program's watch counts as Stop at once, before its call reaches the window.
    bool StopRequested() const override { return FStop || SignalWatch::Received() != 0; }

    // SIGTERM, SIGINT or SIGHUP: the user's Stop followed by closing the window. A run in progress
    // ends after its current insert and writes its summary; a message box that is open closes as if
    // OK were pressed. Called on the window's thread.
    void SignalReceived();

    // The data module that Start runs through; the program hands it over once it is made, after the
    // window.
    void SetDataModule(TDM_BlobBDE& module) { FDataModule = &module; }

    void BTN_StartClick(QObject* sender);
    void BTN_StopClick(QObject* sender);

protected:
    // Keeps Panel1 across the full width of the top; nothing else follows the window's size.
    void resizeEvent(QResizeEvent* event) override;
    // Asks the application to end instead of closing: the window stays until the main loop regains
    // control, so a run in progress finishes first and outside a run the program ends at once.
    void closeEvent(QCloseEvent* event) override;

private:
    void AppendReportLine(ReportLineKind /*kind*/, const std::string& line) override
    {
        AppendReportLine(line);
    }
    std::int32_t ShownCount() const override;

    Ui::TF_Main ui;
    TPicture FIMG1Picture;
    TPicture FIMG2Picture;
    bool FStop = false;
    TDM_BlobBDE* FDataModule = nullptr;
};

// The program's main window.
extern TF_Main* F_Main;

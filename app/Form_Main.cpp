#include "app/Form_Main.h"

#include "app/RunReport.h"
#include "datamodules/DModule_BlobBDE.h"
#include "lib/LIB_VIRNO_UTILS.h"
#include "platform/Application.h"
#include "platform/Sleep.h"
#include "platform/TickCount.h"

#include <QCloseEvent>
#include <QFont>
#include <QPixmap>

#include <algorithm>
#include <optional>

TF_Main* F_Main = nullptr;

namespace {

// Shows picture in an image control that sizes itself to it, neither stretched nor centred.
void ShowPicture(QLabel& image, const TPicture& picture)
{
    image.setPixmap(QPixmap::fromImage(picture.Graphic()->ToImage()));
    image.resize(image.pixmap().size());
}

}  // namespace

TF_Main::TF_Main(QWidget* parent) : QWidget(parent)
{
    // The pictures are compiled into this static library, whose resource initialiser the linker
    // would drop as unreferenced; naming it here keeps it. Registering again is harmless.
    Q_INIT_RESOURCE(pictures);

    ui.setupUi(this);

    // Qt places the frame with move() but sizes the client area: 312 x 506 is the client area of a
    // 320 x 540 window with the usual 4-pixel border and a caption of about 30 pixels.
    move(275, 218);

    // A .ui font holds one family and a point size; the window asks for a 12-pixel Japanese face,
    // with IPA P Gothic where MS P Gothic is not installed. Every control inherits it.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    setFont(font);
    // The window is painted in the button-face colour.
    setBackgroundRole(QPalette::Button);

    FIMG1Picture.LoadFromFile(":/pictures/blob.bmp");
    FIMG2Picture.LoadFromFile(":/pictures/blob.jpg");
    ShowPicture(*ui.IMG1, FIMG1Picture);
    ShowPicture(*ui.IMG2, FIMG2Picture);

    // The handlers take their sender, as the toolkit's click events hand it over.
    connect(ui.BTN_Start, &QPushButton::clicked, this, [this] { BTN_StartClick(ui.BTN_Start); });
    connect(ui.BTN_Stop, &QPushButton::clicked, this, [this] { BTN_StopClick(ui.BTN_Stop); });

    F_Main = this;
}

TF_Main::~TF_Main()
{
    if (F_Main == this)
        F_Main = nullptr;
}

// One timed series of inserts. Window messages are delivered during the one-second wait and after
// each insert, so Stop (and even a nested Start, or a close request) is handled inside the run.
void TF_Main::BTN_StartClick(QObject* /*sender*/)
{
    FStop = false;
    if (!DM_BlobBDE->OpenDatabase()) {
        WriteLog("データベースへの接続失敗");
        return;
    }
    WaitMSec(1000);

    const std::uint32_t startTick = GetTickCount();
    std::uint32_t largest = 0;
    // The smallest time measured; none until an insert has succeeded.
    std::optional<std::uint32_t> smallest;
    std::int32_t completed = 0;
    const std::int32_t insertCount = ui.SEDT->Value();
    for (std::int32_t index = 0; index < insertCount; ++index) {
        const std::uint32_t insertStart = GetTickCount();
        bool inserted = false;
        try {
            inserted = DM_BlobBDE->InsertBlob(FIMG1Picture, FIMG2Picture, FIMG2Picture, FIMG2Picture);
        } catch (...) {
            // A failure before the row's transaction ends the series; its text is not shown.
            AppendReportLine(RunReport::FailureLine);
            break;
        }
        const std::uint32_t elapsed = GetTickCount() - insertStart;
        AppendReportLine(RunReport::InsertLine(index, elapsed));
        if (inserted) {
            ++completed;
            largest = std::max(largest, elapsed);
            smallest = std::min(smallest.value_or(elapsed), elapsed);
        } else {
            // The row was rolled back after its message box: its time is no insert time.
            AppendReportLine(RunReport::FailureLine);
        }
        if (FStop)
            break;
        Application::ProcessMessages();
        Sleep(1);
    }
    DM_BlobBDE->CloseDatabase();

    AppendReportLine(RunReport::EndLine);
    // The count shown is the spin box's value at each line, whatever the run made.
    const std::int32_t shownCount = ui.SEDT->Value();
    const std::uint32_t span = GetTickCount() - startTick;
    AppendReportLine(RunReport::AverageLine(
        shownCount, completed > 0 ? static_cast<double>(span) / completed : 0.0));
    AppendReportLine(RunReport::LargestLine(ui.SEDT->Value(), largest));
    AppendReportLine(RunReport::SmallestLine(ui.SEDT->Value(), smallest.value_or(0)));
}

void TF_Main::BTN_StopClick(QObject* /*sender*/)
{
    FStop = true;
}

void TF_Main::resizeEvent(QResizeEvent* event)
{
    ui.Panel1->resize(width(), ui.Panel1->height());
    QWidget::resizeEvent(event);
}

void TF_Main::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Application::Terminate();
}

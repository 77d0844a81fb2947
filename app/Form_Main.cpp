#include "app/Form_Main.h"

#include "platform/Application.h"
#include "platform/EventHandler.h"
#include "run/BuiltInPictures.h"
#include "run/InsertPayload.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QPixmap>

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
    ui.setupUi(this);
    PrepareForAppends(*ui.Memo1);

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

    LoadBuiltInPictures(FIMG1Picture, FIMG2Picture);
    ShowPicture(*ui.IMG1, FIMG1Picture);
    ShowPicture(*ui.IMG2, FIMG2Picture);

    // The handlers take their sender, as the toolkit's click events hand it over.
    connect(ui.BTN_Start, &QPushButton::clicked, this,
            EventHandler([this] { BTN_StartClick(ui.BTN_Start); }));
    connect(ui.BTN_Stop, &QPushButton::clicked, this, EventHandler([this] { BTN_StopClick(ui.BTN_Stop); }));

    F_Main = this;
}

TF_Main::~TF_Main()
{
    if (F_Main == this)
        F_Main = nullptr;
}

// One timed series of inserts; the run pumps the window's messages, so Stop (and even a nested
// Start, or a close request) is handled inside it.
void TF_Main::BTN_StartClick(QObject* /*sender*/)
{
    FStop = false;
    RunInserts(*FDataModule, *this, PicturePayload(FIMG1Picture, FIMG2Picture));
}

void TF_Main::BTN_StopClick(QObject* /*sender*/)
{
    FStop = true;
}

void TF_Main::SignalReceived()
{
    FStop = true;
    if (QWidget* box = QApplication::activeModalWidget())
        box->close();
    close();
}

std::int32_t TF_Main::ShownCount() const
{
    return ui.SEDT->Value();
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

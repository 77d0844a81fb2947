#include "app/Form_Main.h"
#include "platform/Application.h"
#include "platform/Bitmap.h"
#include "platform/JPEGImage.h"
#include "run/RunReport.h"
#include "tests/support/GuiEnvironment.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// Readable failure messages for Qt's geometry types, found by GoogleTest through their namespace.
void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

class Form_MainTest : public testing::Test {
protected:
    template <typename T = QWidget>
    T& Control(const char* name) const
    {
        T* control = window.findChild<T*>(name);
        if (!control)
            throw std::runtime_error(std::string("no control ") + name);
        return *control;
    }

    // Runs the main message loop until the window's close ends it, with handler running inside it
    // as an event handler would. A loop that does not end fails the test after a generous while
    // instead of hanging it.
    int ExecWith(std::function<void()> handler)
    {
        QTimer::singleShot(0, handler);
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(NotEnded); });
        watchdog.start(30000);
        return QApplication::exec();
    }

    // Pumps the messages as a run does until flag is set, giving up after many rounds.
    static void PumpUntil(const bool& flag)
    {
        for (int round = 0; round < 1000 && !flag; ++round)
            Application::ProcessMessages();
    }

    // Pumps the messages until the window is on the screen, giving up after many rounds.
    void PumpUntilExposed() const
    {
        for (int round = 0; round < 1000 && !window.windowHandle()->isExposed(); ++round)
            Application::ProcessMessages();
    }

    static constexpr int NotEnded = 99;
    TF_Main window;
};

TEST_F(Form_MainTest, StartsEmptyAtTenThousandWithoutStopRequest)
{
    EXPECT_EQ(F_Main, &window);
    EXPECT_TRUE(Control<QPlainTextEdit>("Memo1").toPlainText().isEmpty());
    EXPECT_EQ(Control<TSpinEdit>("SEDT").Value(), 10000);
    EXPECT_EQ(Control<TSpinEdit>("SEDT").text(), "10000");
    EXPECT_FALSE(window.StopRequested());
}

TEST_F(Form_MainTest, WindowCaptionPlaceFontAndColour)
{
    window.show();
    EXPECT_EQ(window.windowTitle().toStdString(), "BLOBインサートテスト");
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(275, 218));
    EXPECT_EQ(window.size(), QSize(312, 506));
    EXPECT_EQ(window.font().families(), QStringList({"ＭＳ Ｐゴシック", "IPAPGothic"}));
    EXPECT_EQ(window.font().pixelSize(), 12);
    // MS P Gothic is not installed here, so the fallback is what the window really shows.
    EXPECT_EQ(QFontInfo(window.font()).family().toStdString(), "IPAPGothic");
    EXPECT_EQ(window.backgroundRole(), QPalette::Button);
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_FALSE(control->testAttribute(Qt::WA_SetFont));
        EXPECT_EQ(control->font(), window.font());
    }
}

struct ControlCase {
    const char* name;
    const char* kind;
    const char* parent;
    QRect geometry;
    bool takesFocus;
};

const ControlCase Controls[] = {
    {"Panel1", "QFrame", "TF_Main", {0, 0, 312, 41}, false},
    {"BTN_Start", "QPushButton", "Panel1", {8, 8, 75, 25}, true},
    {"BTN_Stop", "QPushButton", "Panel1", {90, 8, 75, 25}, true},
    {"SEDT", "TSpinEdit", "Panel1", {180, 8, 121, 21}, true},
    {"Memo1", "QPlainTextEdit", "TF_Main", {8, 60, 300, 227}, true},
    {"IMG1", "QLabel", "TF_Main", {36, 304, 240, 124}, false},
    {"IMG2", "QLabel", "TF_Main", {124, 434, 64, 64}, false},
};

TEST_F(Form_MainTest, ControlsAreWhereTheLayoutPutsThem)
{
    window.show();
    for (const ControlCase& c : Controls) {
        SCOPED_TRACE(c.name);
        const QWidget& control = Control(c.name);
        EXPECT_STREQ(control.metaObject()->className(), c.kind);
        EXPECT_EQ(control.parentWidget()->objectName().toStdString(), c.parent);
        EXPECT_EQ(control.geometry(), c.geometry);
        EXPECT_EQ(control.focusPolicy() != Qt::NoFocus, c.takesFocus);
        EXPECT_TRUE(control.isEnabled());
    }
}

TEST_F(Form_MainTest, ControlSettings)
{
    const auto& panel = Control<QFrame>("Panel1");
    EXPECT_EQ(panel.frameShape(), QFrame::Panel);
    EXPECT_EQ(panel.frameShadow(), QFrame::Raised);

    for (const auto* name : {"BTN_Start", "BTN_Stop"}) {
        SCOPED_TRACE(name);
        const auto& button = Control<QPushButton>(name);
        EXPECT_FALSE(button.isDefault());
        EXPECT_FALSE(button.autoDefault());
    }
    EXPECT_EQ(Control<QPushButton>("BTN_Start").text(), "Start");
    EXPECT_EQ(Control<QPushButton>("BTN_Stop").text(), "Stop");

    const auto& memo = Control<QPlainTextEdit>("Memo1");
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(memo.isReadOnly());
    EXPECT_EQ(memo.maximumBlockCount(), 0);
}

TEST_F(Form_MainTest, TabMovesStartStopCountReportAndRoundAgain)
{
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(window.isActiveWindow());
    Control("BTN_Start").setFocus();

    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, {}, "\t");
        QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
        order.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    // Tab leaves the report box rather than going into its text.
    EXPECT_EQ(order, (std::vector<std::string>{"BTN_Stop", "SEDT", "Memo1", "BTN_Start"}));
}

TEST_F(Form_MainTest, ResizingChangesOnlyThePanelsWidth)
{
    window.show();
    for (const QSize size : {QSize(500, 700), QSize(200, 300)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        QApplication::processEvents();
        ASSERT_EQ(window.size(), size);
        for (const ControlCase& c : Controls) {
            SCOPED_TRACE(c.name);
            const QRect expected =
                std::string(c.name) == "Panel1" ? QRect(0, 0, size.width(), 41) : c.geometry;
            EXPECT_EQ(Control(c.name).geometry(), expected);
        }
    }
}

TEST_F(Form_MainTest, ShowsTheBuiltInPicturesAtTheirSizes)
{
    const auto* bitmap = dynamic_cast<const TBitmap*>(window.IMG1Picture().Graphic());
    const auto* jpeg = dynamic_cast<const TJPEGImage*>(window.IMG2Picture().Graphic());
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(QSize(bitmap->Width(), bitmap->Height()), QSize(240, 124));
    EXPECT_EQ(QSize(jpeg->Width(), jpeg->Height()), QSize(64, 64));

    const struct {
        const char* name;
        const TGraphic& graphic;
    } shown[] = {{"IMG1", *bitmap}, {"IMG2", *jpeg}};
    for (const auto& s : shown) {
        SCOPED_TRACE(s.name);
        const QImage image = Control<QLabel>(s.name).pixmap().toImage();
        EXPECT_EQ(image.size(), QSize(s.graphic.Width(), s.graphic.Height()));
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32),
                  s.graphic.ToImage().convertToFormat(QImage::Format_RGB32));
    }
}

TEST_F(Form_MainTest, ReportLinesGoToTheEnd)
{
    window.AppendReportLine("0回目Insert時間 --- \t31ミリ秒");
    window.AppendReportLine("--- 終了 ---");
    EXPECT_EQ(Control<QPlainTextEdit>("Memo1").toPlainText().toStdString(),
              "0回目Insert時間 --- \t31ミリ秒\n--- 終了 ---");
}

// The report box repaints after each line only what the line changed; what it shows must be what a
// repaint of the whole window shows, line after line: before the box is full, while its slider
// shrinks and once the slider stays at its least length. For each scroll bar style, as the user has.
class ReportBoxPixelsTest : public Form_MainTest, public testing::WithParamInterface<const char*> { };

TEST_P(ReportBoxPixelsTest, TheBoxShowsWhatAWholeRepaintShowsAfterEveryLine)
{
    const std::unique_ptr<QStyle> style(QStyleFactory::create(GetParam()));
    ASSERT_TRUE(style);
    Control<QPlainTextEdit>("Memo1").verticalScrollBar()->setStyle(style.get());
    window.show();
    PumpUntilExposed();
    for (int line = 0; line < 150; ++line) {
        window.AppendReportLine(RunReport::InsertLine(line, 3 + line % 40));
        Application::ProcessMessages();
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        const QImage whole = window.grab().toImage().convertToFormat(shown.format());
        ASSERT_EQ(shown, whole) << "after line " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, ReportBoxPixelsTest, testing::Values("Fusion", "Windows"));

TEST_F(Form_MainTest, ClosingOutsideARunEndsTheMainLoop)
{
    window.show();
    EXPECT_EQ(ExecWith([this] { window.close(); }), 0);
    EXPECT_TRUE(Application::Terminated());
}

// A close during a run is handled in one of the run's own message pumps. The quit it asks for must
// neither stop those pumps nor end the main loop before the run's handler has returned.
TEST_F(Form_MainTest, ClosingInsideAHandlersPumpEndsTheMainLoopAfterTheHandler)
{
    window.show();
    bool closeHandled = false;
    bool laterEventDelivered = false;
    bool handlerFinished = false;
    const int result = ExecWith([&] {
        QTimer::singleShot(0, [&] {
            window.close();
            closeHandled = true;
        });
        PumpUntil(closeHandled);
        EXPECT_TRUE(Application::Terminated());

        QTimer::singleShot(0, [&] { laterEventDelivered = true; });
        PumpUntil(laterEventDelivered);
        EXPECT_TRUE(window.isVisible());
        handlerFinished = true;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(closeHandled);
    EXPECT_TRUE(laterEventDelivered);
    EXPECT_TRUE(handlerFinished);
}

}  // namespace

// Loaded into the real window program with LD_PRELOAD, this library acts as its user and reports what
// the user would see, so that a test can drive the program from outside. Once the main loop runs it
// sets the spin box to $BLOB_TEST_START_COUNT and clicks Start (nothing when the variable is unset);
// every new line of the report box and the text of every message box that opens is written to
// standard output as it appears: "report: <line>", "box: <text>".

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>

namespace {

QWidget* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "TF_Main")
            return widget;
    return nullptr;
}

void Say(const char* kind, const QString& text)
{
    std::printf("%s: %s\n", kind, text.toUtf8().constData());
    std::fflush(stdout);
}

void FollowReport(QPlainTextEdit& report)
{
    QObject::connect(&report, &QPlainTextEdit::textChanged, &report,
                     [&report, shown = qsizetype(0)]() mutable {
                         const QStringList lines = report.toPlainText().split('\n');
                         for (; shown < lines.size() && !(lines.size() == 1 && lines[0].isEmpty()); ++shown)
                             Say("report", lines[shown]);
                     });
}

void WatchMessageBoxes()
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [reported = static_cast<QWidget*>(nullptr)]() mutable {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box != reported)
            Say("box", box->text());
        reported = box;
    });
    timer->start(10);
}

void ActAsTheUser()
{
    QTimer::singleShot(0, qApp, [] {
        QWidget* window = MainWindow();
        if (!window)
            return;
        FollowReport(*window->findChild<QPlainTextEdit*>("Memo1"));
        WatchMessageBoxes();
        bool counted = false;
        const int count = qEnvironmentVariableIntValue("BLOB_TEST_START_COUNT", &counted);
        if (!counted)
            return;
        window->findChild<QSpinBox*>("SEDT")->setValue(count);
        window->findChild<QPushButton*>("BTN_Start")->click();
    });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(ActAsTheUser)

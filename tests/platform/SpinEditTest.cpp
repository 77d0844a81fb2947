/*
 * Drives a TSpinEdit with simulated keys, pasted text, clicks and wheel turns, and compares the
 * text it shows, the number it reads as and how often it beeps. The input helpers deliver their
 * events directly to the widget, and CountingSpinEdit stands in for the real control to count
 * beeps. Each table row gets a new box, set to a start value and shown before the input runs, so
 * no text or beep count passes from one case to the next. Text and value are checked apart because
 * the box may show text that is no valid number and then reads as 0.
 */
#include "platform/SpinEdit.h"
#include "platform/Locale.h"
#include "tests/support/GuiEnvironment.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Counts the beeps instead of sounding them, and finds its up button for a mouse click.
class CountingSpinEdit : public TSpinEdit {
public:
    int beeps = 0;

    // Asks the widget's current style where it puts the button, so the click does not depend on
    // one look or size. initStyleOption is protected in Qt's spin boxes, which is why this has to
    // be a member of a subclass.
    QPoint UpButtonCentre() const
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this).center();
    }

protected:
    // Does not call the base version, so the tests stay silent and a refused key shows up as a
    // number.
    void Beep() override { ++beeps; }
};

// A Ctrl shortcut with the control character that a keyboard sends for it; Qt Test's own keyClick
// would send the letter instead.
void CtrlKey(QWidget& widget, Qt::Key key, char16_t character)
{
    QTest::sendKeyEvent(QTest::Click, &widget, key, QString(QChar(character)), Qt::ControlModifier);
}

void SelectAll(QWidget& widget)
{
    // A letter's control character is its place in the alphabet: A is 1, and V, used in Paste, is
    // 22 or 0x16.
    CtrlKey(widget, Qt::Key_A, 0x01);
}

// Replaces the whole text, since everything is selected before the paste. It also overwrites the
// application's clipboard.
void Paste(QWidget& widget, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    SelectAll(widget);
    CtrlKey(widget, Qt::Key_V, 0x16);
}

void ClickUpButton(CountingSpinEdit& spin)
{
    QTest::mouseClick(&spin, Qt::LeftButton, {}, spin.UpButtonCentre());
}

// A turn of the mouse wheel over the box, in eighths of a degree (120 a notch); Qt Test has no wheel
// events for widgets.
void Wheel(QWidget& widget, int delta, Qt::KeyboardModifiers modifiers = {})
{
    const QPointF at = QRectF(widget.rect()).center();
    // The empty argument is the pixel distance; the turn goes in as the vertical part of the
    // angle, where 120 is one notch upwards.
    QWheelEvent wheel(at, widget.mapToGlobal(at), {}, {0, delta}, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    // sendEvent handles the event before it returns and does not take ownership, so the event can
    // live on the stack and the value can be read straight away.
    QCoreApplication::sendEvent(&widget, &wheel);
}

struct Case {
    const char* name;
    int start;  // the value the box holds before the input
    std::function<void(CountingSpinEdit&)> input;
    QString text;  // what the box then shows
    int value;
    int beeps;
};

TEST(SpinEditTest, InputTable)
{
    // Typed fractions use the separator the program itself goes by, so the case also holds where
    // that is a comma. The lambda captures it by reference, which works because it runs before
    // this function ends.
    const QString separator = QString::fromStdString(DecimalSeparator());
    const Case cases[] = {
        {"typed letters are refused", 10000, [](auto& s) { QTest::keyClicks(&s, "abc"); }, "10000", 10000, 3},
        {"typed digit appended", 10000,
         [](auto& s) {
             // Puts the cursor behind the last digit, so that the 5 turns 10000 into 100005.
             QTest::keyClick(&s, Qt::Key_End);
             QTest::keyClicks(&s, "5");
         },
         "100005", 100005, 0},
        {"typed negative number", 10000,
         [](auto& s) {
             SelectAll(s);
             QTest::keyClicks(&s, "-12");
         },
         "-12", -12, 0},
        {"typed plus sign", 10000,
         [](auto& s) {
             SelectAll(s);
             QTest::keyClicks(&s, "+7");
         },
         "+7", 7, 0},
        {"typed zero", 10000,
         [](auto& s) {
             SelectAll(s);
             QTest::keyClicks(&s, "0");
         },
         "0", 0, 0},
        {"typed fraction is kept but reads as 0", 10000,
         [&](auto& s) {
             // The separator is accepted without a beep, but the text is no whole number, so the
             // value is 0 and not 1.
             SelectAll(s);
             QTest::keyClicks(&s, "1" + separator + "5");
         },
         "1" + separator + "5", 0, 0},
        {"lone minus reads as 0", 10000,
         [](auto& s) {
             SelectAll(s);
             QTest::keyClicks(&s, "-");
         },
         "-", 0, 0},
        {"letters among digits: only the letter is refused", 10000,
         [](auto& s) {
             // Refusal works key by key: 4 and 2 go in and x costs one beep, which leaves 42.
             SelectAll(s);
             QTest::keyClicks(&s, "4x2");
         },
         "42", 42, 1},
        {"Enter is refused", 10000, [](auto& s) { QTest::keyClick(&s, Qt::Key_Return); }, "10000", 10000, 1},
        {"keypad Enter is refused", 10000, [](auto& s) { QTest::keyClick(&s, Qt::Key_Enter); }, "10000",
         10000, 1},
        {"cleared by keyboard reads as 0", 10000,
         [](auto& s) {
             SelectAll(s);
             QTest::keyClick(&s, Qt::Key_Backspace);
         },
         "", 0, 0},
        {"cleared by clear()", 10000, [](auto& s) { s.clear(); }, "", 0, 0},
        {"pasted letters are kept, read as 0", 10000, [](auto& s) { Paste(s, "abc"); }, "abc", 0, 0},
        {"pasted number", 10000, [](auto& s) { Paste(s, "-345"); }, "-345", -345, 0},
        {"pasted fraction reads as 0", 10000, [](auto& s) { Paste(s, "1.5"); }, "1.5", 0, 0},
        {"just above the 32-bit range reads as 0", 10000, [](auto& s) { Paste(s, "2147483648"); },
         "2147483648", 0, 0},
        {"largest 32-bit number", 10000, [](auto& s) { Paste(s, "2147483647"); }, "2147483647",
         std::numeric_limits<int>::max(), 0},
        {"smallest 32-bit number", 10000, [](auto& s) { Paste(s, "-2147483648"); }, "-2147483648",
         std::numeric_limits<int>::min(), 0},
        {"leaving the box keeps pasted text", 10000,
         [](auto& s) {
             Paste(s, "abc");
             // Qt's spin boxes normally tidy up their text when they lose focus; here the text
             // must survive. Sending the event by hand makes the case independent of whether the
             // window ever had the focus.
             QFocusEvent out(QEvent::FocusOut);
             QCoreApplication::sendEvent(&s, &out);
         },
         "abc", 0, 0},
        {"Down from 0 gives -1", 0, [](auto& s) { QTest::keyClick(&s, Qt::Key_Down); }, "-1", -1, 0},
        {"Up from 10000 gives 10001", 10000, [](auto& s) { QTest::keyClick(&s, Qt::Key_Up); }, "10001", 10001,
         0},
        {"up button from 10000 gives 10001", 10000, [](auto& s) { ClickUpButton(s); }, "10001", 10001, 0},
        {"Up steps from what pasted text reads as", 10000,
         [](auto& s) {
             // The step starts from the value the text reads as, here 0, and not from the 10000
             // before the paste.
             Paste(s, "abc");
             QTest::keyClick(&s, Qt::Key_Up);
         },
         "1", 1, 0},
        {"Up after clearing gives 1", 10000,
         [](auto& s) {
             SelectAll(s);
             QTest::keyClick(&s, Qt::Key_Backspace);
             QTest::keyClick(&s, Qt::Key_Up);
         },
         "1", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSpinEdit spin;
        spin.setValue(c.start);
        spin.show();
        c.input(spin);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(spin.text().toStdString(), c.text.toStdString());
        EXPECT_EQ(spin.Value(), c.value);
        EXPECT_EQ(spin.beeps, c.beeps);
    }
}

// The base class steps by 10 for Page Up and Down and for Ctrl with an arrow key or the wheel; here
// every step is one, and each notch of the wheel is a step.
TEST(SpinEditTest, EveryStepIsOne)
{
    const struct {
        const char* name;
        std::function<void(CountingSpinEdit&)> input;
        // Expected difference from the start value of 100. A step of ten would end at 110 or 90,
        // clearly apart from 101 and 99; the case of two notches sends 240 in a single event and
        // must end at 102.
        int change;
    } cases[] = {
        {"Page Up", [](auto& s) { QTest::keyClick(&s, Qt::Key_PageUp); }, 1},
        {"Page Down", [](auto& s) { QTest::keyClick(&s, Qt::Key_PageDown); }, -1},
        {"Ctrl+Up", [](auto& s) { QTest::keyClick(&s, Qt::Key_Up, Qt::ControlModifier); }, 1},
        {"Ctrl+Down", [](auto& s) { QTest::keyClick(&s, Qt::Key_Down, Qt::ControlModifier); }, -1},
        {"Ctrl+Page Up", [](auto& s) { QTest::keyClick(&s, Qt::Key_PageUp, Qt::ControlModifier); }, 1},
        {"Ctrl+Page Down", [](auto& s) { QTest::keyClick(&s, Qt::Key_PageDown, Qt::ControlModifier); }, -1},
        {"wheel up a notch", [](auto& s) { Wheel(s, 120); }, 1},
        {"wheel down a notch", [](auto& s) { Wheel(s, -120); }, -1},
        {"Ctrl+wheel up a notch", [](auto& s) { Wheel(s, 120, Qt::ControlModifier); }, 1},
        {"Ctrl+wheel down a notch", [](auto& s) { Wheel(s, -120, Qt::ControlModifier); }, -1},
        {"Ctrl+wheel up two notches at once", [](auto& s) { Wheel(s, 240, Qt::ControlModifier); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSpinEdit spin;
        spin.setValue(100);
        spin.show();
        c.input(spin);
        EXPECT_EQ(spin.Value(), 100 + c.change);
        EXPECT_EQ(spin.text().toStdString(), std::to_string(100 + c.change));
        EXPECT_EQ(spin.beeps, 0);
    }
}

}  // namespace

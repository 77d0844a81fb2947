#include "platform/SpinEdit.h"

#include "platform/Locale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {

int ReadValue(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// A character the box takes when typed. Editing keys and shortcuts (Backspace, Ctrl+V) arrive as
// control characters and so pass on to the editor.
bool IsTypeable(QChar c, const QString& decimalSeparator)
{
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || decimalSeparator.contains(c) ||
        c.category() == QChar::Other_Control;
}

// The modifiers without the one that makes the base class step by 10: Ctrl, unless the style names
// another.
Qt::KeyboardModifiers WithoutStepModifier(const QWidget& box, Qt::KeyboardModifiers modifiers)
{
    const int stepModifier = box.style()->styleHint(QStyle::SH_SpinBox_StepModifier, nullptr, &box);
    modifiers.setFlag(static_cast<Qt::KeyboardModifier>(stepModifier), false);
    return modifiers;
}

}  // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    // The full int range stands for "no bounds": nothing the text can read as is ever clamped.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setSingleStep(1);
}

int TSpinEdit::Value() const
{
    return ReadValue(text());
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    const QString separator = QString::fromStdString(DecimalSeparator());
    const QString typed = event->text();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool refused =
        enter || std::any_of(typed.begin(), typed.end(), [&](QChar c) { return !IsTypeable(c, separator); });
    if (refused) {
        Beep();
        event->accept();
        return;
    }
    // The base class steps by 10 for Page Up and Down and for an arrow key with the step modifier;
    // it gets these as plain Up and Down.
    const int key = event->key() == Qt::Key_PageUp ? Qt::Key_Up
        : event->key() == Qt::Key_PageDown         ? Qt::Key_Down
                                                   : event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        QSpinBox::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers modifiers = WithoutStepModifier(*this, event->modifiers());
    QKeyEvent step(event->type(), key, modifiers, event->nativeScanCode(), event->nativeVirtualKey(),
                   event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()), event->device());
    QSpinBox::keyPressEvent(&step);
    event->setAccepted(step.isAccepted());
}

// The base class steps by 10 a notch with the step modifier; it gets the turn without it, one step a
// notch.
void TSpinEdit::wheelEvent(QWheelEvent* event)
{
    QWheelEvent step(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                     event->buttons(), WithoutStepModifier(*this, event->modifiers()), event->phase(),
                     event->inverted(), event->source(), event->pointingDevice());
    QSpinBox::wheelEvent(&step);
    event->setAccepted(step.isAccepted());
}

// Every text is acceptable: the base class would otherwise refuse or "fix up" text that is no
// number, and the box is meant to keep whatever the user typed or pasted.
QValidator::State TSpinEdit::validate(QString&, int&) const
{
    return QValidator::Acceptable;
}

// The base class keeps its value in step with the text through this, so the step buttons and the
// arrow keys start from what the text reads as.
int TSpinEdit::valueFromText(const QString& text) const
{
    return ReadValue(text);
}

// The base class rewrites the text from its value whenever it refreshes the box (on showing it, on
// leaving it). Handing back the current text when it already reads as that value keeps the user's
// text; a step changes the value and so writes the new number.
QString TSpinEdit::textFromValue(int value) const
{
    const QString current = text();
    return ReadValue(current) == value ? current : QString::number(value);
}

void TSpinEdit::Beep()
{
    QApplication::beep();
}

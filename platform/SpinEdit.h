#pragma once

#include <QSpinBox>

// A whole-number entry box with step buttons and no bounds. It keeps its text exactly as typed or
// pasted, even when that text is no number, and reads its value from that text on demand. Every
// step is one, whichever key, button or wheel notch makes it.
class TSpinEdit : public QSpinBox {
    Q_OBJECT

public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    // The text read as a signed 32-bit whole number; 0 when it does not read as one.
    int Value() const;

protected:
    // Refuses a typed character other than a digit, "+", "-", the locale's decimal separator or a
    // control character, and refuses Enter; everything else (editing keys, paste, steps) goes on.
    // Page Up and Down step as Up and Down do.
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;

    // Signals a refused key. Virtual so that a test can count the refusals.
    virtual void Beep();
};

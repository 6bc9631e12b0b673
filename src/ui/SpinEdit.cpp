/*
 * A QSpinBox that accepts any typed text and settles it afterwards. validate turns an Invalid
 * reading into Intermediate, and the nearest-value correction mode then sends the text to fixup,
 * which writes back what valueFromText makes of it. With a range of 2..20, "35" settles to 20 and
 * "abc" to 2.
 */
#include "ui/SpinEdit.h"

#include <QLineEdit>

#include <algorithm>

namespace quorrel {

SpinEdit::SpinEdit(int minimum, int maximum, int step, int value, QWidget *parent) : QSpinBox(parent) {
    setRange(minimum, maximum);
    setSingleStep(step);
    setValue(value);
    // With this mode Qt hands Intermediate text to fixup when editing finishes instead of
    // reverting it.
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::textEdited);
}

int SpinEdit::settledValue() {
    // Commits text still being typed, so value() reflects what the field shows.
    interpretText();
    return value();
}

QValidator::State SpinEdit::validate(QString &input, int &pos) const {
    // Anything may stand in the field while it is being typed; fixup settles it.
    const QValidator::State state = QSpinBox::validate(input, pos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}

void SpinEdit::fixup(QString &input) const { input = QString::number(valueFromText(input)); }

int SpinEdit::valueFromText(const QString &text) const {
    bool ok = false;
    // Read as a 64-bit number, so "99999999999" parses and is clamped to the maximum instead of
    // failing and falling to the minimum.
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (!ok)
        return minimum();
    return int(std::clamp<qlonglong>(number, minimum(), maximum()));
}

} // namespace quorrel

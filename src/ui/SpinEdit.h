#pragma once

// A number field that takes whatever is typed and settles it when the typing is done (Enter,
// leaving the field, reading value()): a number outside the range goes to the nearer bound,
// text that is no whole number counts as the minimum. The arrows stop at the bounds.

#include <QSpinBox>

namespace quorrel {

class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    SpinEdit(int minimum, int maximum, int step, int value, QWidget *parent = nullptr);

    // The settled value of what the field shows now.
    int settledValue();
    // The value what the field shows now would settle to, the field left as it is.
    int typedValue() const { return valueFromText(text()); }

signals:
    // The field's text changed, typed or set, settled or not (QSpinBox tells only of values).
    void textEdited();

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    int valueFromText(const QString &text) const override;
};

} // namespace quorrel

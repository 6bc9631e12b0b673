#pragma once

// An edit field with its label, the label above it or on its left. The label is the edit's
// buddy, so the field carries the label's text as its accessible name.

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace quorrel {

class LabeledEdit : public QWidget {
    Q_OBJECT
public:
    enum class LabelPosition { Above, Left };

    LabeledEdit(const QString &label, LabelPosition position = LabelPosition::Above, QWidget *parent = nullptr);

    QString text() const { return edit_->text(); }
    void setText(const QString &text) { edit_->setText(text); }
    // Masked with "*" when on.
    void setPassword(bool on);

    QLabel *label() const { return label_; }
    QLineEdit *edit() const { return edit_; }

private:
    QLabel *label_;
    QLineEdit *edit_;
};

} // namespace quorrel

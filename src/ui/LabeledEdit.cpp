/*
 * Lays out a label and an edit field in a column or a row with no margins, naming both after the
 * label.
 */
#include "ui/LabeledEdit.h"

#include <QBoxLayout>

namespace quorrel {

LabeledEdit::LabeledEdit(const QString &label, LabelPosition position, QWidget *parent)
    : QWidget(parent), label_(new QLabel(label, this)), edit_(new QLineEdit(this)) {
    QBoxLayout *layout = position == LabelPosition::Above ? static_cast<QBoxLayout *>(new QVBoxLayout(this))
                                                          : static_cast<QBoxLayout *>(new QHBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    // A 2-pixel gap under a label above, 6 pixels beside a label on the left.
    layout->setSpacing(position == LabelPosition::Above ? 2 : 6);
    layout->addWidget(label_);
    // Stretch 1: the edit takes whatever width or height the label does not need.
    layout->addWidget(edit_, 1);
    label_->setBuddy(edit_);
    edit_->setAccessibleName(label);
    setAccessibleName(label);
    // Focus given to the whole widget goes to the edit, so setFocus() puts the cursor in the
    // field.
    setFocusProxy(edit_);
}

void LabeledEdit::setPassword(bool on) { edit_->setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal); }

} // namespace quorrel

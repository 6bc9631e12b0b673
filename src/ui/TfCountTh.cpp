/*
 * A fixed-size dialog with a number field (2..20, arrow step 2, starting at 4) and a default
 * button that accepts. GetTh runs the dialog, then settles the field whatever way the dialog was
 * closed. It returns the count after Accept and -1 otherwise.
 */
#include "ui/TfCountTh.h"

#include "ui/FormFont.h"

namespace quorrel {

TfCountTh::TfCountTh(QWidget *parent)
    : QDialog(parent), SpinEdit1(new SpinEdit(2, 20, 2, 4, this)), Button1(new QPushButton(this)) {
    setObjectName(QStringLiteral("fCountTh"));
    setWindowTitle(QStringLiteral("Кол-во потоков"));
    ApplyFormFont(this, 8);
    setFixedSize(141, 61);

    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setAccessibleName(windowTitle());
    SpinEdit1->setGeometry(8, 6, 125, 22);

    // The default button: Enter in the number field settles the number, then presses it.
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setText(QStringLiteral("Запустить"));
    Button1->setAccessibleName(Button1->text());
    Button1->setDefault(true);
    Button1->setGeometry(8, 32, 125, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

int TfCountTh::GetTh() {
    SpinEdit1->setFocus();
    const int result = exec();
    // Read before the result is checked, so the typed text is settled even on a cancel and the
    // next showing starts from it; "25" settles to 20.
    const int count = SpinEdit1->settledValue();
    return result == QDialog::Accepted ? count : -1;
}

} // namespace quorrel

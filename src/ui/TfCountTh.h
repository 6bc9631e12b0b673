#pragma once

// Asks how many worker copies a run should use.

#include "ui/SpinEdit.h"

#include <QDialog>
#include <QPushButton>

namespace quorrel {

class TfCountTh : public QDialog {
    Q_OBJECT
public:
    explicit TfCountTh(QWidget *parent = nullptr);

    // Shows the dialog modally with the count it had when last closed (4 the first time).
    // The count 2..20 when closed with "Запустить", -1 when closed any other way.
    int GetTh();

    SpinEdit *SpinEdit1;
    QPushButton *Button1;
};

} // namespace quorrel

#pragma once

#include <QDialog>

namespace quorrel {

// The guided wizard.
class TfWizard : public QDialog {
    Q_OBJECT
public:
    explicit TfWizard(QWidget *parent = nullptr);
};

} // namespace quorrel

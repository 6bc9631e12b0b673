/*
 * Builds the wizard dialog, setting only its object name and window title.
 */
#include "dialogs/TfWizard.h"

namespace quorrel {

TfWizard::TfWizard(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fWizard"));
    setWindowTitle(QStringLiteral("Помощник"));
}

} // namespace quorrel

/*
 * Builds an otherwise empty widget titled Quorrel.
 */
#include "app/TfMain.h"
namespace quorrel {
TfMain::TfMain(QWidget *parent) : QWidget(parent) { setWindowTitle(QStringLiteral("Quorrel")); }
} // namespace quorrel

/*
 * Asks for a worker count in a small fixed-size modal dialog. It holds a SpinEdit bounded by the
 * setting limits and a default "Запустить" button that accepts the dialog. askCount focuses the
 * number field, runs the modal loop, and then reads the spin's settled value. An accepted close
 * returns that count; any other close returns -1.
 */
#include "ui/WorkerCountDialog.h"

#include "core/SettingLimits.h"
#include "ui/FormFont.h"
#include "ui/SpinEdit.h"

#include <QPushButton>

namespace quorrel {

WorkerCountDialog::WorkerCountDialog(QWidget *parent)
    : QDialog(parent),
      countSpin(new SpinEdit(kMinAskedWorkers, kMaxWorkers, kAskedWorkersStep, kDefaultAskedWorkers, this)),
      startButton(new QPushButton(this)) {
    setObjectName(QStringLiteral("workerCountDialog"));
    setWindowTitle(QStringLiteral("Кол-во потоков"));
    ApplyFormFont(this, 8);
    setFixedSize(141, 61);

    countSpin->setObjectName(QStringLiteral("countSpin"));
    countSpin->setAccessibleName(windowTitle());
    countSpin->setGeometry(8, 6, 125, 22);

    // The default button: Enter in the number field settles the number, then presses it.
    startButton->setObjectName(QStringLiteral("startButton"));
    startButton->setText(QStringLiteral("Запустить"));
    startButton->setAccessibleName(startButton->text());
    startButton->setDefault(true);
    startButton->setGeometry(8, 32, 125, 25);
    connect(startButton, &QPushButton::clicked, this, &QDialog::accept);
}

int WorkerCountDialog::askCount() {
    countSpin->setFocus();
    const int result = exec();
    // Read whichever way the dialog closed; only the accepted result passes it on.
    const int count = countSpin->settledValue();
    return result == QDialog::Accepted ? count : -1;
}

} // namespace quorrel

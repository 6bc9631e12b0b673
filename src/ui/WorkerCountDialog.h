#pragma once

// Asks how many worker copies a run should use.

#include <QDialog>

class QPushButton;

namespace quorrel {

class SpinEdit;

// Its controls are private: tests and GUI drivers find them by objectName or accessible name.
class WorkerCountDialog : public QDialog {
    Q_OBJECT
public:
    explicit WorkerCountDialog(QWidget *parent = nullptr);

    // Shows the dialog modally with the count it had when last closed (kDefaultAskedWorkers the
    // first time). The count, kMinAskedWorkers .. kMaxWorkers, when closed with "Запустить", -1
    // when closed any other way.
    int askCount();

private:
    SpinEdit *countSpin;
    QPushButton *startButton;
};

} // namespace quorrel

#pragma once

// The message window: recoverable page problems and progress notices, shown only in
// diagnostic mode.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace quorrel {

// Its controls are private: tests and GUI drivers find them by objectName or accessible name.
class MessageWindow : public QDialog {
    Q_OBJECT
public:
    explicit MessageWindow(bool diagnosticMode, QWidget *parent = nullptr);

    // In diagnostic mode shows heading and detail modally and returns once the window is
    // closed; otherwise returns at once. A notice that arrives while the window is open (from
    // a timer tick inside the modal loop) is added below the one shown.
    void showNotice(const QString &heading, const QString &detail);

private slots:
    void closeAndContinue();

private:
    QPlainTextEdit *noticeText;
    QPushButton *closeButton;
    bool diagnosticMode_;
};

} // namespace quorrel

#pragma once

// The message window: recoverable page problems and progress notices, shown only in
// diagnostic mode.

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quorrel {

class TfError : public QDialog {
    Q_OBJECT
public:
    explicit TfError(bool diagnosticMode, QWidget *parent = nullptr);

    // In diagnostic mode shows heading and detail modally and returns once the window is
    // closed; otherwise returns at once. A notice that arrives while the window is open (from
    // a timer tick inside the modal loop) is added below the one shown.
    void MyShow(const QString &heading, const QString &detail);

    QPlainTextEdit *Memo1;
    QPushButton *Button1;

public slots:
    void Button1Click();

private:
    bool diagnosticMode_;
};

} // namespace quorrel

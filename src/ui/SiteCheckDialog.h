#pragma once

// The window's site check: the check's lines as they come, a button that stops it and then
// closes the dialog. While it is open the main window takes no input.

#include "console/SiteCheck.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace quorrel {

class StopRequest;

// Its controls are private: tests and GUI drivers find them by objectName or accessible name.
class SiteCheckDialog : public QDialog, public SiteCheckOutput {
    Q_OBJECT
public:
    explicit SiteCheckDialog(QWidget *parent = nullptr);

    // Shows the dialog and runs check inside it; returns when the user has closed it. The
    // button (and the close box, Esc) interrupts the check through stop; the interruption is
    // withdrawn once the check has returned.
    void runCheck(const std::function<int()> &check, StopRequest &stop);

    void line(const QString &text) override;
    void cannotStart(const QString &why) override;

public slots:
    void reject() override;

private:
    void checkEnded();
    void setButton(const QString &caption);

    QPlainTextEdit *lines_;
    QPushButton *button_;
    StopRequest *stop_ = nullptr;
    bool running_ = false;
};

} // namespace quorrel

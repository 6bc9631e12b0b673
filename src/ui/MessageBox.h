#pragma once

// Every message box of the program goes through here, so that tests can answer boxes in
// advance and never wait on a modal one.

#include <QMessageBox>
#include <QString>
#include <vector>

namespace quorrel {

class MessageBox {
public:
    struct Shown {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    // A modal box centred on the screen; returns the button pressed.
    static QMessageBox::StandardButton show(const QString &title, const QString &text,
                                            QMessageBox::Icon icon = QMessageBox::NoIcon,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // The copy is ending (SIGTERM): every box open is closed with no answer (its show returns
    // QMessageBox::NoButton), and from now on no box is shown; show returns NoButton at once. What a box would have
    // said is in the log already (see MainWindow::reportFailure).
    static void dismissAll();

    // Tests: from now on no box is shown. Each box is recorded and answered with the next
    // queued answer, or with its first button when none is queued.
    static void setTestMode(bool on);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    // The boxes answered in test mode since the last call, oldest first.
    static std::vector<Shown> takeShown();
};

} // namespace quorrel

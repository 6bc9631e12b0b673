/*
 * A modal dialog that shows a site check's lines as they arrive and carries one button that first
 * stops the check and then closes the dialog. runCheck keeps the caller's StopRequest, schedules
 * the check to start inside the dialog's own event loop and then enters that loop. While running_
 * is set, reject only interrupts the check and disables the button. checkEnded clears running_,
 * withdraws the interruption and turns the button into a close button.
 */
#include "ui/SiteCheckDialog.h"

#include "core/StopRequest.h"
#include "ui/ControlNames.h"
#include "ui/FormFont.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quorrel {

namespace {
const char kStopCaption[] = "Остановить проверку";
const char kCloseCaption[] = "Закрыть";
} // namespace

SiteCheckDialog::SiteCheckDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("siteCheckDialog"));
    setWindowTitle(QStringLiteral("Проверка сайта"));
    setModal(true);
    ApplyFormFont(this, 8);
    lines_ = Named(new QPlainTextEdit(this), "checkLines", QStringLiteral("Ход проверки сайта"));
    lines_->setReadOnly(true);
    lines_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // No accessible name yet: setButton gives the button its caption and the matching accessible
    // name each time the caption changes.
    button_ = Named(new QPushButton(this), "checkButton", QString());
    connect(button_, &QPushButton::clicked, this, &SiteCheckDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(button_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lines_);
    layout->addLayout(buttons);
    resize(620, 360);
}

void SiteCheckDialog::setButton(const QString &caption) {
    button_->setText(caption);
    button_->setAccessibleName(caption);
}

void SiteCheckDialog::runCheck(const std::function<int()> &check, StopRequest &stop) {
    stop_ = &stop;
    running_ = true;
    lines_->clear();
    setButton(QString::fromUtf8(kStopCaption));
    // Runs inside the dialog's own loop, so that the dialog is up and answers its button while
    // the pages load.
    QTimer::singleShot(0, this, [this, &check] {
        check();
        checkEnded();
    });
    exec();
}

void SiteCheckDialog::checkEnded() {
    running_ = false;
    stop_->withdrawInterruption();
    setButton(QString::fromUtf8(kCloseCaption));
    // Re-enabled here because an interrupting reject disabled it.
    button_->setEnabled(true);
    button_->setFocus();
}

void SiteCheckDialog::line(const QString &text) {
    lines_->appendPlainText(text);
    // Keeps the newest line in view as the lines come in.
    lines_->verticalScrollBar()->setValue(lines_->verticalScrollBar()->maximum());
}

void SiteCheckDialog::cannotStart(const QString &why) { line(QStringLiteral("Проверка не выполнена: %1").arg(why)); }

void SiteCheckDialog::reject() {
    if (!running_) {
        QDialog::reject();
        return;
    }
    // The check leaves the page under way and says it was interrupted; the dialog stays up
    // until then.
    stop_->interrupt();
    // Disabled until checkEnded, so further presses, Esc or the close box only reach an
    // interruption already asked for.
    button_->setEnabled(false);
}

} // namespace quorrel

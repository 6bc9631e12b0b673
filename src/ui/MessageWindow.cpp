/*
 * Builds a dialog with a read-only text area above a close button. showNotice does something only
 * in diagnostic mode: it fills the text and runs the dialog modally until the button accepts it. A
 * notice that arrives while the dialog is already showing is appended below the current one
 * instead.
 */
#include "ui/MessageWindow.h"

#include "ui/FormFont.h"
#include "ui/MemoText.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorrel {

MessageWindow::MessageWindow(bool diagnosticMode, QWidget *parent)
    : QDialog(parent),
      noticeText(new QPlainTextEdit(this)),
      closeButton(new QPushButton(this)),
      diagnosticMode_(diagnosticMode) {
    setObjectName(QStringLiteral("messageWindow"));
    setWindowTitle(QStringLiteral("Предупреждение!"));
    ApplyFormFont(this, 8);
    resize(339, 101);

    noticeText->setObjectName(QStringLiteral("noticeText"));
    noticeText->setReadOnly(true);
    noticeText->setAccessibleName(windowTitle());

    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setText(QStringLiteral("Закрыть и продолжить..."));
    closeButton->setAccessibleName(closeButton->text());
    closeButton->setFixedHeight(25);
    connect(closeButton, &QPushButton::clicked, this, &MessageWindow::closeAndContinue);

    // The inner layout puts a 3-pixel margin around the text only, so the button reaches edge to
    // edge.
    auto *noticeArea = new QVBoxLayout;
    noticeArea->setContentsMargins(3, 3, 3, 3);
    noticeArea->addWidget(noticeText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(noticeArea, 1);
    layout->addWidget(closeButton);
}

void MessageWindow::showNotice(const QString &heading, const QString &detail) {
    if (!diagnosticMode_)
        return;
    // Prevents a second exec on a dialog whose modal loop is already running; the new notice is
    // appended after a blank line.
    if (isVisible()) {
        // Already open further up the stack: keep what is shown and add the new notice.
        noticeText->appendPlainText(QString());
        noticeText->appendPlainText(ToMemoText(heading));
        noticeText->appendPlainText(ToMemoText(detail));
        return;
    }
    noticeText->clear();
    noticeText->appendPlainText(ToMemoText(heading));
    noticeText->appendPlainText(ToMemoText(detail));
    exec();
}

// accept ends the exec started in showNotice, which then returns.
void MessageWindow::closeAndContinue() { accept(); }

} // namespace quorrel

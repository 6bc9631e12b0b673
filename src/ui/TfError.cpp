/*
 * A message window whose MyShow acts only in diagnostic mode. A first notice replaces the memo's
 * contents and runs the dialog modally. Notices that arrive while the window is already open are
 * appended below, with no second modal loop.
 */
#include "ui/TfError.h"

#include "ui/FormFont.h"
#include "ui/MemoText.h"

#include <QVBoxLayout>

namespace quorrel {

TfError::TfError(bool diagnosticMode, QWidget *parent)
    : QDialog(parent), Memo1(new QPlainTextEdit(this)), Button1(new QPushButton(this)),
      diagnosticMode_(diagnosticMode) {
    setObjectName(QStringLiteral("fError"));
    setWindowTitle(QStringLiteral("Предупреждение!"));
    ApplyFormFont(this, 8);
    resize(339, 101);

    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setAccessibleName(windowTitle());

    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setText(QStringLiteral("Закрыть и продолжить..."));
    Button1->setAccessibleName(Button1->text());
    Button1->setFixedHeight(25);
    connect(Button1, &QPushButton::clicked, this, &TfError::Button1Click);

    auto *memoArea = new QVBoxLayout;
    // Margins only around the memo; the outer layout has none, so the button spans the full width
    // at the bottom.
    memoArea->setContentsMargins(3, 3, 3, 3);
    memoArea->addWidget(Memo1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(memoArea, 1);
    layout->addWidget(Button1);
}

void TfError::MyShow(const QString &heading, const QString &detail) {
    if (!diagnosticMode_)
        return;
    if (isVisible()) {
        // Already open further up the stack: keep what is shown and add the new notice.
        Memo1->appendPlainText(QString());
        Memo1->appendPlainText(ToMemoText(heading));
        Memo1->appendPlainText(ToMemoText(detail));
        return;
    }
    // Text from an earlier, closed showing is dropped.
    Memo1->clear();
    Memo1->appendPlainText(ToMemoText(heading));
    Memo1->appendPlainText(ToMemoText(detail));
    // Blocks until the button (accept) or the close box ends the modal loop.
    exec();
}

void TfError::Button1Click() { accept(); }

} // namespace quorrel

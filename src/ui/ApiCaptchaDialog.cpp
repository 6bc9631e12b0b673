/*
 * Builds the captcha dialog once: a wrapped note, a centred picture label, a prompt tied to the
 * answer field, and two buttons wired to accept and reject. ask() then reuses the same label and
 * field on each call, resetting them, filling in the picture or its address, and running the
 * dialog modally. The typed text is read back only when the dialog was accepted.
 */
#include "ui/ApiCaptchaDialog.h"

#include "ui/ControlNames.h"
#include "ui/FormFont.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorrel {

namespace {
// One text serves as the prompt's label and as the answer field's accessible name.
const char kPrompt[] = "Введите код с картинки";
}

ApiCaptchaDialog::ApiCaptchaDialog(QWidget *parent)
    : QDialog(parent),
      pictureLabel_(Named(new QLabel(this), "captchaPicture", QStringLiteral("Картинка с кодом"))),
      answerEdit_(Named(new QLineEdit(this), "captchaAnswerEdit", QString::fromUtf8(kPrompt))) {
    setObjectName(QStringLiteral("apiCaptchaDialog"));
    setWindowTitle(QStringLiteral("Проверка «не робот»"));
    ApplyFormFont(this, 8);
    auto *note = new QLabel(QStringLiteral("API сайта просит подтвердить, что сбор ведет человек. Введите код с "
                                           "картинки, и сбор продолжится; «Остановить сбор» остановит его, собранное "
                                           "сохранится."),
                            this);
    note->setWordWrap(true);
    pictureLabel_->setAlignment(Qt::AlignCenter);
    pictureLabel_->setMinimumSize(130, 50);
    // Selectable, so the address shown in place of a picture that did not load can be copied.
    pictureLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *prompt = new QLabel(QString::fromUtf8(kPrompt), this);
    prompt->setBuddy(answerEdit_);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *send = buttons->addButton(QStringLiteral("Продолжить"), QDialogButtonBox::AcceptRole);
    send->setObjectName(QStringLiteral("captchaSendButton"));
    send->setAccessibleName(send->text());
    // Default, so Enter in the answer field sends the answer.
    send->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Остановить сбор"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("captchaCancelButton"));
    cancel->setAccessibleName(cancel->text());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(pictureLabel_);
    layout->addWidget(prompt);
    layout->addWidget(answerEdit_);
    layout->addWidget(buttons);
}

QString ApiCaptchaDialog::ask(const QByteArray &picture, const QString &address) {
    QPixmap pixmap;
    // Empty bytes, or bytes Qt cannot decode as an image, fall to the address text.
    if (!picture.isEmpty() && pixmap.loadFromData(picture) && !pixmap.isNull()) {
        // Tiny pictures are hard to read: shown at least twice their size.
        const int scale = pixmap.width() < 200 ? 2 : 1;
        // A 120×40 picture is shown at 240×80, one 200 or more wide at its own size; doubling both
        // sides keeps the proportions, and the fast transformation scales without smoothing.
        pictureLabel_->setPixmap(pixmap.scaled(pixmap.size() * scale, Qt::KeepAspectRatio, Qt::FastTransformation));
    } else {
        pictureLabel_->setText(QStringLiteral("Картинка не загрузилась. Откройте ее по адресу\n") + address);
    }
    // Cleared on each call, so an answer typed for an earlier picture is not offered again.
    answerEdit_->clear();
    answerEdit_->setFocus();
    // Stop, Escape and closing the window all give an empty string, and so does an accepted answer
    // left blank, so the caller sees both cases as one.
    if (exec() != QDialog::Accepted)
        return {};
    // Trimmed, so spaces typed around the code are not sent.
    return answerEdit_->text().trimmed();
}

} // namespace quorrel

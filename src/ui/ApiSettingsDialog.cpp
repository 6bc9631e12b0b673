/*
 * Builds the API settings dialog: the source check box, a form with the token and the request
 * rate, a note, and Save and Cancel buttons. edit() copies the settings into the controls, runs
 * the dialog modally, and writes the controls back into the settings only when it is closed with
 * Save.
 */
#include "ui/ApiSettingsDialog.h"

#include "core/SettingLimits.h"
#include "ui/ControlNames.h"
#include "ui/FormFont.h"
#include "ui/SpinEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorrel {

ApiSettingsDialog::ApiSettingsDialog(QWidget *parent)
    : QDialog(parent),
      apiBox_(Named(new QCheckBox(QStringLiteral("Собирать через API сайта (без браузера и потоков)"), this),
                    "apiSourceBox", QStringLiteral("Собирать через API сайта (без браузера и потоков)"))),
      tokenEdit_(Named(new QLineEdit(this), "apiTokenEdit", QStringLiteral("Ключ доступа (токен)"))),
      rateSpin_(Named(new SpinEdit(kMinApiRate, kMaxApiRate, 1, kDefaultApiRate, this), "apiRateSpin",
                      QStringLiteral("Запросов в секунду"))) {
    setObjectName(QStringLiteral("apiSettingsDialog"));
    setWindowTitle(QStringLiteral("API сайта"));
    ApplyFormFont(this, 8);
    // Masked like a password, since the token is shown while being edited.
    tokenEdit_->setEchoMode(QLineEdit::Password);
    tokenEdit_->setMinimumWidth(280);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Ключ доступа (токен)"), tokenEdit_);
    form->addRow(QStringLiteral("Запросов в секунду"), rateSpin_);
    auto *note = new QLabel(
        QStringLiteral("Ключ хранится в хранилище паролей системы, как пароли. Файлы те же, что при "
                       "сборе со страниц; тексты сохраняются полностью при кодировке UTF-8."),
        this);
    note->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("apiSaveButton"));
    save->setAccessibleName(save->text());
    save->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("apiCancelButton"));
    cancel->setAccessibleName(cancel->text());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(apiBox_);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

bool ApiSettingsDialog::edit(MainSettings &settings) {
    apiBox_->setChecked(settings.apiSource);
    tokenEdit_->setText(QString::fromStdString(settings.apiToken));
    rateSpin_->setValue(settings.apiRate);
    apiBox_->setFocus();
    // Returns before any field is written, so a cancelled dialog leaves the settings as they were.
    if (exec() != QDialog::Accepted)
        return false;
    settings.apiSource = apiBox_->isChecked();
    // Trimmed, so spaces pasted around the token are not stored; an empty field stores an empty
    // token.
    settings.apiToken = tokenEdit_->text().trimmed().toStdString();
    settings.apiRate = rateSpin_->settledValue();
    return true;
}

} // namespace quorrel

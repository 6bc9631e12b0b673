/*
 * A modal dialog that edits where run protocols are stored: the store address and this machine's
 * host name go back into MainSettings, while the password goes only to the system keyring. edit
 * fills the fields from the settings and the keyring, then runs the dialog. The overridden accept
 * validates the address first and writes the keyring second, and the dialog closes only when both
 * succeed. Only after a successful close does edit write the trimmed address and host name back,
 * so a cancel leaves the settings unchanged.
 */
#include "ui/StoreSettingsDialog.h"

#include "host/SharedStore.h"
#include "keyring/SecretStore.h"
#include "store/StoreAddress.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "ui/ControlNames.h"
#include "ui/FormFont.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace quorrel {

namespace {

const QString kAddressLabel = QStringLiteral("Адрес общего хранилища (PostgreSQL)");
const QString kPasswordLabel = QStringLiteral("Пароль хранилища");
const QString kHostNameLabel = QStringLiteral("Имя этого компьютера в отчете");

QPushButton *button(QDialogButtonBox *buttons, const QString &text, QDialogButtonBox::ButtonRole role,
                    const char *name) {
    // The button's own text doubles as its accessible name.
    return Named(buttons->addButton(text, role), name, text);
}

} // namespace

StoreSettingsDialog::StoreSettingsDialog(SecretStore &keyring, QWidget *parent)
    : QDialog(parent),
      keyring_(keyring),
      addressEdit_(Named(new QLineEdit(this), "storeAddressEdit", kAddressLabel)),
      passwordEdit_(Named(new QLineEdit(this), "storePasswordEdit", kPasswordLabel)),
      hostNameEdit_(Named(new QLineEdit(this), "hostNameEdit", kHostNameLabel)),
      errorLabel_(Named(new QLabel(this), "storeErrorLabel", QString())) {
    setObjectName(QStringLiteral("storeSettingsDialog"));
    setWindowTitle(QStringLiteral("Общее хранилище"));
    ApplyFormFont(this, 8);
    addressEdit_->setPlaceholderText(QStringLiteral("postgresql://пользователь@сервер:5432/база"));
    addressEdit_->setMinimumWidth(320);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    // Only a hint: when the field is left empty, the host name saved in the settings is empty too.
    hostNameEdit_->setPlaceholderText(QSysInfo::machineHostName());

    auto *form = new QFormLayout;
    form->addRow(kAddressLabel, addressEdit_);
    form->addRow(kPasswordLabel, passwordEdit_);
    form->addRow(kHostNameLabel, hostNameEdit_);
    auto *note = new QLabel(QStringLiteral("Пустой адрес: сборы хранятся на этом компьютере. Пароль хранится в "
                                           "хранилище паролей системы; подходят и переменная "
                                           "QUORREL_STORE_PASSWORD или файл ~/.pgpass. Изменения вступят в силу "
                                           "при следующем запуске программы."),
                            this);
    note->setObjectName(QStringLiteral("storeNoteLabel"));
    note->setWordWrap(true);
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until refuse has a reason to show.
    errorLabel_->hide();
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *save = button(buttons, QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole, "storeSaveButton");
    save->setDefault(true);
    button(buttons, QStringLiteral("Отмена"), QDialogButtonBox::RejectRole, "storeCancelButton");
    // Save goes through the overridden accept, which may refuse and keep the dialog open; Cancel
    // closes at once.
    connect(buttons, &QDialogButtonBox::accepted, this, &StoreSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(errorLabel_);
    layout->addWidget(buttons);
}

bool StoreSettingsDialog::edit(MainSettings &settings) {
    addressEdit_->setText(FromCp1251(settings.storeAddress));
    hostNameEdit_->setText(FromCp1251(settings.hostName));
    // The keyring is read again at every showing, so the field and keptPassword_ match the keyring
    // as it is now, not as it was at an earlier showing.
    showKeptPassword();
    // A reason left over from an earlier showing is cleared.
    errorLabel_->hide();
    addressEdit_->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    // Trimmed, so an address typed with surrounding spaces is stored without them.
    settings.storeAddress = ToCp1251(addressEdit_->text().trimmed());
    settings.hostName = ToCp1251(hostNameEdit_->text().trimmed());
    return true;
}

void StoreSettingsDialog::showKeptPassword() {
    keptPassword_.clear();
    // An unavailable keyring, or any reading other than Found, leaves the field empty.
    if (keyring_.available()) {
        const SecretReading reading = keyring_.read(kStorePasswordKey);
        if (reading.outcome == SecretReading::Outcome::Found)
            keptPassword_ = FromCp1251(reading.value);
    }
    passwordEdit_->setText(keptPassword_);
}

void StoreSettingsDialog::accept() {
    const QString address = addressEdit_->text().trimmed();
    // An empty address is accepted without parsing.
    if (!address.isEmpty()) {
        try {
            // Only a check: the parsed address is discarded, and a thrown Error supplies the
            // message the dialog shows.
            ParseStoreAddress(address);
        } catch (const Error &e) {
            refuse(FromCp1251(e.what()));
            addressEdit_->setFocus();
            return;
        }
    }
    // Comes after the address check, so a refused address never changes the keyring.
    if (!keepPassword()) {
        refuse(QStringLiteral("Хранилище паролей системы не сохранило пароль, и ничего не сохранено. Оставьте "
                              "поле пароля пустым и задайте пароль в переменной QUORREL_STORE_PASSWORD или в "
                              "файле ~/.pgpass."));
        passwordEdit_->setFocus();
        return;
    }
    QDialog::accept();
}

// Returns false when the password was changed but the keyring is unavailable or rejects the
// change. A field emptied from a kept password removes the key; any other new text overwrites it.
bool StoreSettingsDialog::keepPassword() {
    const QString password = passwordEdit_->text();
    if (password == keptPassword_)
        return true; // one the keyring could not give shows empty: left empty, it stays there
    // Never kept in the settings file: a password there would sit next to the address it opens.
    const bool kept = keyring_.available() &&
                      (password.isEmpty() ? keyring_.remove(kStorePasswordKey)
                                          : keyring_.write(kStorePasswordKey, ToCp1251(password)));
    if (kept)
        keptPassword_ = password;
    return kept;
}

// The dialog stays open with the reason shown in red; nothing else is changed.
void StoreSettingsDialog::refuse(const QString &reason) {
    errorLabel_->setText(reason);
    errorLabel_->show();
}

} // namespace quorrel

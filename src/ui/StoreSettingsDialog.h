#pragma once

// Where this copy keeps the protocol of its runs: its own store, or a PostgreSQL server shared
// with worker hosts on other machines, with the server's password and the name the run's report
// gives this machine. The store is opened when the program starts, so a change waits for that.

#include "core/SettingsFile.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

namespace quorrel {

class SecretStore;

// Its controls are private: tests and GUI drivers find them by objectName or accessible name.
class StoreSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // keyring keeps the store's password (under kStorePasswordKey); it outlives the dialog.
    explicit StoreSettingsDialog(SecretStore &keyring, QWidget *parent = nullptr);

    // Shows the dialog modally over these settings; true, settings then holding the address and
    // host name, when closed with "Сохранить". The password is in the keyring by then.
    bool edit(MainSettings &settings);

    // "Сохранить": closes only once the address reads and the keyring holds the password;
    // otherwise the dialog says why and keeps everything as it was.
    void accept() override;

private:
    // The password as the dialog found it in the keyring (empty when none or unread), so one left
    // unchanged is neither written again nor taken away.
    void showKeptPassword();
    bool keepPassword();
    void refuse(const QString &reason);

    SecretStore &keyring_;
    QString keptPassword_;
    QLineEdit *addressEdit_;
    QLineEdit *passwordEdit_;
    QLineEdit *hostNameEdit_;
    QLabel *errorLabel_;
};

} // namespace quorrel

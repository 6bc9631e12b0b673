#include "keyring/SettingsPasswords.h"

#include "text/Cp1251.h"

#include <QDir>

namespace quorrel {

namespace {

struct PasswordField {
    const char *key;
    std::string MainSettings::*value;
};

const PasswordField kPasswords[] = {
    {kSignInPasswordKey, &MainSettings::password},
    {kProxyPasswordKey, &MainSettings::proxyPass},
};

void noteFileKeeping(const QString &path, SecretStore &secrets, const EventLog &log) {
    if (secrets.firstFileKeepingNote())
        log.tryWrite(FileKeepingNote(path));
}

} // namespace

std::string FileKeepingNote(const QString &path) {
    return Cp1251("Хранилище паролей системы недоступно: пароли хранятся в файле настроек ") +
           toCp1251(QDir::toNativeSeparators(path)) +
           Cp1251(", который может читать только его владелец; "
                  "там они скрыты от случайного взгляда, но не "
                  "зашифрованы.");
}

std::optional<MainSettings> LoadSettings(const QString &path, SecretStore &secrets, const EventLog &log,
                                         std::vector<std::string> *warnings) {
    std::optional<MainSettings> settings = LoadSettingsFile(path, warnings);
    if (!settings)
        return settings;
    bool inFile = false;
    std::optional<bool> available; // asked once, and only when a password is to be looked up
    auto keyringAnswers = [&] {
        if (!available)
            available = secrets.available();
        return *available;
    };
    for (const PasswordField &field : kPasswords) {
        std::string &value = *settings.*field.value;
        if (!value.empty()) {
            inFile = true; // moved into the keyring by the next save, when there is one
            continue;
        }
        if (!keyringAnswers())
            continue;
        if (std::optional<std::string> kept = secrets.read(field.key))
            value = std::move(*kept);
    }
    if (inFile && !keyringAnswers())
        noteFileKeeping(path, secrets, log);
    return settings;
}

void SaveSettings(const QString &path, const MainSettings &settings, SecretStore &secrets, const EventLog &log) {
    MainSettings file = settings;
    bool inFile = false;
    const bool available = secrets.available();
    for (const PasswordField &field : kPasswords) {
        std::string &value = file.*field.value;
        if (!available) {
            inFile = inFile || !value.empty();
            continue;
        }
        if (value.empty()) {
            secrets.remove(field.key); // a password taken away is not read back from the keyring
            continue;
        }
        if (secrets.write(field.key, value))
            value.clear();
        else
            inFile = true;
    }
    if (inFile)
        noteFileKeeping(path, secrets, log);
    SaveSettingsFile(path, file);
}

} // namespace quorrel

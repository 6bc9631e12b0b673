/*
 * Loads and saves the settings file while keeping the sign-in, proxy and API passwords in the
 * secret store whenever it answers. LoadSettings reads the file, then fills each password the file
 * leaves empty from the store. SaveSettings writes each non-empty password to the store and blanks
 * it in a copy before saving that copy. The store's unread marks link the two: a key whose read
 * failed at load is not removed when a later save finds its password empty. The file-keeping note
 * reaches the log at most once per store.
 */
#include "keyring/SettingsPasswords.h"

#include "text/Cp1251.h"

#include <QDir>

namespace quorrel {

namespace {

// One password of MainSettings: its keyring key, a pointer to its member, and its phrase for
// UnreadPasswordNote.
struct PasswordField {
    const char *key;
    std::string MainSettings::*value;
    const char *which; // the password, in the words of UnreadPasswordNote
};

// LoadSettings and SaveSettings walk this list in order, and UnreadPasswordNote looks keys up in
// it.
const PasswordField kPasswords[] = {
    {kSignInPasswordKey, &MainSettings::password, "для входа на сайт"},
    {kProxyPasswordKey, &MainSettings::proxyPassword, "прокси-сервера"},
    {kApiTokenKey, &MainSettings::apiToken, "(ключа доступа) API"},
};

// Only the store's first call logs, so repeated loads and saves in one copy write the line once.
void noteFileKeeping(const QString &path, SecretStore &secrets, const EventLog &log) {
    if (secrets.firstFileKeepingNote())
        log.tryWrite(FileKeepingNote(path));
}

} // namespace

std::string FileKeepingNote(const QString &path) {
    return Cp1251("Хранилище паролей системы недоступно: пароли хранятся в файле настроек ") +
           ToCp1251(QDir::toNativeSeparators(path)) +
           Cp1251(", который может читать только его владелец; "
                  "там они скрыты от случайного взгляда, но не "
                  "зашифрованы.");
}

// A key not in kPasswords gives an empty string.
std::string UnreadPasswordNote(const std::string &key) {
    for (const PasswordField &field : kPasswords)
        if (key == field.key)
            return Cp1251("Не удалось прочитать пароль ") + Cp1251(field.which) +
                   Cp1251(" из хранилища паролей системы: поле пароля осталось пустым, а сохраненный там пароль "
                          "не будет удален. Введите пароль снова или перезапустите программу.");
    return std::string();
}

std::optional<MainSettings> LoadSettings(const QString &path, SecretStore &secrets, const EventLog &log,
                                         std::vector<std::string> *warnings) {
    std::optional<MainSettings> settings = LoadSettingsFile(path, warnings);
    if (!settings)
        return settings;
    bool inFile = false;
    // A file that holds all three passwords never asks the store during the loop.
    std::optional<bool> available; // asked once, and only when a password is to be looked up
    auto keyringAnswers = [&] {
        if (!available)
            available = secrets.available();
        return *available;
    };
    for (const PasswordField &field : kPasswords) {
        std::string &value = *settings.*field.value;
        // A password from the file wins; the keyring is not read, so the key's unread mark stays
        // as it was.
        if (!value.empty()) {
            inFile = true; // moved into the keyring by the next save, when there is one
            continue;
        }
        if (!keyringAnswers())
            continue;
        SecretReading kept = secrets.read(field.key);
        const bool failed = kept.outcome == SecretReading::Outcome::Failed;
        // Found or Missing clears the mark and Failed sets it. For example, a locked keyring gives
        // Failed, the field stays empty and a later SaveSettings leaves the kept entry alone.
        secrets.setUnread(field.key, failed);
        if (kept.outcome == SecretReading::Outcome::Found)
            value = std::move(kept.value);
        if (failed) {
            const std::string note = UnreadPasswordNote(field.key);
            log.tryWrite(note);
            if (warnings)
                warnings->push_back(note);
        }
    }
    // When the keyring does answer, the next save moves these passwords into it, so no note is
    // needed.
    if (inFile && !keyringAnswers())
        noteFileKeeping(path, secrets, log);
    return settings;
}

void SaveSettings(const QString &path, const MainSettings &settings, SecretStore &secrets, const EventLog &log) {
    // A copy, so the caller's settings keep their passwords after the file copy is blanked.
    MainSettings file = settings;
    bool inFile = false;
    const bool available = secrets.available();
    for (const PasswordField &field : kPasswords) {
        std::string &value = file.*field.value;
        if (!available) {
            // Without a keyring every password goes to the file, and the note is due if any of
            // them is non-empty.
            inFile = inFile || !value.empty();
            continue;
        }
        if (value.empty()) {
            // A password taken away is not read back from the keyring. One that could not be
            // read shows empty without having been taken away: it stays.
            if (!secrets.unread(field.key))
                secrets.remove(field.key);
            continue;
        }
        // The file copy is blanked only after the write succeeds; a refused write leaves the
        // password in the file.
        if (secrets.write(field.key, value)) {
            value.clear();
            secrets.setUnread(field.key, false);
        } else {
            inFile = true;
        }
    }
    if (inFile)
        noteFileKeeping(path, secrets, log);
    // The file is saved whatever the keyring took.
    SaveSettingsFile(path, file);
}

} // namespace quorrel

#pragma once

// The settings with their passwords: tools.ini (LoadSettingsFile, SaveSettingsFile) plus the
// keyring that keeps the sign-in and proxy passwords where one answers. Every copy of the
// program, the window's and the command line's alike, loads and saves its settings here.

#include "core/EventLog.h"
#include "core/SettingsFile.h"
#include "keyring/SecretStore.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace quorrel {

// The keyring keys of the passwords, named as their keys in the file.
inline constexpr char kSignInPasswordKey[] = "vk/password";
inline constexpr char kProxyPasswordKey[] = "proxy/pass";
inline constexpr char kApiTokenKey[] = "api/token";

// LoadSettingsFile, then each password the file leaves empty from the keyring. A password the
// file holds (a file of an older copy, or one saved without a keyring) is taken from the file;
// when the keyring does not answer, log gets a line, once per copy, that the passwords are kept
// in the file. A keyring read that fails leaves the password empty, marks its key unread in
// secrets (see SaveSettings) and puts UnreadPasswordNote in log and warnings.
// std::nullopt and SettingsReadError as LoadSettingsFile.
std::optional<MainSettings> LoadSettings(const QString &path, SecretStore &secrets, const EventLog &log,
                                         std::vector<std::string> *warnings = nullptr);

// SaveSettingsFile with each password in the keyring and empty in the file; an empty password
// is taken out of the keyring, unless its key could not be read in this copy (it was never
// shown, so it was not taken away). A password the keyring does not take stays in the file, scrambled
// as before, and log gets the line of LoadSettings, once per copy. Throws as SaveSettingsFile.
void SaveSettings(const QString &path, const MainSettings &settings, SecretStore &secrets, const EventLog &log);

// The line of the log that says where the passwords are kept when no keyring answers.
std::string FileKeepingNote(const QString &path);

// The line that says the keyring did not give the password of that key.
std::string UnreadPasswordNote(const std::string &key);

} // namespace quorrel

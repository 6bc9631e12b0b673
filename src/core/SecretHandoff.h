#pragma once

// How a copy hands the sign-in and proxy passwords to the worker copies it starts: on the
// worker's standard input (a pipe, see SecretPipe), never in its environment or on its command
// line. A child's environment is readable in /proc by the user's other programs and goes on to
// everything it starts (the web engine's processes); a pipe is read once and is gone.
//
// The variables a user may set with the passwords are read by the copy the user starts, and are
// taken out of every worker's environment.

#include "core/SettingsFile.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <string>

namespace quorrel {

inline constexpr char kPasswordVariable[] = "QUORREL_PASSWORD";
inline constexpr char kProxyPasswordVariable[] = "QUORREL_PROXY_PASSWORD";
inline constexpr char kTokenVariable[] = "QUORREL_TOKEN";

// The worker's argument that says its standard input holds the passwords.
inline constexpr char kSecretsOnStdinOption[] = "--secrets-on-stdin";

// The value of a password variable (Windows-1251, as the settings keep it); nothing when unset.
std::optional<std::string> PasswordFromEnvironment(const char *variable);

// The environment without the password variables.
QProcessEnvironment WithoutPasswordVariables(QProcessEnvironment environment);

// The sign-in and proxy passwords of the settings, as the worker reads them back.
QByteArray EncodeSecretHandoff(const MainSettings &settings);
// Puts the passwords of the handoff into the settings; false, the settings untouched, when the
// bytes are no handoff.
bool ApplySecretHandoff(const QByteArray &handoff, MainSettings &settings);

// Everything on the file descriptor up to its end; nothing when it cannot be read, is a
// terminal (nobody handed anything) or holds more than any handoff would.
std::optional<QByteArray> ReadHandoff(int fd);

} // namespace quorrel

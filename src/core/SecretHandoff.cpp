/*
 * Takes passwords from environment variables, strips those variables from a child's environment,
 * and packs the sign-in and proxy passwords into compact JSON that the worker reads back from a
 * descriptor and applies to its settings. The settings keep passwords in Windows-1251, so they are
 * turned into QString text for the JSON and back on apply. ReadHandoff reads to the end of input,
 * refusing a terminal and anything over 64 KiB.
 */
#include "core/SecretHandoff.h"

#include "text/Cp1251.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <unistd.h>

namespace quorrel {

namespace {

// Far more than two passwords take: a larger input is not a handoff.
constexpr qsizetype kMaxHandoffBytes = qsizetype{64} * 1024;

const char kPasswordKey[] = "password";
const char kProxyPasswordKey[] = "proxyPassword";

} // namespace

std::optional<std::string> PasswordFromEnvironment(const char *variable) {
    if (!qEnvironmentVariableIsSet(variable))
        return std::nullopt;
    // A variable set to an empty value still gives a string, not nothing.
    return ToCp1251(qEnvironmentVariable(variable));
}

QProcessEnvironment WithoutPasswordVariables(QProcessEnvironment environment) {
    // The token variable is removed too, though only the two passwords travel in the handoff.
    for (const char *variable : {kPasswordVariable, kProxyPasswordVariable, kTokenVariable})
        environment.remove(QLatin1String(variable));
    return environment;
}

QByteArray EncodeSecretHandoff(const MainSettings &settings) {
    QJsonObject handoff;
    handoff.insert(QLatin1String(kPasswordKey), FromCp1251(settings.password));
    handoff.insert(QLatin1String(kProxyPasswordKey), FromCp1251(settings.proxyPassword));
    return QJsonDocument(handoff).toJson(QJsonDocument::Compact);
}

bool ApplySecretHandoff(const QByteArray &handoff, MainSettings &settings) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(handoff, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QJsonValue password = object.value(QLatin1String(kPasswordKey));
    const QJsonValue proxyPassword = object.value(QLatin1String(kProxyPasswordKey));
    // Both keys must be strings; with either one missing or of another type, neither password is
    // changed.
    if (!password.isString() || !proxyPassword.isString())
        return false;
    settings.password = ToCp1251(password.toString());
    settings.proxyPassword = ToCp1251(proxyPassword.toString());
    return true;
}

std::optional<QByteArray> ReadHandoff(int fd) {
    if (::isatty(fd) == 1)
        return std::nullopt;
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<qsizetype>(got));
        // Checked after each append, so the input may overshoot by up to one buffer before it is
        // refused.
        if (bytes.size() > kMaxHandoffBytes)
            return std::nullopt;
    }
}

} // namespace quorrel

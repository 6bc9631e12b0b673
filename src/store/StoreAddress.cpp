/*
 * Parses a shared store's address text into a StoreAddress, and writes one back for display and
 * for the driver's connect options. ParseStoreAddress checks the scheme, then cuts off the query,
 * then splits the authority from the database path, then the user from the host and port. It ends
 * by handing the query to readOptions. Every refusal goes through refuse, which throws at once, so
 * no partly filled address is ever returned.
 */
#include "store/StoreAddress.h"

#include "text/Cp1251.h"
#include "text/Error.h"

#include <QStringList>
#include <QUrl>

namespace quorrel {

namespace {

const char *const kSslModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};

// Never returns: the message is turned into Windows-1251 and thrown, followed by the address form
// expected.
[[noreturn]] void refuse(const QString &why) {
    throw Error(ToCp1251(QStringLiteral("Неверный адрес хранилища: ") + why +
                         QStringLiteral(". Ожидается postgresql://ПОЛЬЗОВАТЕЛЬ@СЕРВЕР:ПОРТ/БАЗА.")));
}

QString decoded(const QString &part) { return QUrl::fromPercentEncoding(part.toUtf8()); }

// toInt alone would accept "+5", so a leading plus is refused separately; "0" and "65536" against
// 65535 fail the range check.
int positiveNumber(const QString &text, int highest, const QString &what) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0 || value > highest || text.startsWith(QLatin1Char('+')))
        refuse(QStringLiteral("%1 \"%2\" должен быть числом от 1 до %3").arg(what, text).arg(highest));
    return value;
}

bool isKnownSslMode(const QString &mode) {
    for (const char *known : kSslModes) {
        if (mode == QLatin1String(known))
            return true;
    }
    return false;
}

void readOptions(const QString &query, StoreAddress &address) {
    // Empty pairs ("a=1&&b=2") are skipped, and a key given twice keeps its last value; a key
    // without "=" gets an empty value, which both known options then refuse.
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int equals = pair.indexOf(QLatin1Char('='));
        const QString key = decoded(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : decoded(pair.mid(equals + 1));
        if (key == QLatin1String("sslmode")) {
            if (!isKnownSslMode(value))
                refuse(QStringLiteral("sslmode \"%1\" неизвестен (допустимы disable, allow, prefer, require, "
                                      "verify-ca, verify-full)")
                           .arg(value));
            address.sslMode = value;
        } else if (key == QLatin1String("connect_timeout")) {
            address.connectTimeout = positiveNumber(value, 3600, QStringLiteral("connect_timeout"));
        } else if (key == QLatin1String("password")) {
            refuse(QStringLiteral("пароль в адресе не допускается; задайте его в переменной QUORREL_STORE_PASSWORD, "
                                  "в связке ключей или в файле .pgpass"));
        } else {
            refuse(QStringLiteral("неизвестный параметр \"%1\" (допустимы sslmode и connect_timeout)").arg(key));
        }
    }
}

} // namespace

QString StoreAddress::display() const {
    // Encoded as in the address, so the text shown can be given back as it is.
    QString text = QStringLiteral("postgresql://%1@").arg(QString::fromLatin1(QUrl::toPercentEncoding(user)));
    text += host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return text + QStringLiteral(":%1/%2").arg(port).arg(QString::fromLatin1(QUrl::toPercentEncoding(database)));
}

QString StoreAddress::connectOptions() const {
    // With the defaults: "sslmode=prefer;connect_timeout=10".
    return QStringLiteral("sslmode=%1;connect_timeout=%2").arg(sslMode).arg(connectTimeout);
}

StoreAddress ParseStoreAddress(const QString &text) {
    const QString trimmed = text.trimmed();
    const int schemeEnd = trimmed.indexOf(QStringLiteral("://"));
    const QString scheme = schemeEnd < 0 ? QString() : trimmed.left(schemeEnd).toLower();
    // A text without "://" gets an empty scheme and is refused here, so the mid below only runs
    // with schemeEnd found.
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres"))
        refuse(QStringLiteral("адрес должен начинаться с postgresql:// или postgres://"));
    QString rest = trimmed.mid(schemeEnd + 3);

    StoreAddress address;
    // The query is removed before the path is split, so a "?" inside the database part always
    // starts options.
    const int question = rest.indexOf(QLatin1Char('?'));
    const QString query = question < 0 ? QString() : rest.mid(question + 1);
    if (question >= 0)
        rest.truncate(question);
    const int slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash + 1);

    // The last "@" ends the user, so an unencoded "@" inside the user name stays in it; without
    // any "@" the user is empty and refused below.
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    const QString userInfo = at < 0 ? QString() : authority.left(at);
    // Checked on the raw text, so a colon written as %3A passes and ends up in the decoded user
    // name.
    if (userInfo.contains(QLatin1Char(':')))
        refuse(QStringLiteral("пароль в адресе не допускается; задайте его в переменной QUORREL_STORE_PASSWORD, "
                              "в связке ключей или в файле .pgpass"));
    address.user = decoded(userInfo);
    if (address.user.isEmpty())
        refuse(QStringLiteral("не указан пользователь (ПОЛЬЗОВАТЕЛЬ@ перед именем сервера)"));

    QString hostPort = authority.mid(at + 1);
    QString portText;
    // A bracketed IPv6 host: "[::1]:6000" gives host "::1" and port "6000"; "[::1" and "[::1]x"
    // are refused, and "[::1]" keeps the default port.
    if (hostPort.startsWith(QLatin1Char('['))) {
        const int close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            refuse(QStringLiteral("адрес IPv6 не закрыт скобкой \"]\""));
        address.host = hostPort.mid(1, close - 1);
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            refuse(QStringLiteral("после адреса IPv6 ожидается \":ПОРТ\""));
        portText = after.mid(1);
        if (after.startsWith(QLatin1Char(':')) && portText.isEmpty())
            refuse(QStringLiteral("после \":\" не указан порт"));
    } else {
        // Without brackets the first colon ends the host, so "a:b:c" yields host "a" and port text
        // "b:c", which positiveNumber refuses.
        const int colon = hostPort.indexOf(QLatin1Char(':'));
        address.host = colon < 0 ? hostPort : hostPort.left(colon);
        if (colon >= 0) {
            portText = hostPort.mid(colon + 1);
            if (portText.isEmpty())
                refuse(QStringLiteral("после \":\" не указан порт"));
        }
    }
    if (address.host.isEmpty())
        refuse(QStringLiteral("не указан сервер"));
    if (!portText.isEmpty())
        address.port = positiveNumber(portText, 65535, QStringLiteral("порт"));

    address.database = decoded(path);
    if (address.database.isEmpty())
        refuse(QStringLiteral("не указана база данных (/БАЗА после сервера)"));
    // Checked after decoding, so both "db/x" and "db%2Fx" are refused.
    if (address.database.contains(QLatin1Char('/')))
        refuse(QStringLiteral("имя базы данных не может содержать \"/\""));
    readOptions(query, address);
    return address;
}

} // namespace quorrel

/*
 * Packs the run settings worker copies must share (output encoding, excluded users, the city flag
 * and the load-more bound) into compact JSON, and applies such text back onto a MainSettings.
 * ApplySharedRunSettings checks every key before writing any field, so a rejected text leaves the
 * settings as they were. Excluded users travel as a Unicode JSON string and are converted from and
 * back to Windows-1251 at each end.
 */
#include "run/SharedRunSettings.h"

#include "text/Cp1251.h"
#include "text/FileEncoding.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quorrel {

namespace {
// The encoder and decoder share these function-local statics, so both sides always use the same
// key names.
const QString &encodingKey() {
    static const QString name = QStringLiteral("encoding");
    return name;
}
const QString &excludedUsersKey() {
    static const QString name = QStringLiteral("excludedUsers");
    return name;
}
const QString &withCityKey() {
    static const QString name = QStringLiteral("withCity");
    return name;
}
const QString &loadMoreBoundKey() {
    static const QString name = QStringLiteral("loadMoreBoundSec");
    return name;
}
} // namespace

QByteArray EncodeSharedRunSettings(const MainSettings &settings) {
    QJsonObject object;
    object.insert(encodingKey(), QString::fromStdString(EncodingName(settings.outputEncoding)));
    object.insert(excludedUsersKey(), FromCp1251(settings.excludedUsers));
    object.insert(withCityKey(), settings.withCity);
    object.insert(loadMoreBoundKey(), settings.loadMoreBoundSec);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool ApplySharedRunSettings(const QByteArray &text, MainSettings &settings) {
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // A missing key reads as an undefined value, which fails the name lookup or the type checks
    // below.
    const auto encoding = EncodingFromName(object.value(encodingKey()).toString().toStdString());
    if (!encoding || !object.value(excludedUsersKey()).isString() || !object.value(withCityKey()).isBool() ||
        !object.value(loadMoreBoundKey()).isDouble())
        return false;
    settings.outputEncoding = *encoding;
    settings.excludedUsers = ToCp1251(object.value(excludedUsersKey()).toString());
    settings.withCity = object.value(withCityKey()).toBool();
    // JSON numbers are doubles, hence the isDouble check above; toInt turns the value into whole
    // seconds.
    settings.loadMoreBoundSec = object.value(loadMoreBoundKey()).toInt(settings.loadMoreBoundSec);
    return true;
}

} // namespace quorrel

/*
 * Reads the program's CSV files back through a separate python3 process and turns its JSON answer
 * into rows, and shapes the expected values the tests compare those rows with. ReadWithPython runs
 * an inline script that picks UTF-8 when the file starts with the byte-order mark and Windows-1251
 * otherwise, splits fields on ";" and checks that every line break is CR LF. AsStored, NoQuotes
 * and Dated give the form a served value should take in the file.
 */
#include "support/CsvReadBack.h"

#include "text/CommentCsv.h"
#include "text/Cp1251.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace quorrel::test {

ReadBack ReadWithPython(const QString &path) {
    static const char script[] = R"(
import csv, json, sys
raw = open(sys.argv[1], 'rb').read()
# A UTF-8 file opens with its byte-order mark, which is no part of the first field.
encoding = 'utf-8-sig' if raw.startswith(b'\xef\xbb\xbf') else 'cp1251'
with open(sys.argv[1], encoding=encoding, newline='') as f:
    rows = list(csv.reader(f, delimiter=';'))
crlf = raw.endswith(b'\r\n') and raw.count(b'\n') == raw.count(b'\r\n') == raw.count(b'\r')
json.dump({'rows': rows, 'crlf': crlf}, sys.stdout)
)";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), path});
    ReadBack result;
    // A timeout or a non-zero exit leaves rows empty and crlf false, and puts python's standard
    // error plus the process error text in error.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        result.error = QString::fromUtf8(python.readAllStandardError()) + python.errorString();
        return result;
    }
    // Output that is not a JSON object parses to an empty object, so rows stay empty and error
    // stays empty too.
    const QJsonObject json = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    for (const QJsonValue &row : json.value(QStringLiteral("rows")).toArray()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields << field.toString();
        result.rows << fields;
    }
    result.crlf = json.value(QStringLiteral("crlf")).toBool();
    return result;
}

QString AsStored(const QString &value, OutputEncoding encoding) {
    // A round trip through Windows-1251 replaces characters the encoding lacks with whatever
    // FromCp1251 gives back for them.
    QString text = encoding == OutputEncoding::Utf8 ? value : FromCp1251(ToCp1251(value));
    text.replace(QLatin1Char(';'), QLatin1Char(','));
    // CR LF is replaced before lone CR and LF, so that "a\r\nb" becomes "a b" with one blank
    // rather than two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

QString NoQuotes(QString text) { return text.remove(QLatin1Char('"')); }

QString Dated(const QString &siteDate) { return QString::fromStdString(ResolveRelativeDates(siteDate.toStdString())); }

} // namespace quorrel::test

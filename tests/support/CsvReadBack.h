#pragma once

// An independent reader for the program's CSV files: Python's csv module with ";" and
// Windows-1251 (or UTF-8), so the tests do not read the files with the program's own code.

#include "text/OutputEncoding.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorrel::test {

// Rows of the file as the reader gives them, and whether every line ends with CR LF.
struct ReadBack {
    QList<QStringList> rows;
    bool crlf = false;
    QString error; // not empty when python3 could not read the file
};

// The file in Windows-1251, or in UTF-8 when it opens with the byte-order mark.
ReadBack ReadWithPython(const QString &path);

// What a value the site served becomes in a file of the encoding: ";" made ",", a line break a
// blank, and in Windows-1251 a character it lacks a "?".
QString AsStored(const QString &value, OutputEncoding encoding = OutputEncoding::Cp1251);
// A value cut from a page without its double quotes.
QString NoQuotes(QString text);
// A site date with "сегодня" and "вчера" written out as the program does at this moment.
QString Dated(const QString &siteDate);

} // namespace quorrel::test

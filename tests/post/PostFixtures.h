#pragma once

// Files on disk and comment rows for the end-of-run tests.

#include <QString>

#include <string>

namespace quorrel::test {

// The bytes of a file, or "<missing>".
std::string ReadBytes(const QString &path);
void WriteBytes(const QString &path, const std::string &bytes);

// Comment rows as the harvesters write them (every field through CsvField); texts are UTF-8
// literals, written as Windows-1251.
std::string AlbumRow(int number, const std::string &place, const std::string &date, const std::string &authorId,
                     const std::string &authorName);
std::string TopicRow(int number, const std::string &place, const std::string &date, const std::string &authorId,
                     const std::string &authorName);

} // namespace quorrel::test

/*
 * Test helpers that move raw bytes between files and std::string through QFile, and build comment
 * rows in the field order of album and topic harvests, with every field passed through CsvField
 * and the Russian texts converted with Cp1251.
 */
#include "PostFixtures.h"

#include "text/CommentCsv.h"
#include "text/Cp1251.h"

#include <QFile>

#include <stdexcept>

namespace quorrel::test {

std::string ReadBytes(const QString &path) {
    QFile file(path);
    // A file that cannot be opened reads as the marker string, so a test can expect "<missing>"
    // for a file that must not exist.
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void WriteBytes(const QString &path, const std::string &bytes) {
    QFile file(path);
    // Both a failed open and a short write throw, so a test never runs against a half-written
    // fixture.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

std::string AlbumRow(int number, const std::string &place, const std::string &date, const std::string &authorId,
                     const std::string &authorName) {
    // The fixed text holds a semicolon and quotes, so every album row exercises field quoting.
    return CsvField(number) + CsvField(place) + CsvField(Cp1251("Альбом")) + CsvField("https://img.example/1.jpg") +
           CsvField("https://vk.example/photo-1_7") + CsvField(Cp1251(date)) +
           CsvField(Cp1251("Текст; с \"цитатой\"")) + CsvField(authorId) + CsvField(Cp1251(authorName));
}

std::string TopicRow(int number, const std::string &place, const std::string &date, const std::string &authorId,
                     const std::string &authorName) {
    return CsvField(number) + CsvField(place) + CsvField(Cp1251("Тема")) + CsvField(Cp1251(date)) +
           CsvField(Cp1251("Сообщение")) + CsvField(authorId) + CsvField(Cp1251(authorName));
}

} // namespace quorrel::test

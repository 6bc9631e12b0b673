#pragma once

// Files are read whole into lines and written whole: Windows-1251 bytes, CR LF after every line.

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSaveFile;

namespace quorrel {

// The lines of a file (CR LF, CR or LF end a line). Throws Error naming the file when it is
// missing or cannot be read.
std::vector<std::string> ReadTextLines(const QString &path);

// Replaces the file with the lines, each followed by CR LF. The text goes to a temporary file in
// the same folder that then takes the file's place, so a failure (missing or read-only folder,
// full disk) throws Error naming the file and leaves the old file as it was.
void SaveTextLines(const QString &path, const std::vector<std::string> &lines);
void SaveTextBytes(const QString &path, const std::string &bytes);

// The same save for a text made piece by piece, too large to hold whole: the pieces are
// gathered into large blocks, each written to the temporary file as it fills, and commit() puts
// the file in place once all of it is on disk. Every failure throws Error naming the file; a
// save that is not committed (an error, or the object gone before commit) leaves the old file as
// it was.
class TextFileSave {
public:
    explicit TextFileSave(const QString &path);
    ~TextFileSave();
    TextFileSave(const TextFileSave &) = delete;
    TextFileSave &operator=(const TextFileSave &) = delete;

    // A large piece is written as it is, without a copy.
    void append(std::string_view bytes) {
        if (bytes.size() < kDirect && pending_.size() + bytes.size() <= kBlock)
            pending_.append(bytes);
        else
            writeOut(bytes);
    }
    void commit();

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    static constexpr std::size_t kDirect = std::size_t{1} << 16;

    void writeOut(std::string_view more);
    void write(std::string_view bytes);

    QString path_;
    std::unique_ptr<QSaveFile> file_;
    std::string pending_;
    long long written_ = 0;
};

} // namespace quorrel

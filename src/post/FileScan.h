#pragma once

// Reading a result file and walking its lines and fields without copying them: the joined files
// of a large community run to hundreds of megabytes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace quorrel {

// The bytes of a file. Throws Error naming the file when it is missing, a folder or unreadable.
QByteArray ReadFileBytes(const QString &path);

// A file opened for reading in blocks. Throws Error naming the file, as ReadFileBytes does, when
// it is missing, a folder or cannot be read.
class FileReader {
public:
    explicit FileReader(const QString &path);
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    // Reads up to size bytes into to; 0 at the end of the file.
    std::size_t read(char *to, std::size_t size);

private:
    [[noreturn]] void fail(const QString &reason) const;

    QString path_;
    QFile file_;
};

// Blocks of this size keep the memory of a pass small and in the processor's cache whatever the
// size of the file.
inline constexpr std::size_t kReadBlockSize = std::size_t{1} << 20;

inline std::string_view ViewOf(const QByteArray &bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Calls f(line) for every line of text: CR LF, CR or LF end a line, and a break at the very end
// opens no further line (the way every file of the program is read).
template <class F>
void ForEachLine(std::string_view text, F &&f) {
    const char *p = text.data();
    const char *const end = p + text.size();
    // The next LF is looked for again only once p has passed it: a text of lone CRs would
    // otherwise be scanned to its end for every line.
    const char *lf = nullptr;
    bool lfKnown = false;
    while (p < end) {
        if (!lfKnown || (lf && lf < p)) {
            lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            lfKnown = true;
        }
        const char *stop = lf ? lf : end;
        // A CR before the LF ends the line there (CR LF, or a lone CR inside a longer stretch).
        const auto *cr = static_cast<const char *>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)));
        if (cr) {
            f(std::string_view(p, static_cast<std::size_t>(cr - p)));
            p = cr + 1;
            if (p < end && *p == '\n')
                ++p;
        } else {
            f(std::string_view(p, static_cast<std::size_t>(stop - p)));
            p = lf ? lf + 1 : end;
        }
    }
}

// The text of a file read block after block of blockSize bytes, given to f as stretches of
// whole lines, each with its line breaks (a line longer than a block comes whole all the same):
// ForEachLine over each stretch in turn gives the lines of ForEachLine over the whole text, a
// CR LF split between two blocks included. A stretch is valid only during its call. Throws Error
// naming the file when it cannot be read.
template <class F>
void ForEachFileStretch(FileReader &reader, F &&f, std::size_t blockSize = kReadBlockSize) {
    std::size_t capacity = blockSize < 2 ? 2 : blockSize;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::size_t kept = 0;       // the start of a line not ended yet, at the front of buffer
    bool lfMayFollowCr = false; // the last stretch ended with a CR: an LF first belongs to it
    for (;;) {
        if (kept == capacity) { // a line longer than the buffer
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), buffer.get(), kept);
            buffer.swap(larger);
            capacity *= 2;
        }
        char *const data = buffer.get();
        std::size_t got = reader.read(data + kept, capacity - kept);
        if (got == 0) {
            if (kept > 0)
                f(std::string_view(data, kept));
            return;
        }
        if (lfMayFollowCr && kept == 0 && data[0] == '\n') {
            std::memmove(data, data + 1, got - 1);
            --got;
        }
        lfMayFollowCr = false;
        const std::size_t size = kept + got;
        // Lines up to the last line break are whole; the bytes kept from before hold none.
        std::size_t cut = size;
        while (cut > kept && data[cut - 1] != '\n' && data[cut - 1] != '\r')
            --cut;
        if (cut == kept) {
            kept = size;
            continue;
        }
        f(std::string_view(data, cut));
        lfMayFollowCr = data[cut - 1] == '\r' && cut == size;
        kept = size - cut;
        std::memmove(data, data + cut, kept);
    }
}

// ForEachLine over the file at path, read in blocks (see ForEachFileStretch). Each line is a
// view valid only during its call.
template <class F>
void ForEachFileLine(FileReader &reader, F &&f, std::size_t blockSize = kReadBlockSize) {
    ForEachFileStretch(
        reader, [&f](std::string_view stretch) { ForEachLine(stretch, f); }, blockSize);
}

template <class F>
void ForEachFileLine(const QString &path, F &&f, std::size_t blockSize = kReadBlockSize) {
    FileReader reader(path);
    ForEachFileLine(reader, f, blockSize);
}

// The first count ";"-separated fields of a line, counted from 1 into fields[0..count-1], with
// the rule of GetField: a line without a closing ";" reads as if it had one, quotes stay on the
// field, and a field beyond the last is empty.
inline void SplitFields(std::string_view line, int count, std::string_view *fields) {
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (pos >= line.size()) {
            fields[i] = {};
            continue;
        }
        const std::size_t k = line.find(';', pos);
        if (k == std::string_view::npos) {
            fields[i] = line.substr(pos);
            pos = line.size();
        } else {
            fields[i] = line.substr(pos, k - pos);
            pos = k + 1;
        }
    }
}

} // namespace quorrel

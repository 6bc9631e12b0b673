#pragma once

// Reading a result file whole and walking its lines and fields without copying them: the
// joined files of a large community run to hundreds of megabytes.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quorrel {

// The bytes of a file. Throws Error naming the file when it is missing, a folder or unreadable.
QByteArray ReadFileBytes(const QString &path);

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

#include "post/UniqueCommenters.h"

#include "core/SetAside.h"
#include "post/FileScan.h"
#include "text/TextFile.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorrel {
namespace {

std::uint64_t HashBytes(std::string_view s, std::uint64_t h) {
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15ull;
    const char *p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    if (n != 0) // an empty field may have no data at all, and memcpy takes no null pointer
        std::memcpy(&tail, p, n);
    h = (h ^ tail ^ (static_cast<std::uint64_t>(s.size()) << 56)) * k;
    return h ^ (h >> 32);
}

// The (place, author) pairs met so far, as views into the text being read: one pass over the
// file with no copy of any field. Open addressing over a dense list of entries.
class SeenPairs {
public:
    explicit SeenPairs(std::size_t expected) {
        std::size_t capacity = 1024;
        while (capacity < expected * 2)
            capacity *= 2;
        slots_.assign(capacity, 0);
        entries_.reserve(expected);
    }

    // Whether the pair is new; it is remembered from now on.
    bool insert(std::string_view a, std::string_view b) {
        const std::uint64_t hash = HashBytes(b, HashBytes(a, 0x51ED27u));
        const std::uint64_t tag = hash >> 32;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                entries_.push_back({a, b});
                slots_[i] = tag << 32 | entries_.size();
                if (entries_.size() * 2 > slots_.size())
                    grow();
                return true;
            }
            // The tag in the slot spares a visit to the entry (and the text) for most misses.
            if (slot >> 32 == tag) {
                const Entry &e = entries_[(slot & 0xFFFFFFFFu) - 1];
                if (e.a == a && e.b == b)
                    return false;
            }
        }
    }

private:
    struct Entry {
        std::string_view a, b;
    };

    void grow() {
        std::vector<std::uint64_t> old(slots_.size() * 2, 0);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t slot : old) {
            if (slot == 0)
                continue;
            const Entry &e = entries_[(slot & 0xFFFFFFFFu) - 1];
            std::size_t i = HashBytes(e.b, HashBytes(e.a, 0x51ED27u)) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    // 0: free; otherwise the upper half of the pair's hash, then entry index + 1.
    std::vector<std::uint64_t> slots_;
    std::vector<Entry> entries_;
};

} // namespace

std::string UniqueCommenterText(CommentKind kind, std::string_view joinedText) {
    // Field numbers (from 1) of the columns kept, and of the pair that makes a commenter.
    std::array<int, std::size(kCommenterListColumns)> pick{};
    for (std::size_t i = 0; i < pick.size(); ++i)
        pick[i] = FieldNumber(kind, kCommenterListColumns[i]);
    const int placeField = FieldNumber(kind, Column::Place);
    const int authorField = FieldNumber(kind, Column::AuthorId);
    const int needed = *std::max_element(pick.begin(), pick.end());

    std::string out;
    out.reserve(joinedText.size() / 2 + 64);
    SeenPairs seen(joinedText.size() / 128 + 16);
    std::array<std::string_view, kColumnCount> fields;
    ForEachLine(joinedText, [&](std::string_view line) {
        SplitFields(line, needed, fields.data());
        const std::string_view place = fields[placeField - 1];
        const std::string_view author = fields[authorField - 1];
        if (!seen.insert(place, author))
            return;
        for (std::size_t i = 0; i < pick.size(); ++i) {
            if (i > 0)
                out.push_back(';');
            out.append(fields[pick[i] - 1]);
        }
        out.append("\r\n");
    });
    return out;
}

QString WriteUniqueCommenters(CommentKind kind, const QString &source, const QString &destination) {
    if (!QFileInfo::exists(source))
        return QString();
    const QByteArray bytes = ReadFileBytes(source);
    const std::string text = UniqueCommenterText(kind, ViewOf(bytes));
    return SaveSettingEarlierAside(destination, [&] { SaveTextBytes(destination, text); });
}

} // namespace quorrel

#include "post/UniqueCommenters.h"

#include "core/SetAside.h"
#include "post/FileScan.h"
#include "text/FileEncoding.h"
#include "text/TextFile.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorrel {
namespace {

std::uint64_t hashBytes(std::string_view s, std::uint64_t h) {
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

// The (place, author) pairs met so far. The file is read in blocks and a field's text does not
// outlive its block, so a new pair is copied: the places are numbered as they come (the lines of
// a place mostly follow one another, so a place is looked up only when it changes), and a pair
// is kept as (place number, author), the author's bytes in one growing store. Open addressing
// over a dense list of entries.
class SeenPairs {
public:
    SeenPairs() : slots_(1024, 0) {}

    // Whether the pair is new; it is remembered from now on.
    bool insert(std::string_view place, std::string_view author) {
        const std::uint32_t placeNumber = numberOf(place);
        const std::uint64_t hash = hashBytes(author, 0x51ED27u + placeNumber);
        const std::uint64_t tag = hash >> 32;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) {
                entries_.push_back({bytes_.size(), static_cast<std::uint32_t>(author.size()), placeNumber});
                bytes_.append(author);
                slots_[i] = tag << 32 | entries_.size();
                if (entries_.size() * 2 > slots_.size())
                    grow();
                return true;
            }
            // The tag in the slot spares a visit to the entry (and the text) for most misses.
            if (slot >> 32 == tag && holds(entries_[(slot & 0xFFFFFFFFu) - 1], placeNumber, author))
                return false;
        }
    }

private:
    struct Entry {
        std::size_t offset; // of the author's bytes in bytes_
        std::uint32_t size;
        std::uint32_t place;
    };

    bool holds(const Entry &e, std::uint32_t place, std::string_view author) const {
        return e.place == place && std::string_view(bytes_.data() + e.offset, e.size) == author;
    }

    std::uint32_t numberOf(std::string_view place) {
        if (havePlace_ && place == lastPlace_)
            return lastNumber_;
        auto found = places_.find(std::string(place));
        if (found == places_.end())
            found = places_.emplace(std::string(place), static_cast<std::uint32_t>(places_.size())).first;
        lastPlace_.assign(place);
        lastNumber_ = found->second;
        havePlace_ = true;
        return lastNumber_;
    }

    void grow() {
        std::vector<std::uint64_t> old(slots_.size() * 2, 0);
        old.swap(slots_);
        const std::size_t mask = slots_.size() - 1;
        for (const std::uint64_t slot : old) {
            if (slot == 0)
                continue;
            const Entry &e = entries_[(slot & 0xFFFFFFFFu) - 1];
            std::size_t i = hashBytes(std::string_view(bytes_.data() + e.offset, e.size), 0x51ED27u + e.place) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    // 0: free; otherwise the upper half of the pair's hash, then entry index + 1.
    std::vector<std::uint64_t> slots_;
    std::vector<Entry> entries_;
    std::string bytes_;
    std::unordered_map<std::string, std::uint32_t> places_;
    std::string lastPlace_;
    std::uint32_t lastNumber_ = 0;
    bool havePlace_ = false;
};

// Takes the lines of a joined file one after another and gives the list's lines to out, in the
// joined file's encoding: the byte-order mark of a UTF-8 file opens the list too, outside its
// first field.
class CommenterList {
public:
    explicit CommenterList(CommentKind kind)
        : placeField_(FieldNumber(kind, Column::Place)), authorField_(FieldNumber(kind, Column::AuthorId)) {
        for (std::size_t i = 0; i < pick_.size(); ++i)
            pick_[i] = FieldNumber(kind, kCommenterListColumns[i]);
        needed_ = *std::max_element(pick_.begin(), pick_.end());
    }

    template <class Out>
    void take(std::string_view line, Out &out) {
        if (first_) {
            first_ = false;
            out.append(FileStart(EncodingOfText(line)));
            line = WithoutBom(line);
        }
        SplitFields(line, needed_, fields_.data());
        if (!seen_.insert(fields_[placeField_ - 1], fields_[authorField_ - 1]))
            return;
        for (std::size_t i = 0; i < pick_.size(); ++i) {
            if (i > 0)
                out.append(";");
            out.append(fields_[pick_[i] - 1]);
        }
        out.append("\r\n");
    }

private:
    // Field numbers (from 1) of the columns kept, and of the pair that makes a commenter.
    std::array<int, std::size(kCommenterListColumns)> pick_{};
    int placeField_;
    int authorField_;
    int needed_ = 0;
    bool first_ = true;
    std::array<std::string_view, kColumnCount> fields_;
    SeenPairs seen_;
};

} // namespace

std::string UniqueCommenterText(CommentKind kind, std::string_view joinedText) {
    std::string out;
    out.reserve(joinedText.size() / 2 + 64);
    CommenterList list(kind);
    ForEachLine(joinedText, [&](std::string_view line) { list.take(line, out); });
    return out;
}

QString WriteUniqueCommenters(CommentKind kind, const QString &source, const QString &destination) {
    if (!QFileInfo::exists(source))
        return QString();
    // Opened before the earlier list is moved: a source that cannot be read leaves it in place.
    FileReader reader(source);
    return SaveSettingEarlierAside(destination, [&] {
        TextFileSave file(destination);
        CommenterList list(kind);
        ForEachFileLine(reader, [&](std::string_view line) { list.take(line, file); });
        file.commit();
    });
}

} // namespace quorrel

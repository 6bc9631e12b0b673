/*
 * Keeps the file as its list of lines and answers every read and write by scanning that list
 * again. findSection picks the first header whose name matches and runs to the next header or the
 * end; findKey picks the first line with "=" in that range whose key matches. Reading trims blanks
 * and then strips one pair of quotes, and writing quotes exactly the values that this would
 * change. Lines before the first header belong to no section and are never read or changed.
 */
#include "core/IniFile.h"

#include <cstdint>

namespace quorrel {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only ASCII letters fold, so Windows-1251 letters above 0x7F must match byte for byte.
char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

// "[name]" (blanks allowed around and inside the brackets; text after "]" is ignored).
std::optional<std::string_view> sectionName(std::string_view line) {
    // For "  [ Main ] ; note" the name is "Main"; "[]" gives an empty name, and a line without "]"
    // is no header.
    line = trimBlanks(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return trimBlanks(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// Splits at the first "=", so "a=b=c" gives key "a" and value "b=c"; any line with "=" counts as a
// key line, whatever it starts with.
std::optional<KeyLine> keyLine(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return KeyLine{trimBlanks(line.substr(0, eq)), trimBlanks(line.substr(eq + 1))};
}

// Strips one matching pair only: "\"x\"" gives x, "'x\"" stays as it is, and "\"\"" gives an empty
// value.
std::string_view stripQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

struct Range {
    size_t header; // index of the "[section]" line
    size_t end;    // one past the section's last line
};

// A later section with the same name is never found, so reads and writes both go to the first one.
std::optional<Range> findSection(const std::vector<std::string> &lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || !sameName(*name, section))
            continue;
        size_t end = i + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> findKey(const std::vector<std::string> &lines, const Range &range, std::string_view key) {
    for (size_t i = range.header + 1; i < range.end; ++i) {
        const auto entry = keyLine(lines[i]);
        if (entry && sameName(entry->key, key))
            return i;
    }
    return std::nullopt;
}

std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// Reading strips blanks at the ends and then one pair of matching quotes; a value that would
// lose something that way is written inside a pair of double quotes, which reading removes.
std::string quotedWhenReadingWouldStrip(std::string value) {
    if (value.empty())
        return value;
    const char first = value.front(), last = value.back();
    const bool quoted = value.size() >= 2 && (first == '"' || first == '\'') && last == first;
    if (isBlank(first) || isBlank(last) || quoted)
        return '"' + value + '"';
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Hexadecimal takes no sign and at most 8 digits, so "0xFFFFFFFF" gives -1; "0x" alone is not
// longer than 2 and falls to the decimal path, where "x" fails.
std::optional<int> ParseIniInteger(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Up to 32 bits, read as the signed value they hold.
        text.remove_prefix(2);
        if (text.size() > 8)
            return std::nullopt;
        uint32_t value = 0;
        for (char c : text) {
            const int d = hexDigit(c);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + uint32_t(d);
        }
        return int32_t(value);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Lets the magnitude reach 2147483648 so that "-2147483648" parses, and stops a long digit
        // string before int64 could overflow; "+2147483648" is then refused below.
        if (value > int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return int(value);
}

// CR LF is one break, so "a\r\n\r\nb" gives "a", "", "b"; a final break adds no empty line, so
// "a\r\n" gives just "a", and empty input gives no lines.
IniFile IniFile::fromBytes(std::string_view bytes) {
    IniFile file;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t stop = bytes.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            file.lines_.emplace_back(bytes.substr(start));
            break;
        }
        file.lines_.emplace_back(bytes.substr(start, stop - start));
        start = stop + 1;
        if (bytes[stop] == '\r' && start < bytes.size() && bytes[start] == '\n')
            ++start;
    }
    return file;
}

// Each line gets CR LF, so "a\nb" comes back as "a\r\nb\r\n".
std::string IniFile::toBytes() const {
    size_t size = 0;
    for (const auto &line : lines_)
        size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto &line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const auto range = findSection(lines_, section);
    if (!range)
        return std::nullopt;
    const auto index = findKey(lines_, *range, key);
    if (!index)
        return std::nullopt;
    // keyLine cannot fail here, since findKey returns only lines that contain "=".
    return std::string(stripQuotes(keyLine(lines_[*index])->value));
}

std::string IniFile::readString(std::string_view section, std::string_view key, const std::string &fallback) const {
    auto found = value(section, key);
    return found ? std::move(*found) : fallback;
}

int IniFile::readInteger(std::string_view section, std::string_view key, int fallback) const {
    const auto found = value(section, key);
    if (!found)
        return fallback;
    return ParseIniInteger(*found).value_or(fallback);
}

// The fallback goes through readInteger as 1 or 0; "2" reads as true, and "yes" or a missing key
// gives the fallback.
bool IniFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    // Key and section pass through oneLine so they stay on one line; only the value is quoted.
    std::string line = oneLine(key) + "=" + quotedWhenReadingWouldStrip(oneLine(value));
    const auto range = findSection(lines_, section);
    if (!range) {
        lines_.push_back("[" + oneLine(section) + "]");
        lines_.push_back(std::move(line));
        return;
    }
    if (const auto index = findKey(lines_, *range, key)) {
        lines_[*index] = std::move(line);
        return;
    }
    // After the section's last non-blank line, so blank lines between sections stay there.
    size_t at = range->end;
    // For "[a]", "x=1", "", "[b]", adding y stops at index 2 and gives "[a]", "x=1", "y=2", "",
    // "[b]"; in a section with no lines, the key goes right after the header.
    while (at > range->header + 1 && trimBlanks(lines_[at - 1]).empty())
        --at;
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), std::move(line));
}

void IniFile::removeKey(std::string_view section, std::string_view key) {
    const auto range = findSection(lines_, section);
    if (!range)
        return;
    // Walks backwards so that erasing a line shifts only lines already visited; every matching key
    // line of the first matching section goes.
    for (size_t i = range->end; i > range->header + 1; --i) {
        const auto entry = keyLine(lines_[i - 1]);
        if (entry && sameName(entry->key, key))
            lines_.erase(lines_.begin() + std::ptrdiff_t(i - 1));
    }
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

// Writes "1" or "0", which readBool reads back as the same value.
void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

} // namespace quorrel

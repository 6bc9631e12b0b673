#pragma once

// The initialisation-file format of tools.ini: "[section]" lines, then "key=value" lines.
// The whole file lives in memory as its lines; every read or write looks up one key, so a
// write replaces that key's value in place and leaves every other line as it was (other
// sections, unknown keys, lines that are no key at all). Section and key names compare
// without regard to ASCII case. Text is bytes (Windows-1251); lines end with CR LF on output.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel {

class IniFile {
public:
    IniFile() = default;

    // Splits at CR LF, LF or a lone CR. Any bytes are accepted, NUL included.
    static IniFile fromBytes(std::string_view bytes);
    // Every line followed by CR LF.
    std::string toBytes() const;

    // The value of the first matching key in the first matching section, with blanks around it
    // and then one matching pair of single or double quotes removed; std::nullopt when the key
    // (a line with "=") is missing. No length limit.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key, const std::string &fallback) const;
    // Decimal (optionally signed) or "0x"/"0X" hexadecimal; anything else gives the fallback.
    int readInteger(std::string_view section, std::string_view key, int fallback) const;
    // An integer; non-zero is true.
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;

    // Replaces the key's value, or adds the key at the end of its section, or adds the section
    // at the end of the file. A value that reading would change (blanks or a pair of quotes at
    // its ends) is written inside double quotes, so it reads back as it was. Line breaks inside
    // the value become blanks, since one key is one line: otherwise a value could start new
    // keys or sections.
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    // Takes every line of the key out of the section that reading looks in; nothing else moves.
    void removeKey(std::string_view section, std::string_view key);
    void writeBool(std::string_view section, std::string_view key, bool value);

    const std::vector<std::string> &lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// The integer rule of the settings file, for a value already stripped of blanks and quotes.
std::optional<int> ParseIniInteger(std::string_view text);

} // namespace quorrel

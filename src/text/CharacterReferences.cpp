/*
 * Replaces character references in a byte string by their characters in the chosen encoding. The
 * main loop copies the text up to each "&", asks readReference whether a reference starts there
 * and copies either its character or the "&" alone. readReference tries a numeric form first, then
 * the named table; characterIn makes the bytes.
 */
#include "text/CharacterReferences.h"

#include "text/Cp1251.h"

#include <QString>

namespace quorrel {
namespace {

struct Named {
    std::string_view name;
    char32_t character;
};

// Names match case-sensitively and only when followed by ";" or ",".
constexpr Named kNamed[] = {{"amp", U'&'}, {"lt", U'<'}, {"gt", U'>'}, {"quot", U'"'}, {"apos", U'\''}, {"nbsp", U' '}};

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

std::string characterIn(char32_t character, OutputEncoding encoding) {
    // NUL, values past Unicode's range and surrogate halves become "?".
    if (character == 0 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return "?";
    const char32_t one[] = {character};
    const QString text = QString::fromUcs4(one, 1);
    return encoding == OutputEncoding::Utf8 ? text.toStdString() : ToCp1251(text);
}

// The reference at the start of rest ("&..."): its character and length, or length 0.
std::size_t readReference(std::string_view rest, OutputEncoding encoding, std::string &character) {
    const auto ends = [&rest](std::size_t at) { return at < rest.size() && (rest[at] == ';' || rest[at] == ','); };
    // Size above 2 keeps rest[2] readable; "&#" alone falls through to the names and matches none.
    if (rest.size() > 2 && rest[1] == '#') {
        const bool hex = rest[2] == 'x' || rest[2] == 'X';
        std::size_t at = hex ? 3 : 2;
        char32_t value = 0;
        const std::size_t first = at;
        // At most 8 digits: "&#x27;" reads 0x27 and returns 6, the reference's length; a ninth
        // digit leaves no terminator, so the text stays.
        while (at < rest.size() && isDigit(rest[at], hex) && at - first < 8) {
            const char c = rest[at];
            // OR-ing 0x20 lowercases a hex letter before subtracting 'a'.
            const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
            value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            ++at;
        }
        if (at == first || !ends(at))
            return 0;
        character = characterIn(value, encoding);
        return at + 1;
    }
    for (const Named &named : kNamed) {
        if (rest.substr(1, named.name.size()) == named.name && ends(1 + named.name.size())) {
            character = characterIn(named.character, encoding);
            return named.name.size() + 2;
        }
    }
    return 0;
}

} // namespace

std::string ResolveCharacterReferences(std::string_view text, OutputEncoding encoding) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, amp - at));
        std::string character;
        const std::size_t length = readReference(text.substr(amp), encoding, character);
        if (length == 0) {
            // Only the "&" is copied and the scan resumes right after it, so "&&amp;" becomes
            // "&&".
            out += '&';
            at = amp + 1;
        } else {
            out += character;
            at = amp + length;
        }
    }
    return out;
}

} // namespace quorrel

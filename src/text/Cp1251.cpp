/*
 * Converts text between Windows-1251 bytes, UTF-16 QStrings and UTF-8 strings. Decoding reads
 * kHighHalf directly for bytes from 0x80 and passes ASCII through. Encoding looks a code point up
 * in ReverseTable, which is built from the same table, so both directions agree. Cp1251 walks
 * UTF-8 with NextUtf8Character and maps each character through Cp1251ByteOf. A character with no
 * byte becomes '?' and sets the caller's lossy flag, which nothing here clears.
 */
#include "text/Cp1251.h"

#include <array>
#include <cstdint>

namespace quorrel {
namespace {

// Unicode code points of the bytes 0x80..0xFF of Windows-1251 (0x98 is unassigned and maps to
// U+0098, as Windows does, so every byte survives a round trip).
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Reverse look-up: code point -> byte, built once. Only the BMP range up to U+2122 is used.
struct ReverseTable {
    // Indexed by code point, with zero meaning no byte; that works because every stored byte is
    // 0x80 or above and ASCII is handled before any look-up.
    std::array<std::uint8_t, 0x2200> byteOf{};
    ReverseTable() {
        for (int i = 0; i < 128; ++i)
            byteOf[kHighHalf[i]] = static_cast<std::uint8_t>(0x80 + i);
    }
};

const ReverseTable &reverseTable() {
    // A function-local static, so the table is filled once, on the first call.
    static const ReverseTable table;
    return table;
}

constexpr char32_t kReplacement = 0xFFFD;

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

} // namespace

std::string ToCp1251(QStringView text, bool *lossy) {
    const auto &reverse = reverseTable();
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < reverse.byteOf.size() && reverse.byteOf[c] != 0) {
            out.push_back(static_cast<char>(reverse.byteOf[c]));
        } else {
            // A surrogate pair is one character and becomes one '?'.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            out.push_back('?');
            if (lossy)
                *lossy = true;
        }
    }
    return out;
}

QString FromCp1251(std::string_view bytes) {
    // Each byte yields exactly one UTF-16 unit, so sizing to the byte count and writing through
    // dst fills the uninitialised string completely.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar *dst = out.data();
    for (unsigned char b : bytes)
        *dst++ = QChar(b < 0x80 ? char16_t(b) : kHighHalf[b - 0x80]);
    return out;
}

int Cp1251ByteOf(char32_t character) {
    if (character < 0x80)
        return static_cast<int>(character);
    const auto &reverse = reverseTable();
    if (character < reverse.byteOf.size() && reverse.byteOf[character] != 0)
        return reverse.byteOf[character];
    return -1;
}

// Requires at < text.size(), since text[at] is read unchecked. Example: bytes D0 96 take the
// two-byte branch, value = 0xD0 & 0x1F = 0x10, then (0x10 << 6) | 0x16 = 0x416, and at advances by
// 2.
char32_t NextUtf8Character(std::string_view text, std::size_t &at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    int length = 0;
    char32_t value = 0;
    char32_t least = 0; // the smallest value of that length: a longer form is no UTF-8
    // Leads 0x80..0xC1 and 0xF5..0xFF keep length 0: continuation bytes, leads of overlong
    // two-byte forms, and leads of values past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    }
    // Each failure advances one byte only, so the bytes after it are read again as possible leads
    // rather than swallowed with a broken sequence.
    if (length == 0 || text.size() - at < static_cast<std::size_t>(length)) {
        ++at;
        return kReplacement;
    }
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[at + static_cast<std::size_t>(k)]);
        if (!continuation(b)) {
            ++at;
            return kReplacement;
        }
        value = (value << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below least 0x800), values past U+10FFFF and
    // encoded surrogate halves.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return kReplacement;
    }
    at += static_cast<std::size_t>(length);
    return value;
}

std::string Cp1251(std::string_view utf8, bool *lossy) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        // Runs of ASCII, most of any page's text, go over whole.
        const std::size_t from = at;
        while (at < utf8.size() && static_cast<unsigned char>(utf8[at]) < 0x80)
            ++at;
        out.append(utf8, from, at - from);
        if (at == utf8.size())
            break;
        // Here at < size and the byte is 0x80 or above, so the call's precondition holds; U+FFFD
        // from a bad byte lies beyond the reverse table and also becomes '?'.
        const int byte = Cp1251ByteOf(NextUtf8Character(utf8, at));
        if (byte < 0) {
            out.push_back('?');
            if (lossy)
                *lossy = true;
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

std::string Utf8FromCp1251(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // As a char16_t, u is below 0x10000, so at most three UTF-8 bytes are needed. Example: u =
        // 0x416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
        const char16_t u = b < 0x80 ? char16_t(b) : kHighHalf[b - 0x80];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

} // namespace quorrel

#pragma once

// Two kinds of text live in std::string here. What the site gives (page text, and the rows made
// of it) is UTF-8, so that it keeps every character on its way to the file. The program's own
// texts (messages, settings, the store's values, the report) are Windows-1251 bytes, as the
// files and the stored values have always been. These routines cross between them and UTF-16.

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace quorrel {

// UTF-16 -> Windows-1251; characters the code page lacks become '?' (and set lossy, when given;
// it is never cleared).
std::string ToCp1251(QStringView text, bool *lossy = nullptr);
inline std::string ToCp1251(const QString &text, bool *lossy = nullptr) { return ToCp1251(QStringView(text), lossy); }

// Windows-1251 -> UTF-16; every byte has a character.
QString FromCp1251(std::string_view bytes);

// UTF-8 (a literal of the source code, or text from the site) as Windows-1251: a character the
// code page lacks, and a byte that is no UTF-8, becomes '?' and sets lossy (never cleared).
std::string Cp1251(std::string_view utf8, bool *lossy = nullptr);

// Windows-1251 -> UTF-8; every byte has a character.
std::string Utf8FromCp1251(std::string_view bytes);

// The Windows-1251 byte of a character, -1 when the code page lacks it.
int Cp1251ByteOf(char32_t character);

// The character of the UTF-8 sequence at text[at], at moved past it; a byte that starts no
// valid sequence is taken alone and gives U+FFFD.
char32_t NextUtf8Character(std::string_view text, std::size_t &at);

} // namespace quorrel

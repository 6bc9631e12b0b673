#pragma once

// The program keeps text as Windows-1251 bytes in std::string, as the site's pages and the
// result files use it; conversion happens only at the edges (browser text, widget text).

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

// A UTF-8 literal of the source code (Russian messages, markers) as Windows-1251 bytes.
std::string Cp1251(std::string_view utf8);

} // namespace quorrel

/*
 * Turns a QString into file bytes: Qt's UTF-8 conversion, or ToCp1251 for Windows-1251.
 */
#include "text/OutputEncoding.h"

#include "text/Cp1251.h"

namespace quorrel {

std::string EncodeOutput(const QString &text, OutputEncoding encoding, bool *lossy) {
    if (encoding == OutputEncoding::Utf8)
        return text.toStdString();
    return ToCp1251(text, lossy);
}

} // namespace quorrel

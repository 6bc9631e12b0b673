/*
 * Converts memo text between stored CR LF line breaks and the LF a text box keeps.
 */
#include "ui/MemoText.h"

namespace quorrel {

QString ToMemoText(QString stored) {
    // This replacement must come before the lone-CR pass, which would otherwise turn each CR LF
    // into two breaks.
    stored.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    stored.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return stored;
}

QString FromMemoText(QString memo) {
    memo.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return memo;
}

} // namespace quorrel

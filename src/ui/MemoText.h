#pragma once

// Memo texts are stored with CR LF between lines; a text box keeps LF only.

#include <QString>

namespace quorrel {

// CR LF and lone CR become LF.
QString ToMemoText(QString stored);
// LF becomes CR LF.
QString FromMemoText(QString memo);

} // namespace quorrel

#pragma once

#include <QString>

namespace quorrel {

// The About text: name, version and purpose, lines separated by LF followed by CR.
QString AboutText(const QString &version);

// The About box: caption "О программе", no icon, one OK button; returns once confirmed.
void ShowAboutBox(const QString &version);

} // namespace quorrel

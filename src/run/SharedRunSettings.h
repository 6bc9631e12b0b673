#pragma once

// The settings of a run that decide what its files hold, passed through a shared store to worker
// copies on other machines, which otherwise keep their own (proxy, delay, sign-in).

#include "core/SettingsFile.h"

#include <QByteArray>

namespace quorrel {

// A JSON object (UTF-8) of the encoding, the excluded users, the city column and the load-more
// bound.
QByteArray EncodeSharedRunSettings(const MainSettings &settings);

// Those settings taken from the text into settings; false (settings unchanged) when the text is
// not such an object.
bool ApplySharedRunSettings(const QByteArray &text, MainSettings &settings);

} // namespace quorrel

#pragma once

class QWidget;

namespace quorrel {

// The forms are designed for Tahoma; where it is missing the platform's default family keeps
// the designed point size.
void ApplyFormFont(QWidget *form, int pointSize);

} // namespace quorrel

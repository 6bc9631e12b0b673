#pragma once

#include <QString>
#include <QWidget>

namespace quorrel {

// Gives a control the object name that tests and GUI drivers find it by, and the accessible name
// screen readers announce (left unset when empty). Returns the control for chained set-up.
template <typename W>
W *Named(W *widget, const char *objectName, const QString &accessibleName) {
    widget->setObjectName(QLatin1String(objectName));
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
    return widget;
}

} // namespace quorrel

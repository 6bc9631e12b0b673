#pragma once

// Finds a window's controls the way GUI drivers do: by objectName. The controls are private to
// their windows; their names are what drivers and scripts rely on.

#include <QList>
#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

// The control of type T named objectName inside window. Throws, failing the test, unless exactly
// one object there carries the name and it is a T: a driver cannot tell two of a name apart.
// Look controls up before a modal loop starts, so the exception never crosses Qt's event loop.
template <class T>
T *control(const QObject *window, const char *objectName) {
    const QString name = QLatin1String(objectName);
    const QList<QObject *> named = window->findChildren<QObject *>(name);
    T *found = named.size() == 1 ? qobject_cast<T *>(named.front()) : nullptr;
    if (!found)
        throw std::runtime_error(std::to_string(named.size()) + " object(s) named \"" + objectName + "\" in \"" +
                                 window->objectName().toStdString() + "\", expected one " +
                                 T::staticMetaObject.className());
    return found;
}

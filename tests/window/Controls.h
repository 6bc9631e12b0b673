#pragma once

// Finding a window's controls the way GUI drivers do: by object name.

#include <QObject>
#include <gtest/gtest.h>

namespace quorrel::test {

// The named descendant of the type; a failure of the test (and null) when there is none.
template <typename T>
T *control(QObject &root, const char *objectName) {
    T *found = root.findChild<T *>(QLatin1String(objectName));
    EXPECT_NE(found, nullptr) << "no control named " << objectName;
    return found;
}

} // namespace quorrel::test

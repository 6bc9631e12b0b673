#include "core/Process.h"

#include <QStringList>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quorrel {

void TrimWorkingSet() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

#define QUORREL_STRINGIFY_(x) #x
#define QUORREL_STRINGIFY(x) QUORREL_STRINGIFY_(x)

QString GetExeVersion() {
#if defined(QUORREL_VERSION_MAJOR) && defined(QUORREL_VERSION_MINOR) && defined(QUORREL_VERSION_PATCH) &&              \
    defined(QUORREL_VERSION_TWEAK)
    // A version given with fewer than four parts leaves the rest empty; they count as 0.
    const char *parts[] = {QUORREL_STRINGIFY(QUORREL_VERSION_MAJOR), QUORREL_STRINGIFY(QUORREL_VERSION_MINOR),
                           QUORREL_STRINGIFY(QUORREL_VERSION_PATCH), QUORREL_STRINGIFY(QUORREL_VERSION_TWEAK)};
    if (!*parts[0])
        return QString();
    QStringList numbers;
    for (const char *part : parts)
        numbers << (*part ? QString::fromLatin1(part) : QStringLiteral("0"));
    return numbers.join(QLatin1Char('.'));
#else
    return QString();
#endif
}

} // namespace quorrel

/*
 * Finds whether the soft file-size limit would stop the web engine: with a finite RLIMIT_FSIZE, a
 * temporary file in the folder is stretched to kEngineFileBytes, and only a failure with EFBIG
 * yields the user's message.
 */
#include "core/FileSizeLimit.h"

#include "text/Cp1251.h"

#include <QDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace quorrel {

std::string EngineFileSizeProblem(const QString &folder) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return {};
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("quorrel-size-XXXXXX")));
    if (!probe.open())
        return {};
    if (::ftruncate(probe.handle(), static_cast<off_t>(kEngineFileBytes)) == 0 || errno != EFBIG)
        return {};
    const std::string reason = std::strerror(EFBIG);
    // rlim_cur is in bytes; dividing by 1024 gives the units of ulimit -f, so 1048576 shows as
    // 1024.
    return Cp1251("Для программы задан предел размера файлов (ulimit -f: ") +
           std::to_string(static_cast<unsigned long long>(limit.rlim_cur) / 1024) +
           Cp1251(" КБ), и встроенный браузер не может создать свои рабочие файлы (") + reason +
           Cp1251("): страницы сайта не загрузятся. Снимите ограничение (ulimit -f unlimited) или увеличьте его и "
                  "запустите сбор снова.");
}

} // namespace quorrel

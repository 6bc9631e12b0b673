/*
 * Checks a run's settings and output folder, before the run and while it goes on. Each check
 * returns the first problem it finds as a Windows-1251 message for the client, and an empty string
 * when nothing is wrong. The start checks run in order: something chosen to collect, a community
 * name, a name usable in file names, then the proxy. The folder is probed by creating and removing
 * a real file, while the check made during the run only looks at it.
 */
#include "run/RunChecks.h"

#include "run/WorkList.h"
#include "site/Proxy.h"
#include "text/CommentCsv.h"
#include "text/Cp1251.h"
#include "text/StringUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace quorrel {

std::string RunCommunityName(const MainSettings &settings) { return Trim(StripSitePrefixes(settings.community)); }

// Returns at the first failed check, so the client is told one problem at a time.
std::string RunRequestProblem(const MainSettings &settings) {
    if (!settings.withAlbums && !settings.withTopics)
        return Cp1251("Не выбрано, что собирать! Отметьте альбомы, обсуждения или и то, и другое.");
    const std::string community = RunCommunityName(settings);
    if (community.empty()) {
        // True when a chosen kind has no IDs listed and so must be listed from the community. For
        // example, albums chosen with IDs given and topics not chosen gives false, and the message
        // then speaks only of the file names.
        const bool listsFromCommunity = (settings.withAlbums && !MemoHasItems(settings.albumIds)) ||
                                        (settings.withTopics && !MemoHasItems(settings.topicIds));
        if (listsFromCommunity)
            return Cp1251("Не указан идентификатор группы! Без него не из чего составить списки альбомов и "
                          "обсуждений: укажите группу или перечислите нужные идентификаторы.");
        return Cp1251("Не указан идентификатор группы! По нему называются итоговые файлы сбора: укажите группу.");
    }
    std::string why;
    // Only the "-albums" form of the name is tested here.
    if (!IsSafeItemFileName(community + "-albums", &why))
        return Cp1251("Идентификатор группы «") + community + Cp1251("» не годится для имени итогового файла: ") + why +
               Cp1251(". Укажите группу так, как она записана в адресе ее страницы.");
    // Every worker would stop on the proxy at its start, and the run would wait for them for ever.
    return ProxyRequestProblem(settings);
}

std::string ProxyRequestProblem(const MainSettings &settings) {
    return ProxyPortProblem(ProxySettings{settings.proxyActive, settings.proxyUser, settings.proxyPassword,
                                          settings.proxyServer, settings.proxyPort});
}

std::string FolderWriteProblem(const QString &folder) {
    const auto problem = [&folder](const std::string &why) {
        return Cp1251("Папка ") + ToCp1251(QDir::toNativeSeparators(folder)) + Cp1251(" недоступна для записи: ") +
               why + Cp1251(". Выберите другую папку или разрешите запись в эту.");
    };
    // A folder typed rather than picked may not exist yet; the run would make no folder later.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return problem(Cp1251("папку не удается создать"));
    // The workers make the item files there and the monitor deletes them after joining.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("quorrel-probe-XXXXXX")));
    if (!probe.open())
        return problem(ToCp1251(probe.errorString()));
    // Removing the probe also proves files can be deleted there, which the joins need later.
    if (!probe.remove())
        return problem(ToCp1251(probe.errorString()));
    return {};
}

// Creates nothing, unlike FolderWriteProblem, so a folder that went away is reported rather than
// quietly made again.
std::string FolderLostProblem(const QString &folder) {
    const QFileInfo info(folder);
    const std::string shown = ToCp1251(QDir::toNativeSeparators(folder));
    if (!info.isDir())
        return Cp1251("Папка результатов ") + shown +
               Cp1251(" пропала во время сбора (удалена или переименована). Сбор остановлен: собранное "
                      "сохранять некуда. Верните папку на место и продолжите сбор (в терминале: --resume) или "
                      "начните его заново.");
    if (!info.isWritable())
        return Cp1251("Папка результатов ") + shown +
               Cp1251(" стала недоступна для записи во время сбора. Сбор остановлен: собранное сохранять некуда. "
                      "Разрешите запись в эту папку и продолжите сбор (в терминале: --resume) или начните его "
                      "заново.");
    return {};
}

} // namespace quorrel

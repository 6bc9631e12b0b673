#include "core/WorkerNote.h"

#include "text/Cp1251.h"

#include <QFile>
#include <QSaveFile>

namespace quorrel {

namespace {

// A note is one line of a host's heartbeat and a report's reason, not a log.
constexpr qsizetype kMaxNoteChars = 300;

} // namespace

void LeaveWorkerNote(const std::string &why) {
    const QString path = qEnvironmentVariable(kWorkerNoteVariable);
    if (path.isEmpty())
        return;
    const QString line = FromCp1251(why).section(QLatin1Char('\n'), 0, 0).trimmed().left(kMaxNoteChars);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray bytes = line.toUtf8();
        if (file.write(bytes) == bytes.size())
            file.commit();
    }
}

QString TakeWorkerNote(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString note = QString::fromUtf8(file.read(4 * kMaxNoteChars)).trimmed();
    file.close();
    file.remove();
    return note;
}

} // namespace quorrel

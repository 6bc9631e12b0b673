#include "text/TextFile.h"

#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/StringUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

namespace quorrel {
namespace {

[[noreturn]] void fail(const char *what, const QString &path, const QString &reason) {
    throw Error(Cp1251(what) + ToCp1251(QDir::toNativeSeparators(path)) + ": " + ToCp1251(reason));
}

} // namespace

std::vector<std::string> ReadTextLines(const QString &path) {
    if (QFileInfo(path).isDir())
        fail("Не удалось прочитать файл ", path, QStringLiteral("это папка"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("Не удалось прочитать файл ", path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail("Не удалось прочитать файл ", path, file.errorString());
    return SplitLines(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void SaveTextLines(const QString &path, const std::vector<std::string> &lines) {
    SaveTextBytes(path, JoinLines(lines));
}

void SaveTextBytes(const QString &path, const std::string &bytes) {
    TextFileSave file(path);
    file.append(bytes);
    file.commit();
}

TextFileSave::TextFileSave(const QString &path) : path_(path), file_(std::make_unique<QSaveFile>(path)) {
    // Unbuffered: the blocks are large, and every write reports its own failure.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail("Не удалось записать файл ", path_, file_->errorString());
    pending_.reserve(kBlock);
}

TextFileSave::~TextFileSave() = default;

void TextFileSave::writeOut(std::string_view more) {
    write(pending_);
    pending_.clear();
    if (more.size() >= kDirect)
        write(more);
    else
        pending_.append(more);
}

void TextFileSave::write(std::string_view bytes) {
    const auto size = static_cast<qint64>(bytes.size());
    if (size == 0)
        return;
    // A write the disk takes only in part (it filled up on the way) reports no error; the rest
    // is written again, so that the one that fails says why ("No space left on device").
    for (qint64 done = 0; done < size;) {
        errno = 0;
        const qint64 n = file_->write(bytes.data() + done, size - done);
        if (n <= 0 || file_->error() != QFileDevice::NoError) {
            const int code = errno;
            QString reason = file_->errorString();
            if (file_->error() == QFileDevice::NoError)
                reason = code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : QStringLiteral("запись не прошла");
            file_->cancelWriting();
            fail("Не удалось записать файл ", path_, reason);
        }
        done += n;
    }
#ifdef Q_OS_LINUX
    // The block starts on its way to the disk now, while the next ones are made: the flush at
    // commit() then waits for the last few alone, not for the whole file. Only a hint, so its
    // failure is no failure of the save.
    if (const int fd = file_->handle(); fd >= 0)
        ::sync_file_range(fd, written_, size, SYNC_FILE_RANGE_WRITE);
#endif
    written_ += size;
}

void TextFileSave::commit() {
    write(pending_);
    pending_.clear();
    // commit() alone is not enough: it has been seen to succeed when the flush of a small
    // buffered write failed on a full disk, leaving an empty file in place of the old one. So
    // every write and the flush are checked, before the temporary file takes the old one's
    // place.
    if (!file_->flush() || file_->error() != QFileDevice::NoError) {
        const QString reason = file_->errorString();
        file_->cancelWriting();
        fail("Не удалось записать файл ", path_, reason);
    }
    if (!file_->commit())
        fail("Не удалось записать файл ", path_, file_->errorString());
    // The last word is the file on disk: a short file here must not pass for a saved one.
    const qint64 onDisk = QFileInfo(path_).size();
    if (onDisk != written_)
        fail("Не удалось записать файл ", path_,
             QStringLiteral("на диске %1 байт вместо %2").arg(onDisk).arg(written_));
}

} // namespace quorrel

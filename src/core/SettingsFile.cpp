#include "core/SettingsFile.h"

#include "core/IniFile.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/FileEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace quorrel {

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

QByteArray lockPath(const QString &path) { return QFile::encodeName(path + QStringLiteral(".lock")); }

// The keys whose values are checked, read with the window's design-time defaults in place of a
// value that cannot be used.
class CheckedReader {
public:
    CheckedReader(const IniFile &ini, std::vector<std::string> *warnings) : ini_(ini), warnings_(warnings) {}

    // A check box: any integer, non-zero is ticked; missing reads as unticked.
    bool flag(const char *section, const char *key, bool designDefault) {
        const std::optional<std::string> text = ini_.value(section, key);
        if (!text)
            return false;
        if (const std::optional<int> value = ParseIniInteger(*text))
            return *value != 0;
        warn(section, key, designDefault ? 1 : 0);
        return designDefault;
    }

    // An integer kept as it stands: a missing key gives the default without a word.
    int integer(const char *section, const char *key, int designDefault) {
        const std::optional<std::string> text = ini_.value(section, key);
        if (!text)
            return designDefault;
        if (const std::optional<int> value = ParseIniInteger(*text))
            return *value;
        warn(section, key, designDefault);
        return designDefault;
    }

    // A limit in seconds: a missing key gives the default without a word.
    int limit(const char *section, const char *key, int designDefault) {
        const std::optional<std::string> text = ini_.value(section, key);
        if (!text)
            return designDefault;
        const std::optional<int> value = ParseIniInteger(*text);
        if (value && *value >= kMinLimitSec && *value <= kMaxLimitSec)
            return *value;
        warn(section, key, designDefault);
        return designDefault;
    }

    // The encoding of the files: a missing key gives the default without a word.
    OutputEncoding encoding(const char *section, const char *key, OutputEncoding designDefault) {
        const std::optional<std::string> text = ini_.value(section, key);
        if (!text)
            return designDefault;
        if (const std::optional<OutputEncoding> value = EncodingFromName(*text))
            return *value;
        warn(section, key, EncodingName(designDefault));
        return designDefault;
    }

private:
    void warn(const char *section, const char *key, int used) { warn(section, key, std::to_string(used)); }
    void warn(const char *section, const char *key, const std::string &used) {
        if (warnings_)
            warnings_->push_back(Cp1251("Недопустимое значение ключа ") + section + "/" + key +
                                 Cp1251(" в файле настроек, взято значение по умолчанию ") + used +
                                 Cp1251(". Сохраните настройки, чтобы записать его в файл."));
    }

    const IniFile &ini_;
    std::vector<std::string> *warnings_;
};

std::string scrambled(const std::string &text) { return Base64Encode(ScrambleText(text, ScrambleKey(), false)); }
std::string unscrambled(const std::string &text) { return ScrambleText(Base64Decode(text), ScrambleKey(), true); }

// How a setting is kept in the file.
enum class Stored {
    Text,          // as it stands
    Scrambled,     // scrambled, then Base64
    Base64,        // Base64 of the text (memos, CR LF between lines)
    Flag,          // a check box: 0 or 1
    Integer,       // kept as it stands, whatever its range
    Limit,         // seconds, kMinLimitSec .. kMaxLimitSec
    ProxyPassword, // scrambled, as the sign-in password; see readProxyPassword
    Encoding,      // EncodingName's word
};

using SettingField = std::variant<std::string MainSettings::*, int MainSettings::*, bool MainSettings::*,
                                  OutputEncoding MainSettings::*>;

struct StoredSetting {
    const char *section;
    const char *key;
    Stored how;
    SettingField field;
};

// Where each setting is kept: the sections and keys are those older copies and worker copies
// read, and are never renamed. A save writes them in this order.
const StoredSetting kStoredSettings[] = {
    {"vk", "username", Stored::Scrambled, &MainSettings::login},
    {"vk", "password", Stored::Scrambled, &MainSettings::password},
    {"param", "group", Stored::Text, &MainSettings::community},
    {"param", "sleep", Stored::Integer, &MainSettings::delayMs},
    {"param", "withcity", Stored::Flag, &MainSettings::withCity},
    {"param", "withoutids", Stored::Base64, &MainSettings::excludedUsers},
    {"param", "withalbums", Stored::Flag, &MainSettings::withAlbums},
    {"copy-param", "albums", Stored::Base64, &MainSettings::albumIds},
    {"param", "withtopics", Stored::Flag, &MainSettings::withTopics},
    {"copy-param", "topics", Stored::Base64, &MainSettings::topicIds},
    {"proxy", "active", Stored::Flag, &MainSettings::proxyActive},
    {"proxy", "user", Stored::Text, &MainSettings::proxyUser},
    {"proxy", "password", Stored::ProxyPassword, &MainSettings::proxyPassword},
    {"proxy", "server", Stored::Text, &MainSettings::proxyServer},
    {"proxy", "port", Stored::Text, &MainSettings::proxyPort},
    {"param", "pagetimeout", Stored::Limit, &MainSettings::pageTimeoutSec},
    {"param", "loadmorebound", Stored::Limit, &MainSettings::loadMoreBoundSec},
    {"api", "use", Stored::Flag, &MainSettings::apiSource},
    {"api", "token", Stored::Scrambled, &MainSettings::apiToken},
    {"api", "rate", Stored::Integer, &MainSettings::apiRate},
    {"param", "encoding", Stored::Encoding, &MainSettings::outputEncoding},
    {"store", "address", Stored::Text, &MainSettings::storeAddress},
    {"store", "host", Stored::Text, &MainSettings::hostName},
    {"store", "waithosts", Stored::Integer, &MainSettings::waitHostsSec},
};

// Files of older copies hold the proxy password in the clear under this key of its section.
const char kPlainProxyPasswordKey[] = "pass";

// A value in the clear under the older key, when there is one, is the newer (an older copy that
// saved the file wrote it and left the scrambled one as it was); the next save moves it.
std::string readProxyPassword(const IniFile &ini, const StoredSetting &setting) {
    const std::string plain = ini.readString(setting.section, kPlainProxyPasswordKey, "");
    return plain.empty() ? unscrambled(ini.readString(setting.section, setting.key, "")) : plain;
}

// The member a setting is kept in, of type T.
template <typename T>
T &member(MainSettings &s, const StoredSetting &setting) {
    return s.*std::get<T MainSettings::*>(setting.field);
}
template <typename T>
const T &member(const MainSettings &s, const StoredSetting &setting) {
    return s.*std::get<T MainSettings::*>(setting.field);
}

void readSetting(const IniFile &ini, CheckedReader &checked, const StoredSetting &setting, MainSettings &s) {
    static const MainSettings design;
    const char *section = setting.section;
    const char *key = setting.key;
    switch (setting.how) {
    case Stored::Text:
        member<std::string>(s, setting) = ini.readString(section, key, "");
        return;
    case Stored::Scrambled:
        member<std::string>(s, setting) = unscrambled(ini.readString(section, key, ""));
        return;
    case Stored::Base64:
        member<std::string>(s, setting) = Base64Decode(ini.readString(section, key, ""));
        return;
    case Stored::Flag:
        member<bool>(s, setting) = checked.flag(section, key, member<bool>(design, setting));
        return;
    case Stored::Integer:
        member<int>(s, setting) = checked.integer(section, key, member<int>(design, setting));
        return;
    case Stored::Limit:
        member<int>(s, setting) = checked.limit(section, key, member<int>(design, setting));
        return;
    case Stored::ProxyPassword:
        member<std::string>(s, setting) = readProxyPassword(ini, setting);
        return;
    case Stored::Encoding:
        member<OutputEncoding>(s, setting) = checked.encoding(section, key, member<OutputEncoding>(design, setting));
        return;
    }
}

void writeSetting(IniFile &ini, const StoredSetting &setting, const MainSettings &s) {
    const char *section = setting.section;
    const char *key = setting.key;
    switch (setting.how) {
    case Stored::Text:
        ini.writeString(section, key, member<std::string>(s, setting));
        return;
    case Stored::Scrambled:
        ini.writeString(section, key, scrambled(member<std::string>(s, setting)));
        return;
    case Stored::Base64:
        ini.writeString(section, key, Base64Encode(member<std::string>(s, setting)));
        return;
    case Stored::Flag:
        ini.writeBool(section, key, member<bool>(s, setting));
        return;
    case Stored::Integer:
    case Stored::Limit:
        ini.writeInteger(section, key, member<int>(s, setting));
        return;
    case Stored::ProxyPassword:
        ini.writeString(section, key, scrambled(member<std::string>(s, setting)));
        ini.removeKey(section, kPlainProxyPasswordKey);
        return;
    case Stored::Encoding:
        ini.writeString(section, key, EncodingName(member<OutputEncoding>(s, setting)));
        return;
    }
}

// Bytes a text file never holds: control characters other than the blanks and line ends.
bool holdsBinaryBytes(const QByteArray &bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\v' && b != '\f') || b == 0x7F;
    });
}

bool blank(const QByteArray &bytes) { return bytes.trimmed().isEmpty(); }

// The line for the log when the file is no settings file of this program (random bytes, another
// kind of file put in its place): said, since its settings would silently go back to the
// defaults. Empty for a settings file, or a file with nothing in it.
std::string damageNote(const QString &path, const QByteArray &bytes, const IniFile &ini) {
    if (blank(bytes))
        return std::string();
    const bool anySetting = std::any_of(std::begin(kStoredSettings), std::end(kStoredSettings),
                                        [&ini](const StoredSetting &setting) {
                                            return ini.value(setting.section, setting.key).has_value() ||
                                                   (setting.how == Stored::ProxyPassword &&
                                                    ini.value(setting.section, kPlainProxyPasswordKey).has_value());
                                        });
    const bool binary = holdsBinaryBytes(bytes);
    const std::string file = ToCp1251(QDir::toNativeSeparators(path));
    if (!anySetting)
        return Cp1251("Файл настроек ") + file + Cp1251(" не является файлом настроек программы (") +
               Cp1251(binary ? "в нем двоичные данные, а не текст" : "в нем нет ни одного ее параметра") +
               Cp1251("): используются настройки по умолчанию.");
    if (binary)
        return Cp1251("Файл настроек ") + file +
               Cp1251(" поврежден (в нем двоичные данные, а не текст): настройки, которые не удалось прочитать, "
                      "взяты по умолчанию.");
    return std::string();
}

[[noreturn]] void throwUnableToWrite(const QString &path) { throw Error("Unable to write to " + ToCp1251(path)); }

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string readReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return Cp1251("нет прав на чтение");
    case EISDIR:
        return Cp1251("это папка, а не файл");
    case ELOOP:
        return Cp1251("символические ссылки ведут по кругу");
    default:
        return Cp1251("ошибка чтения (") + std::strerror(error) + ")";
    }
}

// The file's bytes; std::nullopt when there is no such file. Opened without waiting, so that
// a named pipe in its place cannot hold the program at its start.
std::optional<QByteArray> readSettingsBytes(const QString &path) {
    Descriptor file{::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw SettingsReadError(path, readReason(errno));
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        throw SettingsReadError(path, readReason(errno));
    if (S_ISDIR(info.st_mode))
        throw SettingsReadError(path, readReason(EISDIR));
    if (!S_ISREG(info.st_mode))
        throw SettingsReadError(path, Cp1251("это не обычный файл"));
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw SettingsReadError(path, readReason(errno));
        }
        bytes.append(buffer, qsizetype(got));
    }
}

// The file a save replaces: the path itself, or where its chain of symbolic links ends (made
// when missing). Replacing the link by renaming over it would leave the user's file stale.
QString fileBehindLinks(const QString &path) {
    constexpr int kMaxLinks = 40; // as the kernel allows
    QString file = path;
    for (int links = 0;; ++links) {
        const QByteArray name = QFile::encodeName(file);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return file;
        if (links == kMaxLinks)
            throwUnableToWrite(path);
        std::string target(std::size_t(PATH_MAX), '\0');
        const ssize_t size = ::readlink(name.constData(), target.data(), target.size());
        if (size <= 0 || std::size_t(size) >= target.size())
            throwUnableToWrite(path);
        target.resize(std::size_t(size));
        const QString next = QFile::decodeName(QByteArray(target.data(), qsizetype(target.size())));
        // A relative target counts from the link's own folder.
        file = next.startsWith(QLatin1Char('/')) ? next : QFileInfo(file).path() + QLatin1Char('/') + next;
    }
}

} // namespace

SettingsReadError::SettingsReadError(const QString &path, const std::string &reason)
    : Error(Cp1251("Не удалось прочитать файл настроек ") + ToCp1251(path) + ": " + reason + "."), reason_(reason) {}

std::string ScrambleText(const std::string &text, const std::string &key, bool decode) {
    if (key.empty())
        return text;
    std::string out(text);
    const size_t m = key.size();
    for (size_t i = 0; i < out.size(); ++i) {
        // Position i + 1 (counted from 1) takes key position ((i + 1) mod m) + 1.
        const auto k = static_cast<unsigned char>(key[(i + 1) % m]);
        const auto b = static_cast<unsigned char>(out[i]);
        out[i] = static_cast<char>(decode ? b - k : b + k);
    }
    return out;
}

std::string Base64Encode(const std::string &data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 |
                           uint32_t(uint8_t(data[i + 2]));
        out += kBase64Alphabet[n >> 18 & 63];
        out += kBase64Alphabet[n >> 12 & 63];
        out += kBase64Alphabet[n >> 6 & 63];
        out += kBase64Alphabet[n & 63];
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        uint32_t n = uint32_t(uint8_t(data[i])) << 16;
        if (rest == 2)
            n |= uint32_t(uint8_t(data[i + 1])) << 8;
        out += kBase64Alphabet[n >> 18 & 63];
        out += kBase64Alphabet[n >> 12 & 63];
        out += rest == 2 ? kBase64Alphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(const std::string &text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    char group[4];
    int filled = 0;
    for (char c : text) {
        if (c != '=' && base64Value(c) < 0)
            continue; // line breaks and other strangers are skipped
        group[filled++] = c;
        if (filled < 4)
            continue;
        filled = 0;
        // A group padded in its first two places holds no byte; decoding ends there.
        if (group[0] == '=' || group[1] == '=')
            break;
        const int a = base64Value(group[0]), b = base64Value(group[1]);
        out += char(a << 2 | b >> 4);
        if (group[2] == '=')
            break;
        const int c3 = base64Value(group[2]);
        out += char((b & 15) << 4 | c3 >> 2);
        if (group[3] == '=')
            break;
        out += char((c3 & 3) << 6 | base64Value(group[3]));
    }
    return out; // an incomplete group at the end is dropped
}

const std::string &ScrambleKey() {
    static const std::string key = QUORREL_SCRAMBLE_KEY;
    return key;
}

bool IsFileLocked(const QString &path) {
    const int fd = ::open(lockPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // no copy has ever written it, or we may not look: nothing to wait for
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also drops the shared lock, if we got it
    return locked;
}

SettingsWriteLock::SettingsWriteLock(const QString &path) {
    fd_ = ::open(lockPath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

SettingsWriteLock::~SettingsWriteLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool WaitWhileFileLocked(const QString &path, const std::function<void()> &processMessages, int maxTests,
                         std::chrono::milliseconds interval) {
    for (int tests = 1;; ++tests) {
        if (!IsFileLocked(path))
            return true;
        if (tests >= maxTests)
            return false;
        std::this_thread::sleep_for(interval);
        if (processMessages)
            processMessages();
    }
}

std::optional<MainSettings> LoadSettingsFile(const QString &path, std::vector<std::string> *warnings) {
    const std::optional<QByteArray> read = readSettingsBytes(path);
    if (!read)
        return std::nullopt; // missing: the window keeps its own defaults
    const QByteArray &bytes = *read;
    const IniFile ini = IniFile::fromBytes(std::string_view(bytes.constData(), size_t(bytes.size())));

    if (warnings)
        if (std::string note = damageNote(path, bytes, ini); !note.empty())
            warnings->push_back(std::move(note));

    CheckedReader checked(ini, warnings);
    MainSettings s;
    for (const StoredSetting &setting : kStoredSettings)
        readSetting(ini, checked, setting, s);
    return s;
}

void SaveSettingsFile(const QString &path, const MainSettings &s) {
    // Another writer holding the lock is not waited for here (the window has done its waiting):
    // the rename below keeps the file whole either way, and the last writer wins.
    SettingsWriteLock lock(path);

    const QString file = fileBehindLinks(path);

    // Keys are replaced in the file as it stands; whatever else it holds stays. A file that is
    // there but cannot be read is not replaced: what it holds would be lost.
    IniFile ini;
    try {
        if (const std::optional<QByteArray> bytes = readSettingsBytes(file))
            ini = IniFile::fromBytes(std::string_view(bytes->constData(), size_t(bytes->size())));
    } catch (const SettingsReadError &) {
        throwUnableToWrite(path);
    }

    for (const StoredSetting &setting : kStoredSettings)
        writeSetting(ini, setting, s);

    // Written whole to a new file beside the old one and renamed over it: a crash or a reader
    // at this moment sees the old file or the new one, never half of one. The new file is
    // owner-only from its creation on (it holds the sign-in name and the passwords), so nobody
    // can open it in between and read what gets written later.
    const std::string bytes = ini.toBytes();
    QTemporaryFile fresh(file + QStringLiteral(".XXXXXX"));
    if (!fresh.open() || fresh.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !fresh.flush() ||
        ::fsync(fresh.handle()) != 0)
        throwUnableToWrite(path); // the half-written new file is removed with `fresh`
    if (::rename(QFile::encodeName(fresh.fileName()).constData(), QFile::encodeName(file).constData()) != 0)
        throwUnableToWrite(path);
    fresh.setAutoRemove(false); // it is the settings file now
}

} // namespace quorrel

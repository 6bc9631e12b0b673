#pragma once

// tools.ini: the settings of a copy (those the main window shows), and how worker copies receive
// the settings of a run.

#include "core/SettingLimits.h"
#include "text/Error.h"
#include "text/OutputEncoding.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorrel {

// The settings as the controls hold them, texts in Windows-1251 (memos with CR LF between
// lines). Member defaults are the window's design-time defaults; a file that exists but lacks a
// key gives that key's reading default instead (false for the check boxes, the default delay,
// empty texts). The keys each member is stored under, and how, are listed in SettingsFile.cpp.
struct MainSettings {
    std::string login;    // scrambled in the file
    std::string password; // scrambled in the file, when no keyring holds it
    std::string community;
    int delayMs = kDefaultDelayMs; // as stored (the window's field clamps it)
    bool withCity = false;
    std::string excludedUsers; // the memo text, a user a line
    bool withAlbums = true;
    std::string albumIds; // the memo text, an album a line
    bool withTopics = true;
    std::string topicIds; // the memo text, a topic a line
    bool proxyActive = false;
    std::string proxyUser, proxyPassword, proxyServer, proxyPort;
    // How long a page may take to load, and how long a load-more cycle may go without its
    // element or without growth, before each gives up. They have no field in the window; the
    // file carries them to the workers.
    int pageTimeoutSec = kDefaultPageTimeoutSec;
    int loadMoreBoundSec = kDefaultLoadMoreBoundSec;
    // Where a run reads the community: the site's pages in the browser (false, as ever) or the
    // site's JSON API with the user's access token, which is kept like the passwords.
    bool apiSource = false;
    std::string apiToken;
    int apiRate = kDefaultApiRate; // requests a second; used within kMinApiRate..kMaxApiRate
    // Of every file a run writes.
    OutputEncoding outputEncoding = OutputEncoding::Cp1251;
    // A PostgreSQL store shared with worker hosts on other machines (postgresql://USER@HOST:PORT/DB,
    // never a password); empty: this machine's own store. hostName: this machine as the run's
    // report names it; empty: the machine's host name.
    std::string storeAddress;
    std::string hostName;
    // How long the run waits while no worker host takes its items (used within kMinWaitHostsSec ..
    // kMaxWaitHostsSec); no field in the window.
    int waitHostsSec = kDefaultWaitHostsSec;
};

// Additive scramble of the sign-in fields and the proxy password: byte i (from 1) uses key byte (i mod m) + 1.
std::string ScrambleText(const std::string &text, const std::string &key, bool decode);
std::string Base64Encode(const std::string &data);
std::string Base64Decode(const std::string &text);

// The build's scramble key.
const std::string &ScrambleKey();

// True when another process holds the file's write lock (a copy writing it at this moment).
bool IsFileLocked(const QString &path);

// The write lock of a settings file: an advisory lock (flock) on path + ".lock", which is
// created beside the file and left there. Taken without waiting; owned() tells whether it was
// got. Released when the object goes, or when its process ends, however it ends.
class SettingsWriteLock {
public:
    explicit SettingsWriteLock(const QString &path);
    ~SettingsWriteLock();
    SettingsWriteLock(const SettingsWriteLock &) = delete;
    SettingsWriteLock &operator=(const SettingsWriteLock &) = delete;
    bool owned() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Waits while IsFileLocked(path): at most maxTests tests, interval apart, calling
// processMessages between them (the window passes QCoreApplication::processEvents so it stays
// alive). Returns true when the file was free, false when the caller should use it anyway.
bool WaitWhileFileLocked(const QString &path, const std::function<void()> &processMessages, int maxTests = 50,
                         std::chrono::milliseconds interval = std::chrono::milliseconds(100));

// A settings file that is there but cannot be read (no read permission, a folder of that name,
// a read error). what() is the message for the user, naming the file and the reason
// (Windows-1251); reason() is the reason alone.
class SettingsReadError : public Error {
public:
    SettingsReadError(const QString &path, const std::string &reason);
    const std::string &reason() const { return reason_; }

private:
    std::string reason_;
};

// Reads the file; std::nullopt when it does not exist (a link to a missing file included).
// Throws SettingsReadError when it exists but cannot be read: defaults shown in its place would
// later be saved over the user's settings. Garbage, binary bytes, very long lines and missing
// sections never fail: what can be read is read, the rest keeps its default. A key that is
// present but cannot be used (a check box that is no integer, a limit that is no integer or
// lies outside kMinLimitSec .. kMaxLimitSec, a delay that is no integer, an encoding it does
// not know) takes the window's
// design-time default instead, and warnings, when given, receives a line naming it
// (Windows-1251) for the log. A file that holds something but no setting, or bytes that no text
// holds, is named in a warning too.
std::optional<MainSettings> LoadSettingsFile(const QString &path, std::vector<std::string> *warnings = nullptr);

// Writes the whole file to a temporary file beside it and renames it over the old one, owner
// read/write only. A path that is a symbolic link (or a chain of them) is written through: the
// file it ends at is replaced, the link stays. An old file that cannot be read is never
// replaced. Throws quorrel::Error("Unable to write to " + path) on failure.
void SaveSettingsFile(const QString &path, const MainSettings &settings);

} // namespace quorrel

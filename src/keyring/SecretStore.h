#pragma once

// A store of secrets (passwords) by key, answering synchronously.

#include <set>
#include <string>
#include <utility>

namespace quorrel {

// What reading a key gave: its value, or that none is kept, or no answer at all (the store
// failed, timed out or refused): then nothing is known of the value it may keep.
struct SecretReading {
    enum class Outcome { Found, Missing, Failed };
    Outcome outcome = Outcome::Missing;
    std::string value; // Found only
};

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // True when the store can be asked at all; a store that fails later says so by its answers.
    virtual bool available() = 0;
    virtual SecretReading read(const std::string &key) = 0;
    // False when the value was not kept.
    virtual bool write(const std::string &key, const std::string &value) = 0;
    // True when no value is kept under key afterwards (none was there counts).
    virtual bool remove(const std::string &key) = 0;

    // True the first time only: the copy says once that its passwords stay in the settings file.
    bool firstFileKeepingNote() { return !std::exchange(fileKeepingNoted_, true); }

    // The keys this copy could not read: their values are unknown here, so an empty password
    // saved by this copy must not take them away. A key is known again once read or written.
    void setUnread(const std::string &key, bool unread) {
        if (unread)
            unread_.insert(key);
        else
            unread_.erase(key);
    }
    bool unread(const std::string &key) const { return unread_.count(key) > 0; }

private:
    bool fileKeepingNoted_ = false;
    std::set<std::string> unread_;
};

} // namespace quorrel

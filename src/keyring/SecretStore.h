#pragma once

// A store of secrets (passwords) by key, answering synchronously.

#include <optional>
#include <string>
#include <utility>

namespace quorrel {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // True when the store can be asked at all; a store that fails later says so by its answers.
    virtual bool available() = 0;
    // The value kept under key; std::nullopt when there is none or the store did not answer.
    virtual std::optional<std::string> read(const std::string &key) = 0;
    // False when the value was not kept.
    virtual bool write(const std::string &key, const std::string &value) = 0;
    // True when no value is kept under key afterwards (none was there counts).
    virtual bool remove(const std::string &key) = 0;

    // True the first time only: the copy says once that its passwords stay in the settings file.
    bool firstFileKeepingNote() { return !std::exchange(fileKeepingNoted_, true); }

private:
    bool fileKeepingNoted_ = false;
};

} // namespace quorrel

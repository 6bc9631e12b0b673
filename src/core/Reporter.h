#pragma once

#include <string>

namespace quorrel {

// The two ways the program tells the user what happened. Work modules receive one of these
// instead of reaching for the window. Texts are Windows-1251.
class Reporter {
public:
    virtual ~Reporter() = default;

    // A failure that ends or spoils a run: a time-stamped line in log.txt, then a message box.
    virtual void reportFailure(const std::string &message) = 0;

    // A recoverable page problem or a progress notice; visible only in diagnostic mode.
    virtual void showNotice(const std::string &heading, const std::string &detail) = 0;
};

} // namespace quorrel

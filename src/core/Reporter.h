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

    // A wait of the run the user should know of, as one line saying what it waits for and until
    // when: told at once, not only in diagnostic mode.
    virtual void tellWait(const std::string &line) { (void)line; }
};

} // namespace quorrel

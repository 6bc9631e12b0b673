#pragma once

// Adding each commenter's city to the lines of a joined comment file.

#include "core/Host.h"
#include "post/CityLookup.h"
#include "text/CommentCsv.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorrel {

// How a city pass went, counted in commenters (authors, each once).
struct CityPass {
    int commenters = 0;  // authors of the file's lines
    int withCity = 0;    // whose profile names a city
    int withoutCity = 0; // whose profile was read and names none
    int notObtained = 0; // whose profile could not be read, or was not asked for after a stop
    std::string problem; // the last reason a profile was not read ("id5: ..."), Windows-1251
    bool complete() const { return notObtained == 0; }
};

// Rewrites source as destination (the same path in a run) with the city of each comment's author
// appended to the line as one more field (the city column), written like every other field.
// The author id is taken from its column as stored; each author's profile (ProfileNameOf) is
// looked up once per call, authors whose ids differ only in the case of Latin letters counting
// as one. An author without a city gets no field; neither does one whose profile could not be
// read, but that one is counted as not obtained, never as having no city. After kGiveUpAfter
// authors in a row whose profiles could not be read the site is asked no more: the remaining
// authors are not obtained. The header line stays as it is. gauge counts the lines handled
// (range: all lines). Once stop is requested the remaining lines are passed over and the file
// is saved with what was found. A missing source writes nothing and counts no commenter.
// Throws Error naming the file when it cannot be read or saved; the save goes through a
// temporary file, so a failure leaves the old file whole.
CityPass AddCommenterCities(CommentKind kind, const QString &source, const QString &destination, CityLookup &lookup,
                            const StopFlag &stop, MessagePump &pump, ProgressSink &gauge);

inline constexpr int kGiveUpAfter = 5;

// The profile names (ProfileNameOf the author id column, UTF-8 whatever the file's encoding) of
// source's lines, each author once as AddCommenterCities counts them, in the order of the lines. A missing source has
// none; throws Error naming the file when it cannot be read.
std::vector<std::string> CommenterProfileNames(CommentKind kind, const QString &source);

// An author's answer by profile name (UTF-8), the city UTF-8 as the site gives it: the file's
// encoding is made where the city is written. Nothing when the author is not asked (counted as not obtained, the last
// reason standing for it).
using CityAnswerOf = std::function<std::optional<CityAnswer>(const std::string &profileName)>;

// AddCommenterCities with the answers of answerOf, asked once per author and never after a stop.
CityPass RewriteWithCities(CommentKind kind, const QString &source, const QString &destination,
                           const CityAnswerOf &answerOf, const StopFlag &stop, MessagePump &pump, ProgressSink &gauge);

} // namespace quorrel

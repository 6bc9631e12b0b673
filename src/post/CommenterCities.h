#pragma once

// Adding each commenter's city to the lines of a joined comment file.

#include "core/Host.h"
#include "post/CityLookup.h"
#include "text/CommentCsv.h"

#include <QString>

namespace quorrel {

// Rewrites source as destination (the same path in a run) with the city of each comment's author
// appended to the line as one more field (the city column), written like every other field.
// The author id is taken from its column as stored; each author's profile ("id" + that field) is
// looked up once per call, authors whose ids differ only in the case of Latin letters counting
// as one, and an author without a city gets no field. The header line stays as it is. gauge
// counts the lines handled (range: all lines). Once stop is requested the remaining lines are
// passed over and the file is saved with what was found. A missing source writes nothing.
// Throws Error naming the file when it cannot be read or saved; the save goes through a
// temporary file, so a failure leaves the old file whole.
void AddCommenterCities(CommentKind kind, const QString &source, const QString &destination, CityLookup &lookup,
                        const StopFlag &stop, MessagePump &pump, ProgressSink &gauge);

} // namespace quorrel

#pragma once

// The city pass of a joined comment file with the cities the site's API gives.

#include "core/Host.h"
#include "post/CommenterCities.h"
#include "text/CommentCsv.h"

#include <QString>

#include <cstddef>

namespace quorrel {

namespace api {
class SiteApi;
}

// The most people one call asks for: the API's own limit for one request.
inline constexpr std::size_t kPeoplePerCall = 1000;

// Rewrites source as destination like AddCommenterCities, each author asked once through
// api.people() in calls of up to kPeoplePerCall people (no profile page is read), the cities
// written in the file's own encoding. An author the API does not know is counted as not obtained
// («профиль не найден»), as are the authors of a call the API failed (its reason). A refused
// token or a captcha escapes as ApiFailure for the run to answer; nothing is written then. After
// a stop no call is made, and the file is saved with what was found.
CityPass AddApiCommenterCities(api::SiteApi &api, CommentKind kind, const QString &source, const QString &destination,
                               const StopFlag &stop, MessagePump &pump, ProgressSink &gauge);

} // namespace quorrel

#pragma once

// The reasons an API request failed, in the run's words (Windows-1251), as the report shows them.

#include <QString>

#include <string>

namespace quorrel::api {

// "API: <code> <the API's message>", with a Russian gloss for the codes the run tells apart.
std::string ApiErrorReason(int code, const QString &message);
// The network gave no answer: what it said instead.
std::string NoAnswerReason(const QString &detail);
std::string TimedOutReason();
std::string LostReplyReason();
std::string HttpStatusReason(int status);
std::string NotApiAnswerReason();
std::string StoppedReason();
// A community name that names no community.
std::string NoCommunityReason(const QString &name);
// A community name that names something else the site has.
enum class NamedInstead { Person, Application };
std::string NotCommunityReason(const QString &name, NamedInstead what);

} // namespace quorrel::api

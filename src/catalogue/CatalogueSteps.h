#pragma once

// Steps both list builders share. Internal to the catalogue library.

#include <string>
#include <vector>

namespace quorrel {

class Browser;
class RunProtocol;
class Reporter;

namespace catalogue {

// The community's block of the given kind: the inner HTML of the public page's element, replaced
// by the group's element when both are present; "" when neither is.
std::string ReadCommunityBlock(Browser &browser, const std::string &publicName, const std::string &groupName);

// Drops every identifier whose item (prefix + identifier) could not name its file in the output
// folder (a path separator, "..", a control character, ...), telling the reporter about each one.
void RefuseUnsafeIdentifiers(std::vector<std::string> &identifiers, const std::string &prefix, Reporter &reporter);

// "title-" + item under the program's key, as text.
void WriteTitle(RunProtocol &protocol, const std::string &item, const std::string &title);

} // namespace catalogue
} // namespace quorrel

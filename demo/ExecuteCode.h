#pragma once

// The code of an execute call in the narrow form a client writes: "return API.NAME({...});" or
// "return [API.NAME({...}), ...];".

#include <map>
#include <string>
#include <vector>

namespace demo {

using ApiParams = std::map<std::string, std::string>;

struct ApiCall {
    std::string method;
    ApiParams params;
};

// The calls of the code, in order; single when the code returns one call rather than a list.
// Values are strings, numbers, true/false (as 1/0) and lists of them (joined with commas). False
// with the reason, and where it was met, for code of any other form.
bool readExecuteCode(const std::string &code, std::vector<ApiCall> &calls, bool &single, std::string &reason);

} // namespace demo

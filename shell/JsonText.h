#pragma once
// Parsing outside JSON text for the shell: one call that never throws. The
// parser throws on nesting deeper than it allows; here that is a parse error
// like any other. Any thread.

#include <json/value.h>

#include <string>

namespace zavra::shell {

// False with `error` set when `text` is not one JSON value (trailing text
// other than white space counts as an error).
bool ParseJsonText(const std::string& text, Json::Value& root, std::string& error);

}  // namespace zavra::shell

#pragma once
// Parsing outside JSON text for the shell: one call that never throws, with
// the bounds of zavra::ParseJson (UTF-8 only, nesting at most kJsonMaxDepth
// deep). Any thread.

#include <json/value.h>

#include <string>

namespace zavra::shell {

// False with `error` set and `root` null when `text` is not one JSON value
// (trailing text other than white space and comments counts as an error).
bool ParseJsonText(const std::string& text, Json::Value& root, std::string& error);

}  // namespace zavra::shell

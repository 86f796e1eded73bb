/*
 * Forwards to ParseJson with fixed options: comments in the text are accepted but not kept.
 */
#include "shell/JsonText.h"

#include "foundation/JsonParse.h"

namespace zavra::shell {

bool ParseJsonText(const std::string& text, Json::Value& root, std::string& error) {
    return ParseJson(text, root, error, {.allowComments = true, .collectComments = false, .failIfExtra = true});
}

}  // namespace zavra::shell

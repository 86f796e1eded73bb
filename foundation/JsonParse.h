#pragma once
// Parsing JSON text that comes from outside the program (files, web replies)
// with bounds: one call that never throws. jsoncpp throws on nesting deeper
// than its stack limit, and takes any bytes inside strings; here both are
// parse errors like any other. Every reader of outside JSON parses through
// this. Any thread.

#include <json/value.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zavra {

// Arrays and objects nest at most this deep; no file or reply of this
// program comes near it.
inline constexpr unsigned kJsonMaxDepth = 64;

// The reader's features. The defaults are jsoncpp's own: comments allowed,
// any value as the root, text after it ignored, the last of two members of
// the same name kept.
struct JsonParseOptions {
    bool allowComments = true;
    bool collectComments = false;
    // Anything but white space (and comments, when allowed) after the value
    // is an error.
    bool failIfExtra = false;
    // A member name twice in one object is an error.
    bool rejectDupKeys = false;
};

// Parses `text` as one JSON value into `root`. False, with `root` null and
// `error` saying why, when the text is not UTF-8, nests deeper than
// kJsonMaxDepth or is not JSON as the options read it.
bool ParseJson(std::string_view text, Json::Value& root, std::string& error, const JsonParseOptions& options = {});

// The offset of the first byte of `text` that does not belong to a well-formed
// UTF-8 sequence (overlong forms, surrogates and code points past U+10FFFF
// are not), or std::string_view::npos when there is none.
size_t FindInvalidUtf8(std::string_view text);

}  // namespace zavra

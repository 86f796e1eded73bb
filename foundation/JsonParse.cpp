/*
 * Turns text into a jsoncpp tree in two passes. A byte scan first rejects malformed UTF-8, and
 * only text that passes reaches a jsoncpp reader, built afresh for each call from the caller's
 * options. Thrown and returned parse failures meet at one exit that clears the root, so callers
 * handle both alike. No state is kept between calls.
 */
#include "foundation/JsonParse.h"

#include <json/reader.h>

#include <exception>
#include <memory>

#include "foundation/StringFormat.h"

namespace zavra {

size_t FindInvalidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // no overlong forms
            if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
        } else {
            // A stray continuation byte (80 to BF), C0 and C1, which could only begin overlong
            // forms, and F5 to FF end up here.
            return i;
        }
        // The length test must come first, since it keeps bytes[i + 1] inside the text. Text
        // ending in E2 82 has 2 bytes left where 3 are needed, so the offset of E2 is returned.
        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high) return i;
        for (size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

bool ParseJson(std::string_view text, Json::Value& root, std::string& error, const JsonParseOptions& options) {
    root = Json::Value();
    error.clear();
    if (const size_t bad = FindInvalidUtf8(text); bad != std::string_view::npos) {
        error = StringFormat("the text is not UTF-8 (byte %zu)", bad);
        return false;
    }
    Json::CharReaderBuilder builder;
    builder["allowComments"] = options.allowComments;
    builder["collectComments"] = options.collectComments;
    builder["failIfExtra"] = options.failIfExtra;
    builder["rejectDupKeys"] = options.rejectDupKeys;
    builder["stackLimit"] = kJsonMaxDepth;
    try {
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        if (reader->parse(text.data(), text.data() + text.size(), &root, &error)) return true;
    } catch (const std::exception& e) {
        // jsoncpp throws when the nesting passes the stack limit.
        error = e.what();
    }
    // The reader normally leaves its own message; this covers a failure that came without one.
    if (error.empty()) error = "not JSON";
    // A parse that failed midway may have filled part of the tree.
    root = Json::Value();
    return false;
}

}  // namespace zavra

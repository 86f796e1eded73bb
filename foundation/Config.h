#pragma once
// The engine's process-wide configuration: one JSON object whose member names
// are whole dotted keys ("viewer.camera.pan.spring_factor" is one member, not
// a nested path). The engine loads it from the configuration file and merges
// inline JSON text over it while it starts; settings are read afterwards.
//
// Threads: written only while the engine starts, read afterwards; no lock.

#include <json/json.h>

#include <string>

#include "foundation/Vector2.h"

namespace zavra {

class Path;

// The configuration, null until something is loaded or merged.
Json::Value& GetConfig();

// Replaces `config` by the file's JSON object (read up to its first zero
// byte). Logs and returns false, leaving `config` as it was, when the file is
// missing, cannot be read or is not a JSON object.
bool LoadConfigFile(Json::Value& config, const Path& path);

// Replaces `config` by the JSON object in `text` (comments allowed), parsed
// with the bounds of ParseJson (foundation/JsonParse.h). Logs
// "Config file parsing failed" and returns false, leaving `config` as it was,
// when the text is not a JSON object.
bool ParseConfig(Json::Value& config, const std::string& text);

// Copies each member of the JSON object in `text` into `config`, replacing
// whole any member of the same name. Returns false and changes nothing when
// the text is neither a JSON object nor null, or `config` is not an object.
bool MergeConfigJson(Json::Value& config, const std::string& text);

// Typed readers: true when the value has an acceptable type, then `out` holds
// it; `out` is untouched otherwise.
//   bool                   a boolean
//   int                    an integer that fits 32 bits, or a boolean (true is 1)
//   float, double          an integer, a real number or a boolean (a float
//                          beyond float's range is an infinity of its sign)
//   std::string            a string
//   Vector2f, Vector2d     an array of exactly two values readable as double
template <typename T>
bool JsonRead(const Json::Value& value, T& out);

// Sets the members "x" and "y" (real numbers); a value that is not an object
// becomes one.
void JsonWriteXY(Json::Value& value, const Vector2d& xy);
// Reads the members "x" and "y"; a missing one reads as 0. False, with that
// component 0, when the value is neither an object nor null or a member is
// not a number.
bool JsonReadXY(const Json::Value& value, Vector2d& out);

// Reads the setting `key` of `config` with JsonRead<T>; false and `out`
// untouched when the key is absent, null or of another type. Looking up never
// adds a member.
template <typename T>
bool ReadConfig(const Json::Value& config, const std::string& key, T& out) {
    if (!config.isObject()) {
        return false;
    }
    const Json::Value* member = config.find(key.data(), key.data() + key.size());
    return member != nullptr && !member->isNull() && JsonRead(*member, out);
}

// The setting `key` of the process-wide configuration, or `fallback`.
template <typename T>
T GetConfigValue(const std::string& key, T fallback) {
    ReadConfig(GetConfig(), key, fallback);
    return fallback;
}

}  // namespace zavra

/*
 * Loads, merges and reads settings held in a JSON value. Text from a file or a caller is parsed
 * into a local value first and reaches the target configuration only after its checks pass, so
 * refused text leaves the earlier settings in place. The JsonRead specializations check the type
 * before they write the output. Vectors have two forms: an array of two for JsonRead, and an
 * object with x and y for JsonReadXY and JsonWriteXY.
 */
#include "foundation/Config.h"

#include <cfloat>
#include <climits>
#include <limits>
#include <memory>
#include <sstream>
#include <type_traits>

#include "foundation/FileSystem.h"
#include "foundation/JsonParse.h"
#include "foundation/Log.h"
#include "foundation/Path.h"

namespace zavra {

namespace {

// Parses `text` as JSON with comments, collected; the reader's complaint in
// `errors`.
bool ParseConfigText(const std::string& text, Json::Value& out, std::string& errors) {
    return ParseJson(text, out, errors, {.allowComments = true, .collectComments = true});
}

bool IsNumberOrBool(const Json::Value& value) {
    switch (value.type()) {
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
        case Json::booleanValue:
            return true;
        default:
            return false;
    }
}

// `value` as a V. A double beyond float's range becomes an infinity of its
// sign, as IEEE narrowing gives it (the plain conversion is undefined there);
// the readers of settings that must be finite check for that.
template <typename V>
V Narrow(double value) {
    // Only float needs the range test. There 1e39 exceeds FLT_MAX and returns infinity before the
    // cast is reached.
    if constexpr (std::is_same_v<V, float>) {
        if (value > static_cast<double>(FLT_MAX)) return std::numeric_limits<float>::infinity();
        if (value < -static_cast<double>(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    }
    return static_cast<V>(value);
}

template <typename V>
bool ReadVector(const Json::Value& value, Vector2<V>& out) {
    if (!value.isArray() || value.size() != 2) {
        return false;
    }
    // Both components go to locals first, so an array such as [1, "a"] fails without leaving a
    // half-written vector in out.
    double x = 0.0;
    double y = 0.0;
    // The u suffix selects the array index overload; a plain 0 could also convert to a null member
    // name.
    if (!JsonRead(value[0u], x) || !JsonRead(value[1u], y)) {
        return false;
    }
    out = Vector2<V>(Narrow<V>(x), Narrow<V>(y));
    return true;
}

}  // namespace

Json::Value& GetConfig() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialization.
    static Json::Value config;
    return config;
}

bool LoadConfigFile(Json::Value& config, const Path& path) {
    FileSystem& files = GetFileSystem();
    if (!files.Exists(path)) {
        Log(kLogError, kLogTagCore, StringFormat("Config file doesn't exist (%s)", files.GetAbsolutePath(path)));
        return false;
    }
    int32_t size = -1;
    std::unique_ptr<char[]> data = files.ReadFile(path, size, FileRole::Configuration);
    // A size of 0 with a valid buffer is not a read failure; such text goes on to ParseConfig,
    // which refuses it.
    if (size < 0 || !data) {
        Log(kLogError, kLogTagCore,
            StringFormat("Can't read config file contents (%s)", files.GetAbsolutePath(path)));
        return false;
    }
    // ReadFile ends the data with a zero; the text stops at the first one.
    return ParseConfig(config, std::string(data.get()));
}

bool ParseConfig(Json::Value& config, const std::string& text) {
    Json::Value parsed;
    std::string errors;
    const bool ok = ParseConfigText(text, parsed, errors);
    if (!ok || !parsed.isObject()) {
        Log(kLogError, kLogTagCore, "Config file parsing failed");
        Log(kLogError, kLogTagCore,
            StringFormat("ParseConfig: %s", ok ? std::string("the configuration is not a JSON object") : errors));
        return false;
    }
    config = std::move(parsed);
    return true;
}

bool MergeConfigJson(Json::Value& config, const std::string& text) {
    Json::Value parsed;
    std::string errors;
    // Text that is just null passes and merges nothing, since the loop below then has no members
    // to visit.
    if (!ParseConfigText(text, parsed, errors) || !(parsed.isObject() || parsed.isNull())) {
        return false;
    }
    if (!(config.isObject() || config.isNull())) {
        return false;
    }
    for (Json::Value::const_iterator it = parsed.begin(); it != parsed.end(); ++it) {
        // Nested objects are not merged: {"a": {"y": 2}} over {"a": {"x": 1}} leaves a with y
        // alone.
        config[it.name()] = *it;
    }
    return true;
}

template <>
bool JsonRead<bool>(const Json::Value& value, bool& out) {
    if (!value.isBool()) {
        return false;
    }
    out = value.asBool();
    return true;
}

template <>
bool JsonRead<int>(const Json::Value& value, int& out) {
    // A real number is refused even when it is whole, such as 3.0, and 3000000000 is refused
    // instead of wrapping.
    switch (value.type()) {
        case Json::intValue:
            if (value.asInt64() < INT_MIN || value.asInt64() > INT_MAX) {
                return false;
            }
            out = static_cast<int>(value.asInt64());
            return true;
        case Json::uintValue:
            if (value.asUInt64() > static_cast<Json::UInt64>(INT_MAX)) {
                return false;
            }
            out = static_cast<int>(value.asUInt64());
            return true;
        case Json::booleanValue:
            out = value.asBool() ? 1 : 0;
            return true;
        default:
            return false;
    }
}

template <>
bool JsonRead<double>(const Json::Value& value, double& out) {
    if (!IsNumberOrBool(value)) {
        return false;
    }
    out = value.isBool() ? (value.asBool() ? 1.0 : 0.0) : value.asDouble();
    return true;
}

template <>
bool JsonRead<float>(const Json::Value& value, float& out) {
    double wide = 0.0;
    if (!JsonRead(value, wide)) {
        return false;
    }
    out = Narrow<float>(wide);
    return true;
}

template <>
bool JsonRead<std::string>(const Json::Value& value, std::string& out) {
    if (!value.isString()) {
        return false;
    }
    out = value.asString();
    return true;
}

template <>
bool JsonRead<Vector2d>(const Json::Value& value, Vector2d& out) {
    return ReadVector(value, out);
}

template <>
bool JsonRead<Vector2f>(const Json::Value& value, Vector2f& out) {
    return ReadVector(value, out);
}

void JsonWriteXY(Json::Value& value, const Vector2d& xy) {
    // Setting a member by name needs an object, so an array or a number is discarded first. An
    // existing object keeps its other members.
    if (!value.isObject()) {
        value = Json::Value(Json::objectValue);
    }
    value["x"] = Json::Value(xy.x);
    value["y"] = Json::Value(xy.y);
}

bool JsonReadXY(const Json::Value& value, Vector2d& out) {
    // Unlike the JsonRead functions, this overwrites out even on failure. {"x": 5} gives (5, 0).
    out = Vector2d(0.0, 0.0);
    if (value.isNull()) {
        return true;
    }
    if (!value.isObject()) {
        return false;
    }
    bool ok = true;
    auto component = [&](const char* name, double& target) {
        // The key ends at name + 1, so this lookup works only for one-letter names.
        const Json::Value* member = value.find(name, name + 1);
        if (member == nullptr) {
            return;
        }
        // Booleans are refused here, although JsonRead<double> accepts them. A bad x does not stop
        // y: {"x": true, "y": 4} returns false with (0, 4).
        if (member->isNumeric() && !member->isBool()) {
            target = member->asDouble();
        } else {
            ok = false;
        }
    };
    component("x", out.x);
    component("y", out.y);
    return ok;
}

}  // namespace zavra

// Feeds arbitrary bytes through the two JSON readers of outside text: the
// configuration reader (the text parsed as the configuration file is) and a
// web request's JSON reply (the bytes as the body of a 200 reply). Every
// member of what parses (and every member of a member) is then read as each
// type the engine's settings use.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/Config.h"
#include "foundation/JSONRequest.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void ReadEveryWay(const Json::Value& value) {
    bool flag = false;
    int integer = 0;
    double number = 0;
    float single = 0;
    std::string text;
    zavra::Vector2d pair;
    zavra::Vector2f smallPair;
    zavra::JsonRead(value, flag);
    zavra::JsonRead(value, integer);
    zavra::JsonRead(value, number);
    zavra::JsonRead(value, single);
    zavra::JsonRead(value, text);
    zavra::JsonRead(value, pair);
    zavra::JsonRead(value, smallPair);
    zavra::JsonReadXY(value, pair);
}

void ReadMembers(const Json::Value& root) {
    if (!root.isObject()) return;
    for (const std::string& key : root.getMemberNames()) {
        const Json::Value& member = root[key];
        ReadEveryWay(member);
        if (member.isObject()) {
            for (const std::string& inner : member.getMemberNames()) ReadEveryWay(member[inner]);
        }
    }
}

// The reply reader hands its value on only when it parsed, exactly once.
void ReadAsReply(const uint8_t* data, size_t size) {
    int calls = 0;
    zavra::JSONRequest request("http://127.0.0.1/", zavra::HTTPRequest::GET,
                               [&calls](const Json::Value& value, bool ok) {
                                   ++calls;
                                   if (!ok) return;
                                   ReadEveryWay(value);
                                   ReadMembers(value);
                               });
    request.callback(zavra::HTTPResponse(200, data, size));
    if (calls != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::fuzz::SilenceLog();
    ReadAsReply(data, size);
    Json::Value config;
    if (!zavra::ParseConfig(config, std::string(reinterpret_cast<const char*>(data), size))) {
        return 0;
    }
    ReadMembers(config);
    for (const std::string& key : config.getMemberNames()) {
        int setting = 0;
        zavra::ReadConfig(config, key, setting);
    }
    return 0;
}

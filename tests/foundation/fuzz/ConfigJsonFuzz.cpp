// Feeds arbitrary bytes through the JSON configuration reader: the text is
// parsed as the configuration file is, then every member (and every member of
// a member) is read as each type the engine's settings use.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Config.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::fuzz::SilenceLog();
    Json::Value config;
    if (!zavra::ParseConfig(config, std::string(reinterpret_cast<const char*>(data), size))) {
        return 0;
    }
    for (const std::string& key : config.getMemberNames()) {
        const Json::Value& member = config[key];
        ReadEveryWay(member);
        if (member.isObject()) {
            for (const std::string& inner : member.getMemberNames()) ReadEveryWay(member[inner]);
        }
        int setting = 0;
        zavra::ReadConfig(config, key, setting);
    }
    return 0;
}

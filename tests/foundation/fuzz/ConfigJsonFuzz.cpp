// Feeds arbitrary bytes through the two JSON readers of outside text: the
// configuration reader (the text parsed as the configuration file is) and a
// web request's JSON reply (the bytes as the body of a 200 reply). Every
// member of what parses (and every member of a member) is then read as each
// type the engine's settings use. The bytes are also escaped as a log line's
// text is (outside text reaches log lines through the readers' warnings):
// the escaped text must hold no control character and read back to the
// bytes.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/Config.h"
#include "foundation/JSONRequest.h"
#include "foundation/Log.h"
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

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte written as two lowercase hex digits at `at`, or -1.
int HexByte(const std::string& text, size_t at) {
    if (at + 2 > text.size()) return -1;
    const int high = HexDigit(text[at]);
    const int low = HexDigit(text[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Reads an escaped log text back, as someone reading the log would; false
// when it holds a sequence the escaping never writes.
bool Unescape(const std::string& text, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\': bytes += '\\'; break;
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            case 't': bytes += '\t'; break;
            case 'x': {
                const int byte = HexByte(text, i + 1);
                if (byte < 0 || (byte >= 0x20 && byte != 0x7f) || byte == '\n' || byte == '\r' || byte == '\t') {
                    return false;
                }
                bytes += static_cast<char>(byte);
                i += 2;
                break;
            }
            case 'u': {
                const int byte = text.compare(i + 1, 2, "00") == 0 ? HexByte(text, i + 3) : -1;
                if (byte < 0x80 || byte > 0x9f) return false;
                bytes += '\xc2';
                bytes += static_cast<char>(byte);
                i += 4;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

// No C0 control, DEL or C1 control (as UTF-8) stands in an escaped text,
// and it reads back to the bytes escaped.
void CheckLogEscaping(const std::string& bytes) {
    const std::string escaped = zavra::EscapeLogText(bytes);
    for (size_t i = 0; i < escaped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(escaped[i]);
        const bool c1 = byte == 0xc2 && i + 1 < escaped.size() &&
                        static_cast<unsigned char>(escaped[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(escaped[i + 1]) <= 0x9f;
        if (byte < 0x20 || byte == 0x7f || c1) std::abort();
    }
    std::string back;
    if (!Unescape(escaped, back) || back != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zavra::fuzz::SilenceLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckLogEscaping(text);
    ReadAsReply(data, size);
    Json::Value config;
    if (!zavra::ParseConfig(config, text)) {
        return 0;
    }
    ReadMembers(config);
    for (const std::string& key : config.getMemberNames()) {
        int setting = 0;
        zavra::ReadConfig(config, key, setting);
    }
    return 0;
}

#include "shell/JsonText.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace zavra::shell {

bool ParseJsonText(const std::string& text, Json::Value& root, std::string& error) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    builder["failIfExtra"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &root, &error)) return true;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error.empty()) error = "not JSON";
    root = Json::Value();
    return false;
}

}  // namespace zavra::shell

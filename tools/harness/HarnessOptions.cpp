/*
 * Prepares a harness run from its command line: it parses the arguments into Options, works out
 * which files the package holds, and reads the document's id from the metadata. The steps report
 * failure through their return values: a message, a package problem or an empty id.
 * FindPackageFiles marks a missing optional file with an empty path, which ReadDocumentId accepts
 * as no metadata.
 */
#include "tools/harness/HarnessOptions.h"

#include <json/json.h>

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/FileAccess.h"
#include "foundation/JsonParse.h"
#include "platform/linux/HeadlessWindow.h"

namespace zavra::harness {

namespace fs = std::filesystem;

// The lines for the package exit codes come from the viewer's own help, so both programs describe
// them alike. The defaults quoted in the text are plain words and have to be kept in step with
// Options by hand.
std::string Usage() {
    return "usage: zavra-harness [options] <package folder> <output folder>\n"
    "\n"
    "Opens the presentation package headless (an EGL surfaceless window), waits\n"
    "until its assets are loaded, then steps along the whole path and writes,\n"
    "per position on the path, a PNG snapshot and its camera state, plus the\n"
    "performance log and harness.json (the loading and the steps) at the end.\n"
    "\n"
    "options:\n"
    "  --size WxH        window size in pixels (default 800x450)\n"
    "  --moves N         stop after N moves along the path (default: the whole path)\n"
    "  --unload-state    after the last shot, unload memory: the viewer saves\n"
    "                    state.json in the document's folder\n"
    "  --restore-state   once loaded, restore memory: the viewer reads state.json\n"
    "                    back before the first shot\n"
    "  --timeout S       seconds allowed for the loading and for each move (default 120)\n"
    "  --resources DIR   the engine's resource folder\n"
    "\n"
    "exit codes (2 to 5 as zavra-viewer gives them for the same package):\n"
    "  0  every position was shot\n"
    "  1  a snapshot or the performance log was not written\n" +
           viewer::PackageStatusHelp() +
           "  6  the loading or a move along the path did not end within the time-out\n"
           "  7  the output folder cannot be made or written\n";
}

namespace {

// Takes the whole text or fails: "800px" stops before the end, and blanks in front, a plus sign,
// an empty text or a number too large for int are refused too. value may already be overwritten on
// failure, as "12a" stores 12.
bool ParseInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end;
}

bool ParseSize(const std::string& text, int& width, int& height) {
    // Splits at the first x, so "800x450x2" leaves "450x2" as the height and fails. Signs and
    // ranges are the caller's to check.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    return ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height);
}

}  // namespace

// Gives nullopt on success, an empty string when help was asked for, and otherwise the error
// message. Options are written as they are met, so a repeated one keeps its last value and an
// error can leave the struct partly filled.
std::optional<std::string> ParseOptions(const std::vector<std::string>& arguments, Options& options) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Takes the next argument whatever it looks like and moves i past it, so "--resources
        // --help" names a folder called "--help". At the end of the list it fails.
        auto value = [&](std::string& out) {
            if (i + 1 >= arguments.size()) return false;
            out = arguments[++i];
            return true;
        };
        std::string text;
        if (argument == "--size") {
            // The order matters: the range tests read width and height only after both were
            // parsed.
            if (!value(text) || !ParseSize(text, options.width, options.height) || options.width < 1 ||
                options.height < 1 || options.width > platform::HeadlessWindow::kMaxSize ||
                options.height > platform::HeadlessWindow::kMaxSize) {
                return "--size wants WIDTHxHEIGHT, each 1 to " + std::to_string(platform::HeadlessWindow::kMaxSize);
            }
        } else if (argument == "--moves") {
            if (!value(text) || !ParseInt(text, options.moves) || options.moves < 0) {
                return std::string("--moves wants a count of 0 or more");
            }
        } else if (argument == "--timeout") {
            if (!value(text)) return std::string("--timeout wants seconds");
            char* end = nullptr;
            options.timeoutSeconds = std::strtod(text.c_str(), &end);
            // strtod accepts "inf" and "nan", hence the finite test. An empty value passes the end
            // test, as nothing was read of nothing, but gives 0 and fails the last one.
            if (end != text.c_str() + text.size() || !std::isfinite(options.timeoutSeconds) ||
                options.timeoutSeconds <= 0) {
                return std::string("--timeout wants a positive number of seconds");
            }
        } else if (argument == "--resources") {
            if (!value(options.resources)) return std::string("--resources wants a folder");
        } else if (argument == "--unload-state") {
            options.unloadState = true;
        } else if (argument == "--restore-state") {
            options.restoreState = true;
        } else if (argument == "--help" || argument == "-h") {
            // Returns at once, so arguments after it are not checked, while an error before it is
            // reported first.
            return std::string();
        } else if (!argument.empty() && argument[0] == '-') {
            // Comes after the known names. A folder that begins with a dash has to be written with
            // a path in front, such as "./-out". An empty argument goes on to the folder names and
            // is refused there.
            return "unknown option " + argument;
        } else {
            positional.push_back(argument);
        }
    }
    // The count must be settled before the two entries are read below.
    if (positional.size() != 2) return std::string("a package folder and an output folder are needed");
    // As zavra-viewer takes it: an empty name names no folder.
    if (positional[0].empty() || positional[1].empty()) return std::string("a folder's name is empty");
    options.package = positional[0];
    options.output = positional[1];
    return std::nullopt;
}

std::optional<viewer::PackageProblem> FindPackageFiles(const fs::path& package, PackageFiles& files) {
    std::error_code error;
    fs::path absolute = fs::absolute(package, error);
    // If the absolute path cannot be formed, the path is used as given.
    if (error) absolute = package;
    absolute = absolute.lexically_normal();
    // Accepts either the package folder or its inner contents folder. The error code overload
    // returns false on a failed lookup, which selects the folder itself.
    files.contents = fs::is_directory(absolute / "contents", error) ? absolute / "contents" : absolute;
    files.document = files.contents / viewer::kPackageDocumentName;
    // On a problem the function leaves here, with the configuration and metadata paths not yet
    // set.
    if (std::optional<viewer::PackageProblem> problem = viewer::CheckPackage(files.contents.string(), &files.checked)) {
        return problem;
    }
    const fs::path configuration = files.contents / "zavra-viewer.json";
    files.configuration = fs::is_regular_file(configuration, error) ? configuration : fs::path();
    const fs::path metadata = files.contents / "zavra.json";
    files.metadata = fs::is_regular_file(metadata, error) ? metadata : fs::path();
    return std::nullopt;
}

std::string ReadDocumentId(const fs::path& metadata) {
    if (metadata.empty()) return {};
    // As the program reads it: a regular file of a metadata file's size,
    // through the bounded parser.
    std::string text;
    std::string reason;
    // Why the read failed is dropped: the caller gets an empty id for a missing, oversized or
    // malformed file alike.
    if (!ReadRegularFile(metadata.string(), MaxFileBytes(FileRole::Metadata), text, reason)) return {};
    Json::Value root;
    std::string errors;
    if (!ParseJson(text, root, errors) || !root.isObject()) return {};
    const std::string_view key = "oid";
    // find needs an object, which the check above ensures, and gives null for a missing key
    // without adding it to root. An id that is not a string counts as none.
    const Json::Value* oid = root.find(key.data(), key.data() + key.size());
    return oid != nullptr && oid->isString() ? oid->asString() : std::string();
}

}  // namespace zavra::harness

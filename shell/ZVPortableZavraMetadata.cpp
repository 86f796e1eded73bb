/*
 * Turns the package's JSON metadata into optional texts and flags, and picks from it the name for
 * the package's folders. LoadMetadataAtPath reads and parses the file; PackageIdFor takes its
 * result, present or not, checks the export id with IsSafePackageId and otherwise falls back on
 * NewUuidString. Nothing is remembered between calls, so a caller that needs one stable fallback
 * id must keep the first one.
 */
#include "shell/ZVPortableZavraMetadata.h"

#include <json/value.h>

#include <array>
#include <cstdio>
#include <random>

#include "foundation/FileAccess.h"
#include "foundation/Log.h"
#include "shell/JsonText.h"
#include "shell/ShellLog.h"

namespace zavra::shell {

namespace {

constexpr size_t kMaxFolderNameBytes = 255;

// A missing key reads as JSON null and so gives no text, like a value of another type. The lookup
// needs an object, which LoadMetadataAtPath checks first.
std::optional<std::string> TextAt(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    if (!value.isString()) return std::nullopt;
    return value.asString();
}

// The number 0.5 gives true, while the text "true" gives false, as does a missing key.
bool FlagAt(const Json::Value& object, const char* key) {
    const Json::Value& value = object[key];
    if (value.isBool()) return value.asBool();
    if (value.isNumeric()) return value.asDouble() != 0.0;
    return false;
}

}  // namespace

std::optional<ZVPortableZavraMetadata> LoadMetadataAtPath(const std::string& path, std::string& error) {
    error.clear();
    std::string text;
    // The reason is also compared word for word below: if ReadRegularFile worded a missing file
    // differently, that case would be reported as an error.
    std::string reason;
    if (!ReadRegularFile(path, MaxFileBytes(FileRole::Metadata), text, reason)) {
        // A missing file is no error: the package simply has no metadata.
        if (reason != "it does not exist") error = "cannot read it: " + reason;
        return std::nullopt;
    }

    Json::Value root;
    if (!ParseJsonText(text, root, error)) return std::nullopt;
    if (!root.isObject()) {
        error = "the top level is not an object";
        return std::nullopt;
    }
    ZVPortableZavraMetadata metadata;
    metadata.exporter = TextAt(root, "exporter");
    metadata.exportID = TextAt(root, "export_id");
    metadata.localID = TextAt(root, "local_id");
    metadata.oid = TextAt(root, "oid");
    metadata.title = TextAt(root, "title");
    metadata.hasVoiceOver = FlagAt(root, "has_voice_over");
    metadata.hasBackgroundMusic = FlagAt(root, "has_background_music");
    return metadata;
}

bool IsSafePackageId(const std::string& id) {
    if (id.empty() || id.size() > kMaxFolderNameBytes || id == "." || id == "..") return false;
    // Bytes are compared unsigned, so those of non-ASCII UTF-8 text (0x80 and above) pass instead
    // of counting as negative and thus below 0x20.
    for (const unsigned char c : id) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

std::string NewUuidString() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = device();
        for (size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<unsigned char>(word >> (8 * j));
    }
    // The masks keep the random low bits: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text;
    char hex[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

std::string PackageIdFor(const std::optional<ZVPortableZavraMetadata>& metadata) {
    if (metadata && metadata->exportID && IsSafePackageId(*metadata->exportID)) return *metadata->exportID;
    if (metadata && metadata->exportID) {
        Log(kLogError, kLogTagShell,
            StringFormat("Refused export id '%s': it does not name one folder", *metadata->exportID));
    } else if (metadata) {
        Log(kLogError, kLogTagShell, "The package metadata has no export id");
    }
    return NewUuidString();
}

}  // namespace zavra::shell

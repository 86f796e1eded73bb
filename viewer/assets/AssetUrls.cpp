/*
 * Builds, rewrites and checks web addresses by plain text search and cutting, without splitting a
 * URL into parts. A video file's thumbnail address passes through two of the steps in turn: the
 * host and folder rewrite, then the change of extension. The builders do not call the checks on
 * file names and fetchable URLs, so a caller has to apply those itself. No state is kept between
 * calls.
 */
#include "viewer/assets/AssetUrls.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace zavra::viewer {

namespace {

constexpr size_t kPdfExtensionLength = 4;  // ".pdf"
constexpr std::string_view kThumbnailMember = "thumbnail_large";

// Replaces the first occurrence of `from`; an empty `from` changes nothing.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The length test comes first because std::equal reads as many characters of the text as the
// prefix has. The casts matter too: std::tolower is undefined for a negative char.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::string RewriteAssetUrl(const std::string& url, const AssetServiceAddresses& services) {
    std::string result = url;
    for (const std::string& legacy : services.legacyStaticHosts) {
        result = ReplaceFirst(result, legacy, services.canonicalStaticHost);
    }
    result = ReplaceFirst(result, "." + services.storageDomain, "");
    result = ReplaceFirst(result, services.storageDomain + "/", "");
    return ReplaceFirst(result, "/media/", "/converted/");
}

std::string ReplaceUrlExtension(const std::string& url) {
    const size_t dot = url.rfind('.');
    return (dot == std::string::npos ? url : url.substr(0, dot)) + ".jpg";
}

std::string GetVideoFileThumbnailUrl(const std::string& videoUrl, const AssetServiceAddresses& services) {
    return ReplaceUrlExtension(RewriteAssetUrl(videoUrl, services));
}

std::string GetYouTubeThumbnailUrl(const std::string& id, const AssetServiceAddresses& services) {
    return services.youTubeThumbnailBase + "/vi/" + id + "/0.jpg?" + id;
}

std::string GetVimeoDetailsUrl(const std::string& id, const AssetServiceAddresses& services) {
    return services.videoDetailsBase + "/api/v2/video/" + id + ".json";
}

std::string GetPdfPageUrl(const std::string& pdfUrl, int page) {
    if (pdfUrl.size() < kPdfExtensionLength) return {};
    return pdfUrl.substr(0, pdfUrl.size() - kPdfExtensionLength) + "_pdf_page_" + std::to_string(page) + ".swf";
}

std::string UrlFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool IsSafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
    for (const char c : name) {
        // As a signed char, a byte of a UTF-8 sequence would be negative and fall below 0x20, so
        // names outside ASCII would be refused.
        const auto byte = static_cast<unsigned char>(c);
        // Control characters (a newline above all) would cut the name's line
        // in lists, logs and desktop entries.
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool IsFetchableUrl(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string prefix(scheme);
        if (StartsWithNoCase(url, prefix)) {
            // A host must follow: not empty and not another slash.
            return url.size() > prefix.size() && url[prefix.size()] != '/' && url.find('\0') == std::string::npos;
        }
    }
    return false;
}

std::string ReadVideoThumbnailUrl(const Json::Value& reply) {
    // The shape is tested from the outside in, because JsonCpp's index, find and asString raise
    // errors on values of the wrong type.
    if (!reply.isArray() || reply.empty()) return {};
    const Json::Value& first = reply[0u];
    if (!first.isObject()) return {};
    const Json::Value* thumbnail = first.find(kThumbnailMember.data(), kThumbnailMember.data() + kThumbnailMember.size());
    return thumbnail != nullptr && thumbnail->isString() ? thumbnail->asString() : std::string();
}

}  // namespace zavra::viewer

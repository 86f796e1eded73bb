#pragma once
// The web addresses of assets and the checks on names and URLs taken from
// documents and replies: where video thumbnails, converted PDF pages and web
// fonts are fetched from, how old static-content addresses are rewritten,
// which file names may be joined to the package and cache folders, and which
// URLs may be fetched at all.
//
// Pure functions; the service addresses are data so that a test can point
// them at a local server.

#include <string>

#include <json/value.h>

namespace zavra::viewer {

// The hosts and base addresses the asset manager fetches from.
struct AssetServiceAddresses {
    // Old names of the static-content host, each rewritten to the canonical
    // one (no rewrite produces another old name).
    std::string legacyStaticHosts[3] = {"static.zavra.com", "static-eu.zavra.com", "media.zavra.com"};
    std::string canonicalStaticHost = "assets.zavra.net";
    // The cloud storage domain whose addresses name a bucket either as a
    // sub-domain or as the first path component.
    std::string storageDomain = "s3.amazonaws.com";
    // Scheme and host of the hosted-video service's thumbnails.
    std::string youTubeThumbnailBase = "https://img.youtube.com";
    // Scheme and host of the video-details service.
    std::string videoDetailsBase = "https://vimeo.com";
    // Ends in "/fonts/<kFontServiceWord>/".
    std::string fontBase = "https://fonts.zavra.net/fonts/ttf/";
};

// The web-font service's folder name, which is also the extension of every
// font file it serves and of every registered font file name.
inline constexpr const char* kFontServiceWord = "ttf";

// Old static-content hosts to the canonical one, the storage domain dropped
// (leaving the bucket followed by the object's path) and "/media/" to
// "/converted/"; each step changes only the first occurrence.
std::string RewriteAssetUrl(const std::string& url, const AssetServiceAddresses& services);
// The URL cut before its last "." (nothing cut without one), then ".jpg".
std::string ReplaceUrlExtension(const std::string& url);
std::string GetVideoFileThumbnailUrl(const std::string& videoUrl, const AssetServiceAddresses& services);
std::string GetYouTubeThumbnailUrl(const std::string& id, const AssetServiceAddresses& services);
std::string GetVimeoDetailsUrl(const std::string& id, const AssetServiceAddresses& services);
// Empty for a URL shorter than four characters; otherwise the URL without
// its last four characters, then "_pdf_page_<page>.swf".
std::string GetPdfPageUrl(const std::string& pdfUrl, int page);

// The text after the last "/" of a URL (all of it without one).
std::string UrlFileName(const std::string& url);

// Whether a name taken from a document or a reply may be joined to a folder
// as one file name: not empty, not ".", and free of "/", "\", ".." and
// control characters, NUL and newline among them (so neither absolute nor
// climbing, and one line).
bool IsSafeFileName(const std::string& name);
// The longest file name the file systems take, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;
// Whether the URL may be fetched: an absolute http or https address with a
// host.
bool IsFetchableUrl(const std::string& url);

// The thumbnail address a video-details reply names: the string member
// "thumbnail_large" of the array's first element. Empty when the reply has
// another shape; never throws, whatever the value holds.
std::string ReadVideoThumbnailUrl(const Json::Value& reply);

}  // namespace zavra::viewer

#pragma once
// Writes the bitmaps of a SWF file into the cache, once per file: JPEG data
// as it is held (joined with the file's JPEG tables for DefineBits), PNG or
// GIF data found in a JPEG tag under its own type, a JPEG with an alpha
// channel and every lossless bitmap decoded and written as PNG. The SWF
// loader calls one export per bitmap tag on its job thread; each records the
// file's path in the content's images on success. A file that already
// exists is not written again, so a second conversion reuses it; files are
// written beside their final name and renamed into place when complete, so
// a failed write never leaves a file a later conversion would take.
//
// Paths: swf/<cache name>/bitmaps/<character id>.<extension> under the cache
// root, where the cache name tells apart every SWF path (SWFCacheName).
// Failures return false after logging; the loader then ends the load.

#include "foundation/Path.h"
#include "render/image/ImageBuffer.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace xvg {
class IStreamReader;
class Stream;
namespace swf {
class DEFINEBITS;
class DEFINEBITSJPEG;
class DEFINEBITSLOSSLESS;
class Tag;
}  // namespace swf
}  // namespace xvg

namespace zavra::xvg {

// The largest bitmap exported, in pixels (Flash Player's own limit): a few
// bytes of a tag cannot make the loader write gigabytes.
inline constexpr int64_t kMaxSWFBitmapPixels = 16777215;

// The name of a SWF's cache folder: its file name without extension, then
// "_" and 16 hex digits of a hash of the whole path (root and text), so
// that files of the same name in different folders, or "a.b.swf" and
// "a.c.swf", never share a folder, and no name can climb out of it.
std::string SWFCacheName(const Path& swf);

// swf/<name>/bitmaps/<id>.<extension> under the cache root.
Path SWFBitmapPath(const std::string& name, int32_t id, const char* extension);

// Writes height rows of width × (3 or 4) bytes read from `pixels` as an
// 8-bit RGB or RGBA PNG. With `unpremultiply`, RGBA rows hold colour
// premultiplied by alpha and are turned back to straight colour first.
// Rows the source cannot fill are written as read (zeros for the rest).
bool SWFWritePNG(::xvg::IStreamReader& pixels, const Path& path, int32_t width, int32_t height, bool hasAlpha,
                 bool unpremultiply);

// Decodes a bitmap tag (DefineBits with the file's JPEG tables,
// DefineBitsJPEG2-4, DefineBitsLossless and 2) into memory through the same
// readers as the export, for the movie player: RGBA premultiplied by alpha;
// a JPEG whose alpha channel cannot be used comes out opaque. `body` is the
// tag's window as Parse left it. Null, after logging, for data that cannot
// be decoded or a bitmap beyond kMaxSWFBitmapPixels. Any thread.
render::ImageBufferPtr SWFDecodeBitmap(const ::xvg::swf::Tag& tag, ::xvg::Stream& body,
                                       const std::vector<uint8_t>& tables);

class SWFBitmapExport {
public:
    SWFBitmapExport(std::string cacheName, std::map<int32_t, Path>& images)
        : name_(std::move(cacheName)), images_(images) {}

    // DefineBits with the file's JPEG tables. With empty tables (none came
    // earlier, or the tag was empty) the data is taken as a complete JPEG
    // when it carries its own tables; otherwise logged, false.
    bool ExportJPEG(const ::xvg::swf::DEFINEBITS& tag, ::xvg::Stream& body, const std::vector<uint8_t>& tables);
    // DefineBitsJPEG2, 3 and 4.
    bool ExportJPEG(const ::xvg::swf::DEFINEBITSJPEG& tag, ::xvg::Stream& body);
    // DefineBitsLossless and DefineBitsLossless2.
    bool ExportLossless(const ::xvg::swf::DEFINEBITSLOSSLESS& tag, ::xvg::Stream& body);

    // SWFUnsupportedFeature bits of what could not be exported faithfully:
    // a JPEG whose alpha channel is unusable (written opaque), a bitmap
    // beyond kMaxSWFBitmapPixels (not written).
    uint16_t GetProblems() const { return problems_; }

private:
    bool WriteBytes(int32_t id, const Path& path, const std::vector<uint8_t>& data);
    bool ExportJPEGWithAlpha(const ::xvg::swf::DEFINEBITSJPEG& tag, ::xvg::Stream& body,
                             const std::vector<uint8_t>& jpeg);

    std::string name_;
    std::map<int32_t, Path>& images_;
    uint16_t problems_ = 0;
};

}  // namespace zavra::xvg

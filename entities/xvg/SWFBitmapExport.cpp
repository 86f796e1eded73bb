#include "entities/xvg/SWFBitmapExport.h"

#include "foundation/File.h"
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "entities/xvg/SWFUnsupportedReport.h"
#include "foundation/Log.h"
#include "render/image/ImageFileIO.h"
#include "render/image/JPEGLoader.h"
#include "render/image/PNGWriter.h"
#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"
#include "swf/bitmap/ImageData.h"
#include "swf/bitmap/LosslessBitmapStream.h"
#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"
#include "swf/stream/ZStreamReader.h"

#include <algorithm>
#include <cstdio>

namespace zavra::xvg {

namespace {

// The PNG writer's output is flushed after about this many bytes of rows.
constexpr int64_t kFlushBytes = 0xFFFFF;

uint64_t Fnv1a(const std::string& text, uint64_t hash = 1469598103934665603ull) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

const char* ExtensionOf(uint8_t format) {
    switch (format) {
    case ::xvg::swf::kImagePng:
        return "png";
    case ::xvg::swf::kImageGif:
        return "gif";
    default:
        return "jpg";
    }
}

// Straight colour from colour premultiplied by alpha, rounded.
void Unpremultiply(uint8_t* row, int32_t width) {
    for (int32_t x = 0; x < width; ++x, row += 4) {
        const uint32_t a = row[3];
        for (int c = 0; c < 3; ++c)
            row[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (row[c] * 255u + a / 2) / a));
    }
}

// Width times height from the JPEG's frame header, or -1 when it has none:
// checked before decoding, so that a header cannot make the decoder
// allocate gigabytes.
int64_t JpegPixelCount(const std::vector<uint8_t>& data) {
    size_t i = 2;
    while (i + 9 < data.size()) {
        if (data[i] != 0xFF) return -1;
        const uint8_t marker = data[i + 1];
        const size_t length = static_cast<size_t>(data[i + 2]) << 8 | data[i + 3];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return static_cast<int64_t>(data[i + 5] << 8 | data[i + 6]) * (data[i + 7] << 8 | data[i + 8]);
        i += 2 + length;
    }
    return -1;
}

// Beside the target, in the same folder, so that the rename stays on one disk.
Path PartialPath(const Path& path) { return Path(path.GetRoot(), path.GetString() + ".part"); }

bool WriteRows(::xvg::IStreamReader& pixels, render::PNGWriter& writer, int32_t width, int32_t height,
               int32_t channels, bool unpremultiply) {
    const int64_t rowBytes = static_cast<int64_t>(width) * channels;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    int64_t sinceFlush = 0;
    for (int32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        pixels.Read(row.data(), static_cast<int32_t>(rowBytes));
        if (unpremultiply) Unpremultiply(row.data(), width);
        if (!writer.WriteRow(row.data())) return false;
        if (rowBytes * ++sinceFlush > kFlushBytes) {
            if (!writer.Finish()) return false;
            sinceFlush = 0;
        }
    }
    return true;
}

}  // namespace

std::string SWFCacheName(const Path& swf) {
    const uint64_t hash = Fnv1a(swf.GetString(), Fnv1a(std::to_string(static_cast<int32_t>(swf.GetRoot())) + ":"));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return swf.GetBaseName() + "_" + hex;
}

Path SWFBitmapPath(const std::string& name, int32_t id, const char* extension) {
    static const Path base(PathRoot::Cache, "swf");
    Path path(base, name);
    path.Append("bitmaps");
    path.Append(std::to_string(id) + "." + extension);
    return path;
}

bool SWFWritePNG(::xvg::IStreamReader& pixels, const Path& path, int32_t width, int32_t height, bool hasAlpha,
                 bool unpremultiply) {
    const Path partial = PartialPath(path);
    bool written = false;
    {
        std::unique_ptr<File> file = GetFileSystem().Open(partial, kFileWrite);
        if (!file) return false;
        FileStream stream(file.get(), FileStream::kDefaultBufferSize);
        render::PNGWriter writer;
        const int32_t channels = hasAlpha ? 4 : 3;
        written = writer.Init(&stream, width, height, channels, false, 0) &&
                  WriteRows(pixels, writer, width, height, channels, hasAlpha && unpremultiply) && writer.Close();
    }
    if (written && GetFileSystem().Rename(partial, path)) return true;
    GetFileSystem().Remove(partial);
    return false;
}

bool SWFBitmapExport::WriteBytes(int32_t id, const Path& path, const std::vector<uint8_t>& data) {
    if (data.empty() || !render::image::WriteFileReplacing(path, data.data(), static_cast<int64_t>(data.size()))) {
        Log(kLogError, kLogTagCore,
            StringFormat("SWFLoader::Load Couldn't save jpeg %d to %s'", id, path.GetCString()));
        return false;
    }
    return true;
}

bool SWFBitmapExport::ExportJPEG(const ::xvg::swf::DEFINEBITS& tag, ::xvg::Stream& body,
                                 const std::vector<uint8_t>& tables) {
    if (tables.empty()) {
        Log(kLogError, kLogTagCore, "SWFLoader::Load Couldn't find JPEG Table");
        return false;
    }
    const Path path = SWFBitmapPath(name_, tag.characterId, "jpg");
    if (!GetFileSystem().Exists(path) && !WriteBytes(tag.characterId, path, ::xvg::swf::ReadJPEGData(tag, body, tables)))
        return false;
    images_[tag.characterId] = path;
    return true;
}

bool SWFBitmapExport::ExportJPEG(const ::xvg::swf::DEFINEBITSJPEG& tag, ::xvg::Stream& body) {
    const bool alpha = ::xvg::swf::HasAlphaData(tag);
    // A JPEG with an alpha channel becomes a PNG; other data keeps its type.
    const Path path = SWFBitmapPath(name_, tag.characterId, alpha ? "png" : ExtensionOf(tag.format));
    if (GetFileSystem().Exists(path)) {
        images_[tag.characterId] = path;
        return true;
    }
    const std::vector<uint8_t> data = ::xvg::swf::ReadImageData(tag, body);
    if (alpha) return ExportJPEGWithAlpha(tag, body, data);
    if (!WriteBytes(tag.characterId, path, data)) return false;
    images_[tag.characterId] = path;
    return true;
}

bool SWFBitmapExport::ExportJPEGWithAlpha(const ::xvg::swf::DEFINEBITSJPEG& tag, ::xvg::Stream& body,
                                          const std::vector<uint8_t>& jpeg) {
    const int64_t declared = JpegPixelCount(jpeg);
    if (declared > kMaxSWFBitmapPixels) problems_ |= kFeatureOversizedBitmap;
    render::ImageBufferPtr image = jpeg.empty() || declared < 0 || declared > kMaxSWFBitmapPixels
                                       ? nullptr
                                       : render::JPEGLoader::LoadImage(jpeg.data(), static_cast<int32_t>(jpeg.size()), false);
    const int64_t pixelCount = image ? static_cast<int64_t>(image->width) * image->height : 0;
    const std::vector<uint8_t> alpha = image ? ::xvg::swf::ReadAlphaData(tag, body, pixelCount) : std::vector<uint8_t>{};
    if (!image || static_cast<int64_t>(alpha.size()) < pixelCount) {
        // Shown opaque, and reported: the file is not drawn from its conversion.
        problems_ |= kFeatureDamagedBitmapAlpha;
        Log(kLogWarn, kLogTagCore,
            StringFormat("SWFLoader::Load bitmap %d: its alpha channel cannot be used", tag.characterId));
        const Path path = SWFBitmapPath(name_, tag.characterId, "jpg");
        if (!GetFileSystem().Exists(path) && !WriteBytes(tag.characterId, path, jpeg)) return false;
        images_[tag.characterId] = path;
        return true;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(pixelCount) * 4);
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* in = image->Row(y);
        uint8_t* out = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(image->width) * 4;
        std::copy_n(in, static_cast<size_t>(image->width) * 4, out);
        for (int32_t x = 0; x < image->width; ++x)
            out[x * 4 + 3] = alpha[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)];
    }
    ::xvg::StreamReader pixels(rgba.data(), rgba.size());
    const Path path = SWFBitmapPath(name_, tag.characterId, "png");
    if (!SWFWritePNG(pixels, path, image->width, image->height, true, false)) return false;
    images_[tag.characterId] = path;
    return true;
}

bool SWFBitmapExport::ExportLossless(const ::xvg::swf::DEFINEBITSLOSSLESS& tag, ::xvg::Stream& body) {
    if (static_cast<int64_t>(tag.width) * tag.height > kMaxSWFBitmapPixels) {
        problems_ |= kFeatureOversizedBitmap;
        Log(kLogWarn, kLogTagCore,
            StringFormat("SWFLoader::Load bitmap %d: %d x %d pixels is too large; not exported", tag.characterId,
                         tag.width, tag.height));
        return true;
    }
    const Path path = SWFBitmapPath(name_, tag.characterId, "png");
    if (!GetFileSystem().Exists(path)) {
        ::xvg::BufferedStreamReader compressed(&body);
        ::xvg::ZStreamReader inflated(&compressed);
        ::xvg::swf::LosslessBitmapStream pixels(&inflated, tag.width, tag.height, tag.format, tag.hasAlpha,
                                                tag.ColorCount());
        // The 32-bit formats store colour premultiplied by alpha.
        const bool premultiplied = tag.hasAlpha && tag.format != ::xvg::swf::BitmapStream::kColorMapped;
        if (!SWFWritePNG(pixels, path, tag.width, tag.height, tag.hasAlpha, premultiplied)) return false;
    }
    images_[tag.characterId] = path;
    return true;
}

}  // namespace zavra::xvg

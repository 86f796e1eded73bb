/*
 * Turns the bitmap tags of a SWF into picture files in the cache, or into decoded pixels in
 * memory. An export works out the target path from the character id, skips the work when that file
 * is there, and otherwise writes the tag's own bytes or streams its rows through SWFWritePNG.
 * SWFDecodeBitmap takes the same tags but returns premultiplied pixels and touches no file.
 * Problems that leave the load going are gathered as bits in problems_, while a false return tells
 * the caller to stop.
 */
#include "entities/xvg/SWFBitmapExport.h"

#include "foundation/File.h"
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "entities/xvg/SWFUnsupportedReport.h"
#include "foundation/Log.h"
#include "render/image/GIFLoader.h"
#include "render/image/ImageFileIO.h"
#include "render/image/JPEGLoader.h"
#include "render/image/PNGLoader.h"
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

// The second argument lets one hash continue another: SWFCacheName feeds the result for the root
// in as the start for the path. Cached folders are found again by this value, so a change to the
// constants or the byte order makes every SWF convert anew. Reading the text as unsigned char
// keeps bytes above 127 from being sign-extended into the upper bits.
uint64_t Fnv1a(const std::string& text, uint64_t hash = 1469598103934665603ull) {
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Data of a type not listed here gets "jpg". The extension is part of the path looked up in the
// cache, so it must come out the same on each run.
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
    // With alpha 128, a stored 64 becomes (64 * 255 + 64) / 128 = 128; the a / 2 term does the
    // rounding. A stored colour above its alpha would pass 255 (200 at alpha 100 gives 510) and is
    // capped. Alpha 0 yields black, which also avoids the division by zero.
    for (int32_t x = 0; x < width; ++x, row += 4) {
        const uint32_t a = row[3];
        for (int c = 0; c < 3; ++c)
            row[c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (row[c] * 255u + a / 2) / a));
    }
}

// Width times height from the image data's header, or -1 when it has none:
// checked before decoding, so that a header cannot make the decoder
// allocate gigabytes.
int64_t DeclaredPixelCount(const std::vector<uint8_t>& data) {
    int32_t width = 0, height = 0;
    if (!::xvg::swf::ReadImageSize(data, width, height)) return -1;
    // Widened before the multiplication: 65535 x 65535 does not fit in 32 bits and could otherwise
    // slip under the pixel limit.
    return static_cast<int64_t>(width) * height;
}

// The decoded JPEG of a version 3 or 4 tag with its alpha channel put into
// the pixels' alpha bytes (colour left straight); null, with the problem
// noted, when the JPEG or its alpha channel cannot be used.
render::ImageBufferPtr DecodeJPEGWithAlpha(const ::xvg::swf::DEFINEBITSJPEG& tag, ::xvg::Stream& body,
                                           const std::vector<uint8_t>& jpeg, uint16_t& problems) {
    // A size of -1 (no readable header) and one over the limit both leave the image null. An
    // oversized JPEG therefore ends with two problem bits, this one and the damaged-alpha bit set
    // below.
    const int64_t declared = DeclaredPixelCount(jpeg);
    if (declared > kMaxSWFBitmapPixels) problems |= kFeatureOversizedBitmap;
    render::ImageBufferPtr image = jpeg.empty() || declared < 0 || declared > kMaxSWFBitmapPixels
                                       ? nullptr
                                       : render::JPEGLoader::LoadImage(jpeg.data(), static_cast<int32_t>(jpeg.size()), false);
    const int64_t pixelCount = image ? static_cast<int64_t>(image->width) * image->height : 0;
    // The alpha channel is read after the JPEG is decoded, because the tag's alpha data is
    // measured against the decoded pixel count.
    const std::vector<uint8_t> alpha = image ? ::xvg::swf::ReadAlphaData(tag, body, pixelCount) : std::vector<uint8_t>{};
    if (!image || static_cast<int64_t>(alpha.size()) < pixelCount) {
        problems |= kFeatureDamagedBitmapAlpha;
        Log(kLogWarn, kLogTagCore,
            StringFormat("SWFLoader::Load bitmap %d: its alpha channel cannot be used", tag.characterId));
        return nullptr;
    }
    // The alpha data is one byte per pixel with no gap between rows, so pixel (x, y) sits at y *
    // width + x. The picture has four bytes per pixel and is reached through Row, which leaves its
    // row spacing to the buffer.
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* row = image->Row(y);
        for (int32_t x = 0; x < image->width; ++x)
            row[x * 4 + 3] = alpha[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)];
    }
    // The fourth byte now carries the file's transparency, so the buffer has to be labelled as
    // RGBA.
    image->format = render::kImageFormatRGBA;
    return image;
}

// A JPEG, PNG or GIF held in memory, decoded when its header declares no
// more than kMaxSWFBitmapPixels.
render::ImageBufferPtr DecodeImageData(const std::vector<uint8_t>& data, int32_t id) {
    // The limit is tested on the declared size, before a decoder runs, and a missing header (-1)
    // is refused in the same step.
    const int64_t declared = DeclaredPixelCount(data);
    if (declared < 0 || declared > kMaxSWFBitmapPixels) {
        Log(kLogWarn, kLogTagCore, StringFormat("SWF bitmap %d: no picture of a usable size", id));
        return nullptr;
    }
    const int32_t size = static_cast<int32_t>(data.size());
    // The decoder is picked from the bytes themselves, not from the tag that held them, since a
    // JPEG tag may contain a PNG or a GIF.
    switch (::xvg::swf::ClassifyImageData(data)) {
    case ::xvg::swf::kImageJpeg:
        return render::JPEGLoader::LoadImage(data.data(), size, false);
    case ::xvg::swf::kImagePng:
        return render::PNGLoader::LoadImage(data.data(), size, false);
    case ::xvg::swf::kImageGif:
        return render::GIFLoader::LoadImage(data.data(), size, false);
    default:
        return nullptr;
    }
}

// Every pixel of a lossless tag in a new RGBA buffer, colour as stored.
render::ImageBufferPtr DecodeLossless(const ::xvg::swf::DEFINEBITSLOSSLESS& tag, ::xvg::Stream& body) {
    // The buffer takes four bytes per pixel even when labelled RGB, while the stream delivers
    // three or four. That is why rows are read into a separate vector and spread out below.
    render::ImageBufferPtr image = render::image::CreateImage(
        tag.width, tag.height, tag.hasAlpha ? render::kImageFormatRGBA : render::kImageFormatRGB, render::kImageKindPNG,
        false);
    if (!image || tag.width == 0 || tag.height == 0) return nullptr;
    ::xvg::BufferedStreamReader compressed(&body);
    ::xvg::ZStreamReader inflated(&compressed);
    ::xvg::swf::LosslessBitmapStream pixels(&inflated, tag.width, tag.height, tag.format, tag.hasAlpha,
                                            tag.ColorCount());
    const int32_t channels = tag.hasAlpha ? 4 : 3;
    std::vector<uint8_t> row(static_cast<size_t>(tag.width) * static_cast<size_t>(channels));
    for (int32_t y = 0; y < tag.height; ++y) {
        // Clearing the row first means that data which ends early leaves zeros, not a repeat of
        // the row above.
        std::fill(row.begin(), row.end(), 0);
        pixels.Read(row.data(), static_cast<int32_t>(row.size()));
        uint8_t* out = image->Row(y);
        for (int32_t x = 0; x < tag.width; ++x) {
            const uint8_t* in = row.data() + static_cast<size_t>(x) * static_cast<size_t>(channels);
            out[x * 4] = in[0];
            out[x * 4 + 1] = in[1];
            out[x * 4 + 2] = in[2];
            // Formats without alpha become opaque here, so the premultiplication that follows in
            // SWFDecodeBitmap leaves their colour as it is.
            out[x * 4 + 3] = channels == 4 ? in[3] : 255;
        }
    }
    return image;
}

// Colour no brighter than alpha: stored premultiplied values above it would
// add light where the picture is transparent.
void ClampToAlpha(render::ImageBuffer& image) {
    // A pixel of 200, 50, 10 with alpha 100 becomes 100, 50, 10. The order of colour and alpha
    // matters: p[3] is the alpha byte, so the buffer must be RGBA.
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* p = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x, p += 4)
            for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
    }
}

// Beside the target, in the same folder, so that the rename stays on one disk.
Path PartialPath(const Path& path) { return Path(path.GetRoot(), path.GetString() + ".part"); }

// Streams the picture one row at a time, so memory use depends on the width and not on the height.
// The caller must pass unpremultiply as false for three-channel rows, because Unpremultiply steps
// four bytes per pixel and would run past the end of the row.
bool WriteRows(::xvg::IStreamReader& pixels, render::PNGWriter& writer, int32_t width, int32_t height,
               int32_t channels, bool unpremultiply) {
    const int64_t rowBytes = static_cast<int64_t>(width) * channels;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    int64_t sinceFlush = 0;
    for (int32_t y = 0; y < height; ++y) {
        // The count returned by Read is not looked at; zeroing the row beforehand is what gives
        // short data a defined result.
        std::fill(row.begin(), row.end(), 0);
        pixels.Read(row.data(), static_cast<int32_t>(rowBytes));
        if (unpremultiply) Unpremultiply(row.data(), width);
        if (!writer.WriteRow(row.data())) return false;
        // sinceFlush counts rows, not bytes. For a 1000 pixel wide RGBA picture a row is 4000
        // bytes, so the flush comes after row 263 (1,052,000 bytes) and the count starts again.
        if (rowBytes * ++sinceFlush > kFlushBytes) {
            if (!writer.Finish()) return false;
            sinceFlush = 0;
        }
    }
    return true;
}

}  // namespace

// Hashes the root number and a colon first, then the path text, so the same text under two roots
// gives two names. The readable base name in front is for people; the hash is what keeps folders
// apart.
std::string SWFCacheName(const Path& swf) {
    const uint64_t hash = Fnv1a(swf.GetString(), Fnv1a(std::to_string(static_cast<int32_t>(swf.GetRoot())) + ":"));
    // Sixteen digits and the terminating zero. The format pads with leading zeros, so the suffix
    // has a fixed length.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return swf.GetBaseName() + "_" + hex;
}

// For id 12 and "png" the result ends in bitmaps/12.png. The base path is built on the first call
// and shared afterwards; C++ makes that initialisation safe across threads.
Path SWFBitmapPath(const std::string& name, int32_t id, const char* extension) {
    static const Path base(PathRoot::Cache, "swf");
    Path path(base, name);
    path.Append("bitmaps");
    path.Append(std::to_string(id) + "." + extension);
    return path;
}

// Writes to the partial path and moves the result into place as the last step, so that a file
// found under the final name can be taken as complete by the Exists checks of the exports. The
// inner block ends before the rename so that the writer, stream and file are destroyed, in that
// order, and the file is closed by then.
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
        // Unpremultiplying is tied to hasAlpha because it needs four-byte rows. Close belongs to
        // the success test: a picture whose end could not be written must not be renamed.
        written = writer.Init(&stream, width, height, channels, false, 0) &&
                  WriteRows(pixels, writer, width, height, channels, hasAlpha && unpremultiply) && writer.Close();
    }
    // A failed write and a failed rename both come through here and drop the partial file.
    if (written && GetFileSystem().Rename(partial, path)) return true;
    GetFileSystem().Remove(partial);
    return false;
}

// Empty data counts as a failure, so a tag that yielded no bytes cannot leave an empty file that
// later runs would accept.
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
    std::vector<uint8_t> data;
    if (tables.empty()) {
        // Without the file's tables the data must be a complete JPEG, as
        // some writers make it; otherwise it cannot be decoded at all.
        data = ::xvg::swf::ReadJPEGData(tag, body, tables);
        if (!::xvg::swf::HoldsJpegTables(data)) {
            Log(kLogError, kLogTagCore, "SWFLoader::Load Couldn't find JPEG Table");
            return false;
        }
    }
    const Path path = SWFBitmapPath(name_, tag.characterId, "jpg");
    // With tables present, the tag's body is read only when the file is not cached yet. Without
    // them it was read above, since the check for built-in tables needs the bytes; the empty test
    // keeps the body from being read twice.
    if (!GetFileSystem().Exists(path)) {
        if (data.empty()) data = ::xvg::swf::ReadJPEGData(tag, body, tables);
        if (!WriteBytes(tag.characterId, path, data)) return false;
    }
    images_[tag.characterId] = path;
    return true;
}

bool SWFBitmapExport::ExportJPEG(const ::xvg::swf::DEFINEBITSJPEG& tag, ::xvg::Stream& body) {
    const bool alpha = ::xvg::swf::HasAlphaData(tag);
    // A JPEG with an alpha channel becomes a PNG; other data keeps its type.
    const Path path = SWFBitmapPath(name_, tag.characterId, alpha ? "png" : ExtensionOf(tag.format));
    // Looked up before the body is read, so a cached bitmap costs no decoding.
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
    render::ImageBufferPtr image = DecodeJPEGWithAlpha(tag, body, jpeg, problems_);
    if (!image) {
        // Shown opaque, and reported: the file is not drawn from its conversion.
        const Path path = SWFBitmapPath(name_, tag.characterId, "jpg");
        // The opaque fallback goes under .jpg while ExportJPEG looks for .png. The next conversion
        // therefore misses, tries the alpha channel again and raises the problem bits again;
        // storing it as .png would hide the problem from later runs.
        if (!GetFileSystem().Exists(path) && !WriteBytes(tag.characterId, path, jpeg)) return false;
        images_[tag.characterId] = path;
        return true;
    }
    const size_t rowBytes = static_cast<size_t>(image->width) * 4;
    // SWFWritePNG reads a stream of rows that follow each other without gaps, so the picture is
    // packed into one block first.
    std::vector<uint8_t> rgba(rowBytes * static_cast<size_t>(image->height));
    for (int32_t y = 0; y < image->height; ++y)
        std::copy_n(image->Row(y), rowBytes, rgba.data() + static_cast<size_t>(y) * rowBytes);
    ::xvg::StreamReader pixels(rgba.data(), rgba.size());
    const Path path = SWFBitmapPath(name_, tag.characterId, "png");
    // The decoded JPEG holds straight colour, as PNG does, hence no unpremultiplying.
    if (!SWFWritePNG(pixels, path, image->width, image->height, true, false)) return false;
    images_[tag.characterId] = path;
    return true;
}

bool SWFBitmapExport::ExportLossless(const ::xvg::swf::DEFINEBITSLOSSLESS& tag, ::xvg::Stream& body) {
    // Reported but not a failure: returning true lets the load go on, and images_ simply gets no
    // entry for this id.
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

// Tries the three tag classes in turn; a tag of another class falls through to the null result.
// Each branch leaves either straight or premultiplied colour, and the last step brings both to
// premultiplied.
render::ImageBufferPtr SWFDecodeBitmap(const ::xvg::swf::Tag& tag, ::xvg::Stream& body,
                                       const std::vector<uint8_t>& tables) {
    render::ImageBufferPtr image;
    bool premultiplied = false;
    if (auto* bits = dynamic_cast<const ::xvg::swf::DEFINEBITS*>(&tag)) {
        image = DecodeImageData(::xvg::swf::ReadJPEGData(*bits, body, tables), bits->characterId);
    } else if (auto* jpeg = dynamic_cast<const ::xvg::swf::DEFINEBITSJPEG*>(&tag)) {
        const std::vector<uint8_t> data = ::xvg::swf::ReadImageData(*jpeg, body);
        // Needed by the shared decoder but dropped here; the player gets a picture or null, not a
        // report.
        uint16_t problems = 0;
        // A JPEG whose alpha channel cannot be used shows opaque, as exported.
        if (::xvg::swf::HasAlphaData(*jpeg)) image = DecodeJPEGWithAlpha(*jpeg, body, data, problems);
        if (!image) image = DecodeImageData(data, jpeg->characterId);
    } else if (auto* lossless = dynamic_cast<const ::xvg::swf::DEFINEBITSLOSSLESS*>(&tag)) {
        if (static_cast<int64_t>(lossless->width) * lossless->height <= kMaxSWFBitmapPixels)
            image = DecodeLossless(*lossless, body);
        // The 32-bit formats store colour premultiplied by alpha.
        premultiplied = lossless->hasAlpha && lossless->format != ::xvg::swf::BitmapStream::kColorMapped;
    }
    if (!image) {
        Log(kLogWarn, kLogTagCore, StringFormat("SWF bitmap tag %d: cannot be decoded", tag.code));
        return nullptr;
    }
    // Colour that is already premultiplied must not be multiplied again: white at alpha 128 is
    // stored as 128 and would sink to about 64.
    if (premultiplied) ClampToAlpha(*image);
    else render::image::PremultiplyAlphaInPlace(*image);
    return image;
}

}  // namespace zavra::xvg

#pragma once
// Shared by the image tests: the corpus made at test time by Pillow and
// ImageMagick (make_image_corpus.py), decoding through the loaders in the
// image manager's order, and Pillow as an outside reader of written files.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestPaths.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Path.h"
#include "render/image/GIFLoader.h"
#include "render/image/ImageBuffer.h"
#include "render/image/JPEGLoader.h"
#include "render/image/PNGLoader.h"
#include "render/image/TGALoader.h"
#include "tests/foundation/TestFolder.h"

#include <jpeglib.h>  // after <cstdio>, for FILE
#include <png.h>

namespace zavra::test {

// A picture as plain RGBA rows, computed without the renderer's code.
struct PlainPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    uint8_t* At(int x, int y) { return &rgba[4 * (static_cast<size_t>(y) * width + x)]; }
};

// libjpeg's plain decode, one row at a time in its native colour space, made
// RGBA here: grey widened, Adobe CMYK (stored inverted) multiplied by its key.
// The outside oracle of the JPEG decoder, which asks libjpeg-turbo for RGBA
// rows instead.
inline PlainPicture LibjpegDecode(const std::vector<uint8_t>& bytes) {
    jpeg_decompress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&codec, TRUE);
    jpeg_start_decompress(&codec);
    PlainPicture plain;
    plain.width = static_cast<int>(codec.output_width);
    plain.height = static_cast<int>(codec.output_height);
    plain.rgba.resize(4 * static_cast<size_t>(plain.width) * plain.height);
    const int components = codec.output_components;
    std::vector<uint8_t> row(static_cast<size_t>(plain.width) * components);
    while (codec.output_scanline < codec.output_height) {
        const int y = static_cast<int>(codec.output_scanline);
        JSAMPROW rows = row.data();
        jpeg_read_scanlines(&codec, &rows, 1);
        for (int x = 0; x < plain.width; ++x) {
            const uint8_t* in = &row[static_cast<size_t>(x) * components];
            uint8_t* out = plain.At(x, y);
            for (int c = 0; c < 3; ++c) {
                if (components == 1) {
                    out[c] = in[0];
                } else if (components == 3) {
                    out[c] = in[c];
                } else {
                    out[c] = static_cast<uint8_t>((in[c] * in[3] + 127) / 255);
                }
            }
            out[3] = 255;
        }
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    return plain;
}

// libpng's simplified reader: straight 8-bit RGBA, the outside oracle of the
// PNG decoder. Width 0 when it cannot read the bytes.
inline PlainPicture LibpngSimplifiedDecode(const std::vector<uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    PlainPicture plain;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return plain;
    }
    image.format = PNG_FORMAT_RGBA;
    plain.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, plain.rgba.data(), 0, nullptr)) {
        plain.width = static_cast<int>(image.width);
        plain.height = static_cast<int>(image.height);
    }
    return plain;
}

inline void AppendPNGBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void FlushPNGBytes(png_structp) {}

// A PNG file written by libpng's writer from rows already in the file's
// sample layout; `chunks` adds the chunks other than the header and the
// image data. Empty when libpng refuses.
inline std::vector<uint8_t> WritePNG(int width, int height, int depth, int colorType, bool interlaced,
                                     std::vector<png_bytep>& rows,
                                     const std::function<void(png_structp, png_infop)>& chunks) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, &AppendPNGBytes, &FlushPNGBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    chunks(png, info);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A PNG chunk with its CRC; `claimed` overrides the length field (the data
// then does not hold what the chunk claims).
inline std::vector<uint8_t> PngChunk(const char* type, const std::vector<uint8_t>& data, int64_t claimed = -1) {
    std::vector<uint8_t> out;
    Put32(out, claimed >= 0 ? static_cast<uint32_t>(claimed) : static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, static_cast<uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size()))));
    return out;
}

inline const char* kPython = "/usr/bin/python3";  // Debian's, which has Pillow

inline std::string ImageScriptDir() {
    return std::string(::zavra::test::SourceDir()) + "/tests/render/image";
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFileBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The corpus folder, made once and shared by every test process. Its name
// carries the generator's size and time, so a changed generator makes a new
// folder; it is built under a temporary name and renamed into place, and a
// folder in place is never removed, so processes running at the same time
// never see half a corpus.
inline const std::string& CorpusDir() {
    static const std::string dir = [] {
        const std::string script = ImageScriptDir() + "/make_image_corpus.py";
        struct stat scriptStat {};
        ::stat(script.c_str(), &scriptStat);
        const std::string target = std::string(::zavra::test::TestBinaryDir()) + "/image_corpus-" +
                                   std::to_string(scriptStat.st_size) + "-" + std::to_string(scriptStat.st_mtime);
        if (std::filesystem::exists(target + "/manifest.txt")) {
            return target;
        }
        const std::string building = target + ".building." + std::to_string(::getpid());
        if (Run(std::string(kPython) + " " + Quote(script) + " " + Quote(building)) != 0) {
            ADD_FAILURE() << "make_image_corpus.py failed";
            return target;
        }
        std::error_code error;
        std::filesystem::rename(building, target, error);  // fails when another process was first
        std::filesystem::remove_all(building, error);
        return target;
    }();
    return dir;
}

struct CorpusEntry {
    std::string file;
    std::string expected;
    int width = 0;
    int height = 0;
    int format = 0;
    int tolerance = 0;
    std::string loader;
    int decodedFormat = 0;
};

inline std::vector<CorpusEntry> LoadManifest() {
    std::vector<CorpusEntry> entries;
    std::ifstream in(CorpusDir() + "/manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        CorpusEntry e;
        if (fields >> e.file >> e.expected >> e.width >> e.height >> e.format >> e.tolerance >> e.loader >> e.decodedFormat) {
            entries.push_back(e);
        }
    }
    return entries;
}

inline std::unique_ptr<File> OpenFile(const std::string& absolute) {
    return GetFileSystem().Open(Path(PathRoot::None, absolute), kFileRead);
}

struct NamedLoader {
    const char* name;
    std::unique_ptr<render::ImageLoader> loader;
};

// The loaders in the image manager's order.
inline const std::vector<NamedLoader>& Loaders() {
    static const std::vector<NamedLoader> loaders = [] {
        std::vector<NamedLoader> list;
        list.push_back({"png", std::make_unique<render::PNGLoader>()});
        list.push_back({"jpeg", std::make_unique<render::JPEGLoader>()});
        list.push_back({"gif", std::make_unique<render::GIFLoader>()});
        list.push_back({"tga", std::make_unique<render::TGALoader>()});
        return list;
    }();
    return loaders;
}

// The first loader that recognises the file, or null.
inline const NamedLoader* FindLoader(File& file) {
    for (const NamedLoader& l : Loaders()) {
        if (l.loader->CanLoad(file)) {
            return &l;
        }
    }
    return nullptr;
}

inline render::ImageBufferPtr DecodeFile(const std::string& absolute, bool powerOfTwo) {
    std::unique_ptr<File> file = OpenFile(absolute);
    if (!file) {
        return nullptr;
    }
    const NamedLoader* loader = FindLoader(*file);
    return loader != nullptr ? loader->loader->LoadImage(*file, powerOfTwo) : nullptr;
}

// Largest channel difference between a decoded picture and width * height
// RGBA bytes; -1 when the sizes differ.
inline int MaxDifference(const render::ImageBuffer& image, const std::vector<uint8_t>& rgba) {
    if (rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        return -1;
    }
    int worst = 0;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.Row(y);
        for (int i = 0; i < image.width * 4; ++i) {
            worst = std::max(worst, std::abs(row[i] - rgba[(static_cast<size_t>(y) * image.width * 4) + i]));
        }
    }
    return worst;
}

struct OutsideDecode {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::string mode;
    std::vector<uint8_t> rgba;
};

// Pillow's reading of a file, as RGBA.
inline OutsideDecode PillowDecode(const std::string& file, const std::string& scratch) {
    OutsideDecode result;
    const std::string raw = scratch + "/pillow.rgba";
    const std::string info = scratch + "/pillow.txt";
    const std::string command = std::string(kPython) + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                "im.load(); open(sys.argv[3], 'w').write('%d %d %s' % (im.width, im.height, im.mode)); "
                                "open(sys.argv[2], 'wb').write(im.convert('RGBA').tobytes())\" " +
                                Quote(file) + " " + Quote(raw) + " " + Quote(info);
    if (Run(command) != 0) {
        return result;
    }
    std::ifstream in(info);
    in >> result.width >> result.height >> result.mode;
    result.rgba = ReadFileBytes(raw);
    result.ok = true;
    return result;
}

// Pillow's readings of many files with one interpreter start.
inline std::vector<OutsideDecode> PillowDecodeAll(const std::vector<std::string>& files, const std::string& scratch) {
    std::vector<OutsideDecode> results(files.size());
    const std::string list = scratch + "/pillow-list.txt";
    {
        std::ofstream out(list);
        for (const std::string& file : files) {
            out << file << "\n";
        }
    }
    const std::string command =
        std::string(kPython) + " -c \"import sys; from PIL import Image\n"
        "for i, name in enumerate(open(sys.argv[1]).read().splitlines()):\n"
        "    im = Image.open(name); im.load()\n"
        "    open('%s/pillow-%d.txt' % (sys.argv[2], i), 'w').write('%d %d %s' % (im.width, im.height, im.mode))\n"
        "    open('%s/pillow-%d.rgba' % (sys.argv[2], i), 'wb').write(im.convert('RGBA').tobytes())\" " +
        Quote(list) + " " + Quote(scratch);
    if (Run(command) != 0) {
        return results;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(scratch + "/pillow-" + std::to_string(i) + ".txt");
        OutsideDecode& r = results[i];
        r.ok = static_cast<bool>(in >> r.width >> r.height >> r.mode);
        r.rgba = ReadFileBytes(scratch + "/pillow-" + std::to_string(i) + ".rgba");
    }
    return results;
}

}  // namespace zavra::test

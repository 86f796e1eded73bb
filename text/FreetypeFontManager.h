#pragma once
// The process's font manager over FreeType: faces loaded lazily from the files
// the registry names and cached by file name, fallbacks (the nearest
// registered relative, else the built-in Arimo Regular face) when a file
// cannot be loaded, metrics, unscaled glyph outlines, glyph bitmaps and the
// outline rasterizer. Shaping comes from HarfbuzzShaper.
//
// Font files are read through the installed text::FileInterface (plain files
// until the renderer installs the engine's). Frame thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "text/FreetypeRasterizer.h"
#include "text/HarfbuzzShaper.h"

namespace zavra {

class FreetypeFontManager : public HarfbuzzShaper {
public:
    // FreeType allocates with the C library's malloc, free and realloc.
    FreetypeFontManager();
    // FreeType allocates through a copy of these hooks.
    explicit FreetypeFontManager(const FT_MemoryRec_& memory);
    ~FreetypeFontManager() override;

    FreetypeFontManager(const FreetypeFontManager&) = delete;
    FreetypeFontManager& operator=(const FreetypeFontManager&) = delete;

    // Resets the registry, drops every loaded face and fallback record and
    // starts a new FreeType library.
    void Reset() override;
    // Drops the cached faces of every face registered with this file name, so
    // that the next request loads the file again.
    void InvalidateFontSource(const std::string& fileName) override;
    // Reads the files of the registered sources no face has been opened from
    // yet, one after the other on a thread of its own, while the caller goes
    // on: a face opened later takes its file's bytes from there, waiting for
    // them if they are being read, reading the file itself if the thread has
    // not come to it. Bytes no face took are dropped at the next call, at
    // Reset and when their file changes. The thread reads through the file
    // interface, which stays installed meanwhile (see SetFileInterface).
    void ReadSourcesAhead() override;

    FontMetrics GetMetrics(const FontFaceId& face) override;
    GlyphBox GetGlyphOutline(const FontFaceId& face, int glyph, GlyphOutline& sink) override;
    size_t GetFallbackCount() const override { return fallbacks_.size(); }
    hb_font_t* GetHarfbuzzFont(const FontFaceId& face) override;
    // Hands out the bytes the face's file was read into (the built-in
    // face's for the built-in face), kept for as long as a blob uses them.
    FontBytesReader GetFontBytesReader(const FontFaceId& face) override;

    // The face's FreeType face (not owned), loaded on first use; null when no
    // face at all could be had.
    FT_Face GetFace(const FontFaceId& face);
    // Drops the cached face of the face's file and its fallback record.
    void UnloadFace(const FontFaceId& face);

    // Renders one glyph at `size` pixels per em into 8-bit coverage (rows of
    // box-width bytes, top row first). The pixels belong to the face and stay
    // valid until its next glyph load or render. The box holds the bitmap's
    // left, its top (upwards from the baseline), width and height; a zero box
    // and null pixels on any failure.
    GlyphBox RenderGlyph(const FontFaceId& face, int glyph, float size, const uint8_t** pixels);

    // Created on first use; keeps working across Reset.
    FreetypeRasterizer& GetRasterizer();

private:
    class Face;
    using FacePtr = std::shared_ptr<Face>;

    // What GetFaceRecord and GetMetrics worked out for one face: its record
    // (never null here) and, once asked for, its metrics.
    struct ResolvedFace {
        FacePtr record;
        FontMetrics metrics;
        bool hasMetrics = false;
    };

    // The face's entry, or null when it has none or the sources or the
    // loaded faces changed since it was made.
    ResolvedFace* FindResolved(const FontFaceId& face);
    void CreateLibrary();
    void ReleaseFacesAndLibrary();
    FacePtr GetFaceRecord(const FontFaceId& face);
    FacePtr LoadFace(const FontFaceId& face);
    FacePtr LoadFallbackFace(const FontFaceId& face);
    FacePtr OpenFontFile(const std::string& fileName);
    FacePtr OpenEmbeddedFace(const std::string& key);
    // The bytes (and their number) of the file at `path` read ahead, else
    // null; see ReadSourcesAhead.
    std::shared_ptr<const unsigned char[]> TakeReadAhead(const std::string& path, size_t& size);
    // Waits for the thread reading ahead and drops what it read.
    void DropReadAhead();

    std::unique_ptr<FT_MemoryRec_> memory_;
    FT_Library library_ = nullptr;
    // By the file name the registry resolved; a fallback sits under the name
    // of the file it replaces.
    std::unordered_map<std::string, FacePtr> faces_;
    // Faces served by a fallback, with the file name that served them.
    std::unordered_map<FontFaceId, std::string> fallbacks_;
    // Layout asks for the same few faces with every run it shapes; resolving
    // the file and reading the tables each time cost more than the shaping
    // of a short run. Emptied whenever faces_ changes, and when the
    // registry's sources version differs from resolvedVersion_.
    std::unordered_map<FontFaceId, ResolvedFace> resolved_;
    uint64_t resolvedVersion_ = 0;
    std::unique_ptr<FreetypeRasterizer> rasterizer_;
    struct ReadAhead;
    std::unique_ptr<ReadAhead> readAhead_;
};

}  // namespace zavra

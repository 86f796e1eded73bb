#include "text/FreetypeFontManager.h"

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "foundation/Log.h"
#include "text/EmbeddedResources.h"
#include "text/FontStream.h"

namespace zavra {

namespace {

// Outlines are loaded once, unscaled and unhinted, and serve every zoom level.
constexpr FT_Int32 kOutlineLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP |
                                       FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_IGNORE_TRANSFORM |
                                       FT_LOAD_LINEAR_DESIGN | FT_LOAD_NO_AUTOHINT;
static_assert(kOutlineLoadFlags == 0xAA0B);

// Glyph outlines are built at this many units per em.
constexpr double kOutlineEm = 24.0;
// Legacy SWF-font metrics are measured at this font size.
constexpr double kLegacyMetricsSize = 24.0;
// fsSelection bit 7: use the typographic metrics.
constexpr FT_UShort kUseTypoMetrics = 0x80;
// The largest glyph bitmap size (pixels per em) whose 26.6 value fits FreeType's.
constexpr float kMaxRenderSize = 32767.0f;

void* CAlloc(FT_Memory, long size) { return std::malloc(static_cast<size_t>(size)); }
void CFree(FT_Memory, void* block) { std::free(block); }
void* CRealloc(FT_Memory, long, long newSize, void* block) { return std::realloc(block, static_cast<size_t>(newSize)); }

FT_MemoryRec_ CLibraryMemory() {
    FT_MemoryRec_ memory{};
    memory.user = nullptr;
    memory.alloc = CAlloc;
    memory.free = CFree;
    memory.realloc = CRealloc;
    return memory;
}

// Forwards FreeType's outline walk to a GlyphOutline, scaled to the 24-unit em
// with y negated.
struct OutlineWalk {
    GlyphOutline& sink;
    double scale;

    double X(const FT_Vector* v) const { return static_cast<double>(v->x) * scale; }
    double Y(const FT_Vector* v) const { return static_cast<double>(v->y) * -scale; }

    static OutlineWalk& Of(void* user) { return *static_cast<OutlineWalk*>(user); }
    static int MoveTo(const FT_Vector* to, void* user) {
        OutlineWalk& w = Of(user);
        w.sink.MoveTo(w.X(to), w.Y(to));
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        OutlineWalk& w = Of(user);
        w.sink.LineTo(w.X(to), w.Y(to));
        return 0;
    }
    static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        OutlineWalk& w = Of(user);
        w.sink.QuadTo(w.X(control), w.Y(control), w.X(to), w.Y(to));
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        OutlineWalk& w = Of(user);
        w.sink.CubicTo(w.X(c1), w.Y(c1), w.X(c2), w.Y(c2), w.X(to), w.Y(to));
        return 0;
    }
};

// Reads the whole font of `path` (after the marker, when the file has one)
// into `bytes`, its length into `size`; false when the file does not open.
// `bytes` stays null when the font holds more than `most` bytes or cannot be
// read whole.
bool ReadFontFile(text::FileInterface& files, const std::string& path, size_t most,
                  std::shared_ptr<const unsigned char[]>& bytes, size_t& size) {
    const text::FontStreamPtr stream = text::OpenFontStream(files, path);
    if (!stream) {
        return false;
    }
    size = stream->size;
    if (size <= most) {
        bytes = text::ReadFontStream(*stream);
    }
    return true;
}

int32_t LegacyMetric(double value, double unitsPerEm) {
    return static_cast<int32_t>(std::trunc(value / kLegacyMetricsSize * unitsPerEm));
}

}  // namespace

// One opened FreeType face, shared by every file name it serves.
class FreetypeFontManager::Face {
public:
    // `bytes` are the `size` bytes of the font file the face was made over,
    // null for the built-in face.
    Face(FT_Face face, std::shared_ptr<const unsigned char[]> bytes, size_t size)
        : face_(face), bytes_(std::move(bytes)), size_(size) {}
    ~Face() {
        if (harfbuzzFont_ != nullptr) {
            hb_font_destroy(harfbuzzFont_);
        }
        if (harfbuzzFace_ != nullptr) {
            hb_face_destroy(harfbuzzFace_);
        }
        if (face_ != nullptr) {
            Log(kLogInfo, kLogTagCore, StringFormat("Unloading FT_Face @ %p.", static_cast<const void*>(face_)));
            FT_Done_Face(face_);
        }
        // bytes_ are freed after the face that reads them.
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_Face Handle() const { return face_; }
    const std::shared_ptr<const unsigned char[]>& Bytes() const { return bytes_; }
    size_t Size() const { return size_; }

    // HarfBuzz's view of the face's tables, made once per face.
    hb_face_t* HarfbuzzFace() {
        if (harfbuzzFace_ == nullptr) {
            harfbuzzFace_ = hb_ft_face_create(face_, nullptr);
        }
        return harfbuzzFace_;
    }

    // HarfBuzz's font over the face for shaping, made once per face: making
    // one per shaping call cost as much as shaping a short paragraph's worth
    // of its glyphs.
    hb_font_t* HarfbuzzFont() {
        if (harfbuzzFont_ == nullptr) {
            harfbuzzFont_ = CreateShapingFont(HarfbuzzFace());
        }
        return harfbuzzFont_;
    }

private:
    FT_Face face_;
    std::shared_ptr<const unsigned char[]> bytes_;  // null for the embedded face
    size_t size_ = 0;
    hb_face_t* harfbuzzFace_ = nullptr;
    hb_font_t* harfbuzzFont_ = nullptr;  // over harfbuzzFace_, destroyed before it
};

// The files ReadSourcesAhead reads, and the thread reading them.
struct FreetypeFontManager::ReadAhead {
    enum class State { kQueued, kReading, kRead, kTaken };
    struct File {
        std::string path;
        State state = State::kQueued;
        std::shared_ptr<const unsigned char[]> bytes;
        size_t size = 0;
    };
    std::mutex mutex;
    std::condition_variable read;
    std::vector<File> files;
    std::thread thread;
};

FreetypeFontManager::FreetypeFontManager() : FreetypeFontManager(CLibraryMemory()) {}

FreetypeFontManager::FreetypeFontManager(const FT_MemoryRec_& memory)
    : HarfbuzzShaper(nullptr), memory_(std::make_unique<FT_MemoryRec_>(memory)) {
    CreateLibrary();
}

FreetypeFontManager::~FreetypeFontManager() {
    DropReadAhead();
    ReleaseFacesAndLibrary();
    rasterizer_.reset();
}

void FreetypeFontManager::CreateLibrary() {
    library_ = nullptr;
    if (FT_New_Library(memory_.get(), &library_) != 0) {
        library_ = nullptr;
        return;
    }
    FT_Add_Default_Modules(library_);
}

void FreetypeFontManager::ReleaseFacesAndLibrary() {
    // Faces go before the library that made them.
    ForgetShapedRuns();
    resolved_.clear();
    faces_.clear();
    fallbacks_.clear();
    if (library_ != nullptr) {
        FT_Done_Library(library_);
        library_ = nullptr;
    }
}

void FreetypeFontManager::Reset() {
    DropReadAhead();
    FontRegistry::Reset();
    ReleaseFacesAndLibrary();
    CreateLibrary();
}

void FreetypeFontManager::InvalidateFontSource(const std::string& fileName) {
    // What was read ahead of it may be the file as it was.
    size_t ignored = 0;
    TakeReadAhead(GetFontDirectory() + fileName, ignored);
    for (const FontFaceId& face : GetFacesForSource(fileName)) {
        UnloadFace(face);
    }
}

FT_Face FreetypeFontManager::GetFace(const FontFaceId& face) {
    FacePtr record = GetFaceRecord(face);
    return record ? record->Handle() : nullptr;
}

FreetypeFontManager::ResolvedFace* FreetypeFontManager::FindResolved(const FontFaceId& face) {
    if (resolvedVersion_ != GetSourcesVersion()) {
        resolved_.clear();
        resolvedVersion_ = GetSourcesVersion();
        return nullptr;
    }
    auto found = resolved_.find(face);
    return found != resolved_.end() ? &found->second : nullptr;
}

FreetypeFontManager::FacePtr FreetypeFontManager::GetFaceRecord(const FontFaceId& face) {
    if (const ResolvedFace* resolved = FindResolved(face)) {
        return resolved->record;
    }
    const std::string& fileName = ResolveFontFile(face);
    auto cached = faces_.find(fileName);
    FacePtr record = cached != faces_.end() ? cached->second : LoadFace(face);
    if (!record) {
        Log(kLogError, kLogTagCore, StringFormat("GetFace %s not found.", face.ToString()));
        return record;
    }
    // Loading may have registered nothing new, but it changed faces_ and so
    // emptied the entries: this one is made afresh.
    resolved_[face].record = record;
    return record;
}

FreetypeFontManager::FacePtr FreetypeFontManager::LoadFace(const FontFaceId& face) {
    // The face may be served by another font from now on.
    ForgetShapedRuns();
    const std::string fileName = ResolveFontFile(face);
    if (HasFontSource(face)) {
        if (FacePtr record = OpenFontFile(fileName)) {
            resolved_.clear();
            faces_[fileName] = record;
            return record;
        }
    }
    Log(kLogError, kLogTagCore, StringFormat("Could not load font %s, loading fallback...", face.ToString()));
    FacePtr record = LoadFallbackFace(face);
    resolved_.clear();
    faces_[fileName] = record;
    return record;
}

FreetypeFontManager::FacePtr FreetypeFontManager::LoadFallbackFace(const FontFaceId& face) {
    std::string name = ResolveFontFile(face);
    FacePtr record = OpenFontFile(name);
    if (!record) {
        name = kFallbackFileName;
        record = OpenEmbeddedFace(name);
        if (!record) {
            Log(kLogError, kLogTagCore, "Could not load fallback font");
        }
    }
    Log(kLogInfo, kLogTagCore, StringFormat("Font %s fallback to %s", face.ToString(), name));
    fallbacks_[face] = name;
    return record;
}

void FreetypeFontManager::ReadSourcesAhead() {
    DropReadAhead();
    auto ahead = std::make_unique<ReadAhead>();
    for (const std::string& fileName : GetFontSources()) {
        if (faces_.find(fileName) == faces_.end()) {
            ReadAhead::File file;
            file.path = GetFontDirectory() + fileName;
            ahead->files.push_back(std::move(file));
        }
    }
    if (ahead->files.empty()) {
        return;
    }
    ReadAhead* state = ahead.get();
    text::FileInterface* files = &GetFileInterface();
    try {
        ahead->thread = std::thread([state, files] {
            // A document's few faces; past this the faces read their own
            // files, so that a document declaring many holds no more.
            constexpr size_t kMostBytes = 32u << 20;
            size_t held = 0;
            std::unique_lock<std::mutex> lock(state->mutex);
            for (ReadAhead::File& file : state->files) {
                if (file.state != ReadAhead::State::kQueued) {
                    continue;
                }
                file.state = ReadAhead::State::kReading;
                const std::string path = file.path;
                lock.unlock();
                std::shared_ptr<const unsigned char[]> bytes;
                size_t size = 0;
                try {
                    ReadFontFile(*files, path, kMostBytes - held, bytes, size);
                    held += bytes != nullptr ? size : 0;
                } catch (const std::bad_alloc&) {
                    // Read again by the face that needs it.
                }
                lock.lock();
                file.bytes = std::move(bytes);
                file.size = size;
                file.state = ReadAhead::State::kRead;
                state->read.notify_all();
            }
        });
    } catch (const std::system_error&) {
        return;  // each face reads its file when it opens
    }
    readAhead_ = std::move(ahead);
}

std::shared_ptr<const unsigned char[]> FreetypeFontManager::TakeReadAhead(const std::string& path, size_t& size) {
    size = 0;
    if (readAhead_ == nullptr) {
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(readAhead_->mutex);
    for (ReadAhead::File& file : readAhead_->files) {
        if (file.path != path) {
            continue;
        }
        // Not come to yet: the caller reads it, sooner than the thread would.
        if (file.state == ReadAhead::State::kQueued) {
            file.state = ReadAhead::State::kTaken;
            return nullptr;
        }
        readAhead_->read.wait(lock, [&file] { return file.state != ReadAhead::State::kReading; });
        if (file.state != ReadAhead::State::kRead) {
            return nullptr;
        }
        file.state = ReadAhead::State::kTaken;
        size = file.size;
        return std::move(file.bytes);
    }
    return nullptr;
}

void FreetypeFontManager::DropReadAhead() {
    if (readAhead_ == nullptr) {
        return;
    }
    if (readAhead_->thread.joinable()) {
        readAhead_->thread.join();
    }
    readAhead_.reset();
}

FreetypeFontManager::FacePtr FreetypeFontManager::OpenFontFile(const std::string& fileName) {
    if (library_ == nullptr) {
        return nullptr;
    }
    const std::string path = GetFontDirectory() + fileName;
    // The whole file is held: FreeType reads its tables and glyphs from
    // memory instead of calling the file system for each, and the copies
    // other threads shape with share the bytes.
    size_t size = 0;
    std::shared_ptr<const unsigned char[]> bytes = TakeReadAhead(path, size);
    if (bytes == nullptr && !ReadFontFile(GetFileInterface(), path, SIZE_MAX, bytes, size)) {
        return nullptr;
    }
    FT_Face face = nullptr;
    const FT_Error error = bytes != nullptr
                               ? FT_New_Memory_Face(library_, bytes.get(), static_cast<FT_Long>(size), 0, &face)
                               : FT_Err_Cannot_Open_Stream;
    if (face != nullptr) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    if (error != 0) {
        Log(kLogError, kLogTagCore, StringFormat("Error #%d loading font: %s", error, fileName));
        return nullptr;
    }
    return std::make_shared<Face>(face, bytes, size);
}

FreetypeFontManager::FacePtr FreetypeFontManager::OpenEmbeddedFace(const std::string& key) {
    if (library_ == nullptr) {
        return nullptr;
    }
    const text::EmbeddedResource font = text::ArimoRegularFont();
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library_, font.data, static_cast<FT_Long>(font.size), 0, &face) != 0) {
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    FacePtr record = std::make_shared<Face>(face, nullptr, 0);
    ForgetShapedRuns();  // the record it replaces may go
    resolved_.clear();
    faces_[key] = record;
    return record;
}

void FreetypeFontManager::UnloadFace(const FontFaceId& face) {
    NoteSourcesChanged();
    ForgetShapedRuns();
    resolved_.clear();
    const std::string fileName = ResolveFontFile(face);
    auto cached = faces_.find(fileName);
    if (cached != faces_.end()) {
        if (cached->second) {
            Log(kLogInfo, kLogTagCore, StringFormat("Unloading %s.", fileName));
        }
        // An empty entry (not even the built-in face could be made) goes too,
        // so that a later request tries again.
        faces_.erase(cached);
    }
    fallbacks_.erase(face);
}

FontMetrics FreetypeFontManager::GetMetrics(const FontFaceId& face) {
    if (const ResolvedFace* resolved = FindResolved(face); resolved != nullptr && resolved->hasMetrics) {
        return resolved->metrics;
    }
    FontMetrics metrics;
    FT_Face f = GetFace(face);
    if (f == nullptr) {
        return metrics;
    }
    metrics.unitsPerEm = f->units_per_EM;
    metrics.ascender = f->ascender;
    metrics.descender = f->descender;
    metrics.lineGap = f->height - f->ascender + f->descender;

    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 != nullptr && ((os2->fsSelection & kUseTypoMetrics) != 0 || metrics.ascender == 0)) {
        metrics.ascender = os2->sTypoAscender;
        metrics.descender = os2->sTypoDescender;
        metrics.lineGap = os2->sTypoLineGap;
    }
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(f, FT_SFNT_POST));
    if (post != nullptr) {
        metrics.underlinePosition = post->underlinePosition;
        metrics.underlineThickness = post->underlineThickness;
        metrics.italicAngle = static_cast<float>(post->italicAngle);
    }
    if (metrics.underlinePosition == 0) {
        metrics.underlinePosition = metrics.descender >> 1;
    }
    if (metrics.underlineThickness == 0) {
        metrics.underlineThickness = (-metrics.descender) >> 2;
    }

    metrics.legacySwfFont = HasLegacyMetrics(face) && face != GetDefaultFace();
    if (metrics.legacySwfFont) {
        const LegacyFontMetrics row = GetLegacyMetrics(face);
        if (row.ascent > 0.0) {
            const double unitsPerEm = static_cast<float>(metrics.unitsPerEm);
            metrics.ascender = LegacyMetric(row.ascent, unitsPerEm);
            metrics.descender = LegacyMetric(row.descent, -unitsPerEm);
            metrics.lineGap = LegacyMetric(row.leading, unitsPerEm);
        }
    }
    // GetFace above left the face's entry in place: nothing since changed
    // the faces or the sources.
    if (ResolvedFace* resolved = FindResolved(face)) {
        resolved->metrics = metrics;
        resolved->hasMetrics = true;
    }
    return metrics;
}

GlyphBox FreetypeFontManager::GetGlyphOutline(const FontFaceId& face, int glyph, GlyphOutline& sink) {
    FT_Face f = GetFace(face);
    if (f == nullptr || glyph < 0) {
        return {};
    }
    if (FT_Load_Glyph(f, static_cast<FT_UInt>(glyph), kOutlineLoadFlags) != 0 ||
        f->glyph->format != FT_GLYPH_FORMAT_OUTLINE || f->units_per_EM == 0) {
        return {};
    }
    const double scale = kOutlineEm / f->units_per_EM;
    OutlineWalk walk{sink, scale};
    FT_Outline_Funcs funcs{};
    funcs.move_to = OutlineWalk::MoveTo;
    funcs.line_to = OutlineWalk::LineTo;
    funcs.conic_to = OutlineWalk::ConicTo;
    funcs.cubic_to = OutlineWalk::CubicTo;
    if (FT_Outline_Decompose(&f->glyph->outline, &funcs, &walk) != 0) {
        return {};
    }
    const FT_Glyph_Metrics& m = f->glyph->metrics;
    return {static_cast<float>(m.horiBearingX * scale), static_cast<float>(-m.horiBearingY * scale),
            static_cast<float>(m.width * scale), static_cast<float>(m.height * scale)};
}

GlyphBox FreetypeFontManager::RenderGlyph(const FontFaceId& face, int glyph, float size, const uint8_t** pixels) {
    *pixels = nullptr;
    FT_Face f = GetFace(face);
    // The size may come from a document: refuse what FreeType cannot hold
    // rather than convert an out-of-range float.
    if (f == nullptr || glyph < 0 || !(size >= 0.0f && size <= kMaxRenderSize)) {
        return {};
    }
    const auto height = static_cast<FT_F26Dot6>(std::trunc(size * 64.0f));
    if (FT_Set_Char_Size(f, 0, height, 0, 0) != 0) {
        return {};
    }
    if (FT_Load_Glyph(f, static_cast<FT_UInt>(glyph), FT_LOAD_NO_HINTING) != 0 ||
        FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0 || f->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        return {};
    }
    const FT_Bitmap& bitmap = f->glyph->bitmap;
    *pixels = bitmap.buffer;
    return {static_cast<float>(f->glyph->bitmap_left), static_cast<float>(f->glyph->bitmap_top),
            static_cast<float>(bitmap.width), static_cast<float>(bitmap.rows)};
}

HarfbuzzShaper::FontBytesReader FreetypeFontManager::GetFontBytesReader(const FontFaceId& face) {
    const FacePtr record = GetFaceRecord(face);
    if (!record) {
        return {};
    }
    if (record->Bytes() == nullptr) {
        const text::EmbeddedResource font = text::ArimoRegularFont();
        return [font] {
            return hb_blob_create(reinterpret_cast<const char*>(font.data), static_cast<unsigned>(font.size),
                                  HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        };
    }
    if (record->Size() > UINT32_MAX) {
        return {};
    }
    // The blob keeps the bytes for as long as a copy uses them, after the
    // face itself may have gone.
    using Bytes = std::shared_ptr<const unsigned char[]>;
    return [bytes = record->Bytes(), size = record->Size()] {
        return hb_blob_create(reinterpret_cast<const char*>(bytes.get()), static_cast<unsigned>(size),
                              HB_MEMORY_MODE_READONLY, new Bytes(bytes),
                              [](void* kept) { delete static_cast<Bytes*>(kept); });
    };
}

hb_font_t* FreetypeFontManager::GetHarfbuzzFont(const FontFaceId& face) {
    FacePtr record = GetFaceRecord(face);
    if (!record) {
        return nullptr;
    }
    FT_Face f = record->Handle();
    // OpenType font functions at a scale of units per em report advances in
    // design units, whatever character size the face has. The ppem follows
    // the face's current size, which the rasterizer may have changed since
    // the last call.
    hb_font_t* font = record->HarfbuzzFont();
    SetShapingScale(font, f->units_per_EM);
    if (f->size != nullptr) {
        SetShapingPpem(font, f->size->metrics.x_ppem, f->size->metrics.y_ppem);
    } else {
        SetShapingPpem(font, 0, 0);
    }
    return font;
}

FreetypeRasterizer& FreetypeFontManager::GetRasterizer() {
    if (!rasterizer_) {
        rasterizer_ = std::make_unique<FreetypeRasterizer>(library_);
    }
    return *rasterizer_;
}

}  // namespace zavra

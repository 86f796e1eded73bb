/*
 * Runs the SWF conversion as a job and turns its input and result into bytes and back. Execute
 * loads the file, measures the placed content and moves the loader's maps into the result. Each
 * Write function has a Read counterpart that takes the same fields in the same order; the form has
 * no field tags, so a change on one side needs the same change on the other. Reading checks each
 * count before sizing a container by it, and the first failure drops the whole result in favour of
 * a plain error.
 */
#include "entities/xvg/XVGLoaderJob.h"

#include "entities/xvg/SWFLoader.h"
#include "foundation/MemoryStream.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace zavra::xvg {

namespace {

// WriteText and ReadText copy the glyph array as one block, so a new field or different padding
// would silently change the byte form.
static_assert(sizeof(text::PlacedGlyph) == 24, "glyph records travel as 24 raw bytes");

// Used only when the measured size is zero or does not fit an int32; otherwise the buffer starts
// at its exact size.
constexpr int32_t kInitialCapacity = 1024;
constexpr int32_t kGrowBy = 16384;
constexpr int32_t kMatrixEntries = 6;
// Bytes of the byte form's fixed records.
constexpr int64_t kBulletBytes = 16;
// Four floats (16), colour and padding (8), line (8), start (8) and the tail (8).
constexpr int64_t kDecorationBytes = 48;

// Writing.

void WritePath(Stream& s, const Path& path) {
    s.WriteInt32(static_cast<int32_t>(path.GetRoot()));
    s.WriteString(path.GetCString());
}

void WriteFace(Stream& s, const FontFaceId& face) {
    s.WriteString(face.GetFamily().c_str());
    s.WriteInt8(static_cast<int8_t>(face.GetFlags()));
}

void WriteMatrix(Stream& s, const XVGMatrix& m) {
    // The entry count goes ahead of the floats so that ReadMatrix can reject another layout; a
    // matrix takes 4 + 24 = 28 bytes.
    s.WriteInt32(kMatrixEntries);
    s.Write(m.data(), static_cast<int32_t>(sizeof(float) * m.size()));
}

void WriteDecoration(Stream& s, const text::TextDecoration& d) {
    for (float v : {d.x, d.y, d.width, d.thickness}) s.WriteFloat(v);
    s.WriteUInt32(d.color);
    // Padding that brings the 64-bit line number to offset 24, a multiple of 8. ReadDecoration
    // reads it and ignores its value.
    s.WriteUInt32(0);
    s.WriteUInt64LE(d.line);
    s.WriteInt64LE(d.start);
    // The link flag fills the first byte; the other seven are zero by initialisation, so equal
    // decorations give equal bytes.
    const uint8_t tail[8] = {static_cast<uint8_t>(d.link ? 1 : 0)};
    s.Write(tail, 8);
}

void WriteText(Stream& s, const XVGText& t) {
    s.WriteInt32(static_cast<int32_t>(t.runs.faces.size()));
    for (const FontFaceId& face : t.runs.faces) WriteFace(s, face);
    s.WriteInt32(static_cast<int32_t>(t.runs.glyphs.size()));
    s.Write(t.runs.glyphs.data(), static_cast<int32_t>(t.runs.glyphs.size() * sizeof(text::PlacedGlyph)));
    s.WriteInt32(static_cast<int32_t>(t.runs.bullets.size()));
    for (const text::TextBullet& b : t.runs.bullets) {
        for (float v : {b.x, b.y, b.radius}) s.WriteFloat(v);
        s.WriteUInt32(b.color);
    }
    s.WriteInt32(static_cast<int32_t>(t.runs.decorations.size()));
    for (const text::TextDecoration& d : t.runs.decorations) WriteDecoration(s, d);
    WriteMatrix(s, t.matrix);
    for (float v : t.bounds) s.WriteFloat(v);
    s.WriteInt32(t.id);
}

void WritePlacement(Stream& s, const XVGPlacement& p) {
    s.WriteInt32(p.id);
    // The kind travels as an int32 although the placement keeps it in a byte; ReadPlacement checks
    // the range before narrowing it.
    s.WriteInt32(p.kind);
    s.WriteBool(p.hasColorTransform);
    s.WriteUInt16LE(p.depth);
    const Color& mul = p.colorTransform.mul;
    const Color& add = p.colorTransform.add;
    for (float v : {mul.r, mul.g, mul.b, mul.a, add.r, add.g, add.b, add.a}) s.WriteFloat(v);
    WriteMatrix(s, p.matrix);
}

// Reading: each returns false when the form is short or inconsistent.

bool ReadInt(Stream& s, int32_t& v) { return s.ReadInt32(v) == 4; }

bool ReadPath(Stream& s, Path& path) {
    int32_t root = 0;
    std::string text;
    // The root is checked before it is cast to the enum. ReadString's count includes the 4-byte
    // length, so an empty text gives 4 and passes, while less than 4 means that even the length
    // was cut off.
    if (!ReadInt(s, root) || root < 0 || root >= kPathRootCount || s.ReadString(text) < 4) return false;
    path = Path(static_cast<PathRoot>(root), text);
    return true;
}

bool ReadFace(Stream& s, FontFaceId& face) {
    std::string family;
    int8_t flags = 0;
    if (s.ReadString(family) < 4 || s.ReadInt8(flags) != 1) return false;
    face = FontFaceId(family, static_cast<uint8_t>(flags));
    return true;
}

bool ReadMatrix(Stream& s, XVGMatrix& m) {
    int32_t entries = 0;
    const int32_t bytes = static_cast<int32_t>(sizeof(float) * m.size());
    return ReadInt(s, entries) && entries == kMatrixEntries && s.Read(m.data(), bytes) == bytes;
}

// Stops at the first short read; the values before it have already been overwritten, so callers
// must discard the object on false.
bool ReadFloats(Stream& s, std::initializer_list<float*> values) {
    for (float* v : values)
        if (s.ReadFloat(*v) != 4) return false;
    return true;
}

bool ReadDecoration(Stream& s, text::TextDecoration& d) {
    uint32_t pad = 0;
    uint8_t tail[8] = {};
    if (!ReadFloats(s, {&d.x, &d.y, &d.width, &d.thickness}) || s.ReadUInt32(d.color) != 4 ||
        s.ReadUInt32(pad) != 4 || s.ReadUInt64LE(d.line) != 8 || s.ReadInt64LE(d.start) != 8 || s.Read(tail, 8) != 8)
        return false;
    d.link = tail[0] != 0;
    return true;
}

bool ReadText(Stream& s, XVGText& t) {
    int32_t count = 0;
    // The least a face can take is 5 bytes: a 4-byte length for an empty family name and one byte
    // of flags.
    if (!s.ReadArrayLength(count, 5)) return false;
    t.runs.faces.resize(static_cast<size_t>(count));
    for (FontFaceId& face : t.runs.faces)
        if (!ReadFace(s, face)) return false;
    if (!s.ReadArrayLength(count, sizeof(text::PlacedGlyph))) return false;
    t.runs.glyphs.resize(static_cast<size_t>(count));
    // The product cannot overflow, because the count was just checked against the bytes left, and
    // the stream's size is itself an int32.
    const int32_t glyphBytes = count * static_cast<int32_t>(sizeof(text::PlacedGlyph));
    if (s.Read(t.runs.glyphs.data(), glyphBytes) != glyphBytes) return false;
    if (!s.ReadArrayLength(count, kBulletBytes)) return false;
    t.runs.bullets.resize(static_cast<size_t>(count));
    for (text::TextBullet& b : t.runs.bullets)
        if (!ReadFloats(s, {&b.x, &b.y, &b.radius}) || s.ReadUInt32(b.color) != 4) return false;
    if (!s.ReadArrayLength(count, kDecorationBytes)) return false;
    t.runs.decorations.resize(static_cast<size_t>(count));
    for (text::TextDecoration& d : t.runs.decorations)
        if (!ReadDecoration(s, d)) return false;
    return ReadMatrix(s, t.matrix) && ReadFloats(s, {&t.bounds[0], &t.bounds[1], &t.bounds[2], &t.bounds[3]}) &&
           ReadInt(s, t.id);
}

bool ReadPlacement(Stream& s, XVGPlacement& p) {
    int32_t kind = 0;
    Color& mul = p.colorTransform.mul;
    Color& add = p.colorTransform.add;
    // The kind must be checked as an int32: a value of 257 would become 1 once narrowed to a byte
    // and pass for a valid kind.
    if (!ReadInt(s, p.id) || !ReadInt(s, kind) || kind < 0 || kind > kXVGPlacementText ||
        s.ReadBool(p.hasColorTransform) != 1 || s.ReadUInt16LE(p.depth) != 2 ||
        !ReadFloats(s, {&mul.r, &mul.g, &mul.b, &mul.a, &add.r, &add.g, &add.b, &add.a}) || !ReadMatrix(s, p.matrix))
        return false;
    p.kind = static_cast<uint8_t>(kind);
    return true;
}

// A map as a count and (key, entry) pairs; entries take at least minBytes.
template <typename Entry, typename ReadEntry>
bool ReadMap(Stream& s, std::map<int32_t, Entry>& map, int64_t minBytes, ReadEntry readEntry) {
    int32_t count = 0;
    if (!s.ReadArrayLength(count, minBytes)) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t key = 0;
        // The entry is built apart and moved in only when complete, so a failed read leaves no
        // half-filled entry in the map. If a key occurs twice, the later entry replaces the
        // earlier one.
        Entry entry;
        if (!ReadInt(s, key) || !readEntry(s, entry)) return false;
        map[key] = std::move(entry);
    }
    return true;
}

bool ReadShape(Stream& s, XVGShape& entry) {
    if (!ReadInt(s, entry.id)) return false;
    std::unique_ptr<render::Shape2D> shape = render::Shape2D::Deserialize(s);
    // Failing here keeps null shapes out of the map; WriteTo and GetPlacedBounds use the pointer
    // without a check.
    if (!shape) return false;
    entry.shape = std::move(shape);
    return true;
}

bool ReadFont(Stream& s, XVGFont& font) {
    int32_t glyphs = 0;
    if (!s.ReadArrayLength(glyphs, 8)) return false;
    for (int32_t g = 0; g < glyphs; ++g) {
        int32_t index = 0, shape = 0;
        if (!ReadInt(s, index) || !ReadInt(s, shape)) return false;
        font.glyphs[index] = shape;
    }
    return ReadFace(s, font.face) && ReadInt(s, font.fontId);
}

// Reads what WriteTo puts after the error code, in that order, which the short-circuiting
// conditions preserve.
bool ReadBody(Stream& s, XVGLoaderJobResult& r) {
    int32_t count = 0;
    // The numbers are the smallest size of one entry with its key. A font takes at least 17 bytes:
    // key 4, glyph count 4, empty face 5, font ID 4. A text takes at least 68: key, four counts
    // and the matrix count (24), matrix (24), bounds (16), ID (4). For placements, 66 is a lower
    // bound, as one takes 71; it only rejects counts that cannot fit, and ReadPlacement catches
    // the rest.
    if (s.ReadBool(r.unsupported) != 1 || !ReadMap(s, r.shapes, 12, ReadShape) || !ReadMap(s, r.fonts, 17, ReadFont) ||
        !ReadMap(s, r.texts, 4 * 6 + 24 + 16 + 4, ReadText) || !ReadMap(s, r.images, 12, ReadPath) ||
        !s.ReadArrayLength(count, 66))
        return false;
    r.placements.resize(static_cast<size_t>(count));
    for (XVGPlacement& p : r.placements)
        if (!ReadPlacement(s, p)) return false;
    return s.ReadDouble(r.bounds.x) == 8 && s.ReadDouble(r.bounds.y) == 8 && s.ReadDouble(r.bounds.width) == 8 &&
           s.ReadDouble(r.bounds.height) == 8;
}

// Bounds of a local rectangle's corners through a placement matrix.
void Include(const XVGMatrix& m, double x, double y, double w, double h, double box[4]) {
    // All four corners are needed because a rotation can make any of them the extreme one. A
    // quarter turn with m[2] = 1, m[3] = -1 and zero scales takes a 10 by 4 rectangle at the
    // origin to x from -4 to 0 and y from 0 to 10. The box must start inverted, minimum at DBL_MAX
    // and maximum at -DBL_MAX.
    for (const auto& [px, py] : {std::pair{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}}) {
        const double tx = m[0] * px + m[3] * py + m[4];
        const double ty = m[2] * px + m[1] * py + m[5];
        box[0] = std::min(box[0], tx);
        box[1] = std::min(box[1], ty);
        box[2] = std::max(box[2], tx);
        box[3] = std::max(box[3], ty);
    }
}

// Lets GetPlacedBounds pass over shapes without any drawn path, whose bounds would otherwise
// stretch the box.
bool HasGeometry(const render::Shape2D& shape) {
    const auto& subPaths = shape.GetSubPaths();
    return std::any_of(subPaths.begin(), subPaths.end(), [](const render::SubPath& s) { return !s.IsEmpty(); });
}

// Counts the bytes written to it and keeps none.
class ByteCounter final : public Stream {
public:
    int32_t Read(void*, int32_t) override { return 0; }
    // Reports the full count as written, as a stream that never runs short would.
    int32_t Write(const void*, int32_t count) override {
        if (count <= 0) return 0;
        written_ += count;
        return count;
    }
    int64_t Size() override { return written_; }
    int64_t Tell() override { return written_; }
    // Seeking moves nothing, so the count is right only for code that writes straight ahead.
    int64_t Seek(int64_t, int32_t) override { return written_; }

private:
    // 64 bits wide, so that a form beyond the int32 range is still counted correctly and Serialize
    // can notice it.
    int64_t written_ = 0;
};

}  // namespace

bool XVGLoaderJobData::Serialize(MemoryStream& stream) const {
    WritePath(stream, swfPath);
    return true;
}

bool XVGLoaderJobData::Deserialize(const void* bytes, int32_t size, XVGLoaderJobData& out) {
    MemoryStream stream(bytes, size);
    // On failure `out` keeps its old path, since ReadPath assigns only after every check has
    // passed.
    return ReadPath(stream, out.swfPath);
}

// These are defined here because the header only declares MemoryStream, and destroying the
// unique_ptr to it needs the complete type.
XVGLoaderJobResult::XVGLoaderJobResult() = default;
XVGLoaderJobResult::~XVGLoaderJobResult() = default;
XVGLoaderJobResult::XVGLoaderJobResult(XVGLoaderJobResult&&) noexcept = default;
XVGLoaderJobResult& XVGLoaderJobResult::operator=(XVGLoaderJobResult&&) noexcept = default;

const uint8_t* XVGLoaderJobResult::Serialize() {
    // The first form is kept, so later changes to the fields do not reach the bytes. The result
    // owns the buffer, and the pointer must not outlive it.
    if (serialized) return serialized->GetData();
    // Measured first, so that the buffer is allocated once at its final size:
    // a result of many megabytes then costs one pass over fresh pages instead
    // of the copies and the pages of every size it would grow through.
    ByteCounter counter;
    WriteTo(counter);
    const int64_t size = counter.Tell();
    serialized = std::make_unique<MemoryStream>(
        size > 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : kInitialCapacity, kGrowBy);
    WriteTo(*serialized);
    return serialized->GetData();
}

void XVGLoaderJobResult::WriteTo(Stream& s) const {
    s.WriteInt32(errorCode);
    // A failed conversion is just its 4-byte code; Deserialize stops at the same point.
    if (errorCode != 0) return;
    s.WriteBool(unsupported);
    s.WriteInt32(static_cast<int32_t>(shapes.size()));
    for (const auto& [key, entry] : shapes) {
        s.WriteInt32(key);
        s.WriteInt32(entry.id);
        entry.shape->Serialize(s);
    }
    s.WriteInt32(static_cast<int32_t>(fonts.size()));
    for (const auto& [key, font] : fonts) {
        s.WriteInt32(key);
        s.WriteInt32(static_cast<int32_t>(font.glyphs.size()));
        for (const auto& [index, shape] : font.glyphs) {
            s.WriteInt32(index);
            s.WriteInt32(shape);
        }
        WriteFace(s, font.face);
        s.WriteInt32(font.fontId);
    }
    s.WriteInt32(static_cast<int32_t>(texts.size()));
    for (const auto& [key, text] : texts) {
        s.WriteInt32(key);
        WriteText(s, text);
    }
    s.WriteInt32(static_cast<int32_t>(images.size()));
    for (const auto& [key, path] : images) {
        s.WriteInt32(key);
        WritePath(s, path);
    }
    s.WriteInt32(static_cast<int32_t>(placements.size()));
    for (const XVGPlacement& p : placements) WritePlacement(s, p);
    for (double v : {bounds.x, bounds.y, bounds.width, bounds.height}) s.WriteDouble(v);
}

int32_t XVGLoaderJobResult::GetSerializedSize() {
    // Builds the form if needed, so size and bytes can be asked for in either order.
    Serialize();
    return static_cast<int32_t>(serialized->Tell());
}

XVGLoaderJobResult XVGLoaderJobResult::Deserialize(const void* bytes, int32_t size) {
    MemoryStream stream(bytes, size);
    XVGLoaderJobResult result;
    if (!ReadInt(stream, result.errorCode)) return XVGLoaderJob::Failure();
    if (result.errorCode != 0) return result;
    // A fresh failure replaces the partly filled result, so callers never see half-read maps.
    if (!ReadBody(stream, result)) return XVGLoaderJob::Failure();
    return result;
}

Rectangle GetPlacedBounds(XVGContent& content) {
    double box[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const XVGPlacement& p : content.placements) {
        if (p.kind == kXVGPlacementShape) {
            auto shape = content.shapes.find(p.id);
            if (shape == content.shapes.end() || !HasGeometry(*shape->second.shape)) continue;
            const Rectangle& r = shape->second.shape->GetBounds();
            Include(p.matrix, r.x, r.y, r.width, r.height, box);
        } else if (p.kind == kXVGPlacementText) {
            auto text = content.texts.find(p.id);
            // Placements without a definition are skipped, as the entity factory does.
            if (text == content.texts.end()) continue;
            // The text's own matrix applies first, then the placement's.
            const auto& b = text->second.bounds;
            double local[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
            Include(text->second.matrix, b[0], b[1], b[2], b[3], local);
            // The text's box is made upright before the placement turns it, so after two rotations
            // the result covers the text but can be larger than the tightest box.
            const double corners[4][2] = {{local[0], local[1]}, {local[2], local[1]}, {local[0], local[3]}, {local[2], local[3]}};
            // With zero width and height, Include takes just the one point.
            for (const auto& c : corners) Include(p.matrix, c[0], c[1], 0.0, 0.0, box);
        }
    }
    // The minimum is still above the maximum only if nothing was included.
    if (box[0] > box[2]) return Rectangle();
    return Rectangle(box[0], box[1], box[2] - box[0], box[3] - box[1]);
}

XVGLoaderJobResult XVGLoaderJob::Execute(int32_t, Input input) {
    XVGLoaderJobResult result;
    SWFLoader loader;
    result.errorCode = loader.Load(input.swfPath);
    if (result.errorCode == kSWFLoadConverted) {
        result.unsupported = !SWFLoader::LogUnsupported(loader.GetUnsupportedReport());
        XVGContent& content = loader.GetOutput();
        // The bounds must be taken before the moves below, which empty the maps and placements
        // they are computed from.
        result.bounds = GetPlacedBounds(content);
        result.shapes = std::move(content.shapes);
        result.fonts = std::move(content.fonts);
        result.texts = std::move(content.texts);
        result.images = std::move(content.images);
        result.placements = std::move(content.placements);
    }
    return result;
}

XVGLoaderJobResult XVGLoaderJob::Failure() {
    XVGLoaderJobResult result;
    result.errorCode = kSWFLoadFailed;
    return result;
}

}  // namespace zavra::xvg

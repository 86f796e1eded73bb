/*
 * Turns the bytes of a SWF file into characters looked up by id and a timeline of display-list
 * changes. Parse takes tags one at a time: definitions go through Define or into the font and
 * bitmap maps, while placements and removals gather in a pending frame until a ShowFrame tag
 * closes it. Both ways out of a load, Fail and the end of Parse, pass through Finish, which
 * releases the state and frame counts for other threads. A tag that needs an earlier one, such as
 * a video frame and its stream, depends on file order.
 */
#include "swf/player/MovieDefinition.h"

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"
#include "swf/bitmap/ImageData.h"
#include "swf/font/DEFINEEDITTEXT.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/font/DEFINETEXT.h"
#include "swf/reader/CXFORM.h"
#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/DEFINESPRITE.h"
#include "swf/reader/FILTER.h"
#include "swf/reader/FileReader.h"
#include "swf/reader/PLACEOBJECT.h"
#include "swf/reader/REMOVEOBJECT.h"
#include "swf/shape/ShapeConverter.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"
#include "swf/video/DEFINEVIDEOSTREAM.h"
#include "swf/video/VIDEOFRAME.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace xvg::player {

namespace {

bool IsShapeTag(uint16_t code) { return code == 2 || code == 22 || code == 32 || code == 83; }

bool IsBitmapTag(uint16_t code) {
    return code == 6 || code == 20 || code == 21 || code == 35 || code == 36 || code == 90;
}

uint16_t BitmapCharacterId(const swf::Tag& tag) {
    if (auto* bits = dynamic_cast<const swf::DEFINEBITS*>(&tag)) return bits->characterId;
    if (auto* jpeg = dynamic_cast<const swf::DEFINEBITSJPEG*>(&tag)) return jpeg->characterId;
    if (auto* lossless = dynamic_cast<const swf::DEFINEBITSLOSSLESS*>(&tag)) return lossless->characterId;
    return 0;
}

// The bitmap's size from its header (lossless) or its image data's header.
void ReadBitmapSize(BitmapTag& kept) {
    if (auto* lossless = dynamic_cast<const swf::DEFINEBITSLOSSLESS*>(kept.tag.get())) {
        kept.width = lossless->width;
        kept.height = lossless->height;
        return;
    }
    // The bytes already in the tag go ahead of the rest, so that a header split between the two is
    // seen whole.
    std::vector<uint8_t> data;
    if (auto* jpeg = dynamic_cast<const swf::DEFINEBITSJPEG*>(kept.tag.get())) data = jpeg->head;
    // A frame header lies near the start; the whole stream need not be copied.
    const size_t look = std::min<size_t>(kept.rest.size(), 65536);
    data.insert(data.end(), kept.rest.begin(), kept.rest.begin() + static_cast<std::ptrdiff_t>(look));
    int32_t width = 0, height = 0;
    // SWF bitmaps have 16-bit sides; larger claims are not believed.
    if (swf::ReadImageSize(data, width, height) && width <= 65535 && height <= 65535) {
        kept.width = width;
        kept.height = height;
    }
}

zavra::ColorTransform ToColorTransform(const swf::CXFORM& raw) {
    zavra::ColorTransform out;
    // Identity values stand for missing terms. Multipliers count in 256ths and additions in
    // 255ths, so 128 becomes 0.5 and 51 becomes 0.2.
    float mul[4] = {1, 1, 1, 1};
    float add[4] = {0, 0, 0, 0};
    const int terms = raw.withAlpha ? 4 : 3;
    for (int i = 0; i < terms; ++i) {
        if (raw.hasMultTerms) mul[i] = static_cast<float>(raw.multTerms[i]) / 256.0f;
        if (raw.hasAddTerms) add[i] = static_cast<float>(raw.addTerms[i]) / 255.0f;
    }
    out.mul = {mul[0], mul[1], mul[2], mul[3]};
    out.add = {add[0], add[1], add[2], add[3]};
    return out;
}

DisplayChange FromPlacement(const swf::PLACEOBJECT& tag) {
    DisplayChange change;
    change.kind = DisplayChange::Place;
    change.depth = tag.depth;
    change.hasCharacter = (tag.flags & swf::PLACEOBJECT::HasCharacter) != 0;
    change.hasMatrix = (tag.flags & swf::PLACEOBJECT::HasMatrix) != 0;
    change.hasColorTransform = (tag.flags & swf::PLACEOBJECT::HasColorTransform) != 0;
    change.hasClipDepth = (tag.flags & swf::PLACEOBJECT::HasClipDepth) != 0;
    change.hasRatio = (tag.flags & swf::PLACEOBJECT::HasRatio) != 0;
    // PlaceObject (version 1) always puts a new character at its depth.
    change.move = tag.version != 1 && (tag.flags & swf::PLACEOBJECT::Move) != 0;
    // These values are copied whether or not the tag carried them, so a reader has to look at the
    // has flags first.
    change.characterId = tag.characterId;
    change.matrix = Affine::From(tag.matrix);
    change.colorTransform = ToColorTransform(tag.colorTransform);
    change.clipDepth = tag.clipDepth;
    change.ratio = tag.ratio;
    return change;
}

DisplayChange FromRemoval(const swf::REMOVEOBJECT& tag) {
    DisplayChange change;
    change.kind = DisplayChange::Remove;
    change.depth = tag.depth;
    return change;
}

// Adds a display-list tag to the frame being built; true for ShowFrame.
bool AddToFrame(const swf::Tag& tag, std::vector<DisplayChange>& frame) {
    // The code decides each cast, so the cases must list only codes whose tags are of that class.
    // ShowFrame adds nothing itself; the caller stores the frame.
    switch (tag.code) {
        case 1:
            return true;
        case 4: case 26: case 70:
            frame.push_back(FromPlacement(static_cast<const swf::PLACEOBJECT&>(tag)));
            return false;
        case 5: case 28:
            frame.push_back(FromRemoval(static_cast<const swf::REMOVEOBJECT&>(tag)));
            return false;
        default:
            return false;
    }
}

// A button's up state as a one-frame timeline of its up-state records
// (DefineButton, code 7, or DefineButton2, 34): the player runs no scripts
// and takes no input, so the other states never show. At most one record
// per byte of the body is read.
Timeline ButtonUpState(uint16_t code, Stream& body) {
    Timeline timeline;
    timeline.frames.emplace_back();
    if (code == 34) {
        body.ReadUI8();   // track-as-menu flag
        body.ReadUI16();  // offset of the actions
    }
    while (!body.IsExhausted()) {
        const uint8_t flags = body.ReadUI8();
        // A zero flags byte closes the record list; the loop condition covers a body that ends
        // without one.
        if (flags == 0) break;
        DisplayChange change;
        change.hasCharacter = true;
        change.hasMatrix = true;
        change.characterId = body.ReadUI16();
        change.depth = body.ReadUI16();
        change.matrix = Affine::From(swf::ReadMatrix(body));
        if (code == 34) {
            change.hasColorTransform = true;
            change.colorTransform = ToColorTransform(swf::ReadCXFORM(body, true));
        }
        // Filters and blend mode are read and dropped, because the next record starts right after
        // them.
        if (flags & 0x10) swf::ReadFilterList(body);
        if (flags & 0x20) body.ReadUI8();  // blend mode
        // Every record is read in full first, so one for other states, such as flags 0x0E, is
        // passed over without losing the position.
        if (flags & 0x01) timeline.frames[0].push_back(change);
    }
    return timeline;
}

Timeline SpriteTimeline(const swf::DEFINESPRITE& sprite) {
    Timeline timeline;
    std::vector<DisplayChange> frame;
    for (const std::unique_ptr<swf::Tag>& tag : sprite.tags) {
        if (tag->code == 0) break;
        if (AddToFrame(*tag, frame)) {
            timeline.frames.push_back(std::move(frame));
            frame.clear();
        }
    }
    // Changes after the last ShowFrame still make a frame, and a sprite with no tags gets one
    // empty frame, so the timeline is never empty.
    if (!frame.empty() || timeline.frames.empty()) timeline.frames.push_back(std::move(frame));
    return timeline;
}

}  // namespace

Affine Affine::From(const swf::MATRIX& m) {
    return {m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY};
}

// The right-hand transform is applied first. Doubling on the left and a move of 10 on the right
// give tx 20; the other way round tx stays 10.
Affine Affine::operator*(const Affine& in) const {
    return {a * in.a + c * in.b,         b * in.a + d * in.b,         a * in.c + c * in.d,
            b * in.c + d * in.d,         a * in.tx + c * in.ty + tx, b * in.tx + d * in.ty + ty};
}

void Affine::Apply(double x, double y, double& outX, double& outY) const {
    outX = a * x + c * y + tx;
    outY = b * x + d * y + ty;
}

// A turned or skewed rectangle can have its extremes at any corner, so all four are mapped. A
// quarter turn with b 1 and c -1 takes x 0 to 100, y 0 to 50 into x -50 to 0, y 0 to 100.
swf::RECT Affine::Map(const swf::RECT& r) const {
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    const double xs[2] = {static_cast<double>(r.xMin), static_cast<double>(r.xMax)};
    const double ys[2] = {static_cast<double>(r.yMin), static_cast<double>(r.yMax)};
    for (double x : xs) {
        for (double y : ys) {
            double px = 0, py = 0;
            Apply(x, y, px, py);
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
    }
    // Limits the value while it is still a double, since casting one out of range is undefined.
    // Halves round up, so -2.5 gives -2, and a value that is not finite gives 0.
    const auto clamp = [](double v) {
        if (!std::isfinite(v)) return 0;
        return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), -2147483648.0, 2147483647.0));
    };
    return {clamp(minX), clamp(maxX), clamp(minY), clamp(maxY)};
}

MovieDefinition::MovieDefinition(std::string fileName) : fileName_(std::move(fileName)) {}

void MovieDefinition::Fail() { Finish(State::Failed); }

void MovieDefinition::Finish(State state) {
    // A failed load drops its frames and characters, and the next step leaves one empty frame for
    // readers.
    if (state == State::Failed) {
        timeline_.frames.clear();
        characters_.clear();
    }
    if (timeline_.frames.empty()) timeline_.frames.emplace_back();
    // Some writers leave the header's count at 0 or short: the frames read
    // count as well.
    const uint32_t read = static_cast<uint32_t>(std::min<size_t>(timeline_.frames.size(), UINT32_MAX));
    // The larger count wins: a header of 10 with 12 frames read gives 12, and with 8 read it stays
    // 10. The count can therefore exceed the frames held.
    frameCount_.store(std::max(GetFrameCount(), read), std::memory_order_release);
    // Publishes everything written before. The state goes first: a reader
    // that sees every frame loaded also sees how the load ended.
    state_.store(state, std::memory_order_release);
    loadedFrames_.store(GetFrameCount(), std::memory_order_release);
}

void MovieDefinition::LoadFile(const std::string& path, const std::atomic<bool>* abandon) {
    std::vector<uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        zavra::Log(zavra::kLogError, zavra::kLogTagCore, zavra::StringFormat("SWF movie %s: cannot open the file", fileName_));
        Fail();
        return;
    }
    uint8_t block[65536];
    size_t got = 0;
    // fread returns 0 both at the end and on an error, so a file that fails partway is parsed as
    // far as it was read.
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        bytes.insert(bytes.end(), block, block + got);
        // Leaving the loop still goes on to LoadBytes, where Parse sees the flag and fails the
        // load, so that Finish runs and records the outcome.
        if (abandon != nullptr && abandon->load()) break;
    }
    std::fclose(file);
    LoadBytes(bytes, abandon);
}

void MovieDefinition::LoadBytes(const std::vector<uint8_t>& bytes, const std::atomic<bool>* abandon) {
    // A finished definition is left as it is, so a second call does not change what readers
    // already use.
    if (IsComplete()) return;
    Parse(bytes, abandon);
}

void MovieDefinition::Parse(const std::vector<uint8_t>& bytes, const std::atomic<bool>* abandon) {
    StreamReader source(bytes.data(), bytes.size());
    swf::FileReader reader;
    reader.Open(&source);
    const uint8_t compression = reader.GetCompression();
    if (compression != swf::FileReader::kUncompressed && compression != swf::FileReader::kZlib) {
        zavra::Log(zavra::kLogError, zavra::kLogTagCore,
                   zavra::StringFormat("SWF movie %s: not a SWF file the player reads", fileName_));
        Fail();
        return;
    }
    // Set before any tag is read because text fields are built with the version.
    version_ = reader.GetVersion();
    frameRect_ = reader.GetFrameRect();
    // The reader keeps whole frames per second.
    frameRate_ = static_cast<float>(reader.GetFrameRate());
    // At least 1, so that the subtraction of 1 in the loop below cannot wrap round.
    frameCount_.store(std::max<uint32_t>(1, reader.GetFrameCount()), std::memory_order_release);

    std::vector<DisplayChange> frame;
    for (;;) {
        if (abandon != nullptr && abandon->load()) {
            Fail();
            return;
        }
        swf::TagAndBody next = reader.NextTag();
        const swf::Tag& tag = *next.tag;
        if (tag.code == 0) break;
        if (IsShapeTag(tag.code)) {
            const auto& shape = static_cast<const swf::DEFINESHAPE&>(tag);
            Character& character = Define(shape.shapeId, Character::Shape, tag.code);
            character.bounds = shape.bounds;
            ConvertShape(character.shape, shape, *next.body, nullptr);
        } else if (tag.code == 39) {
            const auto& sprite = static_cast<const swf::DEFINESPRITE&>(tag);
            Define(sprite.spriteId, Character::Sprite, tag.code).timeline = SpriteTimeline(sprite);
            AddSpriteVideoFrames(sprite);
        } else if (IsBitmapTag(tag.code)) {
            KeepBitmap(next);
        } else if (tag.code == 10 || tag.code == 48 || tag.code == 75) {
            // Ownership passes from the tag to the shared pointer, and the reference tag stays
            // usable only as long as that pointer holds the object.
            auto font = std::shared_ptr<const swf::DEFINEFONT>(static_cast<swf::DEFINEFONT*>(next.tag.release()));
            fonts_[font->fontId] = font;
        } else if (tag.code == 11 || tag.code == 33) {
            auto text = std::shared_ptr<const swf::DEFINETEXT>(static_cast<swf::DEFINETEXT*>(next.tag.release()));
            Character& character = Define(text->characterId, Character::Text, text->code);
            character.bounds = text->bounds;
            character.text = text;
        } else if (tag.code == 7 || tag.code == 34) {
            // The id is taken here, since ButtonUpState expects the body just after it.
            const uint16_t id = next.body->ReadUI16();
            Define(id, Character::Sprite, tag.code).timeline = ButtonUpState(tag.code, *next.body);
        } else if (tag.code == 46 || tag.code == 84) {
            const uint16_t id = next.body->ReadUI16();
            auto morph = std::make_shared<MorphShape>();
            morph->Read(tag.code, *next.body, tag.End());
            Character& character = Define(id, Character::Morph, tag.code);
            character.bounds = morph->GetStartBounds();
            character.morph = std::move(morph);
        } else if (tag.code == 8) {
            jpegTables_ = swf::ReadTagBytes(tag, *next.body, static_cast<const swf::JPEGTABLES&>(tag).dataOffset);
        } else if (tag.code == 37) {
            auto field = std::shared_ptr<const swf::DEFINEEDITTEXT>(static_cast<swf::DEFINEEDITTEXT*>(next.tag.release()));
            Character& character = Define(field->characterId, Character::EditText, 37);
            character.bounds = field->bounds;
            character.shape = ShapeRecording::Rectangle(field->bounds);
            character.editText = std::make_shared<const EditText>(MakeEditText(field, version_));
        } else if (tag.code == 60) {
            const auto& stream = static_cast<const swf::DEFINEVIDEOSTREAM&>(tag);
            Character& character = Define(stream.characterId, Character::Video, 60);
            character.video = std::make_shared<VideoStream>(VideoStream::From(stream));
            if (stream.width > 0 && stream.height > 0) {
                // Sizes are in pixels and bounds in twips, 20 to a pixel: 320 by 240 becomes 6400
                // by 4800.
                character.bounds = {0, stream.width * 20, 0, stream.height * 20};
                character.shape = ShapeRecording::Bitmap(stream.characterId, character.bounds, stream.smoothing);
            }
        } else if (tag.code == 61) {
            AddVideoFrame(static_cast<const swf::VIDEOFRAME&>(tag));
        } else if (AddToFrame(tag, frame)) {
            timeline_.frames.push_back(std::move(frame));
            frame.clear();
            // The last frame counts only once everything is read.
            const uint32_t shown = static_cast<uint32_t>(std::min<size_t>(timeline_.frames.size(), UINT32_MAX));
            // Stays one below the total until Finish: with a count of 10, the tenth ShowFrame
            // still stores 9, and with a count of 1 it stays 0.
            loadedFrames_.store(std::min(shown, GetFrameCount() - 1), std::memory_order_release);
        }
        next.body.reset();
        if (reader.IsEnd()) break;
    }
    if (!frame.empty()) timeline_.frames.push_back(std::move(frame));
    if (reader.IsBodyDamaged()) {
        zavra::Log(zavra::kLogWarn, zavra::kLogTagCore,
                   zavra::StringFormat("SWF movie %s: the compressed body is damaged; playing what was read", fileName_));
    }
    reader.Close();
    Finish(State::Loaded);
}

Character& MovieDefinition::Define(uint16_t id, Character::Kind kind, uint16_t tagCode) {
    // A later definition of an id replaces the earlier one.
    Character& character = characters_[id];
    // Resetting the whole entry keeps a former text, video or morph from staying beside the new
    // kind.
    character = Character{};
    character.kind = kind;
    character.id = id;
    character.tagCode = tagCode;
    return character;
}

// reader_ must be declared before window_, whatever the order written here, because members are
// built in declaration order and window_ is built on it.
BitmapBody::BitmapBody(const BitmapTag& kept)
    : reader_(kept.rest, kept.restPosition), window_(&reader_, kept.rest.size()) {}

void MovieDefinition::KeepBitmap(swf::TagAndBody& next) {
    const uint16_t id = BitmapCharacterId(*next.tag);
    BitmapTag kept;
    // Aligning first makes Tell a whole byte position, the one BitmapBody later hands to its
    // reader.
    next.body->Align();
    kept.restPosition = next.body->Tell();
    kept.rest = swf::ReadTagBytes(*next.tag, *next.body, kept.restPosition);
    kept.tag = std::move(next.tag);
    ReadBitmapSize(kept);
    // A bitmap becomes a Shape character, so it can be placed directly like a drawn rectangle.
    // With an unknown size it is given no bounds or recording, yet the bitmap is still stored.
    Character& character = Define(id, Character::Shape, kept.tag->code);
    if (kept.width > 0 && kept.height > 0) {
        character.bounds = {0, kept.width * 20, 0, kept.height * 20};
        character.shape = ShapeRecording::Bitmap(id, character.bounds);
    }
    // Last, because the move empties kept, whose tag code and size are used above.
    bitmaps_[id] = std::move(kept);
}

void MovieDefinition::AddVideoFrame(const swf::VIDEOFRAME& frame) {
    const auto found = characters_.find(frame.streamId);
    // Frames of a stream not (yet) defined have nothing to show them.
    if (found == characters_.end() || !found->second.video) return;
    // Keyed by frame number, so a repeated number replaces the earlier data.
    found->second.video->frames[frame.frameNumber] = frame.data;
}

// Frames inside a sprite join the same stream character as those outside, so the stream must be
// defined before the sprite.
void MovieDefinition::AddSpriteVideoFrames(const swf::DEFINESPRITE& sprite) {
    for (const std::unique_ptr<swf::Tag>& tag : sprite.tags) {
        if (tag->code == 61) AddVideoFrame(static_cast<const swf::VIDEOFRAME&>(*tag));
    }
}

const BitmapTag* MovieDefinition::FindBitmap(uint16_t id) const {
    const auto found = bitmaps_.find(id);
    return found == bitmaps_.end() ? nullptr : &found->second;
}

// Null for an unknown id, and for every id after a failed load, since Finish clears the map.
const Character* MovieDefinition::FindCharacter(uint16_t id) const {
    const auto found = characters_.find(id);
    return found == characters_.end() ? nullptr : &found->second;
}

}  // namespace xvg::player

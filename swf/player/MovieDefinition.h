#pragma once

// One SWF file read for playing: its header, the characters it defines
// (shapes as recordings; sprites, and buttons in their up state, as
// timelines of their own; bitmap tags, fonts, static and edit texts, morph
// shapes and video streams with their frames kept for the drawer) and the
// main timeline as frames of display-list changes. Scripts are not kept.
//
// A definition is filled by MovieDefinition::Load, on a loading thread
// (MovieLoader) or on the caller's, while other threads may read its state
// and loaded-frame count. Everything else may be read only once
// IsComplete() is true (the count then equals the frame count): the loading
// thread publishes its results with that step. Never throws; a file that
// cannot be read, or is not a SWF, ends in the Failed state.

#include "foundation/ColorTransform.h"
#include "swf/player/EditText.h"
#include "swf/player/MorphShape.h"
#include "swf/player/ShapeRecording.h"
#include "swf/player/VideoStream.h"
#include "swf/reader/Records.h"
#include "swf/reader/Tag.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace xvg::swf {
class DEFINEFONT;
class DEFINETEXT;
class DEFINESPRITE;
class VIDEOFRAME;
}  // namespace xvg::swf

namespace xvg::player {

// A 2-D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine From(const swf::MATRIX& m);
    // Applying `inner` first, then this.
    Affine operator*(const Affine& inner) const;
    void Apply(double x, double y, double& outX, double& outY) const;
    // The bounding box of the rectangle's four corners after the map.
    swf::RECT Map(const swf::RECT& rect) const;
    bool operator==(const Affine&) const = default;
};

// One change of a display list, as a PlaceObject or RemoveObject tag gave it.
struct DisplayChange {
    enum Kind : uint8_t { Place, Remove };
    Kind kind = Place;
    uint16_t depth = 0;
    // Place only: the flags say which of the fields below were given.
    bool hasCharacter = false;
    bool hasMatrix = false;
    bool hasColorTransform = false;
    bool hasClipDepth = false;
    bool hasRatio = false;
    bool move = false;
    uint16_t characterId = 0;
    Affine matrix;
    zavra::ColorTransform colorTransform;
    uint16_t clipDepth = 0;
    uint16_t ratio = 0;
};

// A timeline: frame i holds the changes that take effect when it is shown.
struct Timeline {
    std::vector<std::vector<DisplayChange>> frames;
    size_t FrameCount() const { return frames.size(); }
};

// A bitmap tag kept for the drawer to decode: the tag as its Parse left it
// and the body bytes Parse did not read, which began at position
// `restPosition` of the file's tag stream (OpenBody reproduces that window).
struct BitmapTag {
    std::shared_ptr<const swf::Tag> tag;
    std::vector<uint8_t> rest;
    int32_t restPosition = 0;
    // Pixels, from the tag's header or its image data's; 0 when unknown.
    int32_t width = 0;
    int32_t height = 0;
};

// The window a kept bitmap tag's Parse left, rebuilt over the kept bytes:
// positions read as they did in the file, so the tag's offsets hold. Lives
// on the stack of one decoding call; must not outlive the tag.
class BitmapBody {
public:
    explicit BitmapBody(const BitmapTag& kept);
    Stream& Window() { return window_; }

private:
    class PositionedReader final : public StreamReader {
    public:
        PositionedReader(const std::vector<uint8_t>& bytes, int32_t base)
            : StreamReader(bytes.data(), bytes.size()), base_(base) {}
        int32_t Tell() override { return base_ + StreamReader::Tell(); }

    private:
        int32_t base_;
    };
    PositionedReader reader_;
    Stream window_;
};

// A placed bitmap is a Shape character whose recording is a rectangle of the
// bitmap's size (20 twips a pixel) filled with the bitmap, clipped. A static
// text keeps its tag; the drawer lays it out over the movie's fonts. An edit
// text keeps its tag and initial text, its recording the rectangle of its
// bounds (which clip it). A morph shape is drawn at each placement's ratio.
// A button is a Sprite of one frame: its up state. A video's recording is
// the rectangle of its size filled with the bitmap of its character id,
// which the drawer fills with the frame the placement's ratio numbers.
struct Character {
    enum Kind : uint8_t { Shape, Sprite, Text, Morph, EditText, Video, NotDrawn };
    Kind kind = NotDrawn;
    uint16_t id = 0;
    // The defining tag's code.
    uint16_t tagCode = 0;
    // Twips; empty (all 0) when the tag gives none.
    swf::RECT bounds;
    ShapeRecording shape;
    Timeline timeline;
    std::shared_ptr<const swf::DEFINETEXT> text;
    std::shared_ptr<const MorphShape> morph;
    std::shared_ptr<const ::xvg::player::EditText> editText;
    // Written only while the movie loads (frames arrive after the stream).
    std::shared_ptr<VideoStream> video;
};

class MovieDefinition {
public:
    enum class State : uint8_t { Loading, Loaded, Failed };

    // `fileName` is kept for messages only.
    explicit MovieDefinition(std::string fileName);

    // Reads the file at `path` (a path of the operating system) and fills
    // the definition; `abandon`, when given and set, stops the reading early
    // (the definition then fails). Runs once.
    void LoadFile(const std::string& path, const std::atomic<bool>* abandon = nullptr);
    // The same over bytes in memory.
    void LoadBytes(const std::vector<uint8_t>& bytes, const std::atomic<bool>* abandon = nullptr);
    // Ends a definition that will never load (the file could not be opened).
    void Fail();

    State GetState() const { return state_.load(std::memory_order_acquire); }
    bool IsComplete() const { return GetState() != State::Loading; }
    // Frames read so far; reaches GetFrameCount only when loading is over,
    // also for a file that holds fewer frames than its header says.
    uint32_t GetLoadedFrames() const { return loadedFrames_.load(std::memory_order_acquire); }
    // The header's count, at least 1, known once the header was read
    // (1 before); once loading is over, at least the number of frames read.
    uint32_t GetFrameCount() const { return frameCount_.load(std::memory_order_acquire); }

    // The remaining getters: only once complete.
    const std::string& GetFileName() const { return fileName_; }
    // Frames per second; 0 when the header gives none.
    float GetFrameRate() const { return frameRate_; }
    const swf::RECT& GetFrameRect() const { return frameRect_; }
    uint8_t GetVersion() const { return version_; }
    const Timeline& GetTimeline() const { return timeline_; }
    const Character* FindCharacter(uint16_t id) const;
    // The bitmap tag defining `id`, or null; all of them by id.
    const BitmapTag* FindBitmap(uint16_t id) const;
    const std::map<uint16_t, BitmapTag>& GetBitmaps() const { return bitmaps_; }
    // The body of the file's JPEGTables tag (empty without one): the
    // encoding tables of every DefineBits.
    const std::vector<uint8_t>& GetJpegTables() const { return jpegTables_; }
    // The embedded fonts by font id (DefineFont, DefineFont2, DefineFont3).
    const std::map<uint16_t, std::shared_ptr<const swf::DEFINEFONT>>& GetFonts() const { return fonts_; }

private:
    void Parse(const std::vector<uint8_t>& bytes, const std::atomic<bool>* abandon);
    void Finish(State state);
    Character& Define(uint16_t id, Character::Kind kind, uint16_t tagCode);
    void KeepBitmap(swf::TagAndBody& next);
    void AddVideoFrame(const swf::VIDEOFRAME& frame);
    void AddSpriteVideoFrames(const swf::DEFINESPRITE& sprite);

    std::string fileName_;
    std::atomic<State> state_{State::Loading};
    std::atomic<uint32_t> loadedFrames_{0};
    std::atomic<uint32_t> frameCount_{1};
    float frameRate_ = 0.0f;
    swf::RECT frameRect_;
    uint8_t version_ = 0;
    Timeline timeline_;
    std::map<uint16_t, Character> characters_;
    std::map<uint16_t, BitmapTag> bitmaps_;
    std::vector<uint8_t> jpegTables_;
    std::map<uint16_t, std::shared_ptr<const swf::DEFINEFONT>> fonts_;
};

}  // namespace xvg::player

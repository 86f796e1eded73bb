#pragma once
// The view of a text object: lays the object's text out in a text render
// entity with the object's font class and colour, marks the web addresses in
// it as links and remembers where each link's glyphs lie so that a tap can
// open the link, draws the optional background box, and lays the text out
// again when a web font it uses has arrived.
//
// The view set makes one per text object; the viewer hands the font request
// to the asset manager once for each family the layout uses (GetFontNames),
// and every successful font answer lays the text out again.
//
// Threads: the frame thread only (font answers arrive there too).
// Failures: a text object without a text model logs an error and shows an
// empty text without links; a failed font download changes nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Rectangle.h"
#include "render/scene/TextEntity.h"
#include "text/CharacterStyleContainer.h"
#include "text/FontFaceId.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/views/EntityView.h"

namespace zavra {
class FaceCopyFontManager;
class HarfbuzzShaper;
class FontRegistry;
class HostInterface;
class Text;
}

namespace zavra::render {
class Scene;
class TextEntityLocal;
}  // namespace zavra::render

namespace zavra::viewer {

class ZObject;
class ZText;
class TextLayoutShare;
class TextLayoutAhead;

namespace text_view_detail {
// The font manager the entity's scene lays texts out with, or null.
const FontRegistry* FontsOf(const render::TextEntityLocal& entity);
// The style a text's characters take what their own runs leave unset from:
// its object's font class (the body class without one) and colour.
CharacterStyleContainer DefaultStyleFor(const ZText& object, const FontRegistry* fonts);
// What TextView::Layout gives a text without links, laid out with the copies
// in `faces`, into `plainText` and `record`; false (and `taken` left as it
// was) for a text to leave to its view: no model, links, a face not copied;
// false too when `taken` was set already. Sets `taken` when it lays out.
bool LayOutShared(const ZText& object, const FontRegistry& fonts, FaceCopyFontManager& faces,
                  std::atomic<uint8_t>& taken, std::u32string& plainText, render::TextEntity::Layout& record);
}  // namespace text_view_detail

class TextView : public EntityView {
public:
    // One glyph of a link: the link's character range in the whole text and
    // the glyph's box in the entity's local coordinates (centred on the
    // text, y down).
    struct LinkGlyph {
        uint64_t start = 0;
        uint64_t length = 0;
        Rectangle rect;
    };

    // Creates the text entity in the render scene, attaches it, lays the
    // text out and installs the font callback.
    TextView(std::shared_ptr<render::Scene> scene, ZText& text);
    ~TextView() override;

    // The characters of the first link whose glyph box holds the point
    // (local coordinates, edges included), as UTF-8; "" when none does.
    virtual std::string GetLinkAt(const Vector2<float>& point) const;

    // The families of the faces the current layout uses, in the layout's
    // order of first use; empty without a render entity.
    std::vector<std::string> GetFontNames() const;
    // The faces themselves, in the same order (the layout's own list).
    const std::vector<FontFaceId>& GetFontFaces() const;
    // Handed to the asset manager's font download for each of GetFontNames.
    AssetRequest& GetFontRequest() { return fontRequest_; }

    const std::vector<LinkGlyph>& GetLinkGlyphs() const { return links_; }

private:
    friend class TextLayoutShare;
    friend class TextLayoutAhead;

    void Layout();
    // Takes a layout the share made on its helper thread for this view's
    // text: its plain text and its entity's record (without the background
    // box, which is set here).
    void TakeSharedLayout(std::u32string&& plainText, render::TextEntity::Layout&& record);
    // The box and margin SetBackground gives the entity's record.
    std::pair<Color, Vector2<float>> Background() const;
    void SetBackground();
    void OnFontArrived(bool ok);

    ZText& text_;
    std::shared_ptr<render::Scene> scene_;
    render::TextEntityLocal* textEntity_ = nullptr;
    std::vector<LinkGlyph> links_;
    // The text of the last layout with its links marked; GetLinkAt reads the
    // link characters from it.
    std::u32string plainText_;
    AssetRequest fontRequest_;
};

// While one lives, the text views made on its thread lay a text out once
// for all the texts alike in everything the layout reads (paragraphs with
// their styles and alignment, width, the object's font class and colour,
// the fonts' registrations): each later one with the same background box
// takes the first one's record. The view set keeps one over its build, where
// a document's repeated labels are laid out; the texts and entities it is
// handed outlive it. Texts with links are laid out each time.
class TextLayoutMemo {
public:
    TextLayoutMemo();
    ~TextLayoutMemo();
    TextLayoutMemo(const TextLayoutMemo&) = delete;
    TextLayoutMemo& operator=(const TextLayoutMemo&) = delete;

    // The memo of this thread, or null.
    static TextLayoutMemo* Active();

    // What a text is laid out from besides the fonts: its paragraphs, and
    // its object's font class and colour (0xRRGGBBAA).
    struct Key {
        const Text& text;
        const std::string& fontClass;
        uint32_t color;
        uint64_t fontsVersion;
    };
    // The record of the entity a text alike was laid out in, or null; the
    // key's hash in `hash`, for Add.
    const render::TextEntity::Layout* Find(const Key& key, uint64_t& hash) const;
    // The entity holds the text's layout with its background box.
    void Add(const Key& key, uint64_t hash, const render::TextEntity& entity);

private:
    struct Entry {
        uint64_t hash = 0;
        const Text* text = nullptr;
        std::string fontClass;
        uint32_t color = 0;
        uint64_t fontsVersion = 0;
        const render::TextEntity* entity = nullptr;
    };
    // An entry's hash and its place in entries_ plus one (0: a free slot).
    struct Slot {
        uint64_t hash = 0;
        uint32_t entry = 0;
    };
    // Probed from the hash's slot on: a flat table, so that a look-up for a
    // text laid out for the first time reads one or two cache lines.
    size_t FirstSlot(uint64_t hash) const;

    std::vector<Entry> entries_;
    std::vector<Slot> slots_;  // a power of two long, at most half full
    int slotBits_ = 0;
    TextLayoutMemo* outer_;
};

// Shares the text layout of a view build with helper threads. Made on the
// building thread once a text view has been laid out there, for the objects
// after it: the helpers lay the texts among them out from the last one
// backwards, each taking one object at a time, while the building thread
// makes the views in order and lays out each text no helper has taken yet;
// where they meet, the rest is the helpers'. A text view whose text a helper
// took waits for it: Finish, after the helpers have stopped, hands each such
// view its layout, in the order of the objects. Each helper shapes with
// copies (FaceCopyFontManager) of the faces the first text was laid out with
// and of every face the texts ahead ask for (loaded on the building thread
// when the share is made, as it would load each at its first text; the
// copies are made on the helpers, over the same font bytes), so a text a
// helper lays out gets the layout the building thread would have given it;
// a text with links, or one that needs a face that could not be copied, is
// left to the building thread, which lays it out as the view would have.
// Texts whose layouts were made while the scene was (TextLayoutAhead) are
// left alone: their views take those.
//
// The helper reads the texts, their objects' font class and colour and the
// font registry while the building thread makes views: nothing of those may
// change until Finish.
class TextLayoutShare {
public:
    // `first` is the text view laid out; `objects[from...]` the objects whose
    // views are made next.
    TextLayoutShare(const TextView& first, const std::vector<ZObject*>& objects, size_t from);
    ~TextLayoutShare();
    TextLayoutShare(const TextLayoutShare&) = delete;
    TextLayoutShare& operator=(const TextLayoutShare&) = delete;

    // The share of this thread's views, or null.
    static TextLayoutShare* Active();

    // Whether the helpers have any work: objects ahead and faces to shape
    // with.
    bool HasWork() const { return taken_ != nullptr; }
    // How many helpers may share it: one per usable processor beside the
    // building thread's, up to three.
    int HelperCount() const { return static_cast<int>(faces_.size()); }
    // A helper's part: the texts from the last object backwards, up to the
    // first one the building thread took; the helpers take one object at a
    // time, each its own.
    void HelperWork();
    // Whether the last view made took its layout from the share (and so has
    // none until Finish).
    bool LastWaits() const { return lastWaits_; }
    // Hands the waiting views their layouts in order, and calls `laidOut`
    // with each one's object after it. Once the helper has stopped.
    void Finish(const std::function<void(ZObject&)>& laidOut);

private:
    friend class TextView;
    // A layout the helper made for the text object objects_[index].
    struct Made {
        size_t index = 0;
        std::u32string plainText;
        render::TextEntity::Layout record;
    };
    struct Waiting {
        size_t index = 0;
        TextView* view = nullptr;
    };
    // Every face the texts ahead are laid out with, loaded in `shaper` (as
    // the building thread would at its first text), so that the helpers can
    // take texts in any of the document's fonts.
    // Texts marked in `madeAhead` (one flag per object from from_ on) are
    // left out: their layouts were made while the scene was.
    std::vector<FontFaceId> FacesAhead(HarfbuzzShaper& shaper, const std::vector<uint8_t>& madeAhead) const;
    // For the view of `object` being made: true when the helper took its
    // text, the view then waits.
    bool Defer(ZText& object, TextView& view);
    void FinishOne(TextView& view, Made* made);

    const std::vector<ZObject*>& objects_;
    size_t from_ = 0;
    const FontRegistry* fonts_ = nullptr;
    // Helpers beside the building thread, at most: more add little where a
    // document's texts are a part of its objects.
    static constexpr size_t kMaxHelpers = 3;
    // One per helper.
    std::vector<std::unique_ptr<FaceCopyFontManager>> faces_;
    // One flag per object from from_ on: taken by one of the threads.
    std::unique_ptr<std::atomic<uint8_t>[]> taken_;
    // The next object for a helper, plus one.
    std::atomic<int64_t> cursor_{0};
    std::atomic<size_t> helpersStarted_{0};
    std::vector<std::vector<Made>> made_;  // each helper's, by falling index
    std::vector<Waiting> waiting_;  // the building thread's, by rising index
    size_t next_ = 0;  // where the building thread looks for its next object
    bool lastWaits_ = false;
    TextLayoutShare* outer_;
};

// Opens a link of a text through the host, for http and https addresses
// only: an address that starts with "www." is opened as "https://" followed
// by it, any other scheme (or an address that is not one well-formed web
// address) is not opened and a warning names it. Returns whether the host
// was asked to open it.
bool OpenTextLink(HostInterface& host, const std::string& link);

}  // namespace zavra::viewer

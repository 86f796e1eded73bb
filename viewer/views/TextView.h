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

#include <cstdint>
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
class HostInterface;
class Text;
}

namespace zavra::render {
class Scene;
class TextEntityLocal;
}  // namespace zavra::render

namespace zavra::viewer {

class ZText;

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
    // The faces themselves, in the same order.
    std::vector<FontFaceId> GetFontFaces() const;
    // Handed to the asset manager's font download for each of GetFontNames.
    AssetRequest& GetFontRequest() { return fontRequest_; }

    const std::vector<LinkGlyph>& GetLinkGlyphs() const { return links_; }

private:
    void Layout();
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

// Opens a link of a text through the host, for http and https addresses
// only: an address that starts with "www." is opened as "https://" followed
// by it, any other scheme (or an address that is not one well-formed web
// address) is not opened and a warning names it. Returns whether the host
// was asked to open it.
bool OpenTextLink(HostInterface& host, const std::string& link);

}  // namespace zavra::viewer

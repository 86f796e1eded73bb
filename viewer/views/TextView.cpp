/*
 * Lays out a text object for its render entity, finds the links in it and the rectangles they
 * cover, and spares layouts that were made already or can be made elsewhere. A new view first
 * takes a layout made ahead, then lets the active share defer it, and otherwise runs Layout, which
 * asks the active memo for an equal text. The share's helpers walk the objects from the last one
 * backwards while the building thread comes from the front, and one flag per object settles who
 * lays it out. Finish then hands the helpers' layouts to the waiting views.
 */
#include "viewer/views/TextView.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "entities/TextEntityLocal.h"
#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "foundation/UsableProcessors.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/Scene.h"
#include "render/scene/SceneLocal.h"
#include "text/FaceCopyFontManager.h"
#include "text/LinkFinder.h"
#include "text/Text.h"
#include "text/TextLayout.h"
#include "text/UtfConversion.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/TextLayoutAhead.h"

namespace zavra::viewer {

namespace text_view_detail {

// The class a text without one of its own is laid out with.
constexpr const char* kBodyFontClass = "body";

// Null when the entity has no scene or the scene no fonts. Layout then goes on with the default
// face and without the memo.
const FontRegistry* FontsOf(const render::TextEntityLocal& entity) {
    const render::SceneLocal* scene = entity.GetScene();
    if (scene == nullptr || scene->GetResources().fonts == nullptr) {
        return nullptr;
    }
    return &scene->GetResources().fonts->GetFontManager();
}

CharacterStyleContainer DefaultStyleFor(const ZText& object, const FontRegistry* fonts) {
    CharacterStyleContainer style = CharacterStyleContainer::GetDefault();
    if (fonts != nullptr) {
        style.SetFontFace(fonts->GetFontClass(object.fontClass.empty() ? kBodyFontClass : object.fontClass));
    }
    // The colour is written straight into the style, so its flag has to be set by hand, and the
    // hash is reset after the last change.
    style.color = object.color.ToRGBA();
    style.has[kStyleColor] = true;
    style.ResetHash();
    return style;
}

// One entry per cluster of the paragraph holding the link's first character
// whose characters start inside the link.
void AppendLinkGlyphs(const text::TextLayout& layout, const Text& text, const text::LinkRange& link,
                      std::vector<TextView::LinkGlyph>& out) {
    const TextLocation where = text.Locate(link.start, false);
    if (where.paragraph >= layout.GetParagraphCount()) {
        return;
    }
    // The layout is centred on the entity's origin. In a layout 200 wide and 100 high, a paragraph
    // that follows one of height 30 begins at left = -100 and top = 30 - 50 = -20.
    double top = 0.0;
    for (uint64_t p = 0; p < where.paragraph; ++p) {
        top += layout.GetParagraphLayout(p).GetHeight();
    }
    const double left = -layout.GetWidth() / 2;
    top -= layout.GetHeight() / 2;
    const text::ParagraphLayout& paragraph = layout.GetParagraphLayout(where.paragraph);
    std::vector<text::LayoutPoint> positions;
    for (uint64_t line = 0; line < paragraph.GetLineCount(); ++line) {
        const double height = paragraph.GetLine(line).GetHeight();
        const text::ClusterRange clusters = paragraph.GetLineClusterRange(line);
        paragraph.GetLinePositions(line, positions);
        for (uint64_t i = 0; i < clusters.count; ++i) {
            const text::ShapedCluster& cluster = paragraph.GetClusters()[clusters.first + i];
            const uint64_t index = where.paragraphStart + static_cast<uint64_t>(cluster.start);
            // The range is half open: a link at 5 of length 3 takes the clusters starting at 5, 6
            // and 7. A cluster that starts before the link and reaches into it is left out.
            if (index < link.start || index >= link.start + link.length) {
                continue;
            }
            out.push_back({link.start, link.length,
                           Rectangle(left + positions[i].x, top, cluster.GetWidth(), height)});
        }
        top += height;
    }
}

// All four edges count as inside, so a point on the border of two touching rectangles lies in
// both.
bool Contains(const Rectangle& r, double x, double y) {
    return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

// A text shorter than the prefix compares unequal; compare cuts the length to what is there and
// does not throw at position 0.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

thread_local TextLayoutMemo* activeMemo = nullptr;

// The multiplier is odd, so a step maps different hashes to different results for the same value.
// A multiplication carries bits only upwards, which leaves the low bits poorly mixed.
uint64_t Mix(uint64_t hash, uint64_t value) { return (hash ^ value) * 0x100000001b3ull; }

template <typename T>
uint64_t BitsOf(const T& value) {
    static_assert(sizeof(T) <= sizeof(uint64_t));
    // Zeroed first, so that a type smaller than 8 bytes leaves no stray bits. Comparing bits tells
    // 0.0 from -0.0 and finds a NaN equal to itself when its bits are the same.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

// Over what SameText compares; a style by its pooled copy's address.
uint64_t HashText(const Text& text) {
    uint64_t hash = Mix(0xcbf29ce484222325ull, BitsOf(text.GetWidth()));
    for (const Paragraph& p : text.GetParagraphs()) {
        const ParagraphStyle& style = p.GetParagraphStyle();
        // The length goes in before the characters, so that paragraph borders count: "ab", "c" and
        // "a", "bc" are mixed differently although their characters are the same.
        hash = Mix(Mix(Mix(Mix(hash, uint64_t(uint32_t(style.align))), uint64_t(uint32_t(style.indent))),
                       uint64_t(uint32_t(style.listType))),
                   p.GetLength());
        const CharacterStyleContainer* previous = nullptr;
        const std::u32string& chars = p.GetText();
        for (size_t i = 0; i < chars.size(); ++i) {
            hash = Mix(hash, chars[i]);
            const CharacterStyleContainer* own = &p.GetStyle(i);
            if (own != previous) {
                // Mixed in only where the style changes, which marks where each run begins. An
                // address means something only within this process and while the pooled style
                // lives, so the hash must not be stored beyond that.
                hash = Mix(hash, reinterpret_cast<uintptr_t>(own));
                previous = own;
            }
        }
    }
    return hash;
}

// The same characters with the very same pooled styles, paragraph styles
// and width (to the bit).
bool SameText(const Text& a, const Text& b) {
    if (BitsOf(a.GetWidth()) != BitsOf(b.GetWidth()) || a.GetParagraphCount() != b.GetParagraphCount()) {
        return false;
    }
    for (size_t k = 0; k < a.GetParagraphCount(); ++k) {
        const Paragraph& p = a.GetParagraphs()[k];
        const Paragraph& q = b.GetParagraphs()[k];
        // Equal characters also mean equal lengths, so the index below is in range for both
        // paragraphs.
        if (p.GetParagraphStyle() != q.GetParagraphStyle() || p.GetText() != q.GetText()) {
            return false;
        }
        for (size_t i = 0; i < p.GetLength(); ++i) {
            if (&p.GetStyle(i) != &q.GetStyle(i)) {
                return false;
            }
        }
    }
    return true;
}


}  // namespace text_view_detail

using namespace text_view_detail;

TextView::TextView(std::shared_ptr<render::Scene> scene, ZText& text)
    : EntityView(text), text_(text), scene_(std::move(scene)) {
    render::TextEntity* entity = scene_ != nullptr ? scene_->CreateTextEntity() : nullptr;
    // A cast of null gives null, so the error below is logged only for an entity of another type,
    // not for a view without a scene. In both cases Layout still sets the plain text and then
    // stops.
    textEntity_ = dynamic_cast<render::TextEntityLocal*>(entity);
    if (entity != nullptr && textEntity_ == nullptr) {
        Log(kLogError, kLogTagCore, "TextView: the render scene made a text entity it cannot lay out");
    }
    SetRenderEntity(entity);
    TextLayoutShare* share = TextLayoutShare::Active();
    TextLayoutAhead* ahead = TextLayoutAhead::Active();
    // The order matters: a layout made ahead is used before the share is asked. Defer, which
    // otherwise resets lastWaits_, is not called then, so the flag is cleared here and does not
    // keep the answer for an earlier view.
    if (ahead != nullptr && ahead->TakeFor(text, *this)) {
        if (share != nullptr) share->lastWaits_ = false;
    } else if (share == nullptr || !share->Defer(text, *this)) {
        Layout();
    }
    fontRequest_.callback = [this](const AssetInfo&, bool ok) { OnFontArrived(ok); };
}

TextView::~TextView() = default;

// Sets the plain text, the link rectangles and the entity's layout anew, so it can be run again at
// any time, as OnFontArrived does. The plain text is set even when there is no entity to lay out.
void TextView::Layout() {
    // Stands in for a missing model, so that the steps below need no null checks and the entity
    // gets an empty layout rather than keeping an old one.
    const Text none;
    const Text* source = &none;
    if (text_.text != nullptr) {
        source = text_.text.get();
    } else {
        Log(kLogError, kLogTagCore, StringFormat("No text model in ZText (id:%s)", text_.GetId()));
    }
    plainText_ = source->GetPlainText();
    const std::vector<text::LinkRange> ranges = text::FindLinks(plainText_);
    // Only a text with links is copied, to mark them; the object's own text
    // stays as the document gave it.
    std::optional<Text> marked;
    if (!ranges.empty()) {
        CharacterStyleContainer linkMark;
        linkMark.link = true;
        linkMark.has[kStyleLink] = true;
        linkMark.ResetHash();
        marked.emplace(*source);
        for (const text::LinkRange& range : ranges) {
            marked->ApplyStyle(range.start, range.length, linkMark, false);
        }
        // From here on the marked copy is laid out. Its characters are those of the source, so the
        // ranges found in the plain text still fit it.
        source = &*marked;
    }
    const Text& text = *source;
    links_.clear();
    if (textEntity_ == nullptr) {
        return;
    }
    const FontRegistry* fonts = FontsOf(*textEntity_);
    const CharacterStyleContainer defaultStyle = DefaultStyleFor(text_, fonts);
    TextLayoutMemo* memo = TextLayoutMemo::Active();
    if (memo != nullptr && ranges.empty() && fonts != nullptr && text_.text != nullptr) {
        const TextLayoutMemo::Key key{text, text_.fontClass, text_.color.ToRGBA(), fonts->GetSourcesVersion()};
        uint64_t hash = 0;
        const render::TextEntity::Layout* known = memo->Find(key, hash);
        // Background and margin are part of the record but not of the key, so they are compared
        // here. A text that differs only in them is laid out again.
        if (known != nullptr && std::make_pair(known->background, known->margin) == Background()) {
            textEntity_->SetTextLayout(*known);
            return;
        }
        const bool laidOut = textEntity_->LayOutText(text, defaultStyle).has_value();
        SetBackground();
        // With an entry already known for the key, a second one would sit behind it in the probe
        // order, and Find would return the first all the same.
        if (laidOut && known == nullptr) {
            memo->Add(key, hash, *textEntity_);
        }
        return;
    }
    const std::optional<text::TextLayout> layout = textEntity_->LayOutText(text, defaultStyle);
    if (layout) {
        // The rectangles are gathered link by link in the order of the ranges, which is the order
        // GetLinkAt searches.
        for (const text::LinkRange& range : ranges) {
            AppendLinkGlyphs(*layout, text, range, links_);
        }
    }
    SetBackground();
}

void TextView::TakeSharedLayout(std::u32string&& plainText, render::TextEntity::Layout&& record) {
    // Without an entity, its fonts or a text the record cannot be used, and Layout deals with each
    // of these cases. The record is dropped then.
    if (textEntity_ == nullptr || FontsOf(*textEntity_) == nullptr || text_.text == nullptr) {
        Layout();
        return;
    }
    // What Layout leaves for a text without links.
    plainText_ = std::move(plainText);
    links_.clear();
    textEntity_->SetLaidOutText(std::move(record));
    // The record was made from the text layout alone, so the object's background has to be added
    // after it is set.
    SetBackground();
}

// Without a shown background this gives the values of a fresh layout record, not the object's own
// colours. Layout can so compare the result with any remembered record: a plain text matches only
// a record that has no background set either.
std::pair<Color, Vector2<float>> TextView::Background() const {
    if (!text_.displayBackground) {
        const render::TextEntity::Layout none;
        return {none.background, none.margin};
    }
    return {text_.backgroundColor.WithAlpha(text_.backgroundAlpha),
            {static_cast<float>(text_.deprecatedBackgroundPaddingHorizontal),
             static_cast<float>(text_.deprecatedBackgroundPaddingVertical)}};
}

// Needs textEntity_ to be set; Layout and TakeSharedLayout both check it before they call.
void TextView::SetBackground() {
    if (text_.displayBackground) {
        const auto [background, margin] = Background();
        textEntity_->SetBackground(background, margin);
    }
}

void TextView::OnFontArrived(bool ok) {
    // A failed request keeps the layout made with the faces at hand.
    if (!ok || GetRenderEntity() == nullptr) {
        return;
    }
    // Another face can change widths and line breaks, so the whole text is laid out again and its
    // bounds are marked as changed.
    Layout();
    render::ClearGlyphCaches();
    GetSceneEntity().boundsChanged = true;
}

// The point is in the layout's centred coordinates, as the rectangles are. Each rectangle covers
// one cluster but carries the range of its whole link, so a hit on any letter gives the full link
// text. The first hit wins, and a miss gives an empty string.
std::string TextView::GetLinkAt(const Vector2<float>& point) const {
    for (const LinkGlyph& glyph : links_) {
        if (Contains(glyph.rect, point.x, point.y)) {
            // substr throws when its start lies past the end, so the start is checked first.
            if (glyph.start >= plainText_.size()) {
                return "";
            }
            return Utf32ToUtf8(plainText_.substr(glyph.start, glyph.length));
        }
    }
    return "";
}

// The reference points into the entity's current layout, so a caller that needs the list beyond
// the next layout must copy it. Without an entity it is a shared empty list.
const std::vector<FontFaceId>& TextView::GetFontFaces() const {
    if (textEntity_ == nullptr) {
        static const std::vector<FontFaceId> none;
        return none;
    }
    return textEntity_->GetLayout().runs.faces;
}

std::vector<std::string> TextView::GetFontNames() const {
    std::vector<std::string> names;
    for (const FontFaceId& face : GetFontFaces()) {
        names.push_back(face.GetFamily());
    }
    return names;
}

// Memos nest: the newest is the active one of its thread, and its destructor brings back the one
// before. They must therefore end in the reverse order of their making, on the same thread.
TextLayoutMemo::TextLayoutMemo() : outer_(activeMemo) { activeMemo = this; }

TextLayoutMemo::~TextLayoutMemo() { activeMemo = outer_; }

TextLayoutMemo* TextLayoutMemo::Active() { return activeMemo; }

size_t TextLayoutMemo::FirstSlot(uint64_t hash) const {
    // The hash's high bits, spread by a multiplication: the text hash
    // mixes mostly upwards.
    return size_t((hash * 0x9E3779B97F4A7C15ull) >> (64 - slotBits_));
}

// The hash is set even when nothing is found, since Layout passes it on to Add and so hashes the
// text once.
const render::TextEntity::Layout* TextLayoutMemo::Find(const Key& key, uint64_t& hash) const {
    hash = HashText(key.text);
    if (slots_.empty()) {
        return nullptr;
    }
    const size_t mask = slots_.size() - 1;
    // Linear probing: a slot's entry is an index into entries_ plus one, and 0 marks a free slot.
    // Add keeps the table at most half full, so the walk meets a free slot and ends. The mask
    // works because the slot count is a power of two.
    for (size_t i = FirstSlot(hash); slots_[i].entry != 0; i = (i + 1) & mask) {
        // Comparing the stored hashes first saves most of the full text comparisons. An equal hash
        // proves nothing, so the key and the characters are still checked.
        if (slots_[i].hash != hash) {
            continue;
        }
        const Entry& entry = entries_[slots_[i].entry - 1];
        if (entry.fontsVersion == key.fontsVersion && entry.color == key.color && entry.fontClass == key.fontClass &&
            SameText(*entry.text, key.text)) {
            // The layout is read from the entity that was laid out first, so that entity and its
            // text must live as long as the memo is asked.
            return &entry.entity->GetLayout();
        }
    }
    return nullptr;
}

void TextLayoutMemo::Add(const Key& key, uint64_t hash, const render::TextEntity& entity) {
    entries_.push_back(Entry{hash, &key.text, key.fontClass, key.color, key.fontsVersion, &entity});
    // Grows before the table is more than half full. With 64 slots the 32nd entry still fits (64 >
    // 64 is false); the 33rd gives 66 > 64 and doubles the table to 128. The first entry finds no
    // slots and makes the table, with at least 6 bits, which also keeps the shift in FirstSlot
    // below 64.
    if (entries_.size() * 2 > slots_.size()) {
        slotBits_ = std::max(slotBits_ + 1, 6);
        slots_.assign(size_t(1) << slotBits_, Slot{});
        // Stops short of the newest entry, which is placed by the code after this block whether or
        // not the table grew.
        for (size_t e = 0; e + 1 < entries_.size(); ++e) {
            const uint64_t h = entries_[e].hash;
            size_t i = FirstSlot(h);
            while (slots_[i].entry != 0) {
                i = (i + 1) & (slots_.size() - 1);
            }
            slots_[i] = {h, uint32_t(e + 1)};
        }
    }
    size_t i = FirstSlot(hash);
    while (slots_[i].entry != 0) {
        i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {hash, uint32_t(entries_.size())};
}

namespace {

thread_local TextLayoutShare* activeShare = nullptr;

// Whether every face the text's style runs are laid out with is among
// `faces`.
bool FacesCopied(const Text& text, const CharacterStyleContainer& defaultStyle, FaceCopyFontManager& faces) {
    // GetMetrics is called only for its side effect: asking for a face without a copy sets the
    // missed mark. The mark is cleared first, so that a miss from an earlier text does not count
    // against this one.
    faces.ClearMissed();
    faces.GetMetrics(defaultStyle.GetFontFaceId());
    for (const Paragraph& p : text.GetParagraphs()) {
        const CharacterStyleContainer* previous = nullptr;
        for (size_t i = 0; i < p.GetLength() && !faces.Missed(); ++i) {
            const CharacterStyleContainer* own = &p.GetStyle(i);
            if (own != previous) {
                previous = own;
                faces.GetMetrics(CharacterStyleContainer::MergedFontFaceId(*own, defaultStyle));
            }
        }
    }
    return !faces.Missed();
}

}  // namespace

namespace text_view_detail {

// What TextView::Layout gives a text without links, made with `faces`, into
// the job's plain text and record. Leaves the job to the building thread
// (false, untaken) when the text has none or has links or needs a face not
// among `faces` (the building thread then loads it in its turn); false too
// when the building thread took it first.
bool LayOutShared(const ZText& object, const FontRegistry& fonts, FaceCopyFontManager& faces,
                  std::atomic<uint8_t>& taken, std::u32string& plainText, render::TextEntity::Layout& record) {
    if (object.text == nullptr) {
        return false;
    }
    const CharacterStyleContainer defaultStyle = DefaultStyleFor(object, &fonts);
    // The checks that can refuse come before the flag is taken, so that a refused text stays free
    // for the building thread.
    if (!FacesCopied(*object.text, defaultStyle, faces)) {
        return false;
    }
    std::u32string plain = object.text->GetPlainText();
    if (!text::FindLinks(plain).empty()) {
        return false;
    }
    // Whoever changes the flag from 0 to 1 owns the text. From here on the building thread puts
    // the view on its waiting list instead of laying it out.
    if (taken.exchange(1, std::memory_order_acq_rel) != 0) {
        return false;
    }
    plainText = std::move(plain);
    const text::TextLayout layout(faces, *object.text, defaultStyle);
    // The layout itself may ask for a face that the style runs did not name. The text stays taken
    // then but has no record, and Finish has its view lay it out.
    if (faces.Missed()) {
        return false;
    }
    record = render::TextEntity::MakeLayout(layout);
    return true;
}

}  // namespace text_view_detail

TextLayoutShare::TextLayoutShare(const TextView& first, const std::vector<ZObject*>& objects, size_t from)
    : objects_(objects), from_(from), next_(from), outer_(activeShare) {
    // Made active before the checks below. When one of them returns early, taken_ stays null,
    // which turns the share off: Defer refuses each view and HelperWork returns at once.
    activeShare = this;
    if (first.textEntity_ == nullptr || from >= objects.size()) {
        return;
    }
    const render::SceneLocal* scene = first.textEntity_->GetScene();
    if (scene == nullptr || scene->GetResources().fonts == nullptr) {
        return;
    }
    auto* shaper = dynamic_cast<HarfbuzzShaper*>(&scene->GetResources().fonts->GetFontManager());
    // The first view is already laid out, so its faces are known to be needed. An empty list means
    // there is nothing to judge by, and the share stays off.
    const std::vector<FontFaceId> used = first.GetFontFaces();
    if (shaper == nullptr || used.empty()) {
        return;
    }
    fonts_ = shaper;
    // Texts laid out while the scene was made are their views' already.
    std::vector<uint8_t> madeAhead(objects.size() - from, 0);
    if (const TextLayoutAhead* early = TextLayoutAhead::Active(); early != nullptr && early->GetMadeCount() > 0) {
        TextLayoutAhead::Cursor cursor;
        // One cursor serves the whole walk, so the objects must be asked about in their own order.
        for (size_t i = from; i < objects.size(); ++i) {
            if (objects[i]->GetType() == ZObjectType::Text &&
                early->Made(*static_cast<const ZText*>(objects[i]), cursor)) {
                madeAhead[i - from] = 1;
            }
        }
    }
    // Loads the faces in the shared font manager here, in the constructor, so that the helpers
    // later need only their copies of them.
    const std::vector<FontFaceId> ahead = FacesAhead(*shaper, madeAhead);
    // Each helper shapes with copies of its own; none at all without every
    // face of the first text.
    const size_t helpers = std::clamp<size_t>(UsableProcessors(), 2, kMaxHelpers + 1) - 1;
    // Lower bound 2 gives one helper even on a single processor; four usable processors give
    // three, if kMaxHelpers allows that many.
    auto copies = std::make_unique<FaceCopyFontManager>();
    for (const FontFaceId& face : used) {
        // Both answered from what laying the first text out resolved.
        const FontMetrics metrics = shaper->GetMetrics(face);
        if (!copies->AddFace(face, metrics, shaper->GetHarfbuzzFont(face), shaper->GetFontBytesReader(face))) {
            return;
        }
    }
    for (const FontFaceId& face : ahead) {
        // A face that cannot be copied leaves its texts to the building
        // thread.
        copies->AddFace(face, shaper->GetMetrics(face), shaper->GetHarfbuzzFont(face),
                        shaper->GetFontBytesReader(face));
    }
    faces_.push_back(std::move(copies));
    // The other helpers' copies share the first one's font bytes.
    for (size_t h = 1; h < helpers; ++h) {
        copies = std::make_unique<FaceCopyFontManager>();
        // A failed copy only means fewer helpers: the size of faces_ decides how many may work.
        if (!copies->AddFacesOf(*faces_.front())) {
            break;
        }
        faces_.push_back(std::move(copies));
    }
    // One list for each helper, so that they can add their layouts without a lock.
    made_.resize(faces_.size());
    // Starts one past the last object, since a helper takes the value below the one it finds.
    cursor_.store(static_cast<int64_t>(objects.size()), std::memory_order_relaxed);
    // Nothing taken yet but the texts made ahead.
    taken_.reset(new std::atomic<uint8_t>[objects.size() - from]());
    // A helper ends its walk at a flag that is set, so it also stops at a text made ahead. Texts
    // before that one which were not made are left to the building thread.
    for (size_t i = 0; i < madeAhead.size(); ++i) {
        if (madeAhead[i] != 0) taken_[i].store(1, std::memory_order_relaxed);
    }
}

TextLayoutShare::~TextLayoutShare() { activeShare = outer_; }

std::vector<FontFaceId> TextLayoutShare::FacesAhead(HarfbuzzShaper& shaper, const std::vector<uint8_t>& madeAhead) const {
    // A face is resolved once per style and font class: a document's texts
    // share a few styles, and a text's runs are walked by comparing their
    // style's address.
    struct Seen {
        const CharacterStyleContainer* style;
        size_t fontClass;
    };
    std::vector<std::pair<std::string, CharacterStyleContainer>> defaults;
    std::vector<Seen> seen;
    std::vector<FontFaceId> faces;
    const auto add = [&](const FontFaceId& face) {
        // Keeps each face once, in the order the texts first need them.
        if (std::find(faces.begin(), faces.end(), face) == faces.end()) {
            // Loaded now, as the building thread would at the face's first text.
            shaper.GetMetrics(face);
            faces.push_back(face);
        }
    };
    for (size_t i = from_; i < objects_.size(); ++i) {
        // Texts made ahead need no helper, so their faces are not loaded on their account.
        if (objects_[i]->GetType() != ZObjectType::Text || madeAhead[i - from_] != 0) {
            continue;
        }
        const auto& object = *static_cast<const ZText*>(objects_[i]);
        if (object.text == nullptr) {
            continue;
        }
        // The index in defaults stands for the font class in the seen list. Each stored default
        // style has the colour of the first text of its class, which does no harm here, as only
        // faces are drawn from it.
        size_t fontClass = 0;
        while (fontClass < defaults.size() && defaults[fontClass].first != object.fontClass) {
            ++fontClass;
        }
        if (fontClass == defaults.size()) {
            defaults.emplace_back(object.fontClass, DefaultStyleFor(object, &shaper));
            add(defaults.back().second.GetFontFaceId());
        }
        const CharacterStyleContainer& defaultStyle = defaults[fontClass].second;
        for (const Paragraph& p : object.text->GetParagraphs()) {
            const CharacterStyleContainer* previous = nullptr;
            for (size_t c = 0; c < p.GetLength(); ++c) {
                const CharacterStyleContainer* own = &p.GetStyle(c);
                if (own == previous) {
                    continue;
                }
                previous = own;
                // The same style can give different faces under different default classes, so a
                // style counts as seen only together with its class.
                if (std::any_of(seen.begin(), seen.end(),
                                [&](const Seen& s) { return s.style == own && s.fontClass == fontClass; })) {
                    continue;
                }
                seen.push_back({own, fontClass});
                add(CharacterStyleContainer::MergedFontFaceId(*own, defaultStyle));
            }
        }
    }
    return faces;
}

TextLayoutShare* TextLayoutShare::Active() { return activeShare; }

void TextLayoutShare::HelperWork() {
    // Each call draws its own number, which picks the faces and the result list it alone uses. A
    // call beyond the number of copies has nothing to work with and leaves.
    const size_t helper = helpersStarted_.fetch_add(1, std::memory_order_relaxed);
    if (taken_ == nullptr || helper >= faces_.size()) {
        return;
    }
    FaceCopyFontManager& faces = *faces_[helper];
    std::vector<Made>& made = made_[helper];
    try {
        // The helpers take the objects one at a time from the last one
        // backwards, each object once.
        for (;;) {
            // With 10 objects the first call gets 9 and the next 8. The cursor is signed because
            // each helper subtracts once more at the end, which takes it below zero when from_ is
            // 0.
            const int64_t next = cursor_.fetch_sub(1, std::memory_order_relaxed) - 1;
            if (next < static_cast<int64_t>(from_)) {
                return;
            }
            const auto i = static_cast<size_t>(next);
            std::atomic<uint8_t>& taken = taken_[i - from_];
            // The cursor gives each index to one helper, so a flag already set was not set by
            // another helper. The building thread moves upwards, so the objects before this one
            // are its own as well.
            if (taken.load(std::memory_order_acquire) != 0) {
                return;  // the building thread's from here on
            }
            if (objects_[i]->GetType() != ZObjectType::Text) {
                continue;
            }
            // A text left alone is laid out by the building thread in its
            // turn; one taken here whose layout failed is laid out by Finish.
            Made one;
            one.index = i;
            if (LayOutShared(*static_cast<const ZText*>(objects_[i]), *fonts_, faces, taken, one.plainText,
                             one.record)) {
                made.push_back(std::move(one));
            }
        }
    } catch (...) {
        // Out of memory: the texts taken and not made are laid out by
        // Finish, the rest by the building thread.
        return;
    }
}

// Returns true when a helper has taken the object's text, and the view then waits for Finish; on
// false the caller lays it out at once. The waiting list keeps the view's address, so the view
// must stay in place until Finish.
bool TextLayoutShare::Defer(ZText& object, TextView& view) {
    lastWaits_ = false;
    if (taken_ == nullptr) {
        return false;
    }
    // Searches forwards only, so views must be made in the order of the objects. An object that is
    // not found leaves next_ as it was, and the following views can still be matched.
    size_t i = next_;
    while (i < objects_.size() && objects_[i] != &object) {
        ++i;
    }
    if (i == objects_.size()) {
        return false;
    }
    next_ = i + 1;
    // The old value decides: 0 means the text was free and is now this thread's, 1 that a helper
    // came first.
    if (taken_[i - from_].exchange(1, std::memory_order_acq_rel) == 0) {
        return false;  // laid out here, now
    }
    waiting_.push_back({i, &view});
    lastWaits_ = true;
    return true;
}

// Must run after the helpers have stopped, since it reads their lists without a lock. It gives
// each waiting view its layout and then calls laidOut with the object, in the objects' order.
void TextLayoutShare::Finish(const std::function<void(ZObject&)>& laidOut) {
    // Each helper's layouts lie in the reverse order of their objects; all
    // of them together too, once merged.
    std::vector<Made> all;
    for (std::vector<Made>& helper : made_) {
        const size_t middle = all.size();
        std::move(helper.begin(), helper.end(), std::back_inserter(all));
        // Lists of 9, 6 and 8, 7 merge to 9, 8, 7, 6. Two sorted parts merge in one pass, which a
        // full sort would not need less work for.
        std::inplace_merge(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(middle), all.end(),
                           [](const Made& a, const Made& b) { return a.index > b.index; });
    }
    made_.clear();
    size_t made = all.size();
    // The views were made long before and the records on the other core:
    // the view two places ahead, its entity and its record's glyphs one
    // place ahead are asked for early.
    constexpr size_t kAhead = 2;
    // Takes its position by value, so looking up the next view's record does not move the place of
    // the main walk.
    const auto madeFor = [&](size_t index, size_t from) -> Made* {
        while (from > 0 && all[from - 1].index < index) {
            --from;
        }
        return from > 0 && all[from - 1].index == index ? &all[from - 1] : nullptr;
    };
    for (size_t w = 0; w < waiting_.size(); ++w) {
        if (w + kAhead < waiting_.size()) {
            __builtin_prefetch(waiting_[w + kAhead].view);
        }
        if (w + 1 < waiting_.size()) {
            __builtin_prefetch(waiting_[w + 1].view->textEntity_);
            if (const Made* next = madeFor(waiting_[w + 1].index, made)) {
                const char* glyphs = reinterpret_cast<const char*>(next->record.runs.glyphs.data());
                __builtin_prefetch(glyphs);
                __builtin_prefetch(glyphs + 64);
                __builtin_prefetch(glyphs + 128);
            }
        }
        const Waiting& waiting = waiting_[w];
        // The views wait in rising order and the records lie in falling order, so the walk goes
        // from the end of the list towards its start and passes each record once.
        while (made > 0 && all[made - 1].index < waiting.index) {
            --made;
        }
        // Null when a helper took the text but could not finish it, through a missed face or lack
        // of memory.
        Made* layout = made > 0 && all[made - 1].index == waiting.index ? &all[made - 1] : nullptr;
        FinishOne(*waiting.view, layout);
        laidOut(*objects_[waiting.index]);
    }
}

void TextLayoutShare::FinishOne(TextView& view, Made* made) {
    if (made != nullptr) {
        view.TakeSharedLayout(std::move(made->plainText), std::move(made->record));
    } else {
        // Runs on the calling thread with the shared font manager, which can load a face that the
        // helper had no copy of.
        view.Layout();
    }
}

bool OpenTextLink(HostInterface& host, const std::string& link) {
    const std::string address = StartsWith(link, "www.") ? "https://" + link : link;
    const std::string url = text::ToOpenableUrl(Utf8ToUtf32(address));
    if (url.empty()) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("TextView: link '%s' not opened: only http and https addresses are opened", link));
        return false;
    }
    // True means that the address was handed to the host, not that the host managed to open it.
    host.OpenURL(url);
    return true;
}

}  // namespace zavra::viewer

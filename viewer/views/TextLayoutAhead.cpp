#include "viewer/views/TextLayoutAhead.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <thread>

#include "foundation/UsableProcessors.h"
#include "render/shapes/HelperThreads.h"
#include "text/FaceCopyFontManager.h"
#include "text/Text.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/TextView.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zavra::viewer {

namespace {

thread_local TextLayoutAhead* activeAhead = nullptr;

// Helpers beside the thread making the scene: a document's texts are a part
// of its objects, and more than this outrun the scene that hands them out.
constexpr size_t kMostHelpers = 3;

void PauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 32; ++i) _mm_pause();
#endif
}

}  // namespace

struct TextLayoutAhead::Helper {
    FaceCopyFontManager faces;
    // Faces the shared manager could not give a copy of: their texts are
    // the views'.
    std::vector<FontFaceId> failed;
    std::vector<Layout> made;
};

TextLayoutAhead::TextLayoutAhead(FontRegistry* fonts) : outer_(activeAhead) {
    activeAhead = this;
    shaper_ = dynamic_cast<HarfbuzzShaper*>(fonts);
    if (shaper_ != nullptr) fontsVersion_ = shaper_->GetSourcesVersion();
}

TextLayoutAhead::~TextLayoutAhead() { activeAhead = outer_; }

TextLayoutAhead* TextLayoutAhead::Active() { return activeAhead; }

const ZText* TextLayoutAhead::TextAt(size_t index) const {
    // Chunk c begins at kFirstChunk * (2^c - 1).
    const size_t chunk = static_cast<size_t>(std::bit_width(index / kFirstChunk + 1)) - 1;
    const size_t begin = kFirstChunk * ((size_t(1) << chunk) - 1);
    return chunks_[chunk][index - begin];
}

void TextLayoutAhead::Add(const ZText& text) {
    const size_t index = added_.load(std::memory_order_relaxed);
    const size_t chunk = static_cast<size_t>(std::bit_width(index / kFirstChunk + 1)) - 1;
    if (chunk >= kChunks) return;
    const size_t begin = kFirstChunk * ((size_t(1) << chunk) - 1);
    if (index == begin) chunks_[chunk].reset(new const ZText*[kFirstChunk << chunk]);
    chunks_[chunk][index - begin] = &text;
    added_.store(index + 1, std::memory_order_release);
}

void TextLayoutAhead::Run(const std::function<void(const std::function<void(const ZObject&)>&)>& makeScene) {
    const size_t helpers = std::clamp<size_t>(UsableProcessors(), 1, kMostHelpers + 1) - 1;
    if (shaper_ == nullptr || helpers == 0) {
        makeScene({});
        return;
    }
    for (size_t h = 0; h < helpers; ++h) helpers_.push_back(std::make_unique<Helper>());
    const std::function<void(const ZObject&)> made = [this](const ZObject& object) {
        if (object.GetType() == ZObjectType::Text) Add(static_cast<const ZText&>(object));
    };
    struct Stop {
        std::atomic<bool>& stopped;
        ~Stop() { stopped.store(true, std::memory_order_release); }
    };
    render::HelperThreads::Shared().Run(
        static_cast<int>(helpers), [this] { HelperWork(); },
        [&] {
            const Stop stop{stopped_};
            makeScene(made);
        });
    Gather();
}

void TextLayoutAhead::HelperWork() {
    const size_t helper = helpersStarted_.fetch_add(1, std::memory_order_relaxed);
    if (helper >= helpers_.size()) return;
    Helper& own = *helpers_[helper];
    int idle = 0;
    try {
        for (;;) {
            // Stops at once with the scene made: the texts not come to are
            // the views'.
            if (stopped_.load(std::memory_order_acquire)) return;
            size_t next = next_.load(std::memory_order_relaxed);
            if (next >= added_.load(std::memory_order_acquire)) {
                // Ahead of the scene: wait for its next text.
                if (++idle < 64) {
                    PauseBriefly();
                } else {
                    std::this_thread::yield();
                }
                continue;
            }
            idle = 0;
            if (!next_.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) continue;
            Layout one;
            if (LayOut(own, next, one)) own.made.push_back(std::move(one));
        }
    } catch (...) {
        // Out of memory: the texts not made are the views'.
    }
}

bool TextLayoutAhead::LayOut(Helper& helper, size_t index, Layout& out) {
    const ZText& object = *TextAt(index);
    if (object.text == nullptr) return false;
    const Text& text = *object.text;
    const CharacterStyleContainer defaultStyle = text_view_detail::DefaultStyleFor(object, shaper_);
    FaceCopyFontManager& faces = helper.faces;
    // Every face the text is laid out with, copied before the layout asks.
    const auto copied = [&](const FontFaceId& face) {
        faces.ClearMissed();
        faces.GetMetrics(face);
        if (!faces.Missed()) return true;
        if (std::find(helper.failed.begin(), helper.failed.end(), face) != helper.failed.end()) return false;
        bool added = false;
        {
            // Loaded as the view would load it at its first text.
            const std::lock_guard lock(fontsMutex_);
            const FontMetrics metrics = shaper_->GetMetrics(face);
            added = faces.AddFace(face, metrics, shaper_->GetHarfbuzzFont(face), shaper_->GetFontBytesReader(face));
        }
        if (!added) helper.failed.push_back(face);
        return added;
    };
    if (!copied(defaultStyle.GetFontFaceId())) return false;
    for (const Paragraph& p : text.GetParagraphs()) {
        const CharacterStyleContainer* previous = nullptr;
        for (size_t i = 0; i < p.GetLength(); ++i) {
            const CharacterStyleContainer* style = &p.GetStyle(i);
            if (style == previous) continue;
            previous = style;
            if (!copied(CharacterStyleContainer::MergedFontFaceId(*style, defaultStyle))) return false;
        }
    }
    std::atomic<uint8_t> taken{0};
    if (!text_view_detail::LayOutShared(object, *shaper_, faces, taken, out.plainText, out.record)) return false;
    out.index = index;
    return true;
}

void TextLayoutAhead::Gather() {
    // Each helper's layouts lie in the order of their texts.
    for (const std::unique_ptr<Helper>& helper : helpers_) {
        const size_t middle = made_.size();
        std::move(helper->made.begin(), helper->made.end(), std::back_inserter(made_));
        std::inplace_merge(made_.begin(), made_.begin() + static_cast<std::ptrdiff_t>(middle), made_.end(),
                           [](const Layout& a, const Layout& b) { return a.index < b.index; });
    }
    helpers_.clear();
}

const TextLayoutAhead::Layout* TextLayoutAhead::Find(const ZText& text, Cursor& cursor) const {
    const size_t added = added_.load(std::memory_order_relaxed);
    size_t at = cursor.text;
    while (at < added && TextAt(at) != &text) ++at;
    if (at == added) return nullptr;  // not handed out here: the cursor stays
    cursor.text = at + 1;
    while (cursor.made < made_.size() && made_[cursor.made].index < at) ++cursor.made;
    return cursor.made < made_.size() && made_[cursor.made].index == at ? &made_[cursor.made] : nullptr;
}

bool TextLayoutAhead::TakeFor(const ZText& text, TextView& view) {
    if (made_.empty() || shaper_ == nullptr || shaper_->GetSourcesVersion() != fontsVersion_) return false;
    if (view.textEntity_ == nullptr || text_view_detail::FontsOf(*view.textEntity_) != shaper_) return false;
    const Layout* found = Find(text, taking_);
    if (found == nullptr) return false;
    // Each layout is taken once: its view is the one made for its text.
    Layout& layout = made_[static_cast<size_t>(found - made_.data())];
    view.TakeSharedLayout(std::move(layout.plainText), std::move(layout.record));
    return true;
}

}  // namespace zavra::viewer

#pragma once
// Lays out a document's texts on helper threads while its scene is made, so
// that the text views made afterwards take their layouts instead of making
// them. The scene is made on the opening thread and leaves the other
// processors idle; the view build that follows is the part of the opening
// that waits for its texts.
//
// Run(makeScene) runs `makeScene` here, which hands each object it makes to
// Add, while helpers lay the texts out in the order they come, each with
// copies (FaceCopyFontManager) of the faces it needs, as the view build's
// own helpers do (TextLayoutShare): the faces are loaded in the font
// manager the views lay out with, one helper at a time, and copied over the
// same font bytes, so a layout made here is the one the view would make.
// Once the scene is made the helpers stop at the text they are on; the
// texts they have not come to are laid out by the view build as before.
// Texts with links, and texts that need a face that cannot be copied, are
// left to the view.
//
// While it lives, it is the active one of its thread (Active), and the text
// views made there take what it made (TakeFor) for their object, in the
// objects' order; a view build's share leaves those texts alone (Made).
//
// Threads: made, run and asked on one thread; only its helpers run beside,
// within Run. Nothing but the helpers may use the font manager during Run,
// and the texts handed to Add, with their objects' font class and colour,
// must not change until it is gone.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "render/scene/TextEntity.h"

namespace zavra {
class FontRegistry;
class HarfbuzzShaper;
}  // namespace zavra

namespace zavra::viewer {

class ZObject;
class ZText;
class TextView;

class TextLayoutAhead {
public:
    // `fonts`: the font manager the text views will lay out with; with none
    // (or one that shapes no text) nothing is laid out ahead.
    explicit TextLayoutAhead(FontRegistry* fonts);
    ~TextLayoutAhead();
    TextLayoutAhead(const TextLayoutAhead&) = delete;
    TextLayoutAhead& operator=(const TextLayoutAhead&) = delete;

    // The one of this thread, or null.
    static TextLayoutAhead* Active();

    // Runs `makeScene` on this thread, handing it the function it calls with
    // each object it makes, while helpers lay out the texts among them.
    // Returns once the helpers have stopped. Runs `makeScene` alone where no
    // helper can be had.
    void Run(const std::function<void(const std::function<void(const ZObject&)>&)>& makeScene);

    // How many texts have a layout made ahead (once Run has returned).
    size_t GetMadeCount() const { return made_.size(); }
    // How many of the texts handed out the helpers have come to so far.
    size_t GetComeTo() const { return next_.load(std::memory_order_relaxed); }
    // Where a walk over the texts in the objects' order stands.
    struct Cursor {
        size_t text = 0;
        size_t made = 0;
    };
    // Whether a layout was made ahead for `text`, looking from `cursor` on,
    // which then moves past it; a walk asks for the texts in the objects'
    // order.
    bool Made(const ZText& text, Cursor& cursor) const { return Find(text, cursor) != nullptr; }
    // Hands `view` the layout made for `text`; false when none was made (or
    // the fonts changed since), and the view lays it out itself. Asked in the
    // objects' order.
    bool TakeFor(const ZText& text, TextView& view);

private:
    struct Helper;
    // A layout a helper made for texts_[index].
    struct Layout {
        size_t index = 0;
        std::u32string plainText;
        render::TextEntity::Layout record;
    };

    void Add(const ZText& text);
    const Layout* Find(const ZText& text, Cursor& cursor) const;
    const ZText* TextAt(size_t index) const;
    void HelperWork();
    // Lays out texts_[index] with the helper's copies into `out`; false when
    // it is left to the view.
    bool LayOut(Helper& helper, size_t index, Layout& out);
    // Every layout made, by rising index.
    void Gather();

    HarfbuzzShaper* shaper_ = nullptr;
    uint64_t fontsVersion_ = 0;
    // The texts added, in order: chunk c holds kFirstChunk << c of them, so
    // that the list grows without moving what the helpers read.
    static constexpr size_t kFirstChunk = 256;
    static constexpr size_t kChunks = 40;
    std::unique_ptr<const ZText*[]> chunks_[kChunks];
    std::atomic<size_t> added_{0};
    // The next text for a helper.
    std::atomic<size_t> next_{0};
    std::atomic<bool> stopped_{false};
    // Held while a helper loads faces in the shared font manager and copies
    // them.
    std::mutex fontsMutex_;
    std::atomic<size_t> helpersStarted_{0};
    std::vector<std::unique_ptr<Helper>> helpers_;
    std::vector<Layout> made_;
    // Where TakeFor looks next.
    Cursor taking_;
    TextLayoutAhead* outer_;
};

}  // namespace zavra::viewer

#pragma once

// One playing copy of a movie definition: the display list of its main
// timeline, with a display list of its own for every placed sprite, moved
// on by time. The instance knows nothing of drawing: Display walks the
// visible objects in depth order and hands each shape, with its world matrix
// and colour transform, and each mask to a DisplayVisitor.
//
// Time: Advance adds the seconds given and shows one frame of the main
// timeline per frame period (the header's frame rate); each shown frame
// first moves every sprite already on a list one frame on, then applies the
// frame's placements and removals. A timeline that reaches its end starts
// again from an empty list and its first frame; a timeline of one frame
// stays. A movie with no frame rate does not move.
//
// Limits against crafted files: sprites nest at most kMaxNesting deep and
// one instance holds at most kMaxObjects display objects; what lies beyond
// is not placed (logged once). The work of building the instance and of each
// Advance is bounded too, counted in display objects visited (placed,
// replaced, removed, stepped or cleared), not only in objects alive: a
// sprite that places itself again at the same depth would otherwise be
// rebuilt once per placement at every level of nesting, N^16 times. Once a
// build or an Advance has visited kWorkBudget objects, the rest of it is
// cut (logged once): sprites placed after that stay empty and sprites are
// no longer stepped, while the main timeline's own changes of the frame
// still apply (they are as many as the file holds) and the Advance shows no
// further frame. The display list stays whole and drawable; the next
// Advance starts with a fresh budget.
//
// Owned by one thread at a time (the frame thread); holds its definition.

#include "foundation/ColorTransform.h"
#include "swf/player/MovieDefinition.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace xvg::player {

// One shape of a mask: a clip layer that is a shape has one part; a sprite
// used as a clip layer has one part per shape its display list shows, each
// under its own world matrix. A static or edit text masks with its glyphs:
// its part names the text instead of a shape.
struct MaskPart {
    const ShapeRecording* shape = nullptr;
    // Names the shape for caches and stays the same between calls.
    const void* key = nullptr;
    Affine matrix;
    const Character* text = nullptr;
};

class DisplayVisitor {
public:
    // A shape, a static or edit text, a morph shape or a video to draw: its
    // coordinates in twips, through `matrix` into the root's output space,
    // its colours through `colors`; a morph shape at `ratio` (0 to 65535), a
    // video at the frame `ratio` numbers.
    virtual void DrawShape(const Character& shape, uint16_t ratio, const Affine& matrix,
                           const zavra::ColorTransform& colors) = 0;
    // Until the matching PopMask, only the union of the parts may be drawn
    // (inside any mask pushed earlier). PopMask gets the same parts. A mask
    // of no parts hides what it clips.
    virtual void PushMask(std::span<const MaskPart> parts) = 0;
    virtual void PopMask(std::span<const MaskPart> parts) = 0;

protected:
    ~DisplayVisitor() = default;
};

class MovieInstance {
public:
    static constexpr int kMaxNesting = 16;
    static constexpr size_t kMaxObjects = 20000;
    // Frames shown by one Advance at most; a longer delta drops the rest.
    static constexpr uint32_t kMaxFramesPerAdvance = 1000;
    // Display objects one build or one Advance may visit.
    static constexpr uint64_t kWorkBudget = 200000;

    // Shows the first frame. The definition must be complete.
    explicit MovieInstance(std::shared_ptr<const MovieDefinition> definition);
    ~MovieInstance();
    MovieInstance(const MovieInstance&) = delete;
    MovieInstance& operator=(const MovieInstance&) = delete;

    const MovieDefinition& GetDefinition() const { return *definition_; }

    // The first-level objects of the main timeline in depth order, with
    // their bounds in twips under their own matrix.
    struct Child {
        uint16_t depth = 0;
        uint16_t characterId = 0;
        // False when the object's bounds are not known (a character the
        // player does not draw, or an empty sprite).
        bool hasBounds = false;
        swf::RECT bounds;
        uint16_t clipDepth = 0;
    };
    std::vector<Child> GetChildren() const;

    // Maps the main timeline's twips to the output space of Display.
    void SetRootMatrix(const Affine& matrix) { rootMatrix_ = matrix; }
    const Affine& GetRootMatrix() const { return rootMatrix_; }
    // Level-0 opacity, 0 to 1, for the drawer to apply; and visibility:
    // an invisible movie displays nothing.
    void SetAlpha(float alpha) { alpha_ = alpha; }
    float GetAlpha() const { return alpha_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsVisible() const { return visible_; }
    // A rectangle in the main timeline's twips outside which nothing shows.
    void SetMask(const swf::RECT& rect);
    void ClearMask();
    bool HasMask() const { return mask_.has_value(); }

    void Advance(double seconds);
    // Zero-based frame of the main timeline being shown.
    uint32_t GetCurrentFrame() const;

    void Display(DisplayVisitor& visitor) const;

    // Objects visited by the build or by the last Advance, and whether it
    // was cut at the budget.
    uint64_t GetLastWork() const { return work_; }
    bool WasLastWorkCut() const { return cut_; }

private:
    struct Object;
    struct List {
        const Timeline* timeline = nullptr;
        uint32_t frame = 0;
        int nesting = 0;
        std::map<uint16_t, Object> objects;
    };
    struct Object {
        const Character* character = nullptr;
        uint16_t characterId = 0;
        Affine matrix;
        zavra::ColorTransform colors;
        uint16_t clipDepth = 0;
        uint16_t ratio = 0;
        std::unique_ptr<List> sprite;
    };

    void ShowFrame(List& list, uint32_t frame);
    void Step(List& list);
    void Apply(List& list, const DisplayChange& change);
    void Clear(List& list);
    std::unique_ptr<List> MakeSprite(const Character& character, int nesting);
    bool Bounds(const Object& object, const Affine& matrix, swf::RECT& out) const;
    void DisplayList(const List& list, const Affine& matrix, const zavra::ColorTransform& colors,
                     DisplayVisitor& visitor) const;
    void AddMaskParts(const Object& object, const Affine& matrix, std::vector<MaskPart>& parts) const;
    void WarnOnce(bool& said, const char* what) const;
    // Counts `objects` visits; false once the budget is spent (the work in
    // hand is then cut).
    bool Spend(uint64_t objects);
    bool Spent() { return !Spend(0); }

    std::shared_ptr<const MovieDefinition> definition_;
    List main_;
    Affine rootMatrix_;
    float alpha_ = 1.0f;
    bool visible_ = true;
    std::optional<ShapeRecording> mask_;
    double pending_ = 0.0;
    size_t objectCount_ = 0;
    bool saidTooMany_ = false;
    bool saidTooDeep_ = false;
    uint64_t work_ = 0;
    bool cut_ = false;
    bool saidTooMuchWork_ = false;
};

}  // namespace xvg::player

/*
 * Turns a definition's frames of changes into nested display lists, moves them on with time, and
 * walks them to measure or draw. The lists change only through the constructor and Advance: both
 * reach ShowFrame, which hands changes to Apply, and Apply may build a sprite whose own first
 * frame goes through ShowFrame again. Along that recursion work_ counts visits and objectCount_
 * counts the entries alive in all lists together, so code that adds or drops an entry must adjust
 * it. Bounds, AddMaskParts and DisplayList descend the same lists without changing them,
 * multiplying matrices on the way.
 */
#include "swf/player/MovieInstance.h"

#include "foundation/Log.h"
#include "foundation/StringFormat.h"

#include <algorithm>
#include <cmath>

namespace xvg::player {

namespace {

// A rectangle without width or height counts as empty too, as does the all-zero one of a character
// without bounds.
bool IsEmpty(const swf::RECT& r) { return r.xMin >= r.xMax || r.yMin >= r.yMax; }

// Characters drawn as one piece within their defined bounds.
bool IsDrawnWhole(Character::Kind kind) {
    // Morph is left out because its bounds depend on the ratio; Bounds and DisplayList test for it
    // separately.
    return kind == Character::Shape || kind == Character::Text || kind == Character::EditText ||
           kind == Character::Video;
}

void Unite(swf::RECT& into, const swf::RECT& r, bool& any) {
    // The first rectangle is copied, not united: an `into` still at zero would stretch 100..200 to
    // 0..200.
    if (!any) {
        into = r;
        any = true;
        return;
    }
    into.xMin = std::min(into.xMin, r.xMin);
    into.yMin = std::min(into.yMin, r.yMin);
    into.xMax = std::max(into.xMax, r.xMax);
    into.yMax = std::max(into.yMax, r.yMax);
}

}  // namespace

MovieInstance::MovieInstance(std::shared_ptr<const MovieDefinition> definition) : definition_(std::move(definition)) {
    // Points into the definition, which definition_ keeps alive as long as the lists.
    main_.timeline = &definition_->GetTimeline();
    ShowFrame(main_, 0);
}

MovieInstance::~MovieInstance() = default;

void MovieInstance::WarnOnce(bool& said, const char* what) const {
    if (said) return;
    said = true;
    zavra::Log(zavra::kLogWarn, zavra::kLogTagCore,
               zavra::StringFormat("SWF movie %s: %s", definition_->GetFileName(), what));
}

void MovieInstance::SetMask(const swf::RECT& rect) { mask_ = ShapeRecording::Rectangle(rect); }

void MovieInstance::ClearMask() { mask_.reset(); }

uint32_t MovieInstance::GetCurrentFrame() const { return main_.frame; }

// Work equal to the budget still passes, so Spend(0) tests the state without using it up. Once
// over, each call fails until Advance resets work_.
bool MovieInstance::Spend(uint64_t objects) {
    work_ += objects;
    if (work_ <= kWorkBudget) return true;
    cut_ = true;
    WarnOnce(saidTooMuchWork_, "too much work in one frame; the rest of it is cut");
    return false;
}

void MovieInstance::Clear(List& list) {
    // Always whole: what was built is taken down, counted but never cut.
    work_ += list.objects.size();
    for (auto& [depth, object] : list.objects) {
        if (object.sprite) Clear(*object.sprite);
    }
    // Takes off this list's entries only; the recursion above has already taken off those of the
    // sprites. The minimum keeps the unsigned count from wrapping below zero.
    objectCount_ -= std::min(objectCount_, list.objects.size());
    list.objects.clear();
}

void MovieInstance::ShowFrame(List& list, uint32_t frame) {
    list.frame = frame;
    if (frame >= list.timeline->frames.size()) return;
    // The main timeline's own changes always apply: they are as many as the
    // file holds, and a sprite placed once the budget is spent stays empty.
    for (const DisplayChange& change : list.timeline->frames[frame]) {
        // Spend comes first in the condition so that the main timeline's changes are counted even
        // when they can no longer be cut.
        if (!Spend(1) && &list != &main_) return;
        Apply(list, change);
    }
}

std::unique_ptr<MovieInstance::List> MovieInstance::MakeSprite(const Character& character, int nesting) {
    // The main timeline is level 0, so sprite lists get levels 1 to 15 and level 16 is refused.
    // The object then stays on its list without a sprite and shows nothing.
    if (nesting >= kMaxNesting) {
        WarnOnce(saidTooDeep_, "sprites nest too deep; the inner ones are not placed");
        return nullptr;
    }
    if (Spent()) return nullptr;
    auto list = std::make_unique<List>();
    list->timeline = &character.timeline;
    list->nesting = nesting;
    ShowFrame(*list, 0);
    return list;
}

void MovieInstance::Apply(List& list, const DisplayChange& change) {
    if (change.kind == DisplayChange::Remove) {
        const auto found = list.objects.find(change.depth);
        if (found == list.objects.end()) return;
        // Erasing alone would free the sprite's objects but leave them in objectCount_, and the
        // object limit would then be met too early.
        if (found->second.sprite) Clear(*found->second.sprite);
        list.objects.erase(found);
        --objectCount_;
        return;
    }
    auto found = list.objects.find(change.depth);
    // A move with a character places it when the depth is empty: writers
    // keep such tags in a first frame, which a looping timeline replays on
    // an empty list. A move without one has nothing to change.
    if (change.move && !change.hasCharacter && found == list.objects.end()) return;
    if (!change.move && !change.hasCharacter) return;
    const bool fresh = found == list.objects.end();
    if (fresh) {
        if (objectCount_ >= kMaxObjects) {
            WarnOnce(saidTooMany_, "too many display objects; the rest are not placed");
            return;
        }
        found = list.objects.emplace(change.depth, Object{}).first;
        ++objectCount_;
    } else if (!change.move) {
        // A new placement at a taken depth replaces the object whole.
        if (found->second.sprite) Clear(*found->second.sprite);
        // The map entry is reused, so objectCount_ stays as it is.
        found->second = Object{};
    }
    Object& object = found->second;
    // A move that names the character already there leaves its sprite running at its current
    // frame. One that names another character swaps it, while matrix, colours, clip depth and
    // ratio stay unless the change gives them.
    if (change.hasCharacter && (fresh || !change.move || object.characterId != change.characterId)) {
        if (object.sprite) Clear(*object.sprite);
        object.sprite.reset();
        object.characterId = change.characterId;
        object.character = definition_->FindCharacter(change.characterId);
        if (object.character != nullptr && object.character->kind == Character::Sprite) {
            object.sprite = MakeSprite(*object.character, list.nesting + 1);
        }
    }
    if (change.hasMatrix) object.matrix = change.matrix;
    if (change.hasColorTransform) object.colors = change.colorTransform;
    if (change.hasClipDepth) object.clipDepth = change.clipDepth;
    if (change.hasRatio) object.ratio = change.ratio;
}

void MovieInstance::Step(List& list) {
    // Sprites stop where the budget ends; the main timeline still shows
    // its next frame.
    const bool main = &list == &main_;
    // Sprites step before this list's own changes apply, so one placed by the new frame shows its
    // first frame and is not stepped at once.
    for (auto& [depth, object] : list.objects) {
        if (!Spend(1)) break;
        if (object.sprite) Step(*object.sprite);
    }
    if (!main && Spent()) return;
    const size_t frames = list.timeline->frames.size();
    if (frames <= 1) return;
    const uint32_t next = list.frame + 1;
    if (next >= frames) {
        // The first frame's changes expect an empty list; without this, objects placed by later
        // frames would live on into the next round.
        Clear(list);
        ShowFrame(list, 0);
    } else {
        ShowFrame(list, next);
    }
}

void MovieInstance::Advance(double seconds) {
    work_ = 0;
    cut_ = false;
    const float rate = definition_->GetFrameRate();
    // Written as negated comparisons so that a NaN rate or delta is turned away as well.
    if (!(rate > 0.0f) || !(seconds > 0.0) || !std::isfinite(seconds)) return;
    const double period = 1.0 / rate;
    pending_ += seconds;
    // A tolerance keeps deltas that add up to whole periods from landing a
    // rounding error short of the frame.
    const double due = std::floor(pending_ / period + 1e-6);
    if (due <= 0.0) return;
    // All due time is taken off here, so frames beyond the cap or the budget are dropped, not
    // caught up later. The tolerance can take off slightly more than was pending, hence the floor
    // at zero.
    pending_ = std::max(0.0, pending_ - due * period);
    const uint32_t steps = due > kMaxFramesPerAdvance ? kMaxFramesPerAdvance : static_cast<uint32_t>(due);
    for (uint32_t i = 0; i < steps && !Spent(); ++i) Step(main_);
}

// Leaves `out` untouched when it returns false. A sprite unites the boxes of its children, clip
// layers included and without trimming by them. Each leaf is mapped once through the whole matrix
// chain, which keeps rotated boxes tighter than mapping boxes of boxes.
bool MovieInstance::Bounds(const Object& object, const Affine& matrix, swf::RECT& out) const {
    const Affine world = matrix * object.matrix;
    if (object.character == nullptr) return false;
    if (object.character->kind == Character::Morph) {
        const swf::RECT bounds = object.character->morph->BoundsAt(object.ratio);
        if (IsEmpty(bounds)) return false;
        out = world.Map(bounds);
        return true;
    }
    if (IsDrawnWhole(object.character->kind)) {
        if (IsEmpty(object.character->bounds)) return false;
        out = world.Map(object.character->bounds);
        return true;
    }
    if (!object.sprite) return false;
    bool any = false;
    for (const auto& [depth, child] : object.sprite->objects) {
        swf::RECT r;
        if (Bounds(child, world, r) && !IsEmpty(r)) Unite(out, r, any);
    }
    return any;
}

std::vector<MovieInstance::Child> MovieInstance::GetChildren() const {
    std::vector<Child> children;
    for (const auto& [depth, object] : main_.objects) {
        Child child;
        child.depth = depth;
        child.characterId = object.characterId;
        child.clipDepth = object.clipDepth;
        // The identity stands in for the parent, so the root matrix does not enter these bounds.
        child.hasBounds = Bounds(object, Affine{}, child.bounds);
        children.push_back(child);
    }
    return children;
}

// The clip depth is tested on a sprite's children, not on entry, because DisplayList calls this
// with the clip layer itself.
void MovieInstance::AddMaskParts(const Object& object, const Affine& matrix, std::vector<MaskPart>& parts) const {
    if (object.character == nullptr) return;
    const Affine world = matrix * object.matrix;
    if (object.character->kind == Character::Shape || object.character->kind == Character::Video) {
        parts.push_back({&object.character->shape, object.character, world});
        return;
    }
    if (object.character->kind == Character::Text || object.character->kind == Character::EditText) {
        parts.push_back({nullptr, object.character, world, object.character});
        return;
    }
    if (object.character->kind == Character::Morph) {
        const ShapeRecording& shape = object.character->morph->At(object.ratio);
        parts.push_back({&shape, &shape, world});
        return;
    }
    if (!object.sprite) return;
    // A sprite masks with everything it shows; clip layers inside it are
    // not masks there, and what they would clip counts whole.
    for (const auto& [depth, child] : object.sprite->objects) {
        if (child.clipDepth == 0) AddMaskParts(child, world, parts);
    }
}

void MovieInstance::DisplayList(const List& list, const Affine& matrix, const zavra::ColorTransform& colors,
                                DisplayVisitor& visitor) const {
    struct Mask {
        uint16_t clipDepth;
        std::vector<MaskPart> parts;
    };
    std::vector<Mask> masks;
    // Ends the masks that do not reach `depth`. A layer at depth 5 with clip depth 10 covers
    // depths 6 to 10 and is popped when 11 comes up.
    const auto popUpTo = [&](uint32_t depth) {
        while (!masks.empty() && masks.back().clipDepth < depth) {
            visitor.PopMask(masks.back().parts);
            masks.pop_back();
        }
    };
    for (const auto& [depth, object] : list.objects) {
        popUpTo(depth);
        if (object.character == nullptr) continue;
        if (object.clipDepth != 0) {
            Mask mask{object.clipDepth, {}};
            AddMaskParts(object, matrix, mask.parts);
            // Pushed even without parts, as for an empty sprite, so that it hides what it clips.
            // The layer itself is not drawn.
            visitor.PushMask(mask.parts);
            masks.push_back(std::move(mask));
            continue;
        }
        const Affine world = matrix * object.matrix;
        const zavra::ColorTransform own = zavra::ColorTransform::Concat(object.colors, colors);
        if (IsDrawnWhole(object.character->kind) || object.character->kind == Character::Morph) {
            visitor.DrawShape(*object.character, object.ratio, world, own);
        } else if (object.sprite) {
            DisplayList(*object.sprite, world, own, visitor);
        }
    }
    // Clip depths go up to 65535, so only a wider value is above them all and closes every mask
    // left open by this list.
    popUpTo(UINT32_MAX);
}

void MovieInstance::Display(DisplayVisitor& visitor) const {
    if (!visible_) return;
    const MaskPart frame[1] = {{mask_ ? &*mask_ : nullptr, mask_ ? &*mask_ : nullptr, rootMatrix_}};
    // Pushed before and popped after the whole walk, so the clip layers' masks nest inside it.
    if (mask_) visitor.PushMask(frame);
    DisplayList(main_, rootMatrix_, zavra::ColorTransform{}, visitor);
    if (mask_) visitor.PopMask(frame);
}

}  // namespace xvg::player

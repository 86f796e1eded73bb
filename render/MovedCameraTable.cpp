/*
 * Keeps what one scene render gathered, so that a later render under another camera can rewrite
 * the vertex streams from the kept positions. NoteFound opens the table, an entity is noted before
 * its items, and NoteStreams closes it by checking that the items cover the streams exactly.
 * FoundTheSame and SizeTestsTheSame tell whether the choice of entities still holds, and
 * WriteStreams then applies the new matrices. Placements and items live in reference-counted
 * Records, which later tables share instead of copying. Entities that bring their own matrices
 * have their uniform records read live, copied, or rewritten by PlaceText.
 */
#include "render/MovedCameraTable.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "render/DrawMerger.h"
#include "render/glyphs/GlyphAtlas.h"
#include "render/shapes/FillMaterial.h"

namespace zavra::render {
namespace {

// How many Uniform and UniformTextured items ahead WriteStreams asks for
// their records.
constexpr size_t kOwnPrefetchDistance = 8;

}  // namespace

namespace {

// The stream an item's vertices are gathered into (3: none).
int StreamOf(MovedCameraTable::ItemKind kind) {
    switch (kind) {
        case MovedCameraTable::ItemKind::Solid:
        case MovedCameraTable::ItemKind::Uniform:
            return 0;
        case MovedCameraTable::ItemKind::Gradient:
            return 1;
        case MovedCameraTable::ItemKind::UniformTextured:
            return 2;
        case MovedCameraTable::ItemKind::Material:
            break;
    }
    return 3;
}

}  // namespace

void MovedCameraTable::Records::Clear() {
    drawn.clear();
    items.clear();
    itemDraws.clear();
    positions.clear();
    indices.clear();
    materials.clear();
}

MovedCameraTable::MovedCameraTable() { Clear(); }

void MovedCameraTable::Clear() {
    usable_ = false;
    found_.clear();
    sizes_.clear();
    culled_.clear();
    placed_.clear();
    slots_.clear();
    // The records are noted anew, in place when no later table shares them.
    holds_.clear();
    // holds_ has to be emptied first, because its entry 0 is itself a reference to own_ and the
    // count could not be 1 otherwise. A higher count means a later table took the records through
    // Share; they are left to it untouched.
    if (own_ != nullptr && own_.use_count() == 1) {
        own_->Clear();
    } else {
        own_ = std::make_shared<Records>();
    }
    // Own records sit at index 0 of holds_, so a Placed whose records field is 0 was noted here
    // and a higher one was shared from an earlier table. NoteEntity and NoteStreams count on it.
    holds_.push_back(own_);
    ownItems_.clear();
    ownEntities_.clear();
    ownRecords_.clear();
    ownCopies_.clear();
    ownCopied_ = 0;
    texts_.clear();
    textCommands_.clear();
    textBatches_.clear();
    textSlots_.clear();
    ownCommands_.clear();
    materialMatrices_.clear();
    solidIndices_.clear();
    gradientIndices_.clear();
    texturedIndices_.clear();
    indicesKey_ = 0;
    solidCount_ = gradientCount_ = texturedCount_ = 0;
}

void MovedCameraTable::NoteFound(std::span<Entity* const> found) {
    Clear();
    // Clear leaves the table unusable, so this comes after it. The notes that follow can withdraw
    // usability but not restore it: one entity that cannot be replayed rules out the whole table.
    usable_ = true;
    found_.assign(found.begin(), found.end());
}

void MovedCameraTable::NoteEntity(Entity* entity, uint64_t depth, const Matrix4* transform, int level,
                                  std::span<const uint32_t> slots, uint32_t shapes) {
    if (transform == nullptr) {
        usable_ = false;
        return;
    }
    NoteEntity(entity, depth, transform->GetPlanarTerms(), level, slots, shapes);
}

void MovedCameraTable::NoteEntity(Entity* entity, uint64_t depth, const Matrix4::PlanarTerms& terms, int level,
                                  std::span<const uint32_t> slots, uint32_t shapes) {
    const auto firstSlot = static_cast<uint32_t>(slots_.size());
    slots_.insert(slots_.end(), slots.begin(), slots.end());
    // The entity starts without items: firstItem is where the next one will land, and AddItem
    // raises the count of the last Drawn. An entity's items must therefore be noted before the
    // next entity.
    own_->drawn.push_back({terms, level, 0, static_cast<uint32_t>(own_->items.size()), shapes, {}, false});
    placed_.push_back({entity, depth, 0, static_cast<uint32_t>(own_->drawn.size() - 1), firstSlot,
                       static_cast<uint32_t>(slots.size()), {}});
}

// Records are looked up by pointer, so a set shared by many entities is held once. An index in
// `from` means nothing here: records at 2 there may land at 1. The reference taken keeps them
// alive after `from` is cleared.
uint32_t MovedCameraTable::Share(const MovedCameraTable& from, uint32_t index) {
    const std::shared_ptr<const Records>& records = from.holds_[index];
    for (size_t n = 0; n < holds_.size(); ++n) {
        if (holds_[n] == records) return static_cast<uint32_t>(n);
    }
    holds_.push_back(records);
    return static_cast<uint32_t>(holds_.size() - 1);
}

void MovedCameraTable::NoteDrawnAgain(const MovedCameraTable& from, size_t first, size_t count, uint32_t solidVertex,
                                      uint32_t gradientVertex) {
    if (count == 0) return;
    if (&from == this || !from.usable_ || first + count > from.placed_.size()) return MarkUnusable();
    // What this table holds of its own of the entities lies one after the
    // other in `from`, their cache slots likewise: both are copied in one
    // block each, the places moved by where they land (modulo 2^32, as the
    // places are kept). Their placements and items stay where they were
    // noted, shared. Their items' vertices lie one after the other in each
    // stream there as they will here (NoteStreams checks it), from the
    // given vertices on.
    const Placed& begin = from.placed_[first];
    const Placed& last = from.placed_[first + count - 1];
    // An entity without slots still notes where its slots would begin, so the first and last
    // entity bound the block of the whole run. A first slot of 10, and a last entity with 3 slots
    // from 14, give slots 10 up to 17, the end excluded.
    const uint32_t slotsFrom = begin.firstSlot, slotsEnd = last.firstSlot + last.slotCount;
    if (slotsFrom > slotsEnd || slotsEnd > from.slots_.size()) return MarkUnusable();
    const auto slotsTo = static_cast<uint32_t>(slots_.size());
    // (None has textured vertices.)
    const uint32_t shift[2] = {solidVertex - begin.firstVertex[0], gradientVertex - begin.firstVertex[1]};
    const size_t placedAt = placed_.size();
    placed_.insert(placed_.end(), from.placed_.begin() + first, from.placed_.begin() + first + count);
    slots_.insert(slots_.end(), from.slots_.begin() + slotsFrom, from.slots_.begin() + slotsEnd);
    // The records of the entity before, in `from` and here: a run mostly
    // lies in one.
    uint32_t sharedFrom = ~0u, sharedTo = 0;
    for (size_t n = placedAt; n != placed_.size(); ++n) {
        Placed& placed = placed_[n];
        placed.firstSlot = placed.firstSlot - slotsFrom + slotsTo;
        if (placed.records != sharedFrom) {
            sharedFrom = placed.records;
            sharedTo = Share(from, placed.records);
        }
        placed.records = sharedTo;
        // Unsigned wrap makes a move backwards work too: a run that began at vertex 100 and now
        // begins at 40 has a shift of 2^32 - 60, which takes 130 to 70.
        placed.firstVertex[0] += shift[0];
        placed.firstVertex[1] += shift[1];
    }
}

void MovedCameraTable::NoteOwnMatrices(Entity* entity, uint64_t depth) {
    // The second value indexes ownRecords_, not the items, and -1 means no text placement yet. The
    // level kOwnMatrices sends the entity to the uniform branch of WriteStreams, and the true at
    // the end of its Drawn makes NoteStreams refuse it when shared from another table.
    ownEntities_.push_back({entity, static_cast<uint32_t>(ownRecords_.size()), -1});
    own_->drawn.push_back({{}, kOwnMatrices, 0, static_cast<uint32_t>(own_->items.size()), 0, {}, true});
    placed_.push_back({entity, depth, 0, static_cast<uint32_t>(own_->drawn.size() - 1),
                       static_cast<uint32_t>(slots_.size()), 0, {}});
}

MovedCameraTable::Item& MovedCameraTable::AddItem(ItemKind kind, uint8_t program, uint8_t primitive,
                                                  uint32_t vertexCount, uint32_t firstVertex) {
    Drawn& drawn = own_->drawn.back();
    ++drawn.itemCount;
    // The first item with vertices in a stream fixes where the entity begins there, and later ones
    // must continue without a gap: after 6 vertices from 40 the next has to start at 46.
    // WriteStreams relies on this, as it keeps one running pointer per stream and no place per
    // item.
    if (const int stream = StreamOf(kind); stream < 3) {
        uint32_t& first = placed_.back().firstVertex[stream];
        if (drawn.vertexCount[stream] == 0) {
            first = firstVertex;
        } else if (firstVertex != first + drawn.vertexCount[stream]) {
            usable_ = false;
        }
        drawn.vertexCount[stream] += vertexCount;
    }
    own_->itemDraws.push_back({0, 0, nullptr, nullptr});
    Item& item = own_->items.emplace_back();
    item.kind = kind;
    item.program = program;
    item.primitive = primitive;
    item.vertexCount = vertexCount;
    item.positions = 0;
    return item;
}

MovedCameraTable::Item* MovedCameraTable::NoteOwnItem(ItemKind kind, const void* record, uint32_t bytes,
                                                      const float* source, uint32_t floats, uint32_t vertexCount,
                                                      uint32_t firstVertex) {
    if (!LastNotedHere(true)) {
        MarkUnusable();
        return nullptr;
    }
    ownItems_.push_back(static_cast<uint32_t>(own_->items.size()));
    // Each copy at a multiple of the records' alignment.
    const auto at = static_cast<uint32_t>(ownCopies_.size());
    // The copy is known by its byte offset, as a later resize may move the buffer. With four-byte
    // floats a record of 66 bytes takes up 68, so the next begins on a multiple of 4.
    ownRecords_.push_back({record, at, bytes});
    ownCopies_.resize(at + (bytes + alignof(float) - 1) / alignof(float) * alignof(float));
    // The record as gathered: a text placed by the table (PlaceText) writes
    // only the matrix of its copy.
    std::memcpy(ownCopies_.data() + at, record, bytes);
    Item& item = AddItem(kind, 0, 0, vertexCount, firstVertex);
    item.positions = static_cast<uint32_t>(own_->positions.size());
    own_->positions.insert(own_->positions.end(), source, source + size_t(floats) * vertexCount);
    return &item;
}

// The colour is premultiplied once here and kept in the item, so WriteStreams needs just the
// matrix from the uniforms. Their address is kept as well and read when there are no copies, so
// the object must stay in place while the table is in use.
void MovedCameraTable::NoteUniformSolid(const TextCanvasUniforms& uniforms, const float* positions,
                                        uint32_t vertexCount, uint32_t firstVertex) {
    if (Item* item = NoteOwnItem(ItemKind::Uniform, uniforms.mvp, sizeof(uniforms.mvp), positions, 2, vertexCount,
                                 firstVertex)) {
        DrawMerger::Premultiply(uniforms.color, uniforms.alpha, item->colour);
        own_->itemDraws.back().uniforms = &uniforms;
    }
}

void MovedCameraTable::NoteUniformTextured(const void* record, const float* source, uint32_t floats,
                                           uint32_t vertexCount, uint32_t firstVertex) {
    const uint32_t bytes =
        DrawMerger::IsGlyphRecord(record) ? sizeof(TextSamplerUniforms) : sizeof(ImageUniforms);
    if (NoteOwnItem(ItemKind::UniformTextured, record, bytes, source, floats, vertexCount, firstVertex) != nullptr) {
        own_->itemDraws.back().record = record;
    }
}

MovedCameraTable::Item* MovedCameraTable::NoteItem(ItemKind kind, const float* positions, uint32_t vertexCount,
                                                   uint32_t firstVertex, const Indices& indices) {
    if (!LastNotedHere(false)) {
        MarkUnusable();
        return nullptr;
    }
    Item& item = AddItem(kind, indices.program, indices.primitive, vertexCount, firstVertex);
    item.positions = static_cast<uint32_t>(own_->positions.size());
    own_->positions.insert(own_->positions.end(), positions, positions + 2 * size_t(vertexCount));
    ItemDraw& draw = own_->itemDraws.back();
    // The start is taken before the append below. Subtracting the base frees the indices from
    // where the vertices lay in the stream: 103 with base 100 is kept as 3.
    draw.indices = static_cast<uint32_t>(own_->indices.size());
    draw.indexCount = indices.count;
    // Appended as they are rebased, without zeroing the room first (a few
    // indices per item, for every item of a render that may be kept).
    std::transform(indices.indices, indices.indices + indices.count, std::back_inserter(own_->indices),
                   [base = indices.base](uint16_t index) { return static_cast<uint16_t>(index - base); });
    return &item;
}

void MovedCameraTable::NoteSolid(const float (&premultiplied)[4], const float* positions, uint32_t vertexCount,
                                 uint32_t firstVertex, const Indices& indices) {
    if (Item* item = NoteItem(ItemKind::Solid, positions, vertexCount, firstVertex, indices)) {
        std::copy(premultiplied, premultiplied + 4, item->colour);
    }
}

void MovedCameraTable::NoteGradient(std::shared_ptr<FillMaterial> material, float alpha, const float* positions,
                                    uint32_t vertexCount, uint32_t firstVertex, const Indices& indices) {
    if (material == nullptr ||
        (material->As<LinearGradientUniforms>() == nullptr && material->As<RadialGradientUniforms>() == nullptr))
        return MarkUnusable();
    if (Item* item = NoteItem(ItemKind::Gradient, positions, vertexCount, firstVertex, indices)) {
        // Only read: the record the gradient was gathered with.
        item->shade = {alpha, material.get()};
        // The item has a bare pointer, so the records keep the material alive, also for later
        // tables that share them. The pointer is taken above because the move empties this one.
        own_->materials.push_back(std::move(material));
    }
}

void MovedCameraTable::NoteMaterial(std::shared_ptr<FillMaterial> material, float alpha) {
    if (material == nullptr || !LastNotedHere(false)) return MarkUnusable();
    // A material item has no vertices and touches no stream; WriteStreams collects its matrix for
    // SetMaterialMatrices instead. Setting ownDraws below makes NoteStreams refuse the entity in a
    // table that shares it.
    AddItem(ItemKind::Material, 0, 0, 0, 0).shade = {alpha, material.get()};
    own_->materials.push_back(std::move(material));
    own_->drawn.back().ownDraws = true;
}

void MovedCameraTable::NoteStreams(uint32_t solidVertices, std::span<const uint32_t> solidIndices,
                                   uint32_t gradientVertices, std::span<const uint32_t> gradientIndices,
                                   uint32_t texturedVertices, std::span<const uint32_t> texturedIndices) {
    if (!usable_) return;
    solidIndices_.assign(solidIndices.begin(), solidIndices.end());
    gradientIndices_.assign(gradientIndices.begin(), gradientIndices.end());
    texturedIndices_.assign(texturedIndices.begin(), texturedIndices.end());
    static std::atomic<uint64_t> lastKey{0};
    // The counter is common to all tables, so two fillings do not get the same key, and the first
    // key is 1, which leaves 0 for a cleared table.
    indicesKey_ = ++lastKey;
    // Each vertex of the streams belongs to one item: then writing the
    // items' vertices writes the whole streams. The items of an entity
    // follow one another in each stream (AddItem), and the entities do;
    // those drawn again from an earlier table are canvas entities whose
    // items all take the matrix from the table. Each entity's first
    // vertices are then where its items' vertices begin in each stream, or
    // would, which NoteDrawnAgain reads of a table it draws from.
    uint64_t vertices[3] = {};
    bool usable = true;
    // Checks or sets an entity's place in a stream against the running total. With 4, 0 and 6
    // vertices the entities must begin at 0, 4 and 4; the middle one has nothing to check and is
    // given its 4.
    const auto follow = [&](Placed& placed, int stream, uint32_t count) {
        if (count != 0) {
            usable = usable && placed.firstVertex[stream] == vertices[stream];
        } else {
            placed.firstVertex[stream] = static_cast<uint32_t>(vertices[stream]);
        }
        vertices[stream] += count;
    };
    for (Placed& placed : placed_) {
        const Drawn& drawn = holds_[placed.records]->drawn[placed.at];
        // WriteStreams pairs items that bring their own matrices with this table's ownRecords_,
        // where a shared entity has no entry.
        usable = usable && (placed.records == 0 || (!drawn.ownDraws && drawn.vertexCount[2] == 0));
        follow(placed, 0, drawn.vertexCount[0]);
        follow(placed, 1, drawn.vertexCount[1]);
        follow(placed, 2, drawn.vertexCount[2]);
    }
    usable_ = usable && vertices[0] == solidVertices && vertices[1] == gradientVertices &&
              vertices[2] == texturedVertices;
    if (usable_) MatchTextCommands();
    solidCount_ = solidVertices;
    gradientCount_ = gradientVertices;
    texturedCount_ = texturedVertices;
}

bool MovedCameraTable::FoundTheSame(std::span<Entity* const> found) const {
    // The pointers are compared as bytes, so the same entities in another order count as
    // different. An empty list is answered first, since memcmp must not be given null pointers
    // even for zero bytes.
    return found.size() == found_.size() &&
           (found.empty() || std::memcmp(found.data(), found_.data(), found.size_bytes()) == 0);
}

bool MovedCameraTable::SizeTestsTheSame(const Matrix4& view, const Matrix4& projection, double threshold) const {
    if (sizes_.size() != found_.size()) return false;
    // Every entity is tested, without a branch on the outcome, and the
    // outcomes compared once.
    uint32_t differing = 0;
    const size_t count = sizes_.size();
    for (size_t i = 0; i < count; ++i) {
        const Found& at = sizes_[i];
        const bool culled = IsCulledBySize({at.x, at.y, at.z, 0.0}, at.radius, view, projection, threshold);
        differing |= uint32_t(culled) ^ culled_[i];
    }
    return differing == 0;
}

// Returns false when a needed stream is null or an entity would now be drawn at another level. The
// latter is found while writing, so the streams may then be partly filled.
bool MovedCameraTable::WriteStreams(const Matrix4& viewProjection, const Viewport& viewport, VertexClipColor* solid,
                                    VertexGradient* gradient, VertexClipTexture* textured) {
    materialMatrices_.clear();
    if ((solidCount_ != 0 && solid == nullptr) || (gradientCount_ != 0 && gradient == nullptr) ||
        (texturedCount_ != 0 && textured == nullptr))
        return false;
    // The uniform records of the items a few ahead, written by the redraws
    // of every entity since: no longer near at hand. Those items are all
    // this table's own (an entity of another kind is never drawn again
    // from an earlier table).
    const Records& own = *own_;
    // The copies serve the one WriteStreams after the redraws they follow.
    const bool copied = ownCopied_ == ownEntities_.size();
    // Copies count as complete when the own entities were passed in turn by CopyOwnRecords or
    // PlaceText; with a partial set the live records are read instead. Resetting here means that a
    // call which fails the level test has used the copies up as well.
    ownCopied_ = kNoCopies;
    size_t ownAt = 0;
    const auto prefetchOwn = [&] {
        // Copies lie packed in one buffer and are not prefetched. Otherwise the record eight items
        // ahead is asked for, the second request reaching 64 bytes further in. The counter
        // advances in either case, because it also picks the copy.
        if (!copied && ownAt + kOwnPrefetchDistance < ownItems_.size()) {
            const ItemDraw& ahead = own.itemDraws[ownItems_[ownAt + kOwnPrefetchDistance]];
            const char* record = static_cast<const char*>(ahead.record != nullptr ? ahead.record : ahead.uniforms);
            __builtin_prefetch(record);
            __builtin_prefetch(record + 64);
        }
        ++ownAt;
    };
    for (const Placed& placed : placed_) {
        const Records& records = *holds_[placed.records];
        const Drawn& entity = records.drawn[placed.at];
        const Item* item = records.items.data() + entity.firstItem;
        const Item* const end = item + entity.itemCount;
        const float* positions = records.positions.data();
        VertexClipColor* solidAt = solid + placed.firstVertex[0];
        if (entity.level == kOwnMatrices) {
            // Gathered with the matrix the entity's redraw wrote.
            VertexClipTexture* texturedAt = textured + placed.firstVertex[2];
            for (; item != end; ++item) {
                // Taken before prefetchOwn, which moves ownAt on to the next item. One counter
                // serves ownItems_ and ownRecords_, since NoteOwnItem adds one entry to both.
                const std::byte* copy = ownCopies_.data() + (copied ? ownRecords_[ownAt].at : 0);
                prefetchOwn();
                const ItemDraw& draw = records.itemDraws[size_t(item - records.items.data())];
                if (item->kind == ItemKind::UniformTextured) {
                    DrawMerger::WriteTextured(copied ? copy : draw.record, positions + item->positions,
                                              item->vertexCount, texturedAt);
                    texturedAt += item->vertexCount;
                } else {
                    const float* mvp = copied ? reinterpret_cast<const float*>(copy) : draw.uniforms->mvp;
                    DrawMerger::WriteSolid(mvp, item->colour, positions + item->positions, item->vertexCount,
                                           solidAt);
                    solidAt += item->vertexCount;
                }
            }
            continue;
        }
        Matrix4f mvp;
        Matrix4::PlanarProductToFloat(viewProjection, entity.terms, mvp);
        // The kept positions belong to the level drawn when they were noted; another level needs
        // other vertices, which a new matrix cannot supply.
        if (LevelOfDetailFor(mvp, viewport) != entity.level) return false;
        VertexGradient* gradientAt = gradient + placed.firstVertex[1];
        for (; item != end; ++item) {
            switch (item->kind) {
                case ItemKind::Solid:
                    DrawMerger::WriteSolid(mvp.data(), item->colour, positions + item->positions, item->vertexCount,
                                           solidAt);
                    solidAt += item->vertexCount;
                    break;
                case ItemKind::Gradient:
                    if (const auto* linear = item->shade.material->As<LinearGradientUniforms>()) {
                        DrawMerger::WriteGradient(DrawMerger::GradientModel(mvp.data(), *linear, item->shade.alpha),
                                                  positions + item->positions, item->vertexCount, gradientAt);
                    } else if (const auto* radial = item->shade.material->As<RadialGradientUniforms>()) {
                        DrawMerger::WriteGradient(DrawMerger::GradientModel(mvp.data(), *radial, item->shade.alpha),
                                                  positions + item->positions, item->vertexCount, gradientAt);
                    }
                    gradientAt += item->vertexCount;
                    break;
                case ItemKind::Material:
                    materialMatrices_.emplace_back(item, mvp);
                    // Not set on the material yet: a later entity may still fail the level test,
                    // and the materials then keep the matrices they had.
                    break;
                case ItemKind::Uniform:
                case ItemKind::UniformTextured:
                    break;
            }
        }
    }
    return true;
}

// ownCopied_ is the place of the own entity expected next, so the calls must follow the order of
// noting. An entity out of turn gives up the copies, and WriteStreams reads the live records.
void MovedCameraTable::CopyOwnRecords(const Entity* entity) {
    if (ownCopied_ >= ownEntities_.size()) return;
    if (ownEntities_[ownCopied_].entity != entity) {
        ownCopied_ = kNoCopies;
        return;
    }
    // An own entity stores just its first record; the next entity's first, or the end of the list,
    // closes the range. Firsts of 0, 3 and 5 among 7 records give 0-2, 3-4 and 5-6.
    const uint32_t end = ownCopied_ + 1 < ownEntities_.size() ? ownEntities_[ownCopied_ + 1].firstItem
                                                                : static_cast<uint32_t>(ownRecords_.size());
    for (uint32_t n = ownEntities_[ownCopied_].firstItem; n != end; ++n) {
        const OwnRecord& own = ownRecords_[n];
        std::byte* to = ownCopies_.data() + own.at;
        // Copies of the sizes noted, each a few moves rather than a call.
        switch (own.bytes) {
            case sizeof(TextCanvasUniforms::mvp):
                std::memcpy(to, own.record, sizeof(TextCanvasUniforms::mvp));
                break;
            case sizeof(TextSamplerUniforms):
                std::memcpy(to, own.record, sizeof(TextSamplerUniforms));
                break;
            case sizeof(ImageUniforms):
                std::memcpy(to, own.record, sizeof(ImageUniforms));
                break;
            default:
                std::memcpy(to, own.record, own.bytes);
        }
    }
    ++ownCopied_;
}

// A placement is taken for the own entity noted last, and once. Refusing it leaves the table
// usable; the text merely has no placement.
void MovedCameraTable::NoteTextPlacement(const Entity* entity, const TextPlacement& placement) {
    if (ownEntities_.empty() || ownEntities_.back().entity != entity || ownEntities_.back().text >= 0 ||
        !LastNotedHere(true))
        return;
    ownEntities_.back().text = static_cast<int32_t>(texts_.size());
    // The offsets are read before the inserts below extend the lists. Unlike pointers, they stay
    // right when a list is reallocated.
    texts_.push_back({placement.transform, placement.scaleFactor, placement.glyphs,
                      placement.atlasLevel, placement.shapeLevel, placement.decorations, placement.shapeReleases,
                      placement.atlasPages, static_cast<uint32_t>(textCommands_.size()),
                      static_cast<uint32_t>(placement.commands.size()), static_cast<uint32_t>(textBatches_.size()),
                      static_cast<uint32_t>(placement.batches.size()), static_cast<uint32_t>(textSlots_.size()),
                      static_cast<uint32_t>(placement.slots.size())});
    textCommands_.insert(textCommands_.end(), placement.commands.begin(), placement.commands.end());
    textBatches_.insert(textBatches_.end(), placement.batches.begin(), placement.batches.end());
    textSlots_.insert(textSlots_.end(), placement.slots.begin(), placement.slots.end());
}

// Pairs a text's own records with the placement commands that write them. It has to wait until
// noting is finished, since an entity's range ends at the next one's first record. Equal counts
// and the matched flags make the pairing one to one.
void MovedCameraTable::MatchTextCommands() {
    ownCommands_.assign(ownRecords_.size(), 0);
    std::vector<bool> matched;
    for (size_t k = 0; k < ownEntities_.size(); ++k) {
        OwnEntity& own = ownEntities_[k];
        if (own.text < 0) continue;
        const PlacedText& text = texts_[static_cast<size_t>(own.text)];
        const uint32_t end = k + 1 < ownEntities_.size() ? ownEntities_[k + 1].firstItem
                                                         : static_cast<uint32_t>(ownRecords_.size());
        bool every = end - own.firstItem == text.commandCount;
        matched.assign(text.commandCount, false);
        // Each item the record of one command, of its kind: a decoration's
        // matrix, or a glyph batch's whole record.
        for (uint32_t n = own.firstItem; every && n != end; ++n) {
            // Records A, B, C against commands noted as C, A, B give 1, 2 and 0 in ownCommands_.
            // The size test below also ensures that a copy has room for the matrix PlaceText
            // writes at its offset in a glyph batch.
            const OwnRecord& record = ownRecords_[n];
            every = false;
            for (uint32_t c = 0; c < text.commandCount && !every; ++c) {
                const TextPlacement::Command& command = textCommands_[text.firstCommand + c];
                if (matched[c] || command.record != record.record ||
                    record.bytes != (command.batch ? sizeof(TextSamplerUniforms) : sizeof(TextCanvasUniforms::mvp)))
                    continue;
                matched[c] = true;
                ownCommands_[n] = c;
                every = true;
            }
        }
        // One record without a command gives up the placement of this text, not the table.
        if (!every) own.text = -1;
    }
}

// Writes the matrices of a text's copies for the new camera from the noted placement, without
// reading the live records. True moves on to the next own entity; false leaves copies and counter
// alone, so CopyOwnRecords can still take the same entity.
bool MovedCameraTable::PlaceText(size_t index, const Entity* entity, const Matrix4& viewProjection,
                                 const Viewport& viewport) {
    if (ownCopied_ != index || !MayPlace(index)) return false;
    const OwnEntity& own = ownEntities_[index];
    const PlacedText& text = texts_[static_cast<size_t>(own.text)];
    if (own.entity != entity || text.shapeReleases != ShapeModel::ReleaseSerial() ||
        text.atlasPages != GlyphAtlas::PageSerial(text.atlasLevel))
        return false;
    // The tests of the text's redraw, in its terms.
    const PlacedUnderView placed = PlaceUnder(viewProjection, text.transform, viewport);
    const float scale = placed.screenScale;
    if (text.glyphs) {
        // Glyphs are judged by the screen scale times the text's own factor: 2 and 1.5 give 3.
        // Above kTextVectorModeScale, or at another atlas level, the kept glyph vertices are not
        // reused.
        const float glyphScale = scale * text.scaleFactor;
        if (glyphScale > kTextVectorModeScale || BitmapTextLODForScale(glyphScale) != text.atlasLevel) return false;
    }
    if (text.decorations != 0 && ShapeModel::LODForScale(scale) != text.shapeLevel) return false;
    for (uint32_t b = 0; b < text.batchCount; ++b) {
        const TextPlacement::Batch& batch = textBatches_[text.firstBatch + b];
        // A batch that was left out and would now be drawn, or the reverse, changes the set of
        // items, which new matrices alone cannot express.
        if (GlyphBatchDrawnAt(batch.width, batch.height, scale) != batch.drawn) return false;
    }
    const bool planar = placed.viewModel.IsPlanar();
    const uint32_t end = index + 1 < ownEntities_.size() ? ownEntities_[index + 1].firstItem
                                                         : static_cast<uint32_t>(ownRecords_.size());
    // No test follows from here on, so a refused text has had none of its copies touched.
    for (uint32_t n = own.firstItem; n != end; ++n) {
        const TextPlacement::Command& command = textCommands_[text.firstCommand + ownCommands_[n]];
        std::byte* to = ownCopies_.data() + ownRecords_[n].at;
        if (command.batch) {
            // The other fields of a glyph batch stay as last copied. A decoration's record is the
            // matrix itself, so that one is written from the start of the copy.
            std::memcpy(to + offsetof(TextSamplerUniforms, mvp), placed.mvp.data(), sizeof(TextSamplerUniforms::mvp));
        } else {
            const Matrix4f mvp = PlacedShapeMatrix(placed.viewModel, planar, command.scale, command.x, command.y);
            std::memcpy(to, mvp.data(), sizeof(TextCanvasUniforms::mvp));
        }
    }
    ++ownCopied_;
    return true;
}

std::span<const uint32_t> MovedCameraTable::GetPlacedTextSlots(size_t index) const {
    // The entity must have a placement: a text of -1 would turn into a huge index. The span points
    // into textSlots_ and holds until another placement is noted or the table is cleared.
    const PlacedText& text = texts_[static_cast<size_t>(ownEntities_[index].text)];
    return {textSlots_.data() + text.firstSlot, text.slotCount};
}

uint32_t MovedCameraTable::GetPlacedTextDecorations(size_t index) const {
    return texts_[static_cast<size_t>(ownEntities_[index].text)].decorations;
}

void MovedCameraTable::SetMaterialMatrices() {
    // Uses what the latest WriteStreams collected, so it belongs after a call that returned true;
    // after false the list stops short at the entity that failed. The entries point into the
    // records' items and must be used before the table is cleared.
    for (const auto& [item, mvp] : materialMatrices_) {
        item->shade.material->SetMatrix(mvp);
        item->shade.material->SetAlpha(item->shade.alpha);
    }
}

}  // namespace zavra::render

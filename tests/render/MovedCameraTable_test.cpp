// A pan drawn from kept tables: each render draws again the entities of the
// render before that are still in view, sharing their records with the
// table that noted them, and notes the entities entering the view itself.
// Two tables take turns as the renderer's do, each cleared and filled again
// while the other is the one it draws from. Each table, while it is kept,
// must write the streams a table that noted the same entities itself
// writes, to the bit, under a view that differs from those they were
// noted under: clearing one table must leave alone every record the other
// still reads, however many renders back they were noted.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/MovedCameraTable.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/shapes/FillMaterial.h"

namespace zavra::render::test {
namespace {

constexpr int kWindow = 4;  // entities in view
constexpr int kSteps = 32;  // how far the pan may go
constexpr int kEntities = kWindow + kSteps;
const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};

struct PanTable {
    // Stand-ins for the entities: the table compares their addresses only.
    std::array<char, kEntities> entities{};
    Matrix4 viewProjection;
    Viewport viewport{0, 0, 640, 480};

    PanTable() { viewProjection.SetOrtho(0, 640, 480, 0, -1, 1); }

    Entity* EntityAt(int i) { return reinterpret_cast<Entity*>(&entities[size_t(i)]); }
    // Entity i: a square of its own size at its own place and colour.
    Matrix4::PlanarTerms TermsOf(int i) const {
        Matrix4 placement;
        placement[12] = 30.0 * i + 0.25;
        placement[13] = 17.0 + 3.0 * (i % 5);
        return placement.GetPlanarTerms();
    }
    std::array<float, 8> PositionsOf(int i) const {
        const float side = 8.0f + 0.5f * float(i);
        return {0.0f, 0.0f, side, 0.0f, side, side, 0.0f, side};
    }
    int LevelOf(int i) const {
        Matrix4f mvp;
        Matrix4::PlanarProductToFloat(viewProjection, TermsOf(i), mvp);
        return LevelOfDetailFor(mvp, viewport);
    }
    // Notes entity i as its render draws it, its vertices from `vertex` on.
    void Note(MovedCameraTable& table, int i, uint32_t vertex) {
        const uint32_t slot = uint32_t(i);
        table.NoteEntity(EntityAt(i), uint64_t(i), TermsOf(i), LevelOf(i), {&slot, 1}, 1);
        const float colour[4] = {0.01f * float(i), 0.5f, 0.25f, 1.0f};
        const std::array<float, 8> positions = PositionsOf(i);
        table.NoteSolid(colour, positions.data(), 4, vertex,
                        {kQuad, 6, 0, uint8_t(ProgramId::TextCanvas), uint8_t(Primitive::Triangles)});
    }
    void NoteFound(MovedCameraTable& table, int first) {
        std::vector<Entity*> found;
        for (int i = first; i < first + kWindow; ++i) found.push_back(EntityAt(i));
        table.NoteFound(found);
    }
    void NoteStreams(MovedCameraTable& table) {
        std::vector<uint32_t> indices;
        for (uint32_t v = 0; v < 4 * kWindow; v += 4) {
            for (const uint16_t index : kQuad) indices.push_back(v + index);
        }
        table.NoteStreams(4 * kWindow, indices, 0, {}, 0, {});
    }
    // The render of the entities first.. in view, every one noted here.
    void NoteAfresh(MovedCameraTable& table, int first) {
        NoteFound(table, first);
        for (int k = 0; k < kWindow; ++k) Note(table, first + k, uint32_t(4 * k));
        NoteStreams(table);
    }
    // The render of first.. drawn from `before`, the render of
    // first - advance..: the entities in both drawn again from it, those
    // entering the view (before them when it moves back) noted here.
    void NoteFrom(MovedCameraTable& table, const MovedCameraTable& before, int first, int advance) {
        NoteFound(table, first);
        const int back = advance < 0 ? -advance : 0;
        for (int k = 0; k < back; ++k) Note(table, first + k, uint32_t(4 * k));
        const int again = kWindow - (advance < 0 ? back : advance);
        table.NoteDrawnAgain(before, size_t(advance < 0 ? 0 : advance), size_t(again), uint32_t(4 * back), 0);
        for (int k = back + again; k < kWindow; ++k) Note(table, first + k, uint32_t(4 * k));
        NoteStreams(table);
    }
    // The streams the table writes under a view moved from the one noted.
    std::vector<VertexClipColor> Written(MovedCameraTable& table) const {
        Matrix4 moved = viewProjection;
        moved[12] += 0.375;
        moved[13] -= 0.125;
        std::vector<VertexClipColor> solid(table.GetSolidVertexCount());
        EXPECT_TRUE(table.WriteStreams(moved, viewport, solid.data(), nullptr, nullptr));
        return solid;
    }
};

bool SameBits(const std::vector<VertexClipColor>& a, const std::vector<VertexClipColor>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(VertexClipColor)) == 0;
}

TEST(MovedCameraTableTest, TablesTakingTurnsOverAPanWriteWhatTablesNotedAfreshWrite) {
    // How far each render moves on from the one before (back, when less
    // than 0), and whether it is drawn from nothing (as after a change)
    // instead of from that render's table: a render that moves by 0 draws
    // every entity again, and one drawn from nothing notes every entity
    // anew, over records the other table may still read.
    struct Step {
        int advance;
        bool afresh;
    };
    const Step steps[] = {{1, false}, {0, false}, {1, false}, {1, false}, {0, true},  {1, false}, {0, false},
                          {0, false}, {1, false}, {2, false}, {1, true},  {0, false}, {1, false}, {1, false},
                          {2, false}, {0, false}, {1, false}, {0, true},  {1, false}, {1, false}, {2, false},
                          {1, false}, {1, false}, {0, false}, {1, false}, {0, false}, {1, false}, {2, false},
                          {0, false}, {2, false}, {0, false}, {1, false}, {-1, false}, {-1, false}, {0, false},
                          {1, false}, {-2, false}, {1, false}, {1, false}, {0, false}, {-1, false}, {2, false}};
    int first = 0;
    for (const Step& step : steps) {
        first += step.advance;
        ASSERT_GE(first, 0);
        ASSERT_LE(first + kWindow, kEntities);
    }

    PanTable pan;
    MovedCameraTable tables[2];
    MovedCameraTable* previous = &tables[0];
    MovedCameraTable* current = &tables[1];
    first = 0;
    pan.NoteAfresh(*previous, first);
    ASSERT_TRUE(previous->IsUsable());
    for (size_t n = 0; n < std::size(steps); ++n) {
        SCOPED_TRACE("render " + std::to_string(n + 1));
        const int before = first;
        first += steps[n].advance;
        // The table of two renders back is filled again, drawing from the
        // one of the render before.
        current->Clear();
        if (steps[n].afresh) {
            pan.NoteAfresh(*current, first);
        } else {
            pan.NoteFrom(*current, *previous, first, steps[n].advance);
        }
        ASSERT_TRUE(current->IsUsable());
        ASSERT_EQ(current->GetEntityCount(), size_t(kWindow));
        MovedCameraTable fresh, freshBefore;
        pan.NoteAfresh(fresh, first);
        pan.NoteAfresh(freshBefore, before);
        EXPECT_TRUE(SameBits(pan.Written(*current), pan.Written(fresh)))
            << "the table drawn from the one before writes other streams";
        EXPECT_TRUE(SameBits(pan.Written(*previous), pan.Written(freshBefore)))
            << "filling a table changed the records of the one it drew from";
        std::swap(previous, current);
    }
}

// Entities of other kinds (a text's decoration, its glyph quads, a picture):
// each redraw under a new camera writes new matrices into the entity's
// uniform records, and the table may copy an entity's records right after
// its redraw. Whatever copies were made, the streams must be those written
// from the records as they are: the copies serve only when every entity was
// copied, in the order noted, after its redraw and since the last
// WriteStreams.
struct OwnTable {
    std::array<char, 4> entities{};
    TextCanvasUniforms decoration;
    TextSamplerUniforms glyphs;
    ImageUniforms picture;
    Viewport viewport{0, 0, 640, 480};

    Entity* EntityAt(int i) { return reinterpret_cast<Entity*>(&entities[size_t(i)]); }
    void Note(MovedCameraTable& table) {
        table.NoteFound(std::vector<Entity*>{EntityAt(0), EntityAt(1), EntityAt(2)});
        const float square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
        const float quads[20] = {0, 0, 0, 0, 0, 9, 0, 1, 0, 0, 9, 9, 1, 1, 0, 0, 9, 0, 1, 0};
        const float corners[16] = {-2, -2, 0, 0, 12, -2, 1, 0, 12, 12, 1, 1, -2, 12, 0, 1};
        table.NoteOwnMatrices(EntityAt(0), 0);
        decoration.color[0] = 0.5f;
        decoration.color[3] = 1.0f;
        table.NoteUniformSolid(decoration, square, 4, 0);
        table.NoteOwnMatrices(EntityAt(1), 1);
        table.NoteUniformTextured(&glyphs, quads, 5, 4, 0);
        table.NoteOwnMatrices(EntityAt(2), 2);
        picture.clipMins[0] = picture.clipMins[1] = 0.0f;
        picture.clipMaxs[0] = picture.clipMaxs[1] = 10.0f;
        picture.uvScaleMin[0] = picture.uvScaleMin[1] = 0.0625f;
        picture.uvScaleMax[0] = picture.uvScaleMax[1] = 0.0625f;
        table.NoteUniformTextured(&picture, corners, 4, 4, 4);
        const uint32_t solid[6] = {0, 1, 2, 0, 2, 3};
        const uint32_t textured[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        table.NoteStreams(4, solid, 0, {}, 8, textured);
    }
    // The redraw of entity i under the camera of frame `frame`.
    void Redraw(int i, int frame) {
        Matrix4 viewProjection;
        viewProjection.SetOrtho(0, 640, 480, 0, -1, 1);
        viewProjection[12] += 0.03125 * frame + 0.25 * i;
        viewProjection[13] -= 0.0625 * frame;
        const Matrix4f m = viewProjection.ToFloat();
        float* mvp = i == 0 ? decoration.mvp : i == 1 ? glyphs.mvp : picture.mvp;
        std::copy(m.begin(), m.end(), mvp);
        if (i == 2) picture.alpha = 1.0f - 0.125f * float(frame);
    }
    struct Streams {
        std::vector<VertexClipColor> solid;
        std::vector<VertexClipTexture> textured;
    };
    Streams Written(MovedCameraTable& table) const {
        Matrix4 viewProjection;
        viewProjection.SetOrtho(0, 640, 480, 0, -1, 1);
        Streams streams{std::vector<VertexClipColor>(table.GetSolidVertexCount()),
                        std::vector<VertexClipTexture>(table.GetTexturedVertexCount())};
        EXPECT_TRUE(table.WriteStreams(viewProjection, viewport, streams.solid.data(), nullptr,
                                       streams.textured.data()));
        return streams;
    }
    // The records read where they lie: by a table never copied.
    bool WrittenFromRecords(MovedCameraTable& table) {
        MovedCameraTable records;
        Note(records);
        const Streams expected = Written(records);
        const Streams written = Written(table);
        return written.solid.size() == 4 && written.textured.size() == 8 &&
               std::memcmp(written.solid.data(), expected.solid.data(), 4 * sizeof(VertexClipColor)) == 0 &&
               std::memcmp(written.textured.data(), expected.textured.data(), 8 * sizeof(VertexClipTexture)) == 0;
    }
};

TEST(MovedCameraTableTest, StreamsOfEntitiesOfOtherKindsAreThoseOfTheirRecordsWhateverWasCopied) {
    // What happens before the second WriteStreams, in order: "b" begins the
    // copies anew, "rI" redraws entity I, "cI" copies entity I (3: one the
    // table did not note). The first frame redraws and copies every entity.
    struct Case {
        const char* name;
        const char* events;
    };
    const Case cases[] = {
        {"each copied after its redraw", "b r0 c0 r1 c1 r2 c2"},
        {"all, then one more", "b r0 c0 r1 c1 r2 c2 c0"},
        {"none copied", "b r0 r1 r2"},
        {"the first only", "b r0 c0 r1 r2"},
        {"one left out", "b r0 c0 r1 r2 c2"},
        {"out of order", "b r0 r1 c1 c0 r2 c2"},
        {"one not noted first", "b c3 r0 c0 r1 c1 r2 c2"},
        {"copies not begun", "r0 r1 r2"},
        {"copies of the frame before not begun again", "r0 c0 r1 c1 r2 c2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnTable own;
        MovedCameraTable table;
        own.Note(table);
        ASSERT_TRUE(table.IsUsable());
        table.BeginOwnCopies();
        for (int i = 0; i < 3; ++i) {
            own.Redraw(i, 1);
            table.CopyOwnRecords(own.EntityAt(i));
        }
        EXPECT_TRUE(own.WrittenFromRecords(table)) << "the copies of every entity in order";
        for (const char* at = c.events; *at != '\0'; ++at) {
            if (*at == 'b') table.BeginOwnCopies();
            if (*at == 'r') own.Redraw(*++at - '0', 2);
            if (*at == 'c') table.CopyOwnRecords(own.EntityAt(*++at - '0'));
        }
        EXPECT_TRUE(own.WrittenFromRecords(table));
    }
}

// A gradient's material belongs to its entity's draw list, which is built
// anew when the entity is drawn in full at another level; the tables that
// may still draw the entity at its old level, the one that noted it and
// those drawing it again after, keep the material they read alive until
// the last of them is cleared.
TEST(MovedCameraTableTest, AGradientsMaterialLivesAsLongAsATableThatMayDrawIt) {
    PanTable pan;
    auto material = std::make_shared<FillMaterial>(LinearGradientUniforms{});
    const std::weak_ptr<FillMaterial> held = material;
    const auto noteFirst = [&](MovedCameraTable& table) {
        pan.NoteFound(table, 0);
        const uint32_t slot = 0;
        table.NoteEntity(pan.EntityAt(0), 0, pan.TermsOf(0), pan.LevelOf(0), {&slot, 1}, 1);
        const std::array<float, 8> positions = pan.PositionsOf(0);
        table.NoteGradient(material, 0.5f, positions.data(), 4, 0,
                           {kQuad, 6, 0, uint8_t(ProgramId::LinearGradient), uint8_t(Primitive::Triangles)});
        for (int k = 1; k < kWindow; ++k) pan.Note(table, k, uint32_t(4 * (k - 1)));
        std::vector<uint32_t> solid;
        for (uint32_t v = 0; v < 4 * (kWindow - 1); v += 4) {
            for (const uint16_t index : kQuad) solid.push_back(v + index);
        }
        const std::vector<uint32_t> gradient(std::begin(kQuad), std::end(kQuad));
        table.NoteStreams(4 * (kWindow - 1), solid, 4, gradient, 0, {});
    };
    MovedCameraTable noted;
    noteFirst(noted);
    ASSERT_TRUE(noted.IsUsable());
    material.reset();  // the list built again
    ASSERT_FALSE(held.expired());

    MovedCameraTable again;
    pan.NoteFound(again, 0);
    again.NoteDrawnAgain(noted, 0, kWindow, 0, 0);
    std::vector<uint32_t> solid(noted.GetSolidIndices().begin(), noted.GetSolidIndices().end());
    std::vector<uint32_t> gradient(noted.GetGradientIndices().begin(), noted.GetGradientIndices().end());
    again.NoteStreams(4 * (kWindow - 1), solid, 4, gradient, 0, {});
    ASSERT_TRUE(again.IsUsable());
    noted.Clear();
    EXPECT_FALSE(held.expired()) << "a table drawing it again still reads it";
    std::vector<VertexClipColor> solidOut(again.GetSolidVertexCount());
    std::vector<VertexGradient> gradientOut(again.GetGradientVertexCount());
    EXPECT_TRUE(again.WriteStreams(pan.viewProjection, pan.viewport, solidOut.data(), gradientOut.data(), nullptr));
    again.SetMaterialMatrices();
    again.Clear();
    EXPECT_TRUE(held.expired()) << "no table reads it";
}

}  // namespace
}  // namespace zavra::render::test

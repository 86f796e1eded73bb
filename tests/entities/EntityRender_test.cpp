// Image entities (placeholder, crop, image transform) and a headless render
// of entities of every drawable kind through their materials, with the
// expected pixels worked out on the CPU.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "tests/render/GLTestContext.h"
#include "tests/render/image/ImageSystemSupport.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/shapes/FillMaterial.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/shapes/Shape2D.h"
#include "render/backend/VertexBufferObject.h"
#include "render/scene/ViewDef.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/image/Image.h"
#include "entities/TextEntityLocal.h"
#include "text/Text.h"
#include "text/TextLayout.h"
#include "render/backend/TextureObject.h"

namespace zavra::render::test {
namespace entity_render_test {

// Builds a small world of image, vertex buffer and scene objects on a GL test backend, then checks
// entities first by their state and transforms and then by the pixels they leave in the target.
// Tests create entities through the scene and cast them to their Local types. DrawCanvas and
// DrawImage stand in for a renderer: they read an entity's levels, transform and alpha, fill
// uniforms and issue draws under the shared view. Shaders are cached for the whole test, and
// canvas materials are kept after a draw so that their layouts can be checked.
class EntityRenderTest : public GLTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the image world is built on the backend.
        GLTest::SetUp();
        world = std::make_unique<zavra::test::ImageWorld>(backend.get());
        // The cache is installed through a static function, so it outlives this fixture unless
        // TearDown puts null back.
        ShapeModel::SetVertexBufferCache(&world->vertexBuffers);
        // The null is the font manager: this scene has none, which the end of the text test relies
        // on.
        scene = std::make_unique<SceneLocal>(SceneResources{&world->manager, nullptr});
        view.viewport = {0, 0, kTargetSize, kTargetSize};
        // One world unit is one pixel, with the origin at the top left and y growing downwards, so
        // the tests can use the same numbers for entity positions and for pixels.
        view.viewProjection.SetOrtho(0, kTargetSize, kTargetSize, 0, -1, 1);
    }
    // Order matters here. The scene holds a pointer to the world's image manager, so it goes
    // before the world. The shaders go while the backend still exists, and the shared cache
    // pointer is cleared before the world that owns the cache is destroyed.
    void TearDown() override
    {
        scene.reset();
        for (auto& [id, shader] : programs)
            backend->DestroyShader(shader);
        ShapeModel::SetVertexBufferCache(nullptr);
        world.reset();
        GLTest::TearDown();
    }

    // Builds a program on first use and returns the cached one afterwards, so batches with the
    // same id share it. The pointers stay valid until TearDown destroys them.
    ShaderObject* Shader(int32_t id)
    {
        auto found = programs.find(id);
        if (found == programs.end())
            found = programs.emplace(id, Program(id)).first;
        return found->second;
    }

    // The model matrix is on the right, so it applies first. The product is taken in double
    // precision and narrowed only at the end, which lets large world offsets cancel before
    // precision is lost.
    Matrix4f MvpOf(const Matrix4& model) const { return (view.viewProjection * model).ToFloat(); }

    // The canvas draw: every batch of the level chosen by the on-screen
    // scale, with the material of its fill.
    void DrawCanvas(CanvasEntityLocal& canvas)
    {
        // Drops what an earlier draw of this canvas kept, so entry 0 is the first batch of the
        // latest draw.
        materials[&canvas].clear();
        // One level serves all shapes of the canvas, since the scale belongs to the canvas and not
        // to a shape.
        const int level = ShapeModel::LODForScale(canvas.GetScreenScale(view));
        backend->SetRenderState(Blended());
        for (auto& model : canvas.GetShapes()) {
            // Levels are generated on demand. This must come before GetLOD, and the buffer id in
            // the level is then looked up in the cache that SetUp installed.
            if (!model->HasLOD(level))
                model->GenerateLOD(level);
            const ShapeModel::LOD& lod = model->GetLOD(level);
            VertexBufferObject* buffer = world->vertexBuffers.Find(lod.vertexBufferId);
            // A fatal assertion leaves only this helper, not the calling test, and requires a
            // function returning void.
            ASSERT_NE(buffer, nullptr);
            for (const TessellatorBatch& batch : lod.batches) {
                // A copy, because the colour transform below rewrites the stops. Changing the
                // batch's own fill would apply the transform again on the next draw.
                FillStyle fill = batch.fill;
                if (canvas.GetColorTransform() != nullptr)
                    ApplyColorTransformToStops(fill, *canvas.GetColorTransform());
                // Chosen from the fill as it stands after the colour transform. The same id then
                // selects both the material and the shader, which keeps the uniform layout and the
                // program in step.
                const int32_t program = SelectFillProgram(fill);
                // Turns position and size into two corners: x 0, y 0, width 32, height 16 becomes
                // (0, 0)-(32, 16). Fills given in box units are stretched over this box.
                const BoundingBox<float> box{{float(batch.bounds.x), float(batch.bounds.y)},
                                             {float(batch.bounds.x + batch.bounds.width),
                                              float(batch.bounds.y + batch.bounds.height)}};
                FillMaterialPtr material = CreateFillMaterial(program, fill, box);
                ASSERT_NE(material, nullptr);
                material->SetMatrix(MvpOf(canvas.GetTransform()));
                material->SetAlpha(canvas.GetAlpha());
                ShaderObject* shader = Shader(program);
                shader->Bind();
                shader->SetUniforms(material->GetUniforms());
                // The vertex start is scaled but the index start is not: a batch starting at
                // vertex 10 passes 80. The factor is 8 here and 16 for image tiles, so the two
                // calls can't share it.
                buffer->Draw(int32_t(batch.firstVertex * 8), int32_t(batch.firstIndex), int32_t(batch.indexCount),
                             batch.primitive == TessellatorBatch::kLines ? Primitive::Lines : Primitive::Triangles);
                // Moved away only after the draw, because the uniforms passed above belong to the
                // material.
                materials[&canvas].push_back(std::move(material));
            }
        }
    }

    // The image draw: the tiles of the model's first ready level under the
    // image transform, clipped to the crop.
    void DrawImage(ImageEntityLocal& image)
    {
        ImageModel& model = *image.GetCurrentModel();
        // The current model may be the placeholder or the entity's own picture; either has to be
        // ready, so callers wait for loading first.
        ASSERT_EQ(model.GetState(), ImageModel::kReady);
        const BoundingBox<float> all{{0, 0}, {1, 1}};
        // Finds the first ready level: flags of false, true, true give 1. If none is ready, level
        // ends up equal to the number of levels, and the assertion below stops before it is used
        // as an index.
        int level = 0;
        while (level < int(model.GetLevels().size()) && !model.GetLevels()[size_t(level)].ready)
            ++level;
        ASSERT_LT(level, int(model.GetLevels().size()));
        // Polled until the level is available over the whole picture, not just the crop, because
        // the loop below draws all tiles of the level and needs a texture for each.
        ASSERT_TRUE(world->RunUntil([&] { return model.RequestLevel(all, level); }));
        // A reference to the entity's own uniforms, so the writes below stay in the entity, and
        // fields not set here, such as the colour transform, keep the entity's values.
        ImageUniforms& u = image.GetMaterial();
        // Uses the image transform, not the entity's: it takes picture coordinates from 0 to 1 and
        // puts the crop on the entity's box.
        const Matrix4f mvp = MvpOf(image.GetImageTransform());
        std::copy(mvp.begin(), mvp.end(), u.mvp);
        // The crop is in the same 0 to 1 picture units as the tiles. For the right half, the clip
        // runs from (0.5, 0) to (1, 1), and the red half of the test picture is cut away.
        const BoundingBox<float>& crop = image.GetSourceRect();
        u.clipMins[0] = crop.min.x;
        u.clipMins[1] = crop.min.y;
        u.clipMaxs[0] = crop.max.x;
        u.clipMaxs[1] = crop.max.y;
        // Asked for at the level being drawn, so the scales belong to the same tiles that are
        // drawn below.
        const Vector2<float> smin = model.GetTexCoordScale(level, crop.min);
        const Vector2<float> smax = model.GetTexCoordScale(level, crop.max);
        u.uvScaleMin[0] = smin.x;
        u.uvScaleMin[1] = smin.y;
        u.uvScaleMax[0] = smax.x;
        u.uvScaleMax[1] = smax.y;
        u.alpha = image.GetAlpha();
        u.textureUnit = 0;
        backend->SetRenderState(Blended());
        ShaderObject* shader = Shader(ProgramId::Image);
        shader->Bind();
        shader->SetUniforms(&u);
        const MipmapLevel& entry = model.GetLevels()[size_t(level)];
        // A level's tiles are one contiguous run: first tile 4 with a count of 3 covers 4, 5 and
        // 6. The uniforms are the same for all of them, so they are set once before the loop.
        for (int32_t t = entry.firstTile; t < entry.firstTile + entry.tileCount; ++t) {
            TextureObject* texture = model.GetTileImage(t)->GetTexture();
            ASSERT_NE(texture, nullptr);
            texture->Bind();
            const MipmapTile& tile = model.GetTiles()[size_t(t)];
            // Six indices make the two triangles of one tile.
            model.GetVertexBuffer()->Draw(tile.firstVertex * 16, tile.firstIndex, 6, Primitive::Triangles);
        }
    }

    // Runs ImageMagick to write a picture into the world's folder and returns its path. The PNG32
    // prefix forces 8-bit RGBA whatever the colours. The check is not fatal because the function
    // returns a value, so the path comes back even when the command fails.
    std::string Picture(const std::string& name, const std::string& magickArguments)
    {
        const std::string path = world->folder / name;
        EXPECT_TRUE(zavra::test::Magick(magickArguments + " PNG32:" + path));
        return path;
    }

    std::unique_ptr<zavra::test::ImageWorld> world;
    // Declared after the world, so default destruction order would also release the scene first.
    std::unique_ptr<SceneLocal> scene;
    std::map<int32_t, ShaderObject*> programs;
    // The materials of each canvas's last draw.
    std::map<const CanvasEntityLocal*, std::vector<FillMaterialPtr>> materials;
    ViewDef view;
};

TEST_F(EntityRenderTest, ImageEntityStartsOnThePlaceholder)
{
    auto* image = static_cast<ImageEntityLocal*>(scene->CreateImageEntity(Path()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetKind(), EntityKind::Image);
    EXPECT_TRUE(image->ShowsPlaceholder());
    // Compares pointers: the entity shows the manager's shared placeholder model, not a copy of
    // it.
    EXPECT_EQ(image->GetCurrentModel(), world->manager.GetPlaceholderModel());
    EXPECT_EQ(image->GetImageSize(), (Vector2<int32_t>{1, 1}));
    EXPECT_TRUE(image->GetImagePath().IsEmpty());
    EXPECT_EQ(image->GetLocalBounds(), (BoundingBox<float>{{-0.5f, -0.5f}, {0.5f, 0.5f}}));
    EXPECT_EQ(image->GetMaterial().layout, 6);
    // The alpha in the uniforms starts at 0 and is separate from the entity's alpha; DrawImage
    // copies the entity's value in before it draws.
    EXPECT_EQ(image->GetMaterial().alpha, 0.0f);
    EXPECT_EQ(image->GetMaterial().mvp[0], 1.0f);
    EXPECT_EQ(image->GetMaterial().colorTransformMul[3], 1.0f);
    // With an empty path there is nothing to reload, so the entity has to stay on the placeholder.
    image->ReloadOwnModel();
    EXPECT_TRUE(image->ShowsPlaceholder());
}

TEST_F(EntityRenderTest, ImageTransformPutsTheCropOnTheEntityBox)
{
    struct Case {
        const char* name;
        float crop[4];  // x, y, w, h as given
        BoundingBox<float> stored;
        float width, height;
        double x, y, angle;
    };
    // The crop is given as position and size but stored as two corners cut to the unit square. In
    // the third case x runs from -0.5 to 0.5 and is stored as 0 to 0.5, while y runs from 0.25 to
    // 2.25 and is stored as 0.25 to 1.
    const Case cases[] = {
        {"whole picture", {0, 0, 1, 1}, {{0, 0}, {1, 1}}, 200, 100, 0, 0, 0},
        {"right half", {0.5f, 0, 1, 1}, {{0.5f, 0}, {1, 1}}, 200, 100, 10, 20, 0},
        {"cut to the unit square", {-0.5f, 0.25f, 1, 2}, {{0, 0.25f}, {0.5f, 1}}, 30, 60, -5, 7, 0.7},
        {"inner part, rotated", {0.2f, 0.4f, 0.5f, 0.25f}, {{0.2f, 0.4f}, {0.7f, 0.65f}}, 50, 20, 100, -3, 2.5},
    };
    auto* image = static_cast<ImageEntityLocal*>(scene->CreateImageEntity(Path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image->SetSize(c.width, c.height);
        image->SetPositionScaleRotation({c.x, c.y}, {1, 1}, c.angle);
        // Taken after size and position are set but before the crop, so the comparison below shows
        // the effect of the crop alone.
        const BoundingBox<double> bounds = image->GetWorldBounds();
        image->SetSourceRect(c.crop[0], c.crop[1], c.crop[2], c.crop[3]);
        EXPECT_EQ(image->GetSourceRect(), c.stored);
        EXPECT_EQ(image->GetWorldBounds(), bounds) << "the crop leaves the bounds alone";
        EXPECT_EQ(image->GetLocalBounds(), (BoundingBox<float>{{-c.width / 2, -c.height / 2}, {c.width / 2, c.height / 2}}));

        // The crop's corners land on the corners of the entity's box in the world.
        const glm::dmat4 entity = glm::rotate(glm::translate(glm::dmat4(1.0), glm::dvec3(c.x, c.y, 0)), c.angle,
                                              glm::dvec3(0, 0, 1));
        // Index 0 picks the crop's minimum and must land on the negative half of the box, index 1
        // the maximum on the positive half. For the right half at (10, 20) with size 200 by 100,
        // (0.5, 0) lands on (-90, -30) and (1, 1) on (110, 70).
        const double u[2] = {c.stored.min.x, c.stored.max.x}, v[2] = {c.stored.min.y, c.stored.max.y};
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                const glm::dvec4 expected =
                    entity * glm::dvec4((i ? 0.5 : -0.5) * c.width, (j ? 0.5 : -0.5) * c.height, 0, 1);
                const Vector4d got = image->GetImageTransform().Transform({u[i], v[j], 0, 1});
                // The tolerance leaves room for crop values such as 0.2 that a float can't hold
                // exactly.
                EXPECT_NEAR(got.x, expected.x, 1e-4);
                EXPECT_NEAR(got.y, expected.y, 1e-4);
            }
        }
    }
}

// A crop of no area (zero or negative size, or wholly outside the picture)
// shows nothing: every corner of the picture lands on the entity's centre,
// and the transform stays finite.
TEST_F(EntityRenderTest, EmptyCropsShowNothingWithAFiniteTransform)
{
    // The first two crops are empty along one axis only, yet both axes must collapse. The others
    // have no size at all, a negative width, or lie to the right of the picture or above it.
    const float crops[][4] = {{0.3f, 0.2f, 0, 0.5f}, {0.3f, 0.2f, 0.5f, 0}, {0, 0, 0, 0},
                              {0.5f, 0.5f, -0.2f, 0.3f}, {2, 0, 1, 1}, {0, -3, 1, 1}};
    auto* image = static_cast<ImageEntityLocal*>(scene->CreateImageEntity(Path()));
    image->SetSize(200, 100);
    image->SetPositionScaleRotation({10, 20}, {1, 1}, 0.3);
    for (const auto& crop : crops) {
        SCOPED_TRACE(::testing::Message() << crop[0] << " " << crop[1] << " " << crop[2] << " " << crop[3]);
        image->SetSourceRect(crop[0], crop[1], crop[2], crop[3]);
        const BoundingBox<float> stored = image->GetSourceRect();
        // Even a negative size must be stored with its corners in order, because DrawImage passes
        // them on as clip limits.
        EXPECT_LE(stored.min.x, stored.max.x);
        EXPECT_LE(stored.min.y, stored.max.y);
        // Scaling the box by the crop's size would divide by zero here, so all sixteen elements
        // are checked for infinity and NaN.
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(image->GetImageTransform()[i])) << i;
        }
        // These three points are not on one line, so an affine transform that sends all of them to
        // the centre sends the whole picture there. The rotation makes no difference to a single
        // point at the centre.
        for (const auto& uv : {std::pair{0.0, 0.0}, std::pair{1.0, 1.0}, std::pair{0.3, 0.7}}) {
            const Vector4d got = image->GetImageTransform().Transform({uv.first, uv.second, 0, 1});
            EXPECT_NEAR(got.x, 10, 1e-9);
            EXPECT_NEAR(got.y, 20, 1e-9);
        }
    }
}

TEST_F(EntityRenderTest, ImageEntityLoadsItsPictureAndFallsBackToThePlaceholder)
{
    const std::string file = Picture("halves.png", "-size 16x16 xc:red -size 16x16 xc:blue +append");
    auto* image = static_cast<ImageEntityLocal*>(scene->CreateImageEntity(Path(file)));
    // Checked before any waiting: the entity leaves the placeholder and knows its size, two
    // 16-pixel squares side by side, without first being pumped to the ready state.
    EXPECT_FALSE(image->ShowsPlaceholder());
    EXPECT_EQ(image->GetImageSize(), (Vector2<int32_t>{32, 16}));
    EXPECT_EQ(image->GetImagePath().GetString(), file);
    ASSERT_TRUE(world->RunUntil([&] { return image->GetOwnModel().GetState() == ImageModel::kReady; }));
    // An empty path switches what is shown but does not unload the own model; Invalidate below is
    // what returns it to empty.
    image->SetImage(Path());
    EXPECT_TRUE(image->ShowsPlaceholder());
    EXPECT_EQ(image->GetOwnModel().GetState(), ImageModel::kReady) << "the own model stays loaded";
    image->Invalidate();
    EXPECT_EQ(image->GetOwnModel().GetState(), ImageModel::kEmpty);

    auto* missing = static_cast<ImageEntityLocal*>(scene->CreateImageEntity(Path(world->folder / "none.png")));
    // A missing file has already failed when the entity is returned, with no need to run the
    // world.
    EXPECT_EQ(missing->GetOwnModel().GetState(), ImageModel::kFailed);
    world->Drain();
}

TEST_F(EntityRenderTest, EntitiesOfEveryKindDrawTheExpectedPixels)
{
    // Solid red square at (0, 0)-(16, 16), drawn at half alpha through a
    // colour transform that turns red into green.
    auto* solid = static_cast<CanvasEntityLocal*>(scene->CreateCanvasEntity());
    std::shared_ptr<Shape2D> square = solid->CreateShape();
    square->BeginFill(FillStyle(Color(1, 0, 0, 1)));
    square->AddRectangle(0, 0, 16, 16);
    square->BeginPath();
    // The first colour multiplies and the second is added: (1, 0, 0, 1) becomes (0, 0, 0, 1) and
    // then (0, 1, 0, 1). With the canvas alpha of 0.5 the expected premultiplied pixel is (0, 0.5,
    // 0, 0.5).
    solid->SetColorTransform(ColorTransform(Color(0, 0, 0, 1), Color(0, 1, 0, 0)));
    solid->SetAlpha(0.5f);
    solid->Invalidate();

    // Horizontal black-to-white gradient over (16, 0)-(48, 16), in box units.
    auto* linear = static_cast<CanvasEntityLocal*>(scene->CreateCanvasEntity());
    std::shared_ptr<Shape2D> band = linear->CreateShape();
    band->BeginFill(FillStyle::TwoColorHorizontal(Color(0, 0, 0, 1), Color(1, 1, 1, 1)));
    band->AddRectangle(0, 0, 32, 16);
    band->BeginPath();
    linear->SetPosition(16, 0, 0);

    // Radial white-to-blue gradient centred in a 16-unit square at (48, 0),
    // absolute units, radius 8.
    auto* radial = static_cast<CanvasEntityLocal*>(scene->CreateCanvasEntity());
    std::shared_ptr<Shape2D> disc = radial->CreateShape();
    disc->BeginFill(FillStyle::FromStopsRadial({{Color(1, 1, 1, 1), 0}, {Color(0, 0, 1, 1), 1}}, 0, 1, 8, 8, 8, 8, 8));
    disc->AddRectangle(0, 0, 16, 16);
    disc->BeginPath();
    radial->SetPosition(48, 0, 0);

    // Three stops repeated twice across (0, 16)-(64, 32).
    auto* complex = static_cast<CanvasEntityLocal*>(scene->CreateCanvasEntity());
    std::shared_ptr<Shape2D> stripes = complex->CreateShape();
    const std::vector<ColorStop> stops = {{Color(1, 0, 0, 1), 0}, {Color(0, 1, 0, 1), 0.5}, {Color(0, 0, 1, 1), 1}};
    // The gradient's axis runs from (0, 0) to (32, 0), half the width of the rectangle, so the
    // second half shows the repeat.
    stripes->BeginFill(FillStyle::FromStops(stops, 2, 1, 0, 0, 32, 0));
    stripes->AddRectangle(0, 0, 64, 16);
    stripes->BeginPath();
    complex->SetPosition(0, 16, 0);

    // The right (blue) half of a red | blue picture over (0, 32)-(32, 64).
    const std::string file = Picture("halves.png", "-size 16x16 xc:red -size 16x16 xc:blue +append");
    auto* image = static_cast<ImageEntityLocal*>(scene->CreateImageEntity(Path(file)));
    image->SetSize(32, 32);
    image->SetSourceRect(0.5f, 0, 0.5f, 1);
    // An image is centred on its position, while the canvases above draw from theirs as a corner.
    // A 32-unit box at (16, 48) therefore covers (0, 32)-(32, 64).
    image->SetPosition(16, 48, 0);
    ASSERT_TRUE(world->RunUntil([&] { return image->GetOwnModel().GetState() == ImageModel::kReady; }));

    // Every entity is found by a query of the view's area.
    scene->UpdateIndex(view);
    std::vector<Entity*> visible;
    scene->Query({{0, 0}, {64, 64}}, visible);
    EXPECT_EQ(visible.size(), 5u);

    // Cleared to transparent, so the half-alpha square blends with nothing and untouched pixels
    // read as zero. The entities don't overlap, so the order of the draws does not affect the
    // result.
    ClearTarget(0, 0, 0, 0);
    for (CanvasEntityLocal* canvas : {solid, linear, radial, complex})
        DrawCanvas(*canvas);
    DrawImage(*image);
    EXPECT_EQ(materials[solid].size(), 1u);
    // The layout numbers tell which kind of material each fill was given, so a wrong choice is
    // caught even if the pixels come out close.
    EXPECT_EQ(materials[solid][0]->GetLayout(), 8);
    EXPECT_EQ(materials[linear][0]->GetLayout(), 3);
    EXPECT_EQ(materials[radial][0]->GetLayout(), 4);
    EXPECT_EQ(materials[complex][0]->GetLayout(), 5);
    const std::vector<RGBA> pixels = ReadTarget();

    struct Expect {
        const char* what;
        int x, y;
        RGBA colour;
    };
    const auto grey = [](double t) { return Premultiplied(t, t, t, 1); };
    // Linear: t at the pixel centre across the 32-unit band.
    // Radial: t = distance from the centre / radius.
    const auto radialAt = [](int x, int y) {
        // Takes coordinates local to the square, so pixel 56 is passed as 8. The corner pixel is
        // about 10.6 from the centre, which gives 1.33 and is clamped to 1, pure blue.
        const double t = std::min(1.0, std::hypot(x + 0.5 - 8, y + 0.5 - 8) / 8);
        return Premultiplied(1 - t, 1 - t, 1, 1);
    };
    // Complex, repeat: the 32-unit period starts over at x = 32.
    const auto stripeAt = [](int x) {
        // Pixel 40 gives 40.5 / 32 = 1.266, which wraps to 0.266 and lies between red and green:
        // about (0.47, 0.53, 0).
        const double t = std::fmod((x + 0.5) / 32, 1.0);
        return t < 0.5 ? Premultiplied(1 - 2 * t, 2 * t, 0, 1) : Premultiplied(0, 2 - 2 * t, 2 * t - 1, 1);
    };
    // Gradients are sampled at pixel centres, so the band's first pixel has t = 0.5 / 32, not 0.
    // The image is probed near its left edge, where an ignored crop would show red, and at its
    // last pixel.
    const Expect expects[] = {
        {"solid through the colour transform at half alpha", 8, 8, Premultiplied(0, 1, 0, 0.5)},
        {"linear start", 16, 8, grey(0.5 / 32)},
        {"linear middle", 31, 4, grey(15.5 / 32)},
        {"linear end", 47, 12, grey(31.5 / 32)},
        {"radial centre", 56, 8, radialAt(8, 8)},
        {"radial off centre", 51, 5, radialAt(3, 5)},
        {"radial corner", 48, 0, radialAt(0, 0)},
        {"complex first period", 5, 20, stripeAt(5)},
        {"complex middle stop", 21, 24, stripeAt(21)},
        {"complex second period", 40, 30, stripeAt(40)},
        {"image crop", 4, 36, Premultiplied(0, 0, 1, 1)},
        {"image crop far corner", 31, 63, Premultiplied(0, 0, 1, 1)},
        {"nothing beside the image", 40, 50, RGBA{0, 0, 0, 0}},
    };
    // A difference of up to 3 is accepted to allow for rounding in the shader and the target.
    for (const Expect& e : expects)
        EXPECT_LE(MaxDifference(PixelAt(pixels, e.x, e.y), e.colour), 3)
            << e.what << ": " << PixelAt(pixels, e.x, e.y) << " expected " << e.colour;
}

TEST_F(EntityRenderTest, CanvasLevelsAreRequestedAndReleased)
{
    auto* canvas = static_cast<CanvasEntityLocal*>(scene->CreateCanvasEntity());
    std::shared_ptr<Shape2D> shape = canvas->CreateShape();
    shape->BeginFill(FillStyle(Color(1, 0, 0, 1)));
    shape->AddRectangle(0, 0, 4, 4);
    shape->BeginPath();
    canvas->RequestBaseLODs();
    ASSERT_TRUE(canvas->GetShapes()[0]->HasLOD(0));
    // Copied by value, so it can be compared after the second request.
    const uint64_t buffer = canvas->GetShapes()[0]->GetLOD(0).vertexBufferId;
    canvas->RequestBaseLODs();
    EXPECT_EQ(canvas->GetShapes()[0]->GetLOD(0).vertexBufferId, buffer) << "an existing level is kept";
    canvas->Invalidate();
    // Invalidate drops the generated levels, and a later draw has to build them again.
    EXPECT_FALSE(canvas->GetShapes()[0]->HasAnyLOD());
}

TEST_F(EntityRenderTest, TextEntityIsCentredOnItsLaidOutText)
{
    // Declared before the scene that points to it, so it is destroyed after that scene.
    RendererFontManager fonts;
    SceneLocal textScene(SceneResources{nullptr, &fonts});
    auto* text = static_cast<TextEntityLocal*>(textScene.CreateTextEntity());
    CharacterStyleContainer style;
    style.size = 30;
    // The flag goes with the value above and marks the size as set in this style.
    style.has[kStyleSize] = true;
    text->SetPlainText("Zoom in\nand out", style, Text::kNoWidth);

    // The same text laid out directly, with its corner at the origin.
    const Text plain("Zoom in\nand out", style, Text::kNoWidth);
    const text::TextLayout layout(fonts.GetFontManager(), plain, style);
    const text::GlyphRuns corner = layout.GetGlyphRuns(0, 0);
    const TextEntity::Layout& got = text->GetLayout();
    const float w = float(layout.GetWidth()), h = float(layout.GetHeight());
    ASSERT_GT(w, 0.0f);
    EXPECT_EQ(got.width, w);
    EXPECT_EQ(got.height, h);
    EXPECT_EQ(got.background.a, 0.0f);
    ASSERT_EQ(got.runs.glyphs.size(), corner.glyphs.size());
    // Without this, two empty lists would pass the loop below with nothing compared.
    ASSERT_FALSE(corner.glyphs.empty());
    for (size_t i = 0; i < corner.glyphs.size(); ++i) {
        // Centring shifts all glyphs by half the layout: with a width of 100, a glyph at x = 0
        // moves to -50. Glyph ids must match exactly, positions only within float rounding.
        EXPECT_NEAR(got.runs.glyphs[i].x, corner.glyphs[i].x - w / 2, 1e-3);
        EXPECT_NEAR(got.runs.glyphs[i].y, corner.glyphs[i].y - h / 2, 1e-3);
        EXPECT_EQ(got.runs.glyphs[i].glyph, corner.glyphs[i].glyph);
    }
    EXPECT_EQ(text->GetLocalBounds(), (BoundingBox<float>{{-w / 2, -h / 2}, {w / 2, h / 2}}));

    // A scene without fonts refuses text and keeps the entity empty.
    zavra::test::MessageCapture log;
    // Creating the entity works without fonts; it is the layout that is refused, leaving the width
    // at 0 and exactly one message in the log.
    TextEntity* orphan = scene->CreateTextEntity();
    orphan->SetPlainText("x", style, Text::kNoWidth);
    EXPECT_EQ(static_cast<TextEntityLocal*>(orphan)->GetLayout().width, 0.0f);
    EXPECT_EQ(CountMessages(log, "TextEntityLocal::LayOutText: the scene has no fonts"), 1u);
}

}  // namespace entity_render_test
}  // namespace zavra::render::test

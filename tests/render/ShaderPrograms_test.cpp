// The ten programs of the back end's table and the bitmap fill program beside
// it: names, layouts, compilation under the driver's GLSL compiler, and the
// uniform locations of each layout.

#include "GLTestContext.h"

#include "render/backend/ShaderObjectGL.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/backend/UniformLayouts.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zavra::render::test {
namespace shader_programs_test {

// Expected facts about one program. The id doubles as the index into the back end's table; -1
// marks the bitmap fill program, which is fetched separately.
struct ProgramCase {
    int32_t id;
    const char* name;
    int32_t layout;
    size_t uniformCount;
    // Uniforms of the layout that this program's code does not read, so the
    // linker drops them.
    std::set<std::string> unused;
};

// Programs 5 and 8 share layout 6, so both report nine locations. Program 5 has no use for the two
// colour transform uniforms, and their entries must be -1 without shifting the others.
const ProgramCase kPrograms[] = {
    {0, "GUI GLSL 1.20", 1, 2, {}},
    {1, "Canvas GLSL 1.20", 2, 2, {}},
    {2, "Simple linear gradient GLSL 1.20", 3, 7, {}},
    {3, "Simple radial gradient GLSL 1.20", 4, 8, {}},
    {4, "Complex gradient GLSL 1.20", 5, 12, {}},
    {5, "Image GLSL 1.20", 6, 9, {"u_color_transform_mul", "u_color_transform_add"}},
    {6, "Text sampler GLSL 1.20", 7, 3, {}},
    {7, "Text canvas GLSL 1.20", 8, 3, {}},
    {8, "Image CX GLSL 1.20", 6, 9, {}},
    {9, "Fullscreen texture GLSL 1.20", 9, 2, {}},
};

using ShaderProgramsTest = GLTest;

TEST_F(ShaderProgramsTest, EveryProgramCompilesAndFindsItsUniforms) {
    const ShaderProgramDef* table = backend->GetShaderTable();
    // Pairs each expectation with its table row so that the bitmap fill program runs through the
    // same checks as the ten others.
    std::vector<std::pair<const ShaderProgramDef*, ProgramCase>> rows;
    for (const ProgramCase& c : kPrograms) rows.emplace_back(&table[c.id], c);
    rows.emplace_back(backend->GetBitmapFillProgram(), ProgramCase{-1, "Bitmap fill GLSL 1.20", 10, 6, {}});
    for (const auto& [program, c] : rows) {
        SCOPED_TRACE(c.name);
        const ShaderProgramDef& row = *program;
        EXPECT_STREQ(row.name, c.name);
        EXPECT_EQ(row.layout, c.layout);
        // The sources carry no version line: the driver's default is the
        // GLSL of OpenGL 2.1.
        EXPECT_EQ(std::string(row.vertexSource).find("#version"), std::string::npos);
        EXPECT_EQ(std::string(row.fragmentSource).find("#version"), std::string::npos);

        auto* shader = static_cast<ShaderObjectGL*>(
            backend->CreateShader(row.name, row.layout, row.vertexSource, row.fragmentSource));
        // Stops here on failure, since a program that did not link has no locations worth
        // checking. The log goes into the message because it names the driver's complaint.
        ASSERT_TRUE(shader->IsValid()) << shader->GetLog();
        EXPECT_EQ(shader->GetName(), c.name);
        EXPECT_EQ(shader->GetLayout(), c.layout);

        const auto names = GetUniformNames(c.layout);
        // Names and locations are parallel lists read with one index below, so both lengths are
        // settled first.
        ASSERT_EQ(names.size(), c.uniformCount);
        ASSERT_EQ(shader->GetUniformLocations().size(), c.uniformCount);
        std::set<int32_t> distinct;
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string uniform(names[i]);
            const int32_t location = shader->GetUniformLocations()[i];
            if (c.unused.count(uniform) != 0) {
                EXPECT_EQ(location, -1) << uniform;
            } else {
                EXPECT_GE(location, 0) << uniform;
                // insert reports false for a location already seen, which would mean two uniforms
                // overwrite each other.
                EXPECT_TRUE(distinct.insert(location).second) << uniform << " shares a location";
            }
        }
        // Every shader created in the loop is handed back, which is what brings the back end's
        // count to zero at the end.
        backend->DestroyShader(shader);
    }
    EXPECT_EQ(backend->GetShaderCount(), 0u);
}

TEST_F(ShaderProgramsTest, SharedVertexStagesAreTheSameText) {
    const ShaderProgramDef* table = backend->GetShaderTable();
    // Compares the text and not the pointers, so the programs may hold separate copies as long as
    // they match.
    EXPECT_STREQ(table[ProgramId::RadialGradient].vertexSource, table[ProgramId::ComplexGradient].vertexSource);
    EXPECT_STREQ(table[ProgramId::Image].vertexSource, table[ProgramId::ImageCX].vertexSource);
}

struct BrokenCase {
    const char* what;
    const char* vertex;
    const char* fragment;
};

TEST_F(ShaderProgramsTest, BrokenSourcesGiveAnInvalidProgramWithTheCompilerLog) {
    const ShaderProgramDef& good = backend->GetShaderTable()[ProgramId::TextCanvas];
    // Where there is source, one stage is broken and the other comes from a working program, so
    // the failure has a single cause. The third row compiles in both stages and fails only at
    // linking.
    const BrokenCase cases[] = {
        {"fragment does not compile", good.vertexSource, "void main() { gl_FragColor = undefined_value; }"},
        {"vertex does not compile", "void main() { gl_Position = ; }", good.fragmentSource},
        {"link fails: varying missing in the vertex stage", good.vertexSource,
         "varying vec4 v_missing; void main() { gl_FragColor = v_missing; }"},
        {"no source", nullptr, nullptr},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Creation returns an object even for broken source, and validity is asked for separately.
        // Layout 8 is that of the text canvas program, hence three uniforms.
        auto* shader = static_cast<ShaderObjectGL*>(backend->CreateShader("broken", 8, c.vertex, c.fragment));
        ASSERT_NE(shader, nullptr);
        EXPECT_FALSE(shader->IsValid());
        // With no source nothing reaches the compiler, so a log is not demanded.
        if (c.vertex != nullptr) {
            EXPECT_FALSE(shader->GetLog().empty());
        }
        // A failed program keeps a full-length list filled with -1, so code that walks the
        // layout's uniforms can still index it.
        ASSERT_EQ(shader->GetUniformLocations().size(), 3u);
        for (int32_t location : shader->GetUniformLocations()) EXPECT_EQ(location, -1);
        // Uploading and binding a failed program do nothing harmful.
        TextCanvasUniforms uniforms;
        // There is nothing to assert afterwards; the test passes if these calls return. The
        // uniform struct has to be the one belonging to layout 8.
        shader->Bind();
        shader->SetUniforms(&uniforms);
        backend->DestroyShader(shader);
    }
}

}  // namespace shader_programs_test
}  // namespace zavra::render::test

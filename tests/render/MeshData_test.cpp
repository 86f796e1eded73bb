/*
 * Checks the buffers a MeshData allocates and the two quad builders that fill them. The first test
 * constructs meshes directly and compares byte sizes, counts and zeroed contents. The second
 * passes each matrix to both builders and reads the raw vertex bytes back as floats, so it pins
 * the memory layout as well as the positions.
 */
#include "render/backend/MeshData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zavra::render {
namespace mesh_data_test {

TEST(MeshData, SizesAndZeroFill)
{
    struct Case {
        uint32_t vertexSize, vertices, indices;
    };
    // The zero counts check that an empty buffer has size 0 and still reports its count; the byte
    // loops then run no iterations.
    for (const Case& c : {Case{8, 4, 6}, Case{16, 3, 0}, Case{8, 0, 0}}) {
        MeshData mesh(c.vertexSize, c.vertices, c.indices);
        EXPECT_EQ(mesh.vertexBytes.size(), size_t(c.vertexSize) * c.vertices);
        EXPECT_EQ(mesh.indexBytes.size(), size_t(2) * c.indices);
        EXPECT_EQ(mesh.indexSize, 2u);
        EXPECT_EQ(mesh.VertexCount(), c.vertices);
        EXPECT_EQ(mesh.IndexCount(), c.indices);
        for (uint8_t b : mesh.vertexBytes)
            EXPECT_EQ(b, 0);
        for (uint8_t b : mesh.indexBytes)
            EXPECT_EQ(b, 0);
    }
}

TEST(MeshData, QuadMeshesTransformCornersByColumnMajorMatrix)
{
    // Scale x by 2, y by 3, then translate by (10, 20): column-major layout.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Elements 12 and 13 hold the translation, so corner (-1, -1) becomes (2 * -1 + 10, 3 * -1 +
    // 20) = (8, 17).
    const float scaleMove[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 10, 20, 0, 1};
    struct Case {
        const float* m;
        float expected[4][2];
    };
    const Case cases[] = {
        {identity, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
        {scaleMove, {{8, 17}, {12, 17}, {12, 23}, {8, 23}}},
    };
    // Both triangles share the diagonal between corners 1 and 3 and wind the same way.
    const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Case& c : cases) {
        MeshData plain = MakeQuadMesh(c.m);
        MeshData textured = MakeTexturedQuadMesh(c.m);
        // These stop the test on a wrong size, because the memcpy calls below read all 32 and 64
        // bytes.
        ASSERT_EQ(plain.vertexBytes.size(), 32u);
        ASSERT_EQ(textured.vertexBytes.size(), 64u);
        EXPECT_EQ(plain.vertexSize, 8u);
        EXPECT_EQ(textured.vertexSize, 16u);
        for (const MeshData* mesh : {&plain, &textured}) {
            ASSERT_EQ(mesh->indexBytes.size(), 12u);
            EXPECT_EQ(std::memcmp(mesh->indexBytes.data(), indices, 12), 0);
        }
        for (int i = 0; i < 4; ++i) {
            float p[2], t[4];
            std::memcpy(p, plain.vertexBytes.data() + i * 8, 8);
            std::memcpy(t, textured.vertexBytes.data() + i * 16, 16);
            // Exact comparison works because these small whole numbers have exact float
            // representations.
            EXPECT_EQ(p[0], c.expected[i][0]);
            EXPECT_EQ(p[1], c.expected[i][1]);
            EXPECT_EQ(t[0], c.expected[i][0]);
            EXPECT_EQ(t[1], c.expected[i][1]);
            EXPECT_EQ(t[2], uv[i][0]);
            EXPECT_EQ(t[3], uv[i][1]);
        }
    }
}

}  // namespace mesh_data_test
} // namespace zavra::render

#pragma once
// The headless OpenGL context shared by the render tests: one 64x64
// off-screen window for the whole test process, and a fresh back end per test.

#include "tests/foundation/MessageCapture.h"

#include "render/scene/Matrix4.h"
#include "render/backend/RenderBackendGL21.h"
#include "render/backend/UniformLayouts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zavra::render::test {

inline constexpr int32_t kTargetSize = 64;

struct RGBA {
    int r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};
std::ostream& operator<<(std::ostream& out, const RGBA& p);

// Leaves the thread without the shared headless context current (a thread
// may not hold an EGL and a GLX context at once).
void ReleaseSharedContext();

// Gives the shared off-screen window's framebuffer another size (and the
// viewport with it); a test that changes it sets kTargetSize back at its end.
bool ResizeSharedTarget(int32_t width, int32_t height);

// Premultiplied 8-bit colour of straight colour (r, g, b) at alpha a, as
// the GPU rounds it.
RGBA Premultiplied(double r, double g, double b, double a);
// Largest per-channel difference.
int MaxDifference(const RGBA& x, const RGBA& y);

class GLTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Clears the bound framebuffer's colour, depth and stencil.
    void ClearTarget(float r, float g, float b, float a);
    // The bound framebuffer's pixels, top row first.
    std::vector<RGBA> ReadTarget(int32_t width = kTargetSize, int32_t height = kTargetSize);
    RGBA PixelAt(const std::vector<RGBA>& pixels, int32_t x, int32_t y, int32_t width = kTargetSize) const {
        return pixels[static_cast<size_t>(y * width + x)];
    }

    // Pixel space of the 64x64 target: (0, 0) top left, y down.
    static Matrix4f PixelSpace(int32_t width = kTargetSize, int32_t height = kTargetSize);

    // A compiled program of the back end's table; fails the test when it
    // does not compile.
    ShaderObject* Program(int32_t programId);

    // Draws an axis-aligned rectangle in pixel space with the program and
    // the uniform record, blending premultiplied colour. Texture
    // coordinates run 0..1 across the rectangle for formats that have them.
    void DrawRect(int32_t programId, const void* uniforms, float x0, float y0, float x1, float y1,
                  const RenderState& state);
    void DrawRect(int32_t programId, const void* uniforms, float x0, float y0, float x1, float y1);

    static RenderState Blended();

    std::unique_ptr<RenderBackendGL21> backend;
};

// Messages captured so far whose text contains the fragment.
size_t CountMessages(const zavra::test::MessageCapture& log, const std::string& fragment);

}  // namespace zavra::render::test

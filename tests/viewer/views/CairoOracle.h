#pragma once
// Cairo as an outside drawing of the views' geometry: the test draws the
// same outlines with Cairo's own fills, strokes, arcs and gradients into a
// 64 x 64 picture whose origin sits at the centre (as the headless render's
// canvas camera has it), and compares our rendered pixels with it.
//
// Cairo draws everything twice, antialiased and sampled at pixel centres
// only. Where the two agree (within 1, rounding), the pixel lies wholly in
// one paint (or wholly outside): there our render must carry Cairo's colour
// within `tolerance` per premultiplied channel (out of 255), or stay
// unpainted (alpha within `tolerance`). Where they disagree the pixel is
// shared by an outline and what lies beside it, and is left free, since the
// renderer does not antialias.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <cmath>
#include <functional>
#include <ostream>
#include <vector>

#include "render/shapes/SubPath.h"
#include "tests/render/GLTestContext.h"

namespace zavra::viewer::test {

using render::test::RGBA;

class CairoPicture {
public:
    using Path = std::function<void(cairo_t*)>;
    using Paint = std::function<void(cairo_t*)>;

    static constexpr int kSize = render::test::kTargetSize;

    CairoPicture() {
        for (int k = 0; k < 2; ++k) {
            surfaces_[k] = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
            contexts_[k] = cairo_create(surfaces_[k]);
            cairo_translate(contexts_[k], kSize / 2.0, kSize / 2.0);
        }
        cairo_set_antialias(contexts_[1], CAIRO_ANTIALIAS_NONE);
    }
    ~CairoPicture() {
        for (int k = 0; k < 2; ++k) {
            cairo_destroy(contexts_[k]);
            cairo_surface_destroy(surfaces_[k]);
        }
    }
    CairoPicture(const CairoPicture&) = delete;
    CairoPicture& operator=(const CairoPicture&) = delete;

    // Both pictures take the transform: the object's placement.
    void Transform(double x, double y, double scale, double radians) {
        for (cairo_t* cr : contexts_) {
            cairo_translate(cr, x, y);
            cairo_rotate(cr, radians);
            cairo_scale(cr, scale, scale);
        }
    }

    void Fill(const Path& path, const Paint& paint, cairo_fill_rule_t rule = CAIRO_FILL_RULE_EVEN_ODD) {
        for (cairo_t* cr : contexts_) {
            cairo_new_path(cr);
            path(cr);
            cairo_set_fill_rule(cr, rule);
            paint(cr);
            cairo_fill(cr);
        }
    }

    void Stroke(const Path& path, const Paint& paint, double width, cairo_line_cap_t cap,
                cairo_line_join_t join, double miterLimit = 3.0) {
        for (cairo_t* cr : contexts_) {
            cairo_new_path(cr);
            path(cr);
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, cap);
            cairo_set_line_join(cr, join);
            cairo_set_miter_limit(cr, miterLimit);
            paint(cr);
            cairo_stroke(cr);
        }
    }

    // Premultiplied, as our target holds it: antialiased, or sampled at
    // pixel centres.
    RGBA Colour(int x, int y) const { return Read(surfaces_[0], x, y); }
    RGBA Sampled(int x, int y) const { return Read(surfaces_[1], x, y); }

private:
    static RGBA Read(cairo_surface_t* surface, int x, int y) {
        cairo_surface_flush(surface);
        const uint8_t* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        uint32_t argb;
        std::memcpy(&argb, row + 4 * x, 4);
        return {int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), int(argb >> 24)};
    }

    cairo_surface_t* surfaces_[2];
    cairo_t* contexts_[2];
};

inline CairoPicture::Paint Solid(double r, double g, double b, double a) {
    return [=](cairo_t* cr) { cairo_set_source_rgba(cr, r, g, b, a); };
}

struct Comparison {
    int inside = 0, outside = 0, edge = 0;
    int insideWrong = 0, outsideWrong = 0;
    int worstInside = 0;
    // Pixels our render painted at all.
    int painted = 0;
    // The first few wrong pixels, for the message.
    std::vector<std::pair<int, int>> wrong;
};

inline std::ostream& operator<<(std::ostream& out, const Comparison& c) {
    out << "inside " << c.inside << " (" << c.insideWrong << " wrong, worst " << c.worstInside
               << "), outside " << c.outside << " (" << c.outsideWrong << " painted), edge " << c.edge
               << ", painted " << c.painted;
    for (const auto& [x, y] : c.wrong) out << " (" << x << ", " << y << ")";
    return out;
}

inline Comparison Compare(const std::vector<RGBA>& ours, const CairoPicture& cairo, int tolerance) {
    Comparison c;
    const int n = CairoPicture::kSize;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const RGBA& p = ours[static_cast<size_t>(y * n + x)];
            if (p.a > 0) ++c.painted;
            const RGBA smooth = cairo.Colour(x, y);
            const RGBA sampled = cairo.Sampled(x, y);
            if (render::test::MaxDifference(smooth, sampled) > 1) {
                ++c.edge;
            } else if (sampled.a == 0) {
                ++c.outside;
                if (p.a > tolerance) {
                    ++c.outsideWrong;
                    if (c.wrong.size() < 8) c.wrong.emplace_back(x, y);
                }
            } else {
                ++c.inside;
                const int d = render::test::MaxDifference(p, smooth);
                c.worstInside = std::max(c.worstInside, d);
                if (d > tolerance) {
                    ++c.insideWrong;
                    if (c.wrong.size() < 8) c.wrong.emplace_back(x, y);
                }
            }
        }
    }
    return c;
}

// With ZAVRA_VIEW_RENDER_DUMP set to a folder, writes our render and
// Cairo's side by side (ours left) as "<name>.png" there, for a look at a
// failed comparison.
inline void DumpPictures(const std::vector<RGBA>& ours, const CairoPicture& cairo, const std::string& name) {
    const char* folder = std::getenv("ZAVRA_VIEW_RENDER_DUMP");
    if (folder == nullptr) return;
    const int n = CairoPicture::kSize;
    cairo_surface_t* both = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * n, n);
    uint8_t* data = cairo_image_surface_get_data(both);
    const int stride = cairo_image_surface_get_stride(both);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const RGBA p = ours[static_cast<size_t>(y * n + x)];
            const RGBA q = cairo.Colour(x, y);
            const uint32_t left = uint32_t(p.a) << 24 | uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b);
            const uint32_t right = uint32_t(q.a) << 24 | uint32_t(q.r) << 16 | uint32_t(q.g) << 8 | uint32_t(q.b);
            std::memcpy(data + y * stride + 4 * x, &left, 4);
            std::memcpy(data + y * stride + 4 * (x + n), &right, 4);
        }
    }
    cairo_surface_mark_dirty(both);
    cairo_surface_write_to_png(both, (std::string(folder) + "/" + name + ".png").c_str());
    cairo_surface_destroy(both);
}

// Our vector path as Cairo draws it: for shapes whose geometry the command
// tables check, so that the render is compared with the same outline.
inline void AddSubPath(cairo_t* cr, const render::SubPath& sub) {
    size_t next = 0;
    double cx = 0, cy = 0;
    for (int32_t code : sub.commands) {
        const auto& p = sub.points;
        switch (static_cast<render::PathCommand>(code)) {
            case render::PathCommand::MoveTo:
                cx = p[next].x, cy = p[next].y;
                cairo_move_to(cr, cx, cy);
                break;
            case render::PathCommand::LineTo:
                cx = p[next].x, cy = p[next].y;
                cairo_line_to(cr, cx, cy);
                break;
            case render::PathCommand::QuadTo: {
                const auto& q = p[next];
                const auto& e = p[next + 1];
                cairo_curve_to(cr, cx + 2.0 / 3 * (q.x - cx), cy + 2.0 / 3 * (q.y - cy), e.x + 2.0 / 3 * (q.x - e.x),
                               e.y + 2.0 / 3 * (q.y - e.y), e.x, e.y);
                cx = e.x, cy = e.y;
                break;
            }
            case render::PathCommand::CubicTo:
                cairo_curve_to(cr, p[next].x, p[next].y, p[next + 1].x, p[next + 1].y, p[next + 2].x, p[next + 2].y);
                cx = p[next + 2].x, cy = p[next + 2].y;
                break;
            case render::PathCommand::ArcTo: {
                const auto& centre = p[next];
                const double sweep = p[next + 1].x;
                const double radius = std::hypot(cx - centre.x, cy - centre.y);
                const double from = std::atan2(cy - centre.y, cx - centre.x);
                if (sweep >= 0) {
                    cairo_arc(cr, centre.x, centre.y, radius, from, from + sweep);
                } else {
                    cairo_arc_negative(cr, centre.x, centre.y, radius, from, from + sweep);
                }
                cx = p[next + 2].x, cy = p[next + 2].y;
                break;
            }
        }
        next += render::PointsForCommand(code);
    }
    if (sub.closed) cairo_close_path(cr);
}

}  // namespace zavra::viewer::test

#pragma once
// Scenes for the view tests: a document of canvas objects written here,
// loaded into a viewer scene as the viewer loads one, with a render scene
// that the views draw into; and a plain reading of the vector shape a view
// attached, command by command.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeModel.h"
#include "tests/viewer/scene/SceneDocument.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer::test {

// The document's objects in a scene; the document goes after the scene.
struct ViewScene {
    SessionDocument opened;
    Scene scene;
    std::shared_ptr<render::Scene> renderScene = std::make_shared<render::SceneLocal>();

    template <class T>
    T& Get(const std::string& id) const {
        auto* object = dynamic_cast<T*>(scene.FindEntity(id));
        if (object == nullptr) throw std::runtime_error("no object " + id + " of that kind");
        return *object;
    }
};

inline std::unique_ptr<ViewScene> LoadViewScene(const std::string& objects) {
    auto loaded = std::make_unique<ViewScene>();
    loaded->opened = OpenXml(xml::Document(objects));
    loaded->scene.Load(*loaded->opened.document);
    return loaded;
}

// A linear gradient from `start` (top) to `end`, each at its own alpha.
inline void PaintGradient(HasFill& fill, const Color& start, double startAlpha, const Color& end, double endAlpha) {
    fill.fillType = FillKind::LinearGradient;
    fill.gradStartColor = start;
    fill.gradStartAlpha = startAlpha;
    fill.gradEndColor = end;
    fill.gradEndAlpha = endAlpha;
}

inline void PaintBorder(HasBorder& border, double thickness, const Color& colour, double alpha) {
    border.borderThickness = thickness;
    border.borderColor = colour;
    border.borderAlpha = alpha;
}

inline std::string Size(double width, double height) {
    return xml::Prop("width", xml::Dbl(width)) + xml::Prop("height", xml::Dbl(height));
}

inline std::string Points(const std::vector<Vector2d>& points) {
    std::string s = "<array>";
    for (const Vector2d& p : points) {
        s += "<point value=\"" + std::to_string(p.x) + " " + std::to_string(p.y) + "\"/>";
    }
    return xml::Prop("points", s + "</array>");
}

// One drawing command of a sub-path: its code and the points it consumed
// (an arc: centre, (sweep in radians, 0), end).
struct Op {
    render::PathCommand command;
    std::vector<Vector2d> points;
};

// The shapes of the view's canvas entity; none when it has none.
inline std::vector<std::shared_ptr<render::Shape2D>> ShapesOf(const EntityView& view) {
    std::vector<std::shared_ptr<render::Shape2D>> shapes;
    auto* canvas = dynamic_cast<render::CanvasEntityLocal*>(view.GetRenderEntity());
    if (canvas == nullptr) return shapes;
    for (const auto& model : canvas->GetShapes()) shapes.push_back(model->GetShape());
    return shapes;
}

// The commands of one sub-path in order.
inline std::vector<Op> OpsOf(const render::SubPath& sub) {
    std::vector<Op> ops;
    size_t next = 0;
    for (int32_t code : sub.commands) {
        Op op{static_cast<render::PathCommand>(code), {}};
        for (uint32_t k = 0; k < render::PointsForCommand(code); ++k) op.points.push_back(sub.points[next++]);
        ops.push_back(std::move(op));
    }
    return ops;
}

// The sub-paths of the view's only shape that hold drawing.
inline std::vector<const render::SubPath*> DrawnSubPaths(const EntityView& view) {
    std::vector<const render::SubPath*> subs;
    const auto shapes = ShapesOf(view);
    EXPECT_EQ(shapes.size(), 1u) << "one shape per view";
    if (shapes.empty()) return subs;
    for (const render::SubPath& sub : shapes[0]->GetSubPaths()) {
        if (!sub.IsEmpty()) subs.push_back(&sub);
    }
    return subs;
}

inline constexpr render::PathCommand kMove = render::PathCommand::MoveTo;
inline constexpr render::PathCommand kLine = render::PathCommand::LineTo;
inline constexpr render::PathCommand kQuad = render::PathCommand::QuadTo;
inline constexpr render::PathCommand kCubic = render::PathCommand::CubicTo;
inline constexpr render::PathCommand kArc = render::PathCommand::ArcTo;

// The commands match, and every point within the tolerance.
inline void ExpectOps(const std::vector<Op>& actual, const std::vector<Op>& expected, double tolerance = 1e-9) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "command " << i);
        EXPECT_EQ(actual[i].command, expected[i].command);
        ASSERT_EQ(actual[i].points.size(), expected[i].points.size());
        for (size_t k = 0; k < actual[i].points.size(); ++k) {
            EXPECT_NEAR(actual[i].points[k].x, expected[i].points[k].x, tolerance) << "point " << k;
            EXPECT_NEAR(actual[i].points[k].y, expected[i].points[k].y, tolerance) << "point " << k;
        }
    }
}

}  // namespace zavra::viewer::test

/*
 * Computes the matrices that place a text and its shapes under a camera. Products are taken in
 * doubles and narrowed to floats only at the end, so that a redraw and a moved-camera table reach
 * the same values.
 */
#include "render/TextPlacement.h"

#include <algorithm>
#include <cmath>

#include "render/scene/Entity.h"

namespace zavra::render {

PlacedUnderView PlaceUnder(const Matrix4& viewProjection, const Matrix4& transform, const Viewport& viewport) {
    PlacedUnderView placed;
    placed.viewModel = viewProjection * transform;
    placed.mvp = placed.viewModel.ToFloat();
    placed.screenScale = ScreenScaleOf(placed.mvp, viewport);
    return placed;
}

Matrix4f PlacedShapeMatrix(const Matrix4& viewModel, bool planar, double scale, double x, double y) {
    Matrix4f mvp;
    // Zero times infinity or NaN is NaN, so leaving out the zero terms is only equivalent for
    // finite values; others take the full product.
    if (planar && std::isfinite(scale) && std::isfinite(x) && std::isfinite(y)) {
        // The placement's planar terms (elements 0, 1, 4, 5, 10, 12, 13, 14,
        // 15): the product below to the bit.
        const Matrix4::PlanarTerms terms{scale, 0.0, 0.0, scale, 1.0, x, y, 0.0, 1.0};
        Matrix4::PlanarProductToFloat(viewModel, terms, mvp);
    } else {
        Matrix4 placement;
        placement[0] = scale;
        placement[5] = scale;
        placement[12] = x;
        placement[13] = y;
        mvp = (viewModel * placement).ToFloat();
    }
    return mvp;
}

}  // namespace zavra::render

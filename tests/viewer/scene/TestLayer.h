#pragma once
// A background layer for the container tests: bounds of a chosen size
// centred on its origin and a record of its own destruction.

#include <string>
#include <vector>

#include "viewer/scene/BackgroundLayer.h"

namespace zavra::viewer::test {

class TestLayer : public BackgroundLayer {
public:
    TestLayer(double width, double height, std::vector<std::string>* destroyed = nullptr, std::string name = "")
        : BackgroundLayer(kImageLayer, MediaAsset(), Transform2D(), 1.0, 1.0),
          width_(width),
          height_(height),
          destroyed_(destroyed),
          name_(std::move(name)) {}
    ~TestLayer() override {
        if (destroyed_ != nullptr) destroyed_->push_back(name_);
    }

    Rectangle GetBounds() const override { return {-width_ / 2, -height_ / 2, width_, height_}; }

private:
    double width_;
    double height_;
    std::vector<std::string>* destroyed_;
    std::string name_;
};

}  // namespace zavra::viewer::test

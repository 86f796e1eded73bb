#pragma once
// A scene entity for tests: a kind, local bounds centred on its origin, an
// optional placement, and a record of its own destruction.

#include <memory>
#include <string>
#include <vector>

#include "viewer/scene/SceneEntity.h"

namespace zavra::viewer::test {

class TestEntity : public SceneEntity {
public:
    TestEntity(int kind, double width, double height, std::vector<std::string>* destroyed = nullptr,
               std::string name = "")
        : SceneEntity(kind), width_(width), height_(height), destroyed_(destroyed), name_(std::move(name)) {}
    ~TestEntity() override {
        if (destroyed_ != nullptr) destroyed_->push_back(name_);
    }

    Rectangle GetBounds() const override { return {-width_ / 2, -height_ / 2, width_, height_}; }
    bool IsTransformed() const override { return placed_; }
    Transformed* GetTransformed() override { return placed_ ? &transformed_ : nullptr; }
    const Transformed* GetTransformed() const override { return placed_ ? &transformed_ : nullptr; }
    bool IsFlipped() const override { return flipped_; }
    const Transform2D& GetTransform() const override {
        return placed_ ? transformed_.localToWorld : SceneEntity::GetTransform();
    }

    void Place(const Transform2D& transform) {
        placed_ = true;
        transformed_.localToWorld = transform;
        transformed_.transformChanged = true;
        // The placement is new: no flag of it was bound to report changes.
        NoteChanged();
    }
    void SetFlipped(bool flipped) { flipped_ = flipped; }

private:
    double width_;
    double height_;
    std::vector<std::string>* destroyed_;
    std::string name_;
    bool placed_ = false;
    bool flipped_ = false;
    Transformed transformed_;
};

}  // namespace zavra::viewer::test

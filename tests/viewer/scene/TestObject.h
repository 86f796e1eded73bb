#pragma once
// A scene object for the container tests: a square of the document with
// bounds of a chosen size centred on its origin, an optional placement, and
// a record of its own destruction.

#include <string>
#include <vector>

#include "SceneDocument.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer::test {

class TestObject : public ZObject {
public:
    TestObject(const zdom2::shared_ptr<zdom2::ZObject>& document, double width, double height,
               std::vector<std::string>* destroyed = nullptr)
        : ZObject(document, ZObjectType::Square), width_(width), height_(height), destroyed_(destroyed) {}
    ~TestObject() override {
        if (destroyed_ != nullptr) destroyed_->push_back(GetId());
    }

    Rectangle GetBounds() const override { return {-width_ / 2, -height_ / 2, width_, height_}; }
    void Place(const Transform2D& transform) { localToWorld = transform; }

private:
    double width_;
    double height_;
    std::vector<std::string>* destroyed_;
};

}  // namespace zavra::viewer::test

namespace zavra::viewer::test {

// A document of `count` squares with the ids "o0", "o1", ..., opened as the
// viewer opens one; its live objects carry TestObjects.
inline SessionDocument SquaresDocument(int count) {
    std::string objects;
    for (int i = 0; i < count; ++i) objects += xml::Kind("zSquare", "o" + std::to_string(i));
    return OpenXml(xml::Document(objects));
}

}  // namespace zavra::viewer::test

#pragma once
// The OpenGL program of one table row: compiled, linked with the fixed
// attribute locations, and with the uniform locations of its layout.

#include "render/backend/ShaderObject.h"

#include <cstdint>
#include <vector>

namespace zavra::render {

class ShaderObjectGL final : public ShaderObject {
public:
    ShaderObjectGL(const std::string& name, int32_t layout, const char* vertexSource, const char* fragmentSource);
    ~ShaderObjectGL() override;

    bool IsValid() const override { return program_ != 0; }
    void Bind() override;
    void SetUniforms(const void* uniformRecord) override;

    int32_t GetLayout() const { return layout_; }
    // Locations in the layout's lookup order; -1 for a uniform the program
    // does not use (or every one, for a program that failed).
    const std::vector<int32_t>& GetUniformLocations() const { return uniformLocations_; }

private:
    std::vector<int32_t> uniformLocations_;
    int32_t layout_;
    uint32_t program_ = 0;
};

}  // namespace zavra::render

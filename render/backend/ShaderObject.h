#pragma once
// A linked GLSL program with the uniform set of one layout. A program that
// failed to compile or link stays an object: IsValid is false and the
// compiler's messages are in GetLog.

#include <cstdint>
#include <string>

namespace zavra::render {

class ShaderObject {
public:
    virtual ~ShaderObject() = default;

    virtual bool IsValid() const = 0;
    virtual void Bind() = 0;
    // Uploads a uniform record (UniformLayouts.h) whose layout id matches the
    // program's; any other record uploads nothing.
    virtual void SetUniforms(const void* uniformRecord) = 0;

    const std::string& GetName() const { return name_; }
    const std::string& GetLog() const { return log_; }

protected:
    std::string name_;
    std::string log_;
};

}  // namespace zavra::render

/*
 * Turns one program row into a back-end shader object and gives it back on unload; callers receive
 * only valid programs, since one that fails is logged and destroyed here.
 */
#include "render/caches/ShaderLoader.h"

#include "foundation/Log.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"

namespace zavra::render {

ShaderObject* ShaderLoader::Load(const ShaderProgramDef& row) const {
    if (backend_ == nullptr) return nullptr;
    ShaderObject* shader = backend_->CreateShader(row.name, row.layout, row.vertexSource, row.fragmentSource);
    if (shader == nullptr) return nullptr;
    if (shader->IsValid()) return shader;
    Log(kLogError, kLogTagCore, StringFormat("%s Shader failure (dumping logs)", row.name));
    // GetLog needs the shader object, so both messages go out before it is destroyed.
    Log(kLogError, kLogTagCore, StringFormat("%s", shader->GetLog()));
    backend_->DestroyShader(shader);
    return nullptr;
}

void ShaderLoader::Unload(ShaderObject* shader) const {
    if (backend_ != nullptr) backend_->DestroyShader(shader);
}

}  // namespace zavra::render

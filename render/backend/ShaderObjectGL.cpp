/*
 * Compiles and links a GLSL program, looks up the uniforms of its layout once, and later uploads
 * whole uniform records to it. The layout id ties the pieces together: it selects the list of
 * uniform names, must equal the id at the start of each record, and picks the record type to read.
 * Locations are stored in the order of that name list, and the Upload functions address them by
 * position, so the two orders must change together. A failed compile or link leaves messages in
 * the log and no program, and uploads then do nothing.
 */
#include "render/backend/ShaderObjectGL.h"

#include <iterator>

#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackendGL.h"
#include "render/backend/UniformLayouts.h"

#include <string>

namespace zavra::render {
namespace {

// GL's length includes the closing NUL, so the text is cut at the first NUL: a log of "abc"
// reports 4, fills four characters and is returned with three.
std::string ShaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

std::string ProgramInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    return text;
}

// Returns the shader name, or 0 after appending the compiler's log.
GLuint CompileStage(GLenum stage, const char* source, std::string& log) {
    GLuint shader = glCreateShader(stage);
    // A null source is compiled as empty text, so glShaderSource is never given a null string.
    const char* text = source ? source : "";
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    // Appended, not assigned, so that messages of both stages can stand in one log. It must be
    // read before the shader is deleted.
    log += ShaderInfoLog(shader);
    glDeleteShader(shader);
    return 0;
}

// Uniform uploads by layout. `at(i)` is the location of the i-th uniform of
// the layout's lookup order.
struct Uploader {
    // Refers to the shader object's own vector, so an Uploader is only for use within one
    // SetUniforms call.
    const std::vector<int32_t>& locations;
    // GL silently ignores uploads to location -1, so a uniform the program lacks, or an index past
    // the list, needs no test in the callers.
    GLint at(size_t i) const { return i < locations.size() ? locations[i] : -1; }

    // GL_FALSE means no transposing: records hold their matrices in column-major order.
    void Matrix4(size_t i, const float* m) const { glUniformMatrix4fv(at(i), 1, GL_FALSE, m); }
    void Matrix3(size_t i, const float* m) const { glUniformMatrix3fv(at(i), 1, GL_FALSE, m); }
    void Vec2(size_t i, const float* v) const { glUniform2fv(at(i), 1, v); }
    // The count is in vec4 elements, not floats: 2 stops read 8 floats from v.
    void Vec4Array(size_t i, const float* v, GLsizei count) const { glUniform4fv(at(i), count, v); }
    void FloatArray(size_t i, const float* v, GLsizei count) const { glUniform1fv(at(i), count, v); }
    void Vec4(size_t i, const float* v) const { glUniform4f(at(i), v[0], v[1], v[2], v[3]); }
    void Float(size_t i, float v) const { glUniform1f(at(i), v); }
    void Int(size_t i, int32_t v) const { glUniform1i(at(i), v); }
};

// The six uniforms every gradient layout starts with: transform, gradient
// space, end points and the stop colours and offsets.
template <typename Gradient>
void UploadGradient(const Uploader& u, const Gradient& r, GLsizei stops) {
    u.Matrix4(0, r.mvp);
    u.Matrix3(1, r.gradInvMatrix);
    u.Vec2(2, r.p0);
    u.Vec2(3, r.p1);
    u.Vec4Array(4, r.colors, stops);
    u.FloatArray(5, r.steps, stops);
}

// One overload for each record type. The index is the position in GetUniformNames for that layout,
// so the same field can have different indices: alpha is 1 in canvas records, 6 in linear and 7 in
// radial gradients.
void Upload(const Uploader& u, const GuiUniforms& r) {
    u.Matrix4(0, r.mvp);
    u.Int(1, r.textureUnit);
}
void Upload(const Uploader& u, const CanvasUniforms& r) {
    u.Matrix4(0, r.mvp);
    u.Float(1, r.alpha);
}
void Upload(const Uploader& u, const LinearGradientUniforms& r) {
    UploadGradient(u, r, 2);
    u.Float(6, r.alpha);
}
void Upload(const Uploader& u, const RadialGradientUniforms& r) {
    UploadGradient(u, r, 2);
    u.Float(6, r.radius);
    u.Float(7, r.alpha);
}
void Upload(const Uploader& u, const ComplexGradientUniforms& r) {
    // The arrays go up at full length whatever r.count says; the count itself is uploaded as
    // uniform 9.
    UploadGradient(u, r, kMaxGradientStops);
    u.Float(6, r.radius);
    u.Float(7, r.alpha);
    u.Int(8, r.linear);
    u.Int(9, r.count);
    u.Int(10, r.spreadRepeat);
    u.Int(11, r.spreadReflect);
}
void Upload(const Uploader& u, const ImageUniforms& r) {
    u.Matrix4(0, r.mvp);
    u.Vec2(1, r.clipMins);
    u.Vec2(2, r.clipMaxs);
    u.Vec2(3, r.uvScaleMin);
    u.Vec2(4, r.uvScaleMax);
    u.Float(5, r.alpha);
    u.Int(6, r.textureUnit);
    u.Vec4(7, r.colorTransformMul);
    u.Vec4(8, r.colorTransformAdd);
}
void Upload(const Uploader& u, const TextSamplerUniforms& r) {
    u.Matrix4(0, r.mvp);
    u.Float(1, r.alpha);
    u.Int(2, r.textureUnit);
}
void Upload(const Uploader& u, const TextCanvasUniforms& r) {
    u.Matrix4(0, r.mvp);
    u.Vec4(1, r.color);
    u.Float(2, r.alpha);
}
void Upload(const Uploader& u, const FullscreenUniforms& r) {
    // This layout has no matrix, so its indices start with alpha.
    u.Float(0, r.alpha);
    u.Int(1, r.textureUnit);
}

void Upload(const Uploader& u, const BitmapFillUniforms& r) {
    u.Matrix4(0, r.mvp);
    u.Matrix3(1, r.texMatrix);
    u.Vec4(2, r.colorTransformMul);
    u.Vec4(3, r.colorTransformAdd);
    u.Float(4, r.alpha);
    u.Int(5, r.textureUnit);
}

template <typename Record>
void UploadRecord(const Uploader& u, const void* record) {
    // The cast is unchecked and relies on SetUniforms having compared the layout id first. The
    // record type then selects the Upload overload.
    Upload(u, *static_cast<const Record*>(record));
}

}  // namespace

// Both stages are compiled even if the first fails, so the log covers both. The program is kept
// only after a successful link, which is why the other methods can take a program_ of 0 to mean an
// unusable shader.
ShaderObjectGL::ShaderObjectGL(const std::string& name, int32_t layout, const char* vertexSource,
                               const char* fragmentSource)
    : layout_(layout) {
    name_ = name;
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, log_);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, log_);
    if (vertex != 0 && fragment != 0) {
        const GLuint program = glCreateProgram();
        // Fixed locations, so that a vertex layout fits every program that
        // reads it (StreamingBufferGL); names a program lacks are ignored.
        static constexpr const char* kAttributes[] = {"a_position", "a_color",   "a_texcoord", "a_mvp0",
                                                      "a_mvp1",     "a_mvp2",    "a_mvp3",     "a_grad0",
                                                      "a_grad1",    "a_grad2",   "a_points",   "a_color1",
                                                      "a_params"};
        // Must come before glLinkProgram, since bindings take effect at linking. The array
        // position is the location: a_position gets 0 and a_params 12, within the 16 that OpenGL
        // 2.1 guarantees.
        for (GLuint location = 0; location < std::size(kAttributes); ++location) {
            glBindAttribLocation(program, location, kAttributes[location]);
        }
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked == GL_TRUE) {
            program_ = program;
        } else {
            log_ += ProgramInfoLog(program);
            glDeleteProgram(program);
        }
    }
    // Deleting is right after success too: GL keeps an attached shader until the program it
    // belongs to is deleted.
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);

    // Each name adds an entry, -1 if there is no program or no such uniform, so later positions do
    // not shift. The name is copied to a std::string because a string_view need not end in NUL.
    for (std::string_view uniform : GetUniformNames(layout_)) {
        GLint location = -1;
        if (program_ != 0) location = glGetUniformLocation(program_, std::string(uniform).c_str());
        uniformLocations_.push_back(location);
    }
}

ShaderObjectGL::~ShaderObjectGL() {
    // The flag is tested first, so no GL call is made once the context is gone.
    if (IsGLReleaseAllowed() && program_ != 0) glDeleteProgram(program_);
}

// With program_ at 0 this leaves no program in use.
void ShaderObjectGL::Bind() { glUseProgram(program_); }

// glUniform calls act on the program in use, so call Bind on this object first. The record must
// begin with its int32_t layout id, which is read before anything else.
void ShaderObjectGL::SetUniforms(const void* uniformRecord) {
    if (program_ == 0 || uniformRecord == nullptr) return;
    // A record of another layout would be read past its end.
    if (*static_cast<const int32_t*>(uniformRecord) != layout_) return;
    const Uploader u{uniformLocations_};
    // Each case must name the record type whose layout id is the case value; a mismatch would
    // reinterpret the record's memory. Layouts without a case upload nothing.
    switch (layout_) {
        case 1: UploadRecord<GuiUniforms>(u, uniformRecord); break;
        case 2: UploadRecord<CanvasUniforms>(u, uniformRecord); break;
        case 3: UploadRecord<LinearGradientUniforms>(u, uniformRecord); break;
        case 4: UploadRecord<RadialGradientUniforms>(u, uniformRecord); break;
        case 5: UploadRecord<ComplexGradientUniforms>(u, uniformRecord); break;
        case 6: UploadRecord<ImageUniforms>(u, uniformRecord); break;
        case 7: UploadRecord<TextSamplerUniforms>(u, uniformRecord); break;
        case 8: UploadRecord<TextCanvasUniforms>(u, uniformRecord); break;
        case 9: UploadRecord<FullscreenUniforms>(u, uniformRecord); break;
        case 10: UploadRecord<BitmapFillUniforms>(u, uniformRecord); break;
        default: break;
    }
}

}  // namespace zavra::render

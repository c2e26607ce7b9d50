// The layer's vertex and pixel shaders: token streams translated to GLSL,
// programs linked per (vertex, pixel) pair and kept until one of the two
// goes, constant registers sent to a program when they changed since it
// last had them.
// A pixel shader without a vertex shader takes the fixed-function vertex
// stage; a vertex shader without a pixel shader gets the diffuse colour as
// its pixel processing.
#include <cstring>

#include "External/D3D9/D3D9Internal.h"

namespace d3d9layer
{
namespace
{
// Returns the shader's GL name, or 0 when compilation fails. The failed object is deleted here, so
// a caller that gets 0 has nothing to release. A GL context must be current.
GLuint CompileShader(GLenum stage, const std::string& source)
{
    const GLuint shader = glCreateShader(stage);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE)
    {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Takes the same stage index as m_Constants and LinkedProgram::constants: 0 for the vertex stage,
// anything else for the pixel stage. The result counts registers of four floats each.
int FloatRegisters(int stage) { return stage == 0 ? d3d9shader::kVertexFloatConstants : d3d9shader::kPixelFloatConstants; }

// Checks, translates and compiles before it allocates the object, so a failure at any step leaves
// *out null with nothing to free. A stream of the other kind, such as a pixel shader given to
// CreateVertexShader, translates but is refused by the comparison with translated.pixel. A vertex
// shader is completed here without a pixel stage; PrepareShaderDraw compiles a variant later if a
// pairing needs one.
template<typename Interface>
HRESULT CreateShader(Device* device, bool pixel, const DWORD* function, Interface** out)
{
    if (out == nullptr)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (function == nullptr)
        return D3DERR_INVALIDCALL;
    d3d9shader::TranslatedShader translated;
    std::string error;
    // The stream's end is found by walking it; 1 M tokens bound the walk.
    if (!d3d9shader::TranslateShader(reinterpret_cast<const uint32_t*>(function), size_t(1) << 20, translated, error) ||
        translated.pixel != pixel)
        return D3DERR_INVALIDCALL;
    if (!device->MakeCurrent())
        return D3DERR_INVALIDCALL;
    const GLuint shader = CompileShader(pixel ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER,
                                        pixel ? translated.source : d3d9shader::CompleteVertexSource(translated, nullptr));
    if (shader == 0)
        return D3DERR_INVALIDCALL;
    // The caller's stream is copied because GetFunction hands it back later. This has to come
    // before the next statement, which moves from translated while tokenCount still gives the
    // length.
    std::vector<uint32_t> tokens(function, function + translated.tokenCount);
    auto* object = new Shader<Interface>(device, std::move(tokens), std::move(translated));
    // From here the object owns the GL shader and its destructor deletes it.
    object->shader = shader;
    *out = object;
    return D3D_OK;
}
} // namespace

// writesPointSize reads the member translated, not the parameter, which has been moved from by
// then. Members initialise in the order of their declaration, so translated must stay declared
// ahead of writesPointSize.
template<typename Interface>
Shader<Interface>::Shader(Device* device, std::vector<uint32_t> tokens_, d3d9shader::TranslatedShader translated_)
    : Resource<Interface>(device, D3DPOOL_MANAGED)
    , tokens(std::move(tokens_))
    , translated(std::move(translated_))
    , writesPointSize(!translated.pixel && translated.source.find("gl_PointSize") != std::string::npos)
{
}

template<typename Interface>
Shader<Interface>::~Shader()
{
    // Linked programs are found by shader pointer. Dropping them first keeps a later shader
    // allocated at the same address from matching an entry made for this one.
    this->m_Device->ForgetShader(this);
    if (shader != 0 && this->m_Device->MakeCurrent())
        glDeleteShader(shader);
}

// Works in two calls: with null data it only reports the size, then a second call copies the
// tokens. A stream of 10 tokens reports 40 bytes; a buffer of 39 is refused and *size keeps the
// caller's value.
template<typename Interface>
HRESULT STDMETHODCALLTYPE Shader<Interface>::GetFunction(void* data, UINT* size)
{
    if (size == nullptr)
        return D3DERR_INVALIDCALL;
    const UINT bytes = UINT(tokens.size() * sizeof(uint32_t));
    if (data == nullptr)
    {
        *size = bytes;
        return D3D_OK;
    }
    if (*size < bytes)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, tokens.data(), bytes);
    *size = bytes;
    return D3D_OK;
}

// The members of Shader are defined in this source file, so the two instantiations are made
// explicitly for the rest of the layer to link against.
template class Shader<IDirect3DVertexShader9>;
template class Shader<IDirect3DPixelShader9>;

HRESULT STDMETHODCALLTYPE Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    return CreateShader(this, false, function, shader);
}

HRESULT STDMETHODCALLTYPE Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    return CreateShader(this, true, function, shader);
}

// The cast is unchecked, so the pointer must be a shader made by this layer, or null. Null empties
// the stage, and PrepareShaderDraw then uses its replacement for it. No GL call is made here; the
// program is chosen at the draw.
HRESULT STDMETHODCALLTYPE Device::SetVertexShader(IDirect3DVertexShader9* shader)
{
    m_VertexShader = Internal<VertexShader>(static_cast<VertexShader*>(shader));
    m_ProgramDirty = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetPixelShader(IDirect3DPixelShader9* shader)
{
    m_PixelShader = Internal<PixelShader>(static_cast<PixelShader*>(shader));
    m_ProgramDirty = true;
    return D3D_OK;
}

namespace
{
// The count is compared with what is left after start, because start + count could wrap around.
// With 256 registers, start 250 and count 10 fail since 10 > 6, and a count of 0xFFFFFFFF fails as
// well. The test of start comes first so that the subtraction cannot go below zero. Null data is
// refused even for a count of 0.
template<typename T>
bool InRange(UINT start, UINT count, int registers, const T* data)
{
    return data != nullptr && start <= UINT(registers) && count <= UINT(registers) - start;
}
} // namespace

// The setters write to system memory only and raise the stage's serial; PrepareShaderDraw compares
// that serial with the one each program last received. The float array is allocated at full size,
// filled with zeros, on first use, so registers never set read as 0. Booleans are stored as 0 or 1
// whatever non-zero value came in. The serial rises even if the new values equal the old ones.
#define D3D9_CONSTANT_SETTERS(Stage, index)                                                                  \
    HRESULT STDMETHODCALLTYPE Device::Set##Stage##ShaderConstantF(UINT start, const float* data, UINT count) \
    {                                                                                                        \
        ShaderConstants& c = m_Constants[index];                                                             \
        if (!InRange(start, count, FloatRegisters(index), data))                                             \
            return D3DERR_INVALIDCALL;                                                                       \
        if (c.floats.empty())                                                                                \
            c.floats.assign(size_t(FloatRegisters(index)) * 4, 0.0f);                                        \
        std::memcpy(c.floats.data() + start * 4, data, count * 4 * sizeof(float));                           \
        ++c.serial;                                                                                          \
        return D3D_OK;                                                                                       \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE Device::Set##Stage##ShaderConstantI(UINT start, const int* data, UINT count)   \
    {                                                                                                        \
        ShaderConstants& c = m_Constants[index];                                                             \
        if (!InRange(start, count, d3d9shader::kIntConstants, data))                                         \
            return D3DERR_INVALIDCALL;                                                                       \
        std::memcpy(&c.ints[start][0], data, count * 4 * sizeof(int));                                       \
        ++c.serial;                                                                                          \
        return D3D_OK;                                                                                       \
    }                                                                                                        \
    HRESULT STDMETHODCALLTYPE Device::Set##Stage##ShaderConstantB(UINT start, const BOOL* data, UINT count)  \
    {                                                                                                        \
        ShaderConstants& c = m_Constants[index];                                                             \
        if (!InRange(start, count, d3d9shader::kBoolConstants, data))                                        \
            return D3DERR_INVALIDCALL;                                                                       \
        for (UINT i = 0; i < count; ++i)                                                                     \
            c.bools[start + i] = data[i] != 0;                                                               \
        ++c.serial;                                                                                          \
        return D3D_OK;                                                                                       \
    }
// The indices must agree with FloatRegisters and with the rows of kNames in PrepareShaderDraw: 0
// is vertex, 1 is pixel.
D3D9_CONSTANT_SETTERS(Vertex, 0)
D3D9_CONSTANT_SETTERS(Pixel, 1)
#undef D3D9_CONSTANT_SETTERS

void Device::ForgetShader(const void* shader)
{
    // One shader can sit in many pairs, in combination with different partners, comparison masks
    // or fixed-function keys, so the whole map is walked rather than one key looked up.
    for (auto it = m_Linked.begin(); it != m_Linked.end();)
    {
        if (it->first.vertex != shader && it->first.pixel != shader)
        {
            ++it;
            continue;
        }
        // The entry goes even when the context cannot be made current, since a key with a dead
        // pointer must not stay. A pair that failed to link has program 0, which glDeleteProgram
        // ignores.
        if (MakeCurrent())
        {
            glDeleteProgram(it->second.program);
            if (it->second.vertexShader != 0)
                glDeleteShader(it->second.vertexShader);
        }
        // erase returns the iterator after the removed entry, which is why the loop header does
        // not advance it.
        it = m_Linked.erase(it);
    }
}

// Makes no context current itself, so the caller must have done so. An entry's vertexShader is
// non-zero only when it was compiled for that entry; the shaders owned by Shader objects are left
// alone. The units' sampler objects go too, and BindTextures generates a new one wherever it finds
// 0.
void Device::DestroyShaderPrograms()
{
    for (auto& entry : m_Linked)
    {
        glDeleteProgram(entry.second.program);
        if (entry.second.vertexShader != 0)
            glDeleteShader(entry.second.vertexShader);
    }
    m_Linked.clear();
    for (Unit& unit : m_Units)
    {
        if (unit.sampler != 0)
            glDeleteSamplers(1, &unit.sampler);
        unit.sampler = 0;
    }
}

// Returns true once the program, its constants and the textures are all set for a draw. False
// means that no shader is bound or that the pair failed to compile or link.
bool Device::PrepareShaderDraw()
{
    if (!m_VertexShader && !m_PixelShader)
        return false;
    const d3d9shader::TranslatedShader& pixel = m_PixelShader ? m_PixelShader->translated : d3d9shader::DiffusePixelShader();
    // Units holding a depth texture read by comparison need the pixel
    // stage's comparing variant.
    uint32_t compare = 0;
    // Each sampler has one bit: samplers 0 and 3 give 1 | 8 = 9. The mask is part of the key, so
    // the same two shaders get a separate program for each set of compared units.
    for (int i = 0; i < d3d9shader::kPixelSamplers; ++i)
        if (pixel.samplerTypes[i] == 2 && m_Units[i].texture != nullptr && IsComparedDepthFormat(m_Units[i].texture->storage.info->format))
            compare |= 1u << i;
    // A pixel shader alone takes the fixed-function vertex stage of the
    // current states.
    LinkedKey key{m_VertexShader.Get(), m_PixelShader.Get(), compare};
    // Filled in only without a vertex shader; otherwise changes of fixed-function state would
    // produce needless extra entries for the same pair.
    if (!m_VertexShader)
        key.fixed = CurrentFixedFunctionKey();
    auto found = m_Linked.find(key);
    if (found == m_Linked.end())
    {
        LinkedProgram linked;
        GLuint vertexShader = 0;
        if (!m_VertexShader)
        {
            // The generated vertex shader belongs to the entry and stays in linked.vertexShader
            // until ForgetShader or DestroyShaderPrograms deletes it.
            linked.vertexShader = CompileShader(GL_VERTEX_SHADER, VertexSourceForPixelShader(key.fixed, pixel));
            vertexShader = linked.vertexShader;
            linked.fixedVertex = true;
        }
        else
        {
            // The vertex stage needs a variant when the pixel stage reads
            // what it does not write.
            const d3d9shader::TranslatedShader& vertex = m_VertexShader->translated;
            // The source completed for this pixel stage is compared with the one CreateShader
            // compiled. If the texts are equal, the shader compiled at creation is used as it is;
            // otherwise a variant owned by the entry is compiled. This string work happens only
            // when a key is first met.
            const std::string complete = d3d9shader::CompleteVertexSource(vertex, &pixel);
            vertexShader = m_VertexShader->shader;
            if (complete != d3d9shader::CompleteVertexSource(vertex, nullptr))
            {
                linked.vertexShader = CompileShader(GL_VERTEX_SHADER, complete);
                vertexShader = linked.vertexShader;
            }
        }
        // The shader compiled at creation serves only when no unit is compared. In the other cases
        // 0 leads to a compile below, also for the diffuse stage that replaces a missing pixel
        // shader.
        GLuint pixelShader = m_PixelShader && compare == 0 ? m_PixelShader->shader : 0;
        if (pixelShader == 0)
        {
            std::string source = pixel.source;
            // The defines go in after the first line, since GLSL accepts a #version directive only
            // ahead of everything else. Each one is inserted at the same place, so the last ends
            // up on top, which does not matter as they are independent.
            const size_t line = source.find('\n') + 1;
            for (int i = 0; i < d3d9shader::kPixelSamplers; ++i)
                if (compare & (1u << i))
                    source.insert(line, "#define ps_compare" + std::to_string(i) + "\n");
            pixelShader = CompileShader(GL_FRAGMENT_SHADER, source);
        }
        // Tells a shader compiled just above, which is deleted after linking, from the one that
        // m_PixelShader owns and still needs.
        const bool ownPixelShader = !m_PixelShader || compare != 0;
        // Stays GL_FALSE if either stage failed to compile, so that case is recorded in the same
        // way as a failed link.
        GLint status = GL_FALSE;
        if (vertexShader != 0 && pixelShader != 0)
        {
            linked.program = glCreateProgram();
            glAttachShader(linked.program, vertexShader);
            glAttachShader(linked.program, pixelShader);
            glLinkProgram(linked.program);
            glGetProgramiv(linked.program, GL_LINK_STATUS, &status);
            // A linked program keeps its executable without its shaders. Detaching lets a deleted
            // shader go at once instead of lingering until the program is deleted.
            glDetachShader(linked.program, vertexShader);
            glDetachShader(linked.program, pixelShader);
        }
        if (ownPixelShader && pixelShader != 0)
            glDeleteShader(pixelShader);
        if (status != GL_TRUE)
        {
            // Kept as a failed pair so that it is not linked again per draw.
            if (linked.program != 0)
                glDeleteProgram(linked.program);
            linked.program = 0;
        }
        else
        {
            // glUniform1i writes to the program in use, so this must come before the sampler units
            // are assigned below.
            glUseProgram(linked.program);
            static const char* kNames[2][3] = {{"vs_C", "vs_I", "vs_B"}, {"ps_C", "ps_I", "ps_B"}};
            // A uniform the linked program does not use has location -1, which the upload code
            // checks for.
            for (int stage = 0; stage < 2; ++stage)
                for (int kind = 0; kind < 3; ++kind)
                    linked.constants[stage][kind] = glGetUniformLocation(linked.program, kNames[stage][kind]);
            linked.pixelOffset = glGetUniformLocation(linked.program, linked.fixedVertex ? "u_PixelOffset" : "vs_PixelOffset");
            if (linked.fixedVertex)
            {
                linked.fixedFunction.program = linked.program;
                linked.fixedFunction.transform = glGetUniformLocation(linked.program, "u_Transform");
                FindLightingUniforms(linked.fixedFunction);
            }
            // Pixel samplers on units 0-15, vertex samplers on 16-19.
            for (int i = 0; i < 16; ++i)
            {
                // Sampler assignments are part of the program's state, so once after linking is
                // enough. The numbers match UnitOf: vs_s2 reads unit 18, where a texture set on
                // D3DVERTEXTEXTURESAMPLER0 + 2 is kept.
                const std::string ps = "ps_s" + std::to_string(i), vs = "vs_s" + std::to_string(i);
                const GLint p = glGetUniformLocation(linked.program, ps.c_str());
                if (p >= 0)
                    glUniform1i(p, i);
                const GLint v = glGetUniformLocation(linked.program, vs.c_str());
                if (v >= 0)
                    glUniform1i(v, 16 + i);
            }
        }
        found = m_Linked.emplace(key, linked).first;
    }
    LinkedProgram& linked = found->second;
    if (linked.program == 0)
        return false;
    glUseProgram(linked.program);
    // The fixed-function program is bound again when it is next used.
    m_UsedProgram = nullptr;
    for (int stage = 0; stage < 2; ++stage)
    {
        ShaderConstants& c = m_Constants[stage];
        // Uniform values belong to a program, so each one remembers the serial it last received.
        // If a program had serial 7 and three setter calls raised it to 10, one upload brings it
        // up to date; another program still at 7 gets its own upload when it is next drawn with.
        if (linked.uploaded[stage] == c.serial)
            continue;
        // No setter has run for this stage yet, but glUniform4fv reads the full register count, so
        // the zeros have to exist.
        if (c.floats.empty())
            c.floats.assign(size_t(FloatRegisters(stage)) * 4, 0.0f);
        if (linked.constants[stage][0] >= 0)
            glUniform4fv(linked.constants[stage][0], FloatRegisters(stage), c.floats.data());
        if (linked.constants[stage][1] >= 0)
            glUniform4iv(linked.constants[stage][1], d3d9shader::kIntConstants, &c.ints[0][0]);
        if (linked.constants[stage][2] >= 0)
            glUniform1iv(linked.constants[stage][2], d3d9shader::kBoolConstants, c.bools);
        linked.uploaded[stage] = c.serial;
    }
    // Sent for every draw because the viewport can change without any serial changing. Clip space
    // is 2 units wide, so one over the width is half a pixel: at 1280 pixels, one pixel is 2/1280
    // and half of one is 1/1280.
    glUniform2f(linked.pixelOffset, 1.0f / float(m_Viewport.Width), 1.0f / float(m_Viewport.Height));
    if (linked.fixedVertex)
    {
        D3DMATRIX worldView, all;
        // Direct3D multiplies row vectors from the left, hence world, then view, then projection.
        // Its row-major matrices have the same memory layout as GL's column-major ones for column
        // vectors, so they are passed without transposing. Lighting needs the product without the
        // projection, which is why worldView is kept apart.
        Multiply(m_World, m_View, worldView);
        Multiply(worldView, m_Projection, all);
        ApplyLightingUniforms(linked.fixedFunction, worldView);
        glUniformMatrix4fv(linked.fixedFunction.transform, 1, GL_FALSE, &all.m[0][0]);
    }
    BindTextures();
    return true;
}
} // namespace d3d9layer

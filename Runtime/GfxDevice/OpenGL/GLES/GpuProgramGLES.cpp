/*
 * Builds one GL program from the GLSL text of a pass and later applies its uniforms. The
 * constructor runs Create, which splits the text and calls CompileAndLink; that either loads a
 * cached binary or compiles, binds attribute locations and links, and then reads stage facts from
 * the linked program. Reflection needs a linked program, so SetupParameters and
 * BuildUniformValueCache come after it, and ApplyParameters works from the cache they leave. An
 * m_Program of 0 marks a program with nothing to apply.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/GpuProgramGLES.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramCacheGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformsGLES.h"

namespace
{
// One vertex input: its two possible names in the text, the channel it reads, its GL attribute
// location and its channel target. From TexCoord on the location is one less than the target,
// because the unused row takes target 3 but has no location.
struct AttributeRowGLES
{
    const char* legacyName;
    const char* crossName;
    const char* channelName;
    int location;
    int target;
};
constexpr AttributeRowGLES kAttributeRowsGLES[] = {
    {"_glesVertex", "in_POSITION0", "Vertex", 0, 0},
    {"_glesColor", "in_COLOR0", "Color", 1, 1},
    {"_glesNormal", "in_NORMAL0", "Normal", 2, 2},
    {"_gles_unused__", "_gles_unused__", "", -1, 3},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", "TexCoord", 3, 4},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", "TexCoord1", 4, 5},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", "TexCoord2", 5, 6},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", "TexCoord3", 6, 7},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", "TexCoord4", 7, 8},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", "TexCoord5", 8, 9},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", "TexCoord6", 9, 10},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", "TexCoord7", 10, 11},
};
static_assert(sizeof(kAttributeRowsGLES) / sizeof(kAttributeRowsGLES[0]) == 12);

bool TextHas(const VelkaStr& text, const char* what) { return text.find(what) != VelkaStr::npos; }

// A name found once may be just its declaration; a second hit suggests that the text also uses it.
bool OccursTwice(const VelkaStr& text, const char* what)
{
    const size_t first = text.find(what);
    return first != VelkaStr::npos && text.find(what, first + 1) != VelkaStr::npos;
}

void TooManyAttributes() { ErrorString("Shader uses too many vertex attributes for this platform"); }

// ApiGLES stage index of each stage text.
constexpr int kApiStageOfGlsl[kGlslStageCount] = {0, 4, 3, 1, 2};
} // namespace

bool BindVertexAttributeLocations(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text, ChannelAssigns& channels,
                                  GLuint program)
{
    for (const AttributeRowGLES& row : kAttributeRowsGLES)
    {
        for (const char* name : {row.legacyName, row.crossName})
        {
            if (!TextHas(text, name))
                continue;
            // With 8 attributes, locations 0 to 7 exist, so TexCoord5 at location 8 is refused.
            // The row with location -1 passes this test and is skipped next. Bindings made before
            // a refusal stay in channels.
            if (row.location >= caps.maxVertexAttribs)
            {
                TooManyAttributes();
                return false;
            }
            if (row.location < 0)
                continue;
            api.gl.glBindAttribLocation(program, static_cast<GLuint>(row.location), name);
            const ShaderChannel channel = ShaderChannelFromName(row.channelName);
            if (channel != kShaderChannelNone)
                channels.Bind(channel, row.target);
        }
    }
    if (OccursTwice(text, "INTERNALTESSPOS"))
    {
        // The tessellation position stands in for the plain position: vertex channel, target 0,
        // location 0.
        channels.Bind(kShaderChannelVertex, 0);
        api.gl.glBindAttribLocation(program, 0, TextHas(text, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0" : "_glesInternalTessPos");
    }
    if (OccursTwice(text, "TANGENT"))
    {
        // Tangents have no row in the table and take the first free target from 6 up, which is why
        // the rows must be bound first. If TexCoord2 and TexCoord3 hold targets 6 and 7, the
        // tangent gets target 8 and location 7.
        for (int target = 6; target <= 26; ++target)
        {
            if (channels.targetMap & (1u << target))
                continue;
            // The location follows the target, so it can pass the device's limit.
            if (target - 1 >= caps.maxVertexAttribs)
            {
                TooManyAttributes();
                return false;
            }
            channels.Bind(kShaderChannelTangent, target);
            api.gl.glBindAttribLocation(program, static_cast<GLuint>(target - 1),
                                        TextHas(text, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT");
            break;
        }
    }
    return true;
}

GpuProgramGLES::GpuProgramGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text, CreateGpuProgramOutput& output,
                               const char* name)
    : m_Api(api), m_Caps(caps)
{
    m_ImplementationID = 6;
    if (text.empty())
        return;
    const char* shownName = name != nullptr ? name : "<unknown>";
    // Set before the first step that can fail and cleared only at the end, so each return in
    // between leaves the program unsupported.
    m_NotSupported = true;
    if (!Create(text, output.CreateChannelAssigns()))
    {
        printf_console("Note: Creation of internal variant of shader '%s' failed.\n", shownName);
        return;
    }
    GpuProgramParameters& params = output.CreateParams();
    SetupParameters(params);
    BuildUniformValueCache(params);
    const int textureCount = static_cast<int>(params.GetTextures().size());
    // At most 32 units count, whatever the device has: 33 textures are too many even with 48
    // units. The linked program is kept until the destructor deletes it.
    const int units = m_Caps.textureUnitCount < 32 ? m_Caps.textureUnitCount : 32;
    if (textureCount > units)
    {
        printf_console("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", shownName);
        return;
    }
    m_NotSupported = false;
}

GpuProgramGLES::~GpuProgramGLES()
{
    for (int slot = 1; slot < 6; ++slot)
        m_Api.DeleteShader(m_Shaders[slot]);
    m_Api.DeleteProgram(m_Program);
    FreeUniformValueCacheGLES(m_UniformCache);
}

void GpuProgramGLES::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer)
{
    ApplyParameters(params, buffer, nullptr);
}

void GpuProgramGLES::MakeCurrent()
{
    const bool tessellated = m_HasHull || m_HasDomain;
    if (m_Api.GetBoundProgram() != m_Program)
        m_Api.BindProgram(m_Program, tessellated);
    // The patch size is context state, not program state, so it is set even when this program is
    // already bound.
    if (tessellated)
        m_Api.SetPatchVertices(m_PatchVertexCount);
}

void GpuProgramGLES::SetupParameters(GpuProgramParameters& params)
{
    MakeCurrent();
    ReflectProgramUniformsGLES(m_Api, m_Program, params, m_Caps.hasUniformBuffers);
    // The device that creates the program keeps the size of every block by name.
    if (GfxDevice* device = GetRealGfxDevice())
        for (const ConstantBuffer& buffer : params.GetConstantBuffers())
            device->RegisterConstantBuffer(buffer.name, buffer.size);
    params.EnsurePrepared();
}

void GpuProgramGLES::BuildUniformValueCache(const GpuProgramParameters& params)
{
    // The previous cache goes first, so a second call does not leak it.
    FreeUniformValueCacheGLES(m_UniformCache);
    m_UniformCache = BuildUniformValueCacheGLES(params, m_UniformCacheEntries);
}

void GpuProgramGLES::ApplyParameters(const GpuProgramParameters& params, const uint8_t* buffer, GfxDeviceGLES* device)
{
    // Still 0 after an empty text or a failed link; there is nothing to bind then.
    if (m_Program == 0)
        return;
    MakeCurrent();
    ApplyParametersGLES(m_Api, m_UniformCache, m_UniformCacheEntries, params, buffer, device);
}

bool GpuProgramGLES::Create(const VelkaStr& text, ChannelAssigns& channels)
{
    m_ImplementationID = 6;
    VelkaStr stages[kGlslStageCount];
    SplitGlslStagesGLES(text, stages);
    return CompileAndLink(stages, channels);
}

bool GpuProgramGLES::CompileAndLink(const VelkaStr stages[kGlslStageCount], ChannelAssigns& channels)
{
    // Filled only when binaries can be cached. The store after linking tests it, so without a
    // cache folder nothing is written.
    char cacheName[33] = "";
    m_LoadedFromCache = false;
    if (m_Caps.hasProgramBinary && GetShaderCacheFolder() >= 0)
    {
        // The name is computed from the split texts, before the version line and the other patches
        // go in.
        ComputeProgramCacheName(stages, cacheName);
        // The vertex text goes along because channels must be filled here just as they are by a
        // fresh link.
        m_LoadedFromCache = LoadFromBinaryCache(cacheName, stages[kGlslVertex], channels);
    }
    if (!m_LoadedFromCache)
    {
        // Patched copies; stages itself is const and still serves the attribute search below.
        VelkaStr vertex = stages[kGlslVertex];
        VelkaStr fragment = stages[kGlslFragment];
        ApplyGlslVersionRuleGLES(m_Caps.level, vertex);
        ApplyGlslVersionRuleGLES(m_Caps.level, fragment);
        if (!stages[kGlslVertex].empty())
            m_Shaders[1] = CompileVertexShaderGLES(m_Api, m_Caps, vertex);
        if (!stages[kGlslFragment].empty())
            m_Shaders[2] = CompileFragmentShaderGLES(m_Api, m_Caps, fragment, false);
        // kApiStageOfGlsl translates the index: geometry 2 becomes API stage 3, hull 3 becomes 1
        // and domain 4 becomes 2. The m_Shaders slot is the stage index plus one.
        if (!stages[kGlslGeometry].empty() && m_Caps.hasGeometryShaders)
            m_Shaders[3] = m_Api.CreateShader(kApiStageOfGlsl[kGlslGeometry], stages[kGlslGeometry].c_str());
        if (!stages[kGlslHull].empty() && m_Caps.hasTessellation)
            m_Shaders[4] = m_Api.CreateShader(kApiStageOfGlsl[kGlslHull], stages[kGlslHull].c_str());
        if (!stages[kGlslDomain].empty() && m_Caps.hasTessellation)
            m_Shaders[5] = m_Api.CreateShader(kApiStageOfGlsl[kGlslDomain], stages[kGlslDomain].c_str());

        bool failed = false;
        // A refused vertex text leaves 0 in its slot: the program fails.
        if (!stages[kGlslVertex].empty() && m_Shaders[1] == 0)
            failed = true;
        // Goes through all the slots even after a failure, so each compiled stage gets its check
        // before the function gives up. Slots holding 0 or kGLUnknown have no shader to ask about.
        for (int slot = 1; slot < 6; ++slot)
        {
            if (m_Shaders[slot] == 0 || m_Shaders[slot] == kGLUnknown)
                continue;
            bool ok = m_Api.CheckShader(m_Shaders[slot]);
            // The first try keeps the EXT cube names. Only a failed fragment stage on a device
            // with the workaround is compiled again with the names rewritten.
            if (!ok && slot == 2 && m_Caps.cubeLodWorkaround)
            {
                m_Shaders[2] = CompileFragmentShaderGLES(m_Api, m_Caps, fragment, true);
                ok = m_Api.CheckShader(m_Shaders[2]);
            }
            failed = failed || !ok;
        }
        if (failed)
            return false;

        // kGLUnknown is a marker and no usable shader name, so it is passed on as 0. The arguments
        // below run vertex, hull, domain, geometry, fragment, which is not the slot order.
        auto live = [](GLuint shader) { return shader == kGLUnknown ? 0u : shader; };
        m_Program =
            m_Api.CreateGraphicsProgram(live(m_Shaders[1]), live(m_Shaders[4]), live(m_Shaders[5]), live(m_Shaders[3]), live(m_Shaders[2]));
        // Must come before LinkProgram, because GL applies glBindAttribLocation only at the next
        // link.
        BindVertexAttributeLocations(m_Api, m_Caps, stages[kGlslVertex], channels, m_Program);
        m_Api.LinkProgram(m_Program);
        if (!m_Api.CheckProgram(m_Program))
        {
            m_Api.DeleteProgram(m_Program);
            // Back to 0, so that ApplyParameters returns at once.
            m_Program = 0;
            return false;
        }
        if (cacheName[0] != '\0')
            StoreInBinaryCache(cacheName);
    }

    m_HasVertex = true;
    m_HasFragment = true;
    m_HasGeometry = !stages[kGlslGeometry].empty();
    m_HasHull = !stages[kGlslHull].empty();
    m_HasDomain = !stages[kGlslDomain].empty();
    if (m_HasHull)
    {
        GLint count = 0;
        // Asked of the linked program and not of the text, so this also works for a program loaded
        // from the cache.
        m_Api.gl.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &count);
        m_PatchVertexCount = count;
    }
    if (m_HasGeometry)
    {
        GLint input = 0;
        m_Api.gl.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &input);
        // GL can also report GL_LINES_ADJACENCY or GL_TRIANGLES_ADJACENCY; they end in the default
        // case, which gives up the linked program.
        switch (input)
        {
        case GL_POINTS: m_GeometryInput = kPrimitivePoints; break;
        case GL_LINES: m_GeometryInput = kPrimitiveLines; break;
        case GL_LINE_STRIP: m_GeometryInput = kPrimitiveLineStrip; break;
        case GL_TRIANGLES: m_GeometryInput = kPrimitiveTriangles; break;
        case GL_TRIANGLE_STRIP: m_GeometryInput = kPrimitiveTriangleStrip; break;
        default:
            ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
            m_Api.DeleteProgram(m_Program);
            m_Program = 0;
            return false;
        }
    }
    return true;
}

GLuint LoadProgramBinaryGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const uint8_t* bytes, size_t size, const VelkaStr& vertex,
                             ChannelAssigns& channels)
{
    ProgramCacheEntryGLES entry;
    // The length goes to GL as a signed GLsizei, so a larger one is refused before a GL program is
    // created.
    if (!ParseProgramCacheFile(bytes, size, entry) || entry.length > static_cast<size_t>(INT32_MAX))
        return 0;
    GLuint program = api.gl.glCreateProgram();
    // Bind into a copy: a refused binary must leave the channels as they were.
    ChannelAssigns bound = channels;
    // Stays 0 when the text needs too many attributes, so that case and a rejected binary share
    // the cleanup below.
    GLint status = 0;
    if (BindVertexAttributeLocations(api, caps, vertex, bound, program))
    {
        api.gl.glProgramBinary(program, entry.format, entry.binary, static_cast<GLsizei>(entry.length));
        api.gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    }
    if (status == 0)
    {
        api.DeleteProgram(program);
        return 0;
    }
    channels = bound;
    return program;
}

bool GpuProgramGLES::LoadFromBinaryCache(const char* name, const VelkaStr& vertex, ChannelAssigns& channels)
{
    std::vector<uint8_t> bytes;
    if (!ReadProgramCacheFile(GetShaderCacheFolder(), name, bytes))
        return false;
    m_Program = LoadProgramBinaryGLES(m_Api, m_Caps, bytes.data(), bytes.size(), vertex, channels);
    return m_Program != 0;
}

void GpuProgramGLES::StoreInBinaryCache(const char* name)
{
    GLint length = 0;
    m_Api.gl.glGetProgramiv(m_Program, GL_PROGRAM_BINARY_LENGTH, &length);
    // Without a binary from the driver nothing is stored; the program itself remains usable.
    if (length <= 0)
        return;
    std::vector<uint8_t> binary(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    m_Api.gl.glGetProgramBinary(m_Program, length, &written, &format, binary.data());
    if (written <= 0 || written > length)
        return;
    WriteProgramCacheFile(GetShaderCacheFolder(), name, format, binary.data(), static_cast<size_t>(written));
}

GpuProgram* CreateGpuProgramGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text, CreateGpuProgramOutput& output,
                                 const char* name)
{
    return new GpuProgramGLES(api, caps, text, output, name);
}

/*
 * Turns a GLSL text into a linked program object with its parameter tables, then feeds that
 * program while the device draws. GfxDeviceGL::CreateGpuProgram stores the device in
 * s_ProgramDeviceGL, from where the creator function hands it to the GpuProgramGLSL constructor.
 * SetShadersThreadable makes a program current and sends its value buffer, SetShaderProperties
 * then overrides single parameters, and BeforeDrawCall sends the world matrices. These methods
 * share the device's record of the active program, its parameters and the bound handle. GL uniform
 * calls act on the program that is current, so SetShadersThreadable has to come before the other
 * two.
 */
#include "Runtime/GfxDevice/OpenGL/GL/GpuProgramGLSL.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace
{
constexpr uint32_t kGLSLCacheUnset = 0x7FC00000u; // a quiet NaN: never equal to a first value
constexpr int kGLSLNameCapacity = 1024;

// Parameters are stored under this index, not their text, which lets SetShaderProperties match
// them to block properties by comparing integers.
int32_t InternGLSLName(const char* name) { return Corvex::PropertyNameToIndex(name); }

void ReadGLSLInfoLog(GLhandleARB object, VelkaStr& log)
{
    GLint length = 0;
    gGL.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    log.clear();
    if (length < 1)
        return;
    // The buffer is zero filled and larger than the length GL reports, so the text assigned to the
    // log below ends in a terminator even if the driver writes the full length.
    dynamic_array<char> text(static_cast<size_t>(length) + 16, '\0', kMemTempAlloc);
    gGL.glGetInfoLogARB(object, length, nullptr, text.data());
    log = text.data();
}

struct GLSLBuiltinAttribute
{
    const char* attribute;
    const char* channel;
};
// The row number is the vertex component that ReadGLSLAttributes binds, so the order matters:
// gl_MultiTexCoord0 sits in row 4 and becomes component 4. The placeholder in row 3 keeps the
// texture coordinates from moving down by one. The twelve rows use components 0 to 11, and generic
// attributes start at 12.
const GLSLBuiltinAttribute kGLSLBuiltinAttributes[] = {
    {"gl_Vertex", "Vertex"},
    {"gl_Color", "Color"},
    {"gl_Normal", "Normal"},
    {"gl__unused__", ""},
    {"gl_MultiTexCoord0", "TexCoord"},
    {"gl_MultiTexCoord1", "TexCoord1"},
    {"gl_MultiTexCoord2", "TexCoord2"},
    {"gl_MultiTexCoord3", "TexCoord3"},
    {"gl_MultiTexCoord4", "TexCoord4"},
    {"gl_MultiTexCoord5", "TexCoord5"},
    {"gl_MultiTexCoord6", "TexCoord6"},
    {"gl_MultiTexCoord7", "TexCoord7"},
};

bool IsPrefix(const char* prefix, const char* text) { return std::strncmp(prefix, text, std::strlen(prefix)) == 0; }
} // namespace

void PrepareGLSLStageTexts(const char* text, size_t length, VelkaStr& vertex, VelkaStr& fragment)
{
    const VelkaStr source(text ? text : "", text ? length : 0);
    size_t at = 0;
    const size_t version = source.find("#version ");
    if (version != VelkaStr::npos)
    {
        // GLSL wants the version directive ahead of other code, so the defines go behind its line.
        // For a text that starts with "#version 120" and a newline, the newline is at index 12 and
        // the insertion point is 13.
        const size_t newline = source.find('\n', version);
        at = newline == VelkaStr::npos ? 0 : newline + 1;
    }
    // Defined as nothing, the precision qualifiers vanish in preprocessing, so a text that uses
    // them also compiles under language versions that lack them.
    static const char kPrecision[] = "#define highp\n#define mediump\n#define lowp\n";
    vertex = source.substr(0, at) + kPrecision + "#define VERTEX\n" + source.substr(at);
    fragment = source.substr(0, at) + kPrecision + "#define FRAGMENT\n" + source.substr(at);
}

// The null length array makes GL read the text up to its terminator. The compile status is not
// asked for here; CheckGLSLShader does that later.
GLhandleARB CompileGLSLShader(GLenum stage, const char* text)
{
    const GLhandleARB shader = gGL.glCreateShaderObjectARB(stage);
    const GLcharARB* texts[1] = {text};
    gGL.glShaderSourceARB(shader, 1, texts, nullptr);
    gGL.glCompileShaderARB(shader);
    return shader;
}

bool CheckGLSLShader(GLhandleARB& shader, int stage)
{
    GLint status = 0;
    gGL.glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    if (status == 1)
        return false;
    VelkaStr log;
    ReadGLSLInfoLog(shader, log);
    // A driver may fail without writing a log; then nothing is printed and only the return value
    // tells of the failure.
    if (!log.empty())
        WarningString(Format("GLSL shader load error (stage %i shader %i):\n%s\n", stage, static_cast<int>(shader), log.c_str()).c_str());
    gGL.glDeleteObjectARB(shader);
    // The handle is passed by reference so that this zero reaches the program's member, and the
    // destructor does not delete the same object a second time.
    shader = 0;
    return true;
}

bool CheckGLSLProgram(GLhandleARB& program)
{
    GLint status = 0;
    gGL.glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &status);
    if (status == 1)
        return false;
    VelkaStr log;
    ReadGLSLInfoLog(program, log);
    if (!log.empty())
        WarningString(Format("GLSL program load error (program %i):\n%s\n", static_cast<int>(program), log.c_str()).c_str());
    gGL.glDeleteObjectARB(program);
    // As with the shaders, the cleared handle keeps the destructor away from it. A zero program
    // also makes SetShadersThreadable take its path without a program.
    program = 0;
    return true;
}

GpuProgramGLSL::GpuProgramGLSL(GfxDeviceGL& device, const VelkaStr& text, CreateGpuProgramOutput& output) : m_Device(device)
{
    m_ImplementationID = kGpuProgramKindLegacyGLSL;
    m_Reserved = 2;
    // An empty text leaves all three handles at zero and does not set the not supported flag. No
    // parameters or channels are created in the output.
    if (text.empty())
        return;
    // Listed extension, missing entry points: the feature is absent.
    if (gGL.glCreateShaderObjectARB == nullptr || gGL.glCreateProgramObjectARB == nullptr || gGL.glGetObjectParameterivARB == nullptr)
    {
        m_NotSupported = true;
        return;
    }
    if (!CompileAndLinkGLSL(text))
    {
        m_NotSupported = true;
        return;
    }
    // Only a linked program gets this far, so a failed one leaves the output without parameters.
    // The order is fixed: the uniforms fill params, and the cache size is computed from the
    // locations found there.
    GpuProgramParameters& params = output.CreateParams();
    ReadGLSLUniforms(params);
    SizeUniformCache(params);
    ReadGLSLAttributes(output.CreateChannelAssigns());
    // ReadGLSLUniforms numbers texture units from 0 without a limit, so the count is compared with
    // the hardware here. With 16 units, a 17th sampler flags the program, while its GL objects
    // live on until the destructor.
    if (static_cast<int>(params.GetTextures().size()) > gGraphicsCaps.maxTexImageUnits)
        m_NotSupported = true;
}

// A handle is zero when construction stopped before creating the object or when a failed check
// already deleted it. The nonzero ones left behind by a partly failed build are released here.
GpuProgramGLSL::~GpuProgramGLSL()
{
    if (gGL.glDeleteObjectARB == nullptr)
        return;
    if (m_VertexShader != 0)
        gGL.glDeleteObjectARB(m_VertexShader);
    if (m_FragmentShader != 0)
        gGL.glDeleteObjectARB(m_FragmentShader);
    if (m_Program != 0)
        gGL.glDeleteObjectARB(m_Program);
}

bool GpuProgramGLSL::CompileAndLinkGLSL(const VelkaStr& text)
{
    VelkaStr vertex, fragment;
    PrepareGLSLStageTexts(text.c_str(), text.size(), vertex, fragment);
    m_VertexShader = CompileGLSLShader(GL_VERTEX_SHADER_ARB, vertex.c_str());
    m_FragmentShader = CompileGLSLShader(GL_FRAGMENT_SHADER_ARB, fragment.c_str());
    m_Program = gGL.glCreateProgramObjectARB();
    gGL.glAttachObjectARB(m_Program, m_VertexShader);
    gGL.glAttachObjectARB(m_Program, m_FragmentShader);
    gGL.glLinkProgramARB(m_Program);
    // Both compiles and the link are issued before a status is read. The shaders are checked
    // before the program, so a compile error is reported by its own log and the link error that
    // follows from it is not printed. An early return leaves the other handles to the destructor.
    if (CheckGLSLShader(m_VertexShader, 1))
        return false;
    if (CheckGLSLShader(m_FragmentShader, 2))
        return false;
    return !CheckGLSLProgram(m_Program);
}

// Walks the active uniforms and files each supported one as a texture, vector or matrix parameter
// under its GL location. Arrays are split into one parameter per element, named without brackets:
// "lights[2]" is registered as "lights2".
void GpuProgramGLSL::ReadGLSLUniforms(GpuProgramParameters& params)
{
    // The program must be current because glUniform1iARB below writes the sampler units into it.
    // The core entry point is preferred where it is loaded.
    if (gGL.glUseProgram)
        gGL.glUseProgram(m_Program);
    else
        gGL.glUseProgramObjectARB(m_Program);
    // The bind above went past the device's own record. Without this call the next
    // SetShadersThreadable could take its old program for bound and skip the bind.
    m_Device.ForgetActiveProgram();
    GLint count = 0;
    gGL.glGetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_UNIFORMS_ARB, &count);
    int textureUnits = 0;
    for (GLint i = 0; i < count; ++i)
    {
        char name[kGLSLNameCapacity] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gGL.glGetActiveUniformARB(m_Program, static_cast<GLuint>(i), kGLSLNameCapacity, &length, &size, &type, name);
        name[kGLSLNameCapacity - 1] = '\0';
        // Names with this prefix are reserved for GL's built-in state, which is not set through
        // uniform locations.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        const GLint location = gGL.glGetUniformLocationARB(m_Program, name);
        const unsigned nameLength = static_cast<unsigned>(std::strlen(name));
        bool endsWithIndex0 = false;
        const bool isArray = IsArrayUniformName(name, nameLength, size, &endsWithIndex0);
        VelkaStr base = name;
        VelkaStr paramName = name;
        if (isArray)
        {
            if (size >= 100)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                // The clamp keeps the first 99 elements, 0 to 98, and the uniform stays usable
                // after the error is logged.
                size = kGLSLMaxArrayElements;
            }
            if (endsWithIndex0)
            {
                // Cuts the three characters "[0]": "lights[0]" has 9 characters, so base becomes
                // "lights" and the parameter name "lights0".
                base = VelkaStr(name, nameLength - 3);
                paramName = base + "0";
            }
        }
        int kind = -1; // 0 vector, 1 matrix, 2 texture
        int valueType = 0, columns = 0;
        TextureDimension dimension = kTexDim2D;
        switch (type)
        {
        case GL_FLOAT:
            kind = 0;
            columns = 1;
            break;
        case GL_FLOAT_VEC2_ARB:
            kind = 0;
            columns = 2;
            break;
        case GL_FLOAT_VEC3_ARB:
            kind = 0;
            columns = 3;
            break;
        case GL_FLOAT_VEC4_ARB:
            kind = 0;
            columns = 4;
            break;
        case GL_INT:
            kind = 0;
            valueType = 1;
            columns = 1;
            break;
        case GL_INT_VEC2_ARB:
            kind = 0;
            valueType = 1;
            columns = 2;
            break;
        case GL_INT_VEC3_ARB:
            kind = 0;
            valueType = 1;
            columns = 3;
            break;
        case GL_INT_VEC4_ARB:
            kind = 0;
            valueType = 1;
            columns = 4;
            break;
        case GL_BOOL_ARB:
            kind = 0;
            valueType = 2;
            columns = 1;
            break;
        case GL_BOOL_VEC2_ARB:
            kind = 0;
            valueType = 2;
            columns = 2;
            break;
        case GL_BOOL_VEC3_ARB:
            kind = 0;
            valueType = 2;
            columns = 3;
            break;
        case GL_BOOL_VEC4_ARB:
            kind = 0;
            valueType = 2;
            columns = 4;
            break;
        case GL_FLOAT_MAT4_ARB: kind = 1; break;
        case GL_SAMPLER_2D_ARB:
        case GL_SAMPLER_2D_SHADOW_ARB:
        case GL_SAMPLER_2D_RECT_ARB:
            kind = 2;
            dimension = kTexDim2D;
            break;
        case GL_SAMPLER_3D_ARB:
            kind = 2;
            dimension = kTexDim3D;
            break;
        case GL_SAMPLER_CUBE_ARB:
            kind = 2;
            dimension = kTexDimCube;
            break;
        default: break;
        }
        // Types without a case above, such as 3x3 matrices, stay at -1 and get no parameter.
        if (kind < 0)
            continue;
        if (kind == 2)
        {
            // Units are handed out in the order GL lists the samplers. The unit is stored in the
            // program object, so one write at load time is enough; applying textures later only
            // has to bind to the same unit number.
            gGL.glUniform1iARB(location, textureUnits);
            params.AddTextureParam(InternGLSLName(paramName.c_str()), textureUnits, -1, dimension, nullptr);
            ++textureUnits;
            continue;
        }
        auto add = [&](const char* parameterName, GLint at) {
            if (kind == 0)
                params.AddVectorParam(InternGLSLName(parameterName), valueType, at, columns, -1, nullptr);
            else
                params.AddMatrixParam(parameterName, InternGLSLName(parameterName), 0, at, 4, 4, -1, nullptr);
        };
        const int elements = isArray ? size : 1;
        if (elements <= 1)
        {
            add(paramName.c_str(), location);
            continue;
        }
        for (int e = 0; e < elements; ++e)
        {
            char element[kGLSLNameCapacity + 16];
            std::snprintf(element, sizeof(element), "%s[%d]", base.c_str(), e);
            // Each element's location is asked for by name, "lights[1]" for the second, instead of
            // being counted up from the first.
            const GLint elementLocation = gGL.glGetUniformLocationARB(m_Program, element);
            // GL gives no location for an element that is not active. The ones after it keep their
            // own number, so dropping element 1 still leaves "lights2" as "lights2".
            if (elementLocation == -1)
                continue;
            std::snprintf(element, sizeof(element), "%s%d", base.c_str(), e);
            add(element, elementLocation);
        }
    }
}

// Makes room for four floats per location plus a whole matrix at the highest one. With 5 as the
// highest location the size is 5 * 4 + 16 = 36, and a matrix there fills floats 20 to 35. Without
// parameters it is 16.
void GpuProgramGLSL::SizeUniformCache(const GpuProgramParameters& params)
{
    int highest = 0;
    for (const ValueParameter& value : params.GetValues())
        highest = std::max(highest, static_cast<int>(value.index));
    // Built-in matrices are kept apart from the plain values but go through SendMatrix too, so
    // their locations count. Starting from zero makes negative locations drop out.
    for (const BuiltinMatrixParamSlots::Entry& entry : params.GetBuiltinMatrices().entries)
        highest = std::max(highest, static_cast<int>(entry.location));
    const size_t floats = static_cast<size_t>(highest) * 4 + 16;
    float unset;
    // The bits are copied because converting the integer would give an ordinary large number
    // instead of the NaN.
    std::memcpy(&unset, &kGLSLCacheUnset, sizeof(unset));
    m_Cache.resize_initialized(floats, unset);
}

// Connects each active vertex attribute to a shader channel. Built-in attributes take channel and
// component from the table; others are looked up by their own name and use the component 12 +
// location, so location 3 gives 15.
void GpuProgramGLSL::ReadGLSLAttributes(ChannelAssigns& channels)
{
    GLint count = 0;
    gGL.glGetObjectParameterivARB(m_Program, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, &count);
    for (GLint i = 0; i < count; ++i)
    {
        char name[kGLSLNameCapacity] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gGL.glGetActiveAttribARB(m_Program, static_cast<GLuint>(i), kGLSLNameCapacity, &length, &size, &type, name);
        name[kGLSLNameCapacity - 1] = '\0';
        int component = -1;
        const char* channelName = name;
        if (std::strncmp(name, "gl_", 3) != 0)
        {
            const GLint location = gGL.glGetAttribLocationARB(m_Program, name);
            component = location >= 0 ? 12 + location : -1;
        }
        else
        {
            channelName = nullptr;
            for (int row = 0; row < static_cast<int>(sizeof(kGLSLBuiltinAttributes) / sizeof(kGLSLBuiltinAttributes[0])); ++row)
                if (IsPrefix(kGLSLBuiltinAttributes[row].attribute, name))
                {
                    component = row;
                    channelName = kGLSLBuiltinAttributes[row].channel;
                    break;
                }
            // No table row matched, as for gl_SecondaryColor. The attribute is reported and left
            // unbound, and the loop goes on with the rest.
            if (channelName == nullptr)
            {
                ErrorString((VelkaStr("Unrecognized vertex attribute: ") + name).c_str());
                continue;
            }
        }
        const ShaderChannel channel = ShaderChannelFromName(channelName);
        if (channel != kShaderChannelNone)
            channels.Bind(channel, component);
    }
}

// The program must be current. Uniform values belong to the program object, which is why the cache
// is a member here and stays valid while other programs are bound. A location past the end of the
// cache is sent without a comparison.
void GpuProgramGLSL::SendMatrix(int location, const float* values)
{
    if (location < 0)
        return;
    if (gGraphicsCaps.legacyGL.isATI)
    {
        const size_t at = static_cast<size_t>(location) * 4;
        if (at + 16 <= m_Cache.size())
        {
            if (std::memcmp(m_Cache.data() + at, values, 16 * sizeof(float)) == 0)
                return;
            std::memcpy(m_Cache.data() + at, values, 16 * sizeof(float));
        }
    }
    gGL.glUniformMatrix4fvARB(location, 1, GL_FALSE, values);
}

// Columns outside 1 to 4 are ignored, since ints holds four values and the switches treat whatever
// is left as four. Only the used columns are compared and stored.
void GpuProgramGLSL::SendVector(int location, int type, int columns, const float* values)
{
    if (location < 0 || columns < 1 || columns > 4)
        return;
    if (gGraphicsCaps.legacyGL.isATI)
    {
        const size_t at = static_cast<size_t>(location) * 4;
        if (at + 4 <= m_Cache.size())
        {
            if (std::memcmp(m_Cache.data() + at, values, static_cast<size_t>(columns) * sizeof(float)) == 0)
                return;
            std::memcpy(m_Cache.data() + at, values, static_cast<size_t>(columns) * sizeof(float));
        }
    }
    // Integers and booleans also arrive as floats and are cut toward zero, so 2.7 is sent as 2.
    // The cache above holds the floats from before this conversion.
    if (type == 1 || type == 2)
    {
        GLint ints[4];
        for (int c = 0; c < columns; ++c)
            ints[c] = static_cast<GLint>(values[c]);
        switch (columns)
        {
        case 1: gGL.glUniform1ivARB(location, 1, ints); break;
        case 2: gGL.glUniform2ivARB(location, 1, ints); break;
        case 3: gGL.glUniform3ivARB(location, 1, ints); break;
        default: gGL.glUniform4ivARB(location, 1, ints); break;
        }
        return;
    }
    switch (columns)
    {
    case 1: gGL.glUniform1fvARB(location, 1, values); break;
    case 2: gGL.glUniform2fvARB(location, 1, values); break;
    case 3: gGL.glUniform3fvARB(location, 1, values); break;
    default: gGL.glUniform4fvARB(location, 1, values); break;
    }
}

// The buffer has no names or offsets: its entries must lie in the order of params.GetValues(). A
// vector takes kVectorBytes; a matrix takes a 4 byte float count and then its floats, so a full
// one takes 4 + 64 = 68 bytes.
const uint8_t* GpuProgramGLSL::ApplyValues(const GpuProgramParameters& params, const uint8_t* buffer)
{
    const uint8_t* at = buffer;
    for (const ValueParameter& value : params.GetValues())
    {
        if (!value.isMatrix)
        {
            float v[4];
            std::memcpy(v, at, sizeof(v));
            SendVector(value.index, value.type, value.colCount, v);
            at += GpuProgramParameters::kVectorBytes;
            continue;
        }
        int32_t floatCount = 0;
        std::memcpy(&floatCount, at, 4);
        at += 4;
        const int n = floatCount < 0 ? 0 : floatCount;
        float m[16] = {};
        // At most 16 floats are used and missing ones stay zero, but the next line steps over the
        // full stated count, so the entries that follow are still read from the right place.
        std::memcpy(m, at, static_cast<size_t>(n < 16 ? n : 16) * 4);
        at += static_cast<size_t>(n) * 4;
        SendMatrix(value.index, m);
    }
    return at;
}

void GpuProgramGLSL::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer)
{
    const uint8_t* at = ApplyValues(params, buffer);
    // The texture data starts where the values end, so the position returned by ApplyValues has to
    // be exact.
    if (!params.GetTextures().empty())
        params.ApplyTextures(at, m_Device, kShaderFragment);
}

// The device's program operations.

namespace
{
// The device whose CreateGpuProgram runs.
GfxDeviceGL* s_ProgramDeviceGL = nullptr;
} // namespace

GpuProgram* CreateGpuProgramOfDeviceGL(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput& output)
{
    // The pointer is set only while GfxDeviceGL::CreateGpuProgram runs, so a call from elsewhere
    // gets no program.
    if (s_ProgramDeviceGL == nullptr)
        return nullptr;
    return VELKA_NEW(GpuProgramGLSL, kMemGfxDevice)(*s_ProgramDeviceGL, text, output);
}

GpuProgram* GfxDeviceGL::CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output)
{
    if (GetGpuProgramSource(source.c_str(), source.size(), nullptr) != kGpuProgramSourceGLSL)
        return GfxDevice::CreateGpuProgram(source, output);
    // The installed creator makes the program for this device, during this call only.
    GfxDeviceGL* const previousDevice = s_ProgramDeviceGL;
    s_ProgramDeviceGL = this;
    GpuProgram* program = CreateGpuProgramForDevice(*this, source, output);
    // Restoring the earlier pointer instead of null keeps an outer call working if creations are
    // nested.
    s_ProgramDeviceGL = previousDevice;
    return program;
}

// Used when the GL binding no longer matches the record. The value -1 equals neither a program
// handle nor 0, so the next SetShadersThreadable issues its bind or unbind. The matrices point to
// the empty set, so no pointer into old parameters remains.
void GfxDeviceGL::ForgetActiveProgram()
{
    m_ActiveProgram = nullptr;
    m_ActiveParams = nullptr;
    m_BoundProgram = -1;
    m_BuiltinMatrices = &m_NoBuiltinMatrices;
}

// Only the vertex slot is read, because one linked object holds both stages. The parameters are
// borrowed, not copied, and must live as long as the program stays active.
void GfxDeviceGL::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                       const GpuProgramParameters* const params[kShaderTypeCount],
                                       const uint8_t* const paramBuffers[kShaderTypeCount])
{
    GpuProgram* program = programs[kShaderVertex];
    // The kind is tested before the cast; a program of another kind is handled like none at all.
    GpuProgramGLSL* glsl =
        program != nullptr && program->m_ImplementationID == kGpuProgramKindLegacyGLSL ? static_cast<GpuProgramGLSL*>(program) : nullptr;
    m_ActiveProgram = glsl;
    m_ActiveParams = glsl ? params[kShaderVertex] : nullptr;
    if (glsl != nullptr && glsl->GetProgram() != 0 && m_ActiveParams != nullptr)
    {
        if (static_cast<int64_t>(glsl->GetProgram()) != m_BoundProgram)
        {
            gGL.glUseProgramObjectARB(glsl->GetProgram());
            m_BoundProgram = glsl->GetProgram();
        }
        // Comes after the bind, since the uniform calls inside write to the current program. It
        // runs even if the bind was skipped, because the values may differ.
        glsl->ApplyGpuProgram(*m_ActiveParams, paramBuffers[kShaderVertex]);
        m_BuiltinMatrices = &m_ActiveParams->GetBuiltinMatrices();
        return;
    }
    m_ActiveProgram = nullptr;
    m_ActiveParams = nullptr;
    // Returns GL to drawing without a program object. The call is made once; later calls find 0
    // recorded and skip it.
    if (m_BoundProgram != 0 && gGL.glUseProgramObjectARB)
    {
        gGL.glUseProgramObjectARB(0);
        m_BoundProgram = 0;
    }
    m_BuiltinMatrices = &m_NoBuiltinMatrices;
}

// Sends the world matrix and its inverse just ahead of the draw, as m_World can change while the
// program stays bound. The inverse is computed only if the program has a location for it.
void GfxDeviceGL::BeforeDrawCall()
{
    if (m_ActiveProgram == nullptr || m_BuiltinMatrices == nullptr)
        return;
    const BuiltinMatrixParamSlots::Entry& world = m_BuiltinMatrices->entries[kShaderInstanceMatM];
    if (world.location >= 0)
        m_ActiveProgram->SendMatrix(world.location, m_World.GetPtr());
    const BuiltinMatrixParamSlots::Entry& inverse = m_BuiltinMatrices->entries[kShaderInstanceMatInvM];
    if (inverse.location >= 0)
    {
        Matrix4x4f inverted;
        Matrix4x4f::Invert_General3D(m_World, inverted);
        m_ActiveProgram->SendMatrix(inverse.location, inverted.GetPtr());
    }
}

void GfxDeviceGL::SetShaderProperties(const MaterialPropertyBlock& properties)
{
    if (m_ActiveProgram == nullptr || m_ActiveParams == nullptr)
        return;
    const float* values = properties.GetBufferBegin();
    const size_t valueCount = static_cast<size_t>(properties.GetBufferEnd() - values);
    for (const MaterialPropertyBlock::Property* p = properties.GetPropertiesBegin(); p != properties.GetPropertiesEnd(); ++p)
    {
        const size_t floats = static_cast<size_t>(p->rows) * p->cols;
        // Written as a subtraction so that a large offset cannot wrap around. With 20 values,
        // offset 10 and 16 floats, 16 is more than the remaining 10 and the property is skipped.
        if (p->offset > valueCount || floats > valueCount - p->offset)
            continue;
        const float* value = values + p->offset;
        if (p->texDim != 0)
        {
            for (const TextureParameter& texture : m_ActiveParams->GetTextures())
                if (texture.name == p->name.index && texture.dimension == static_cast<TextureDimension>(p->texDim))
                {
                    TextureID id;
                    // A texture property keeps its ID as raw bytes in the float buffer, so it is
                    // copied out and not converted.
                    std::memcpy(&id, value, sizeof(id));
                    const GfxTextureParam param = {texture.unit, texture.sampler, id};
                    SetTextures(kShaderFragment, 1, &param);
                    break;
                }
            continue;
        }
        for (const ValueParameter& parameter : m_ActiveParams->GetValues())
        {
            if (parameter.name != p->name.index)
                continue;
            // The shapes must agree: a matrix parameter takes only a 4x4 property and a vector
            // only a single row. Otherwise the parameter keeps its value.
            if (parameter.isMatrix && p->rows == 4 && p->cols == 4)
                m_ActiveProgram->SendMatrix(parameter.index, value);
            else if (!parameter.isMatrix && p->rows == 1)
            {
                float v[4] = {};
                // Short rows are padded with zeros, so SendVector can read as many columns as the
                // parameter declares.
                std::memcpy(v, value, std::min<size_t>(floats, 4) * sizeof(float));
                m_ActiveProgram->SendVector(parameter.index, parameter.type, parameter.colCount, v);
            }
            break;
        }
    }
}

// Vertex and fragment are linked into one object, so both get the same answer; the three stages
// named here are not part of such a program.
bool GfxDeviceGL::IsShaderActive(ShaderType stage) const
{
    if (stage == kShaderGeometry || stage == kShaderHull || stage == kShaderDomain)
        return false;
    return m_ActiveProgram != nullptr;
}

// The record is dropped before the program is freed. GL may give a deleted handle to a new
// program, and a stale m_BoundProgram would then make SetShadersThreadable skip a bind that is
// needed.
void GfxDeviceGL::DestroySubProgram(Corvex::SubProgram* subProgram)
{
    if (subProgram == nullptr)
        return;
    GpuProgram* program = subProgram->GetGpuProgram();
    if (program != nullptr && program->m_ImplementationID == kGpuProgramKindLegacyGLSL &&
        static_cast<int64_t>(static_cast<GpuProgramGLSL*>(program)->GetProgram()) == m_BoundProgram)
        ForgetActiveProgram();
    FreeSubProgram(subProgram);
}

void GfxDeviceGL::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    if (program == m_ActiveProgram)
    {
        m_ActiveProgram = nullptr;
        m_ActiveParams = nullptr;
    }
    GfxDevice::DestroyGpuProgram(program);
}

/*
 * Turns a linked program's active uniforms into named parameters, then uploads packed values to
 * them. Reflection runs in a fixed order: uniform blocks, atomic counter bindings, the uniform
 * loop, then storage blocks, because the loop looks up counter bindings and the last step uses the
 * counters the loop collected. BuildUniformValueCacheGLES sizes a cache from the resulting value
 * parameters, and both ApplyParametersGLES and SetUniformCached test it before uploading a vector.
 * The uniform calls act on the program in use, so the cache passed in has to be that program's.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/UniformsGLES.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GlslPatchingGLES.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr size_t kUniformNameCapacity = 1024;
constexpr int kMaxUniformArray = 99;

struct BuiltinUniformRow
{
    char glsl[48];
    char engine[40];
};

// The 22 rows, the light rows over indices 0-3.
const std::vector<BuiltinUniformRow>& BuiltinUniformRows()
{
    // Built once and never deleted or changed, so the name pointers TranslateBuiltinUniformName
    // hands out stay valid for the whole run.
    static const std::vector<BuiltinUniformRow>* rows = [] {
        auto* table = new std::vector<BuiltinUniformRow>;
        auto add = [&](const char* glsl, const char* engine) {
            BuiltinUniformRow row{};
            std::snprintf(row.glsl, sizeof(row.glsl), "%s", glsl);
            std::snprintf(row.engine, sizeof(row.engine), "%s", engine);
            table->push_back(row);
        };
        add("gl_ProjectionMatrix", "glstate_matrix_projection");
        add("gl_ModelViewProjectionMatrix", "glstate_matrix_mvp");
        add("gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0");
        add("gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0");
        add("gl_ModelViewMatrix", "glstate_matrix_modelview0");
        const char* fields[][2] = {{"diffuse", "velka_LightColor"},
                                   {"position", "velka_LightPosition"},
                                   {"spotDirection", "velka_SpotDirection"},
                                   {"atten", "velka_LightAtten"}};
        for (const auto& field : fields)
            for (int i = 0; i < 4; ++i)
            {
                char glsl[48], engine[40];
                // Each field gets one row per light: i = 2 with "diffuse" pairs
                // _glesLightSource[2].diffuse with velka_LightColor2.
                std::snprintf(glsl, sizeof(glsl), "_glesLightSource[%d].%s", i, field[0]);
                std::snprintf(engine, sizeof(engine), "%s%d", field[1], i);
                add(glsl, engine);
            }
        add("_glesLightModel.ambient", "glstate_lightmodel_ambient");
        return table;
    }();
    return *rows;
}

int32_t InternName(const char* name) { return Corvex::PropertyNameToIndex(name); }

// Length 4 is the shortest match, one character before the suffix: "a[0]" passes and a bare "[0]"
// does not.
bool EndsWithIndex0(const char* name, size_t length) { return length >= 4 && std::strcmp(name + length - 3, "[0]") == 0; }

struct VectorTypeGLES
{
    GLenum type;
    int valueType;
    int columns;
};
// Maps a GL type to the value type and column count handed to AddVectorParam. On upload, value
// type 0 selects the float calls and the others the integer calls.
constexpr VectorTypeGLES kVectorTypesGLES[] = {
    {GL_FLOAT, 0, 1},        {GL_FLOAT_VEC2, 0, 2},        {GL_FLOAT_VEC3, 0, 3},        {GL_FLOAT_VEC4, 0, 4},
    {GL_INT, 1, 1},          {GL_INT_VEC2, 1, 2},          {GL_INT_VEC3, 1, 3},          {GL_INT_VEC4, 1, 4},
    {GL_UNSIGNED_INT, 5, 1}, {GL_UNSIGNED_INT_VEC2, 5, 2}, {GL_UNSIGNED_INT_VEC3, 5, 3}, {GL_UNSIGNED_INT_VEC4, 5, 4},
    {GL_BOOL, 2, 1},         {GL_BOOL_VEC2, 2, 2},         {GL_BOOL_VEC3, 2, 3},         {GL_BOOL_VEC4, 2, 4},
};

// Gives 0 for a type outside the switch, which the uniform loop takes as not a sampler, so such a
// uniform gets no texture unit.
int SamplerDimension(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW: return kTexDim2D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW: return kTexDimCube;
    case GL_SAMPLER_3D: return kTexDim3D;
    default: return 0;
    }
}

bool IsImageUniformTypeGLES(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: return true;
    default: return false;
    }
}

constexpr char kAtomicCounterSuffixGLES[] = "_counter";
constexpr size_t kAtomicCounterSuffixLengthGLES = sizeof(kAtomicCounterSuffixGLES) - 1;

// A hidden counter "<buffer>_counter", kept until its storage block is met.
struct AtomicCounterGLES
{
    int32_t name;
    int32_t binding;
    int32_t offset;
};

// Storage blocks and atomic counters need the program-interface queries.
bool HasStorageReflectionGLES(const ApiGLES& api)
{
    return api.Caps().hasCompute && api.gl.glGetProgramInterfaceiv != nullptr && api.gl.glGetProgramResourceiv != nullptr &&
           api.gl.glGetProgramResourceName != nullptr;
}

GLint ProgramResourceBindingGLES(ApiGLES& api, GLuint program, GLenum programInterface, GLint index)
{
    const GLenum property = GL_BUFFER_BINDING;
    // A query that writes nothing yields -1 rather than a stray value.
    GLint binding = -1;
    api.gl.glGetProgramResourceiv(program, programInterface, static_cast<GLuint>(index), 1, &property, 1, nullptr, &binding);
    return binding;
}

GLint ActiveProgramResourcesGLES(ApiGLES& api, GLuint program, GLenum programInterface)
{
    GLint count = 0;
    api.gl.glGetProgramInterfaceiv(program, programInterface, GL_ACTIVE_RESOURCES, &count);
    return count < 0 ? 0 : count;
}

void ReflectAtomicCounterBuffers(ApiGLES& api, GLuint program, GpuProgramParameters& params)
{
    params.ClearAtomicCounterBindings();
    const GLint buffers = ActiveProgramResourcesGLES(api, program, GL_ATOMIC_COUNTER_BUFFER);
    // Entries are added in buffer index order, so a counter's buffer index can later pick its
    // binding straight from this list.
    for (GLint i = 0; i < buffers; ++i)
        params.AddAtomicCounterBinding(ProgramResourceBindingGLES(api, program, GL_ATOMIC_COUNTER_BUFFER, i));
}

void ReflectStorageBlocks(ApiGLES& api, GLuint program, GpuProgramParameters& params, const std::vector<AtomicCounterGLES>& counters)
{
    // The GL renderers all index buffer parameters by binding.
    const int renderer = IsESLevelGLES(api.Caps().level) ? 11 : 17;
    const GLint blocks = ActiveProgramResourcesGLES(api, program, GL_SHADER_STORAGE_BLOCK);
    for (GLint i = 0; i < blocks; ++i)
    {
        char name[kUniformNameCapacity + 1] = {};
        GLsizei length = 0;
        api.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), kUniformNameCapacity, &length, name);
        name[kUniformNameCapacity] = '\0';
        const GLint binding = ProgramResourceBindingGLES(api, program, GL_SHADER_STORAGE_BLOCK, i);
        const int32_t interned = InternName(name);
        int32_t counterBinding = -1;
        int32_t counterOffset = 0;
        // A counter was stored under its name with the suffix cut off, so equal interned names
        // join it to the block. The first match wins, and a block without a counter passes -1 and
        // 0.
        for (const AtomicCounterGLES& counter : counters)
            if (counter.name == interned)
            {
                counterBinding = counter.binding;
                counterOffset = counter.offset;
                break;
            }
        params.AddBufferParam(renderer, binding, interned, counterBinding, counterOffset, nullptr);
    }
}

// One uniform's reflection state: the name buffer (with "[0]" replaced by
// "0" for arrays) and where element numbers go.
struct UniformReflectionGLES
{
    ApiGLES& api;
    GLuint program;
    GpuProgramParameters& params;
    char name[kUniformNameCapacity + 4];
    // Length of the name before its element number: "_Colors[0]" is stored as "_Colors0" with
    // elementAt 7, so element 2 becomes "_Colors2" as a property and "_Colors[2]" when GL is
    // asked.
    size_t elementAt;
    int arraySize;
    // For a block member or an atomic counter this holds the byte offset instead of a GL location.
    int location;
    int block;

    void ElementName(int i, char* out, size_t capacity) const
    {
        std::snprintf(out, capacity, "%.*s%d", static_cast<int>(elementAt), name, i);
    }
    GLint ElementLocation(int i) const
    {
        char bracketed[kUniformNameCapacity + 16];
        std::snprintf(bracketed, sizeof(bracketed), "%.*s[%d]", static_cast<int>(elementAt), name, i);
        return api.gl.glGetUniformLocation(program, bracketed);
    }

    void AddVector(int valueType, int columns, const char* translated)
    {
        if (arraySize <= 1)
        {
            params.AddVectorParam(InternName(translated), valueType, location, columns, block, nullptr);
            return;
        }
        char base[kUniformNameCapacity + 4];
        std::snprintf(base, sizeof(base), "%.*s", static_cast<int>(elementAt), name);
        const GLint baseLocation = api.gl.glGetUniformLocation(program, base);
        // The whole array is entered under its bare name with 0 columns, before its elements,
        // which carry the real column count.
        params.AddVectorParam(InternName(base), valueType, baseLocation != -1 ? baseLocation : location, 0, block, nullptr);
        for (int i = 0; i < arraySize; ++i)
        {
            char element[kUniformNameCapacity + 8];
            ElementName(i, element, sizeof(element));
            // A block member has no location, so its elements step from the block offset by 16
            // bytes, the std140 array stride: offset 32 puts element 2 at 64.
            const GLint elementLocation = baseLocation != -1 ? ElementLocation(i) : location + 16 * i;
            params.AddVectorParam(InternName(element), valueType, elementLocation, columns, block, nullptr);
        }
    }

    void AddMatrix(int size, const char* translated)
    {
        if (arraySize <= 1)
        {
            params.AddMatrixParam(translated, InternName(translated), 0, location, size, size, block, nullptr);
            return;
        }
        // Unlike vector arrays, matrix arrays get no entry for the bare name; each element is
        // entered on its own.
        for (int i = 0; i < arraySize; ++i)
        {
            char element[kUniformNameCapacity + 8];
            ElementName(i, element, sizeof(element));
            params.AddMatrixParam(element, InternName(element), 0, ElementLocation(i), size, size, block, nullptr);
        }
    }
};

void ReflectUniformBlocks(ApiGLES& api, GLuint program, GpuProgramParameters& params)
{
    GLint blocks = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i)
    {
        char name[kUniformNameCapacity + 1] = {};
        GLsizei length = 0;
        api.gl.glGetActiveUniformBlockName(program, static_cast<GLuint>(i), kUniformNameCapacity, &length, name);
        GLint size = 0;
        api.gl.glGetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // Block i takes binding point i, the same number that is entered for the constant buffer
        // and that member uniforms report as their block index.
        api.gl.glUniformBlockBinding(program, static_cast<GLuint>(i), static_cast<GLuint>(i));
        params.AddConstantBuffer(InternName(name), i, size);
    }
}
// Compares the first count words with the cache entry, bit for bit (so NaN
// payloads and -0 count as changes), and takes them in when they differ.
inline bool CachedVectorUnchangedGLES(uint8_t* entry, const void* value, int count)
{
    // Both loads read 16 bytes whatever count is, so value needs four readable words. They are
    // unaligned loads because a packed vector may follow a matrix: a 4-byte count and 16 floats
    // take 68 bytes, which leaves the next vector off a 16-byte boundary.
    const __m128i now = _mm_loadu_si128(static_cast<const __m128i*>(value));
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entry));
    const int equal = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(now, old)));
    // One bit per compared word: count 3 gives 7, so a difference in the fourth word alone (equal
    // = 7) still counts as unchanged.
    const int needed = (1 << count) - 1;
    if ((equal & needed) == needed)
        return true;
    if (count == 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entry), now);
    else
        std::memcpy(entry, value, static_cast<size_t>(count) * 4);
    // By now the entry holds the new value, so the caller has to upload it; otherwise later calls
    // would skip a value GL never received.
    return false;
}

void UploadUniformVectorGLES(ApiGLES& api, int type, int location, int count, const float values[4])
{
    if (type == 0)
    {
        switch (count)
        {
        case 1: api.gl.glUniform1fv(location, 1, values); break;
        case 2: api.gl.glUniform2fv(location, 1, values); break;
        case 3: api.gl.glUniform3fv(location, 1, values); break;
        default: api.gl.glUniform4fv(location, 1, values); break;
        }
        return;
    }
    // All four floats are converted whatever count is, so values needs four readable elements.
    GLint integers[4];
    for (int i = 0; i < 4; ++i)
    {
        // Truncation, kept within range so the conversion is defined.
        const float v = values[i];
        // 2147483520 is the largest float below 2^31, so every larger value is caught before the
        // cast. NaN is tested first because it fails both comparisons. NaN gives 0, 3.9 gives 3,
        // -3.9 gives -3 and 3e9 gives INT32_MAX.
        integers[i] = v != v ? 0 : v >= 2147483520.0f ? INT32_MAX : v <= -2147483648.0f ? INT32_MIN : static_cast<GLint>(v);
    }
    switch (count)
    {
    case 1: api.gl.glUniform1iv(location, 1, integers); break;
    case 2: api.gl.glUniform2iv(location, 1, integers); break;
    case 3: api.gl.glUniform3iv(location, 1, integers); break;
    default: api.gl.glUniform4iv(location, 1, integers); break;
    }
}
} // namespace

const char* TranslateBuiltinUniformName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const BuiltinUniformRow& row : BuiltinUniformRows())
        if (std::strcmp(row.glsl, name) == 0)
            return row.engine;
    // The result points into the caller's string, so it lives no longer than name does:
    // "hlslcc_zcmp_ShadowMap" gives "_ShadowMap".
    if (std::strncmp(name, "hlslcc_zcmp", 11) == 0)
        return name + 11;
    return nullptr;
}

void ReflectProgramUniformsGLES(ApiGLES& api, GLuint program, GpuProgramParameters& params, bool hasUniformBuffers)
{
    if (hasUniformBuffers && api.gl.glGetActiveUniformBlockName != nullptr)
        ReflectUniformBlocks(api, program, params);
    const bool storage = HasStorageReflectionGLES(api);
    if (storage)
        ReflectAtomicCounterBuffers(api, program, params);
    std::vector<AtomicCounterGLES> counters;

    GLint count = 0;
    api.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    int textureUnit = 0;
    for (GLint index = 0; index < count; ++index)
    {
        UniformReflectionGLES u{api, program, params, {}, 0, 1, -1, -1};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        api.gl.glGetActiveUniform(program, static_cast<GLuint>(index), kUniformNameCapacity, &length, &size, &type, u.name);
        u.name[kUniformNameCapacity] = '\0';
        size_t nameLength = std::strlen(u.name);
        if (std::strncmp(u.name, "gl_", 3) == 0 && TranslateBuiltinUniformName(u.name) == nullptr)
            continue;
        u.location = api.gl.glGetUniformLocation(program, u.name);
        GLint counterBuffer = -1;
        // A location of -1 is normal for block members, so the block index decides whether the
        // uniform is kept.
        if (u.location == -1)
        {
            const GLuint uniform = static_cast<GLuint>(index);
            GLint offset = 0;
            api.gl.glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_BLOCK_INDEX, &u.block);
            api.gl.glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
            u.location = offset;
            if (u.block < 0)
            {
                // Outside any block and without a location: only a counter means something.
                if (type != GL_UNSIGNED_INT_ATOMIC_COUNTER || !storage)
                    continue;
                // This is an index into the program's atomic counter buffers, not a binding point;
                // the binding is looked up with it further down.
                api.gl.glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX, &counterBuffer);
            }
        }
        const bool endsWithIndex0 = EndsWithIndex0(u.name, nameLength);
        const bool isArray = size > 1 || endsWithIndex0;
        u.arraySize = size;
        u.elementAt = nameLength;
        if (isArray)
        {
            // After the clamp the elements are numbered 0 to 98, so a size of 150 still enters 99
            // of them.
            if (size >= 100)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                u.arraySize = kMaxUniformArray;
            }
            if (endsWithIndex0)
            {
                // Cuts "[0]" and leaves a single 0, which makes this the name of element 0. From
                // here nameLength counts only the characters before that digit.
                nameLength -= 3;
                u.name[nameLength] = '0';
                u.name[nameLength + 1] = '\0';
                u.elementAt = nameLength;
            }
        }
        const char* builtin = TranslateBuiltinUniformName(u.name);
        const char* translated = builtin != nullptr ? builtin : u.name;
        // Needed again because stripping the prefix can expose such a name, as in
        // "hlslcc_zcmpgl_X".
        if (std::strncmp(translated, "gl_", 3) == 0)
            continue;

        bool handled = false;
        for (const VectorTypeGLES& vector : kVectorTypesGLES)
            if (vector.type == type)
            {
                u.AddVector(vector.valueType, vector.columns, translated);
                handled = true;
                break;
            }
        if (handled)
            continue;
        if (type == GL_FLOAT_MAT4 || type == GL_FLOAT_MAT3)
        {
            u.AddMatrix(type == GL_FLOAT_MAT4 ? 4 : 3, translated);
            continue;
        }
        if (const int dimension = SamplerDimension(type))
        {
            // glUniform1i writes to the program in use, so program has to be current here.
            api.gl.glUniform1i(u.location, textureUnit);
            params.AddTextureParam(InternName(translated), textureUnit, -1, static_cast<TextureDimension>(dimension), nullptr);
            ++textureUnit;
            continue;
        }
        if (IsImageUniformTypeGLES(type))
        {
            GLint unit = 0;
            // Image units are read from the program instead of being assigned, unlike sampler
            // units.
            api.gl.glGetUniformiv(program, u.location, &unit);
            params.AddImageParam(InternName(translated), unit);
            continue;
        }
        // The name must be longer than the suffix so that something remains: "_Items_counter" has
        // 14 characters, loses 8 and is stored as "_Items" together with its byte offset.
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER && storage && nameLength > kAtomicCounterSuffixLengthGLES &&
            std::strcmp(u.name + nameLength - kAtomicCounterSuffixLengthGLES, kAtomicCounterSuffixGLES) == 0)
        {
            const dynamic_array<int32_t>& bindings = params.GetAtomicCounterBindings();
            // A buffer index outside the list gives -1, which stands for no binding.
            const int32_t binding = counterBuffer >= 0 && static_cast<size_t>(counterBuffer) < bindings.size()
                                        ? bindings[static_cast<size_t>(counterBuffer)]
                                        : -1;
            u.name[nameLength - kAtomicCounterSuffixLengthGLES] = '\0';
            counters.push_back({InternName(u.name), binding, u.location});
        }
    }
    if (storage)
        ReflectStorageBlocks(api, program, params, counters);
}

uint8_t* BuildUniformValueCacheGLES(const GpuProgramParameters& params, uint32_t& entries)
{
    // Starting at -1 makes the entry count 0 when no parameter qualifies. A highest location of 7
    // gives 8 entries, 128 bytes.
    int highest = -1;
    for (const ValueParameter& value : params.GetValues())
        if (value.rowCount == 1 && value.arraySize == 1 && value.index > highest)
            highest = value.index;
    entries = static_cast<uint32_t>(highest + 1);
    if (entries == 0)
        return nullptr;
    auto* cache = static_cast<uint8_t*>(VELKA_MALLOC_ALIGNED(kMemShader, entries * 16u, 16));
    // All bits set is a NaN when read as a float, so an ordinary first value, zeros included,
    // differs from the entry and is uploaded.
    std::memset(cache, 0xFF, entries * 16u);
    return cache;
}

void FreeUniformValueCacheGLES(uint8_t* cache)
{
    if (cache != nullptr)
        VELKA_FREE(kMemShader, cache);
}

void SetUniformCached(ApiGLES& api, uint8_t* cache, uint32_t entries, int type, int location, int count, const float values[4])
{
    // Location -1, GL's answer for an absent uniform, ends here without a GL call.
    if (count < 1 || count > 4 || location < 0)
        return;
    // The bounds test comes first because the compare reads the entry and may write it.
    if (cache != nullptr && static_cast<uint32_t>(location) < entries &&
        CachedVectorUnchangedGLES(cache + static_cast<size_t>(location) * 16, values, count))
        return;
    UploadUniformVectorGLES(api, type, location, count, values);
}

const uint8_t* ApplyParametersGLES(ApiGLES& api, uint8_t* cache, uint32_t entries, const GpuProgramParameters& params,
                                   const uint8_t* buffer, GfxDeviceGLES* device)
{
    // Values lie in the order of GetValues with no tags between them, so each branch has to
    // advance by exactly what was packed, even when nothing is uploaded.
    const uint8_t* at = buffer;
    for (const ValueParameter& value : params.GetValues())
    {
        if (!value.isMatrix && value.arraySize == 1)
        {
            // The cache test stays inline: with half the values unchanged it is most of the work.
            const int count = value.colCount;
            const int location = value.index;
            if (count >= 1 && count <= 4 && location >= 0 &&
                (cache == nullptr || static_cast<uint32_t>(location) >= entries ||
                 !CachedVectorUnchangedGLES(cache + static_cast<size_t>(location) * 16, at, count)))
            {
                float v[4];
                std::memcpy(v, at, sizeof(v));
                UploadUniformVectorGLES(api, value.type, location, count, v);
            }
            // A vector takes a full 16 bytes even if it has fewer than four columns or its upload
            // was skipped.
            at += 16;
            continue;
        }
        int32_t floatCount = 0;
        std::memcpy(&floatCount, at, 4);
        at += 4;
        // A negative count reads as 0. At most 16 floats are copied and missing ones stay 0, but
        // the position moves past all n: n = 20 copies 16 floats and advances 80 bytes.
        const int n = floatCount < 0 ? 0 : floatCount;
        float m[16] = {};
        std::memcpy(m, at, static_cast<size_t>(n < 16 ? n : 16) * 4);
        at += static_cast<size_t>(n) * 4;
        if (value.rowCount == 3 && value.colCount == 3)
        {
            // A 3x3 matrix is packed with four floats per column, so the fourth float of each
            // column is dropped here, along with the last four floats.
            const float m3[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
            api.gl.glUniformMatrix3fv(value.index, 1, GL_FALSE, m3);
        }
        else
            api.gl.glUniformMatrix4fv(value.index, 1, GL_FALSE, m);
    }
    // Without a device the texture and buffer parts stay unread, and the returned position is
    // where the texture part begins.
    if (device == nullptr)
        return at;
    at = params.ApplyTextures(at, *device, kShaderFragment);
    for (const BufferParameter& parameter : params.GetBuffers())
    {
        ComputeBufferID id = 0;
        std::memcpy(&id, at, sizeof(id));
        // Moves on before the test, so a reserved or empty slot still uses up its bytes and later
        // slots stay in step with their parameters.
        at += GpuProgramParameters::kBufferBytes;
        // A reserved slot (a binding no block uses) holds no buffer.
        if (parameter.name != -1 && id != 0)
            device->SetComputeBufferGLES(parameter.bindIndex, id, parameter.value0, parameter.value1);
    }
    return at;
}

void UniformSetterGLES::SetVector(int type, int location, int count, const float values[4])
{
    SetUniformCached(m_Api, m_Cache, m_Entries, type, location, count, values);
}

// Goes around the value cache, so a matrix is sent on each call even if it is unchanged.
void UniformSetterGLES::SetMatrix4(int location, const float values[16]) { m_Api.gl.glUniformMatrix4fv(location, 1, GL_FALSE, values); }

void UniformSetterGLES::SetTexture(ShaderType stage, int unit, TextureID texture)
{
    if (m_Device == nullptr)
        return;
    const GfxTextureParam param = {unit, -1, texture};
    m_Device->SetTextures(stage, 1, &param);
}

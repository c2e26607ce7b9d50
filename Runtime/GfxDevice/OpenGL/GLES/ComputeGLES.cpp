/*
 * Runs the GL side of compute shaders: it reflects a linked program's resources, fits them to a
 * kernel's tables, sets uniforms, and owns the compute buffers. ReflectComputeProgramGLES queries
 * GL, and ResolveComputeKernelGLES turns its output into the bind points used later. Hazards are
 * tracked with stamps: each buffer or image binding for writing stores the number of the coming
 * operation, later uses compare it with the last barrier of the needed kind, and the barrier is
 * then issued at once or owed until Flush. Flush has to run once per operation, because it
 * advances the counter the stamps come from.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"

#include <cstring>
#include <limits>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SkinningGLES.h"
#include "Runtime/Shaders/PropertyNames.h"

namespace
{
GLbitfield ComputeBarrierBit(int kind) { return static_cast<GLbitfield>(MemoryBarrierGLES(kind)); }

// Write, invalidate-buffer: the whole mapping is written.
constexpr GLbitfield kWriteMappingGLES = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;

// Each macro expands to a captureless lambda, which converts to the plain function pointer the
// table holds. The count passed on is in array elements, not in scalars.
#define VELKA_VECTOR_SETTER(entry, Type)                                                  \
    [](ApiGLES& api, GLuint program, GLint location, GLsizei count, const void* values) { \
        api.gl.entry(program, location, count, static_cast<const Type*>(values));         \
    }
// GL_FALSE means no transposition: GL reads the matrix data column by column.
#define VELKA_MATRIX_SETTER(entry)                                                             \
    [](ApiGLES& api, GLuint program, GLint location, GLsizei count, const void* values) {      \
        api.gl.entry(program, location, count, GL_FALSE, static_cast<const GLfloat*>(values)); \
    }

// The order is fixed by ComputeUniformSetterIndexGLES: 0 to 15 float shapes, 16 to 19 integer
// vectors, 20 to 23 unsigned vectors. The null entries at 4, 8 and 12 are one-row shapes with
// several columns, which GL has no setter for; they keep the formula regular.
const ComputeUniformSetterGLES kComputeUniformSetters[kComputeUniformSetterCountGLES] = {
    VELKA_VECTOR_SETTER(glProgramUniform1fv, GLfloat),
    VELKA_VECTOR_SETTER(glProgramUniform2fv, GLfloat),
    VELKA_VECTOR_SETTER(glProgramUniform3fv, GLfloat),
    VELKA_VECTOR_SETTER(glProgramUniform4fv, GLfloat),
    nullptr,
    VELKA_MATRIX_SETTER(glProgramUniformMatrix2fv),
    VELKA_MATRIX_SETTER(glProgramUniformMatrix2x3fv),
    VELKA_MATRIX_SETTER(glProgramUniformMatrix2x4fv),
    nullptr,
    VELKA_MATRIX_SETTER(glProgramUniformMatrix3x2fv),
    VELKA_MATRIX_SETTER(glProgramUniformMatrix3fv),
    VELKA_MATRIX_SETTER(glProgramUniformMatrix3x4fv),
    nullptr,
    VELKA_MATRIX_SETTER(glProgramUniformMatrix4x2fv),
    VELKA_MATRIX_SETTER(glProgramUniformMatrix4x3fv),
    VELKA_MATRIX_SETTER(glProgramUniformMatrix4fv),
    VELKA_VECTOR_SETTER(glProgramUniform1iv, GLint),
    VELKA_VECTOR_SETTER(glProgramUniform2iv, GLint),
    VELKA_VECTOR_SETTER(glProgramUniform3iv, GLint),
    VELKA_VECTOR_SETTER(glProgramUniform4iv, GLint),
    VELKA_VECTOR_SETTER(glProgramUniform1uiv, GLuint),
    VELKA_VECTOR_SETTER(glProgramUniform2uiv, GLuint),
    VELKA_VECTOR_SETTER(glProgramUniform3uiv, GLuint),
    VELKA_VECTOR_SETTER(glProgramUniform4uiv, GLuint),
};
#undef VELKA_VECTOR_SETTER
#undef VELKA_MATRIX_SETTER

// Value types of the reflection: kind (0 float, 1 integer, 2 unsigned) and shape.
struct ComputeValueTypeGLES
{
    GLenum type;
    int kind;
    int rows;
    int columns;
};
// GL names matrices columns first, so GL_FLOAT_MAT2x3 is 3 rows by 2 columns. Booleans count as
// integers and so go through the integer setters.
constexpr ComputeValueTypeGLES kComputeValueTypes[] = {
    {GL_FLOAT, 0, 1, 1},
    {GL_FLOAT_VEC2, 0, 2, 1},
    {GL_FLOAT_VEC3, 0, 3, 1},
    {GL_FLOAT_VEC4, 0, 4, 1},
    {GL_FLOAT_MAT2, 0, 2, 2},
    {GL_FLOAT_MAT2x3, 0, 3, 2},
    {GL_FLOAT_MAT2x4, 0, 4, 2},
    {GL_FLOAT_MAT3x2, 0, 2, 3},
    {GL_FLOAT_MAT3, 0, 3, 3},
    {GL_FLOAT_MAT3x4, 0, 4, 3},
    {GL_FLOAT_MAT4x2, 0, 2, 4},
    {GL_FLOAT_MAT4x3, 0, 3, 4},
    {GL_FLOAT_MAT4, 0, 4, 4},
    {GL_INT, 1, 1, 1},
    {GL_INT_VEC2, 1, 2, 1},
    {GL_INT_VEC3, 1, 3, 1},
    {GL_INT_VEC4, 1, 4, 1},
    {GL_BOOL, 1, 1, 1},
    {GL_BOOL_VEC2, 1, 2, 1},
    {GL_BOOL_VEC3, 1, 3, 1},
    {GL_BOOL_VEC4, 1, 4, 1},
    {GL_UNSIGNED_INT, 2, 1, 1},
    {GL_UNSIGNED_INT_VEC2, 2, 2, 1},
    {GL_UNSIGNED_INT_VEC3, 2, 3, 1},
    {GL_UNSIGNED_INT_VEC4, 2, 4, 1},
};

// A sampler whose type is not listed is left out of the reflection and gets no texture unit.
constexpr GLenum kComputeSamplerTypes[] = {
    GL_SAMPLER_2D,
    GL_SAMPLER_3D,
    GL_SAMPLER_CUBE,
    GL_SAMPLER_2D_SHADOW,
    GL_SAMPLER_2D_ARRAY,
    GL_SAMPLER_2D_ARRAY_SHADOW,
    GL_SAMPLER_CUBE_SHADOW,
    GL_SAMPLER_BUFFER,
    GL_INT_SAMPLER_2D,
    GL_INT_SAMPLER_3D,
    GL_INT_SAMPLER_CUBE,
    GL_INT_SAMPLER_2D_ARRAY,
    GL_UNSIGNED_INT_SAMPLER_2D,
    GL_UNSIGNED_INT_SAMPLER_3D,
    GL_UNSIGNED_INT_SAMPLER_CUBE,
    GL_UNSIGNED_INT_SAMPLER_2D_ARRAY,
};

// As with samplers, an image of a type not listed here is not reflected.
constexpr GLenum kComputeImageTypes[] = {
    GL_IMAGE_2D,
    GL_IMAGE_3D,
    GL_IMAGE_CUBE,
    GL_IMAGE_2D_ARRAY,
    GL_INT_IMAGE_2D,
    GL_INT_IMAGE_3D,
    GL_INT_IMAGE_CUBE,
    GL_INT_IMAGE_2D_ARRAY,
    GL_UNSIGNED_INT_IMAGE_2D,
    GL_UNSIGNED_INT_IMAGE_3D,
    GL_UNSIGNED_INT_IMAGE_CUBE,
    GL_UNSIGNED_INT_IMAGE_2D_ARRAY,
};

template<size_t N>
bool IsComputeTypeOf(const GLenum (&list)[N], GLenum type)
{
    for (GLenum entry : list)
        if (entry == type)
            return true;
    return false;
}

constexpr GLsizei kComputeNameCapacity = 1024;

// The resource's name without an array's "[0]".
void ComputeResourceName(ApiGLES& api, GLuint program, GLenum interface, GLuint index, char (&name)[kComputeNameCapacity + 1])
{
    // The name is made empty first and terminated at the end, so it is a valid string even if the
    // query writes nothing.
    GLsizei length = 0;
    name[0] = '\0';
    api.gl.glGetProgramResourceName(program, interface, index, kComputeNameCapacity, &length, name);
    name[kComputeNameCapacity] = '\0';
    size_t size = std::strlen(name);
    // At least four characters are required so that something remains: "a[0]" becomes "a", while a
    // bare "[0]" is kept.
    if (size >= 4 && std::strcmp(name + size - 3, "[0]") == 0)
        name[size - 3] = '\0';
}

// A count that is negative or was never written becomes 0, so the callers' loops simply do not
// run.
GLint ComputeResourceCount(ApiGLES& api, GLuint program, GLenum interface)
{
    GLint count = 0;
    api.gl.glGetProgramInterfaceiv(program, interface, GL_ACTIVE_RESOURCES, &count);
    return count > 0 ? count : 0;
}

// Values start at -1, so a property the query leaves unwritten reads as "none", the same as GL's
// own -1 for a missing location or block index. values[i] answers properties[i].
template<size_t N>
void ComputeResourceProperties(ApiGLES& api, GLuint program, GLenum interface, GLuint index, const GLenum (&properties)[N],
                               GLint (&values)[N])
{
    for (GLint& value : values)
        value = -1;
    api.gl.glGetProgramResourceiv(program, interface, index, static_cast<GLsizei>(N), properties, static_cast<GLsizei>(N), nullptr, values);
}

// An atomic counter found among the uniforms, stored under the name of the buffer it belongs to.
// The binding is -1 if its counter buffer is unknown; the offset is in bytes.
struct ComputeCounterGLES
{
    int32_t name;
    int32_t binding;
    int32_t offset;
};

// Linear search, first match wins. The result points into the list, so it must not be kept across
// an insertion or removal.
template<typename T>
T* FindComputeByName(dynamic_array<T>& list, int32_t name)
{
    for (T& entry : list)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

template<typename T>
const T* FindComputeByName(const dynamic_array<T>& list, int32_t name)
{
    for (const T& entry : list)
        if (entry.name == name)
            return &entry;
    return nullptr;
}
} // namespace

// For a use that happens right away and cannot wait for Flush. With the last barrier at 3 and the
// counter at 5, a write stamped 4 issues one and moves the mark to 5; asking again for stamp 4
// returns early. A stamp of 6, for the coming operation, still counts as newer.
void MemoryBarrierTrackerGLES::IssueNow(ApiGLES& api, uint64_t stamp, int kind)
{
    if (stamp <= m_Last[kind])
        return;
    api.gl.glMemoryBarrier(ComputeBarrierBit(kind));
    // The counter stays: a write already bound for the coming operation
    // holds counter + 1, and its operation's flush must not count as after it.
    m_Last[kind] = m_Counter;
    m_Owed &= ~ComputeBarrierBit(kind);
}

// Only notes the bit; GL is not called until Flush, so several resources bound for one operation
// share a single glMemoryBarrier.
void MemoryBarrierTrackerGLES::Owe(uint64_t stamp, int kind)
{
    if (stamp > m_Last[kind])
        m_Owed |= ComputeBarrierBit(kind);
}

void MemoryBarrierTrackerGLES::Flush(ApiGLES& api)
{
    // Only bits the coming operation cares about are issued. The others stay owed for a later
    // operation that needs them.
    const GLbitfield issue = m_Owed & m_Next;
    if (issue != 0)
    {
        api.gl.glMemoryBarrier(issue);
        // The mark is the counter before it advances. At counter 5 the mark becomes 5, so this
        // operation's own writes, stamped 6, still call for a barrier afterwards.
        for (int kind = 0; kind < kBarrierKindCountGLES; ++kind)
            if (issue & ComputeBarrierBit(kind))
                m_Last[kind] = m_Counter;
        m_Owed &= ~issue;
    }
    // Every operation ends here, owed bits or not: the next one's writes get
    // a stamp of their own, and the next draw needs the draw bits.
    ++m_Counter;
    m_Next = kBarrierBitsDrawGLES;
}

// A slot holds a texture or a buffer, never both, so setting one clears the other. The cast to
// unsigned turns a negative index into a huge one, and one comparison rejects both ends.
bool RandomWriteTargetsGLES::SetTexture(int index, TextureID texture)
{
    if (static_cast<unsigned>(index) >= kRandomWriteTargetSlotsGLES)
    {
        VELKA_WARNING_RETURN("Random write target index out of bounds", false);
    }
    // highest bounds the loop in Clear; it must cover each slot ever set since the last Clear.
    highest = index > highest ? index : highest;
    textures[index] = texture;
    buffers[index] = 0;
    return true;
}

bool RandomWriteTargetsGLES::SetBuffer(int index, ComputeBufferID buffer)
{
    if (static_cast<unsigned>(index) >= kRandomWriteTargetSlotsGLES)
    {
        VELKA_WARNING_RETURN("Random write target index out of bounds", false);
    }
    highest = index > highest ? index : highest;
    buffers[index] = buffer;
    textures[index] = 0;
    return true;
}

// With highest at -1 nothing was set and the loop does not run.
void RandomWriteTargetsGLES::Clear()
{
    for (int i = 0; i <= highest; ++i)
    {
        textures[i] = 0;
        buffers[i] = 0;
    }
    highest = -1;
}

// Maps a value shape to its place in kComputeUniformSetters, or -1 if there is none; the two must
// change together.
int ComputeUniformSetterIndexGLES(int type, int rows, int columns)
{
    if (rows < 1 || rows > 4 || columns < 1 || columns > 4)
        return -1;
    if (type == 0)
    {
        // 3 rows and 2 columns give 3 + 8 - 5 = 6, the 2x3 setter. One row with 2, 3 or 4 columns
        // gives 4, 8 or 12, the empty places.
        const int index = rows + 4 * columns - 5;
        return index == 4 || index == 8 || index == 12 ? -1 : index;
    }
    if (columns != 1)
        return -1;
    // A three-part integer vector gives 16 + 3 - 1 = 18, an unsigned one 22. Any type other than 0
    // and 1 is taken as unsigned.
    return (type == 1 ? 16 : 20) + rows - 1;
}

// The unsigned comparison also turns the index -1 into nullptr.
ComputeUniformSetterGLES GetComputeUniformSetterGLES(int index)
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(kComputeUniformSetterCountGLES) ? kComputeUniformSetters[index] : nullptr;
}

// Answers true only if the value was handed to GL. Too much data is cut with a warning, too little
// is refused, because the setter would read past the caller's memory.
bool SetComputeUniformGLES(ApiGLES& api, GLuint program, const ComputeShaderParam& param, size_t byteCount, const void* data)
{
    // The shape indexes the setter table; one outside it would call past it.
    const int index = ComputeUniformSetterIndexGLES(param.type, param.rowCount, param.colCount);
    const ComputeUniformSetterGLES setter = GetComputeUniformSetterGLES(index);
    if (setter == nullptr || param.arraySize < 1)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, 0,
                                   "ComputeShader: Uniform with %i rows, %i columns and %i elements has no setter; it is not set.",
                                   param.rowCount, param.colCount, param.arraySize);
        return false;
    }
    // Counted in 4-byte scalars and in 64 bits so the product cannot overflow an int. Two
    // three-part vectors expect 6: 32 bytes give 8, of which 2 are ignored; 20 bytes give 5 and
    // fail.
    const int64_t expected = int64_t(param.rowCount) * param.colCount * param.arraySize;
    const int64_t given = static_cast<int64_t>(byteCount / 4);
    if (given > expected)
        DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, 0,
                                   "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The excess "
                                   "data is being discarded.",
                                   static_cast<int>(given), static_cast<int>(expected));
    else if (given < expected)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0,
                                   "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set "
                                   "uniform.",
                                   static_cast<int>(given), static_cast<int>(expected));
        return false;
    }
    if (data == nullptr)
        return false;
    // For a loose uniform the offset field holds its GL location. The element count comes from the
    // param, so excess data is never read.
    setter(api, program, param.offset, param.arraySize, data);
    return true;
}

// A counter is a 4-byte word, so the last valid offset is the buffer size minus 4. Both BindBuffer
// and CopyBufferCount index the counter array by binding and rely on this test.
bool IsValidComputeCounterGLES(int binding, int offset)
{
    return binding >= 0 && binding < kComputeCounterSlotsGLES && offset >= 0 && offset <= kComputeCounterBufferBytesGLES - 4;
}

// Appends to out and expects its lists empty: GL block indices are used as positions in
// out.blocks, and texture units follow from the length of out.textures. The order of the passes
// matters too: blocks and counter buffers before the uniforms that refer to them, counters before
// the storage blocks that look them up. Without the query entry points out stays untouched.
void ReflectComputeProgramGLES(ApiGLES& api, GLuint program, ComputeReflectionGLES& out)
{
    GLESEntryPointTable& gl = api.gl;
    if (!gl.glGetProgramInterfaceiv || !gl.glGetProgramResourceiv || !gl.glGetProgramResourceName)
        return;
    char name[kComputeNameCapacity + 1];

    const GLint blocks = ComputeResourceCount(api, program, GL_UNIFORM_BLOCK);
    for (GLint i = 0; i < blocks; ++i)
    {
        ComputeResourceName(api, program, GL_UNIFORM_BLOCK, static_cast<GLuint>(i), name);
        static const GLenum kProperties[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
        GLint values[2];
        ComputeResourceProperties(api, program, GL_UNIFORM_BLOCK, static_cast<GLuint>(i), kProperties, values);
        ComputeReflectionGLES::Block& block = out.blocks.emplace_back();
        block.name = Corvex::PropertyNameToIndex(name);
        block.binding = values[0];
        block.byteSize = values[1];
    }

    // Position i holds the binding of GL's active counter buffer i, the index a counter uniform
    // reports below.
    dynamic_array<GLint> counterBindings(kMemTempAlloc);
    const GLint counterBuffers = ComputeResourceCount(api, program, GL_ATOMIC_COUNTER_BUFFER);
    for (GLint i = 0; i < counterBuffers; ++i)
    {
        static const GLenum kProperties[] = {GL_BUFFER_BINDING};
        GLint values[1];
        ComputeResourceProperties(api, program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(i), kProperties, values);
        counterBindings.push_back(values[0]);
    }

    dynamic_array<ComputeCounterGLES> counters(kMemTempAlloc);
    const GLint uniforms = ComputeResourceCount(api, program, GL_UNIFORM);
    for (GLint i = 0; i < uniforms; ++i)
    {
        ComputeResourceName(api, program, GL_UNIFORM, static_cast<GLuint>(i), name);
        // Built-in variables are not something the caller can set.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        static const GLenum kProperties[] = {GL_TYPE,        GL_ARRAY_SIZE, GL_LOCATION,
                                             GL_BLOCK_INDEX, GL_OFFSET,     GL_ATOMIC_COUNTER_BUFFER_INDEX};
        GLint values[6];
        ComputeResourceProperties(api, program, GL_UNIFORM, static_cast<GLuint>(i), kProperties, values);
        const GLenum type = static_cast<GLenum>(values[0]);
        const GLint arraySize = values[1] > 0 ? values[1] : 1;
        const GLint location = values[2];
        const GLint blockIndex = values[3];

        const ComputeValueTypeGLES* value = nullptr;
        for (const ComputeValueTypeGLES& row : kComputeValueTypes)
            if (row.type == type)
                value = &row;
        if (value != nullptr)
        {
            ComputeShaderParam param;
            param.name = Corvex::PropertyNameToIndex(name);
            param.type = value->kind;
            param.arraySize = arraySize;
            param.rowCount = value->rows;
            param.colCount = value->columns;
            // The offset field has two meanings: a byte offset inside the block for a member, a GL
            // location for a loose uniform. A value with neither a block nor a location is
            // dropped.
            if (blockIndex >= 0)
            {
                param.offset = values[4];
                if (static_cast<size_t>(blockIndex) < out.blocks.size())
                    out.blocks[static_cast<size_t>(blockIndex)].members.push_back(param);
            }
            else if (location >= 0)
            {
                param.offset = location;
                out.looseUniforms.push_back(param);
            }
            continue;
        }
        if (IsComputeTypeOf(kComputeSamplerTypes, type) && location >= 0)
        {
            // Units are handed out in the order samplers are found, 0, 1, 2 and so on, and written
            // into the program at once, so the recorded unit is the one the shader samples.
            const GLint unit = static_cast<GLint>(out.textures.size());
            gl.glProgramUniform1iv(program, location, 1, &unit);
            out.textures.push_back({Corvex::PropertyNameToIndex(name), unit, -1, 0});
            continue;
        }
        if (IsComputeTypeOf(kComputeImageTypes, type) && location >= 0)
        {
            // Unlike samplers, images keep the unit the program already has; it is read back, not
            // assigned.
            GLint unit = 0;
            gl.glGetUniformiv(program, location, &unit);
            out.images.push_back({Corvex::PropertyNameToIndex(name), unit, -1, 0});
            continue;
        }
        const size_t length = std::strlen(name);
        // "_counter" is 8 characters long and the name must be longer, so something is left to
        // match. "particles_counter" has 17 and is cut at 9 to "particles", the name its storage
        // block is looked up by.
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER && length > 8 && std::strcmp(name + length - 8, "_counter") == 0)
        {
            name[length - 8] = '\0';
            const GLint buffer = values[5];
            const GLint binding = buffer >= 0 && static_cast<size_t>(buffer) < counterBindings.size() ? counterBindings[buffer] : -1;
            counters.push_back({Corvex::PropertyNameToIndex(name), binding, values[4]});
        }
    }

    const GLint storage = ComputeResourceCount(api, program, GL_SHADER_STORAGE_BLOCK);
    for (GLint i = 0; i < storage; ++i)
    {
        ComputeResourceName(api, program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), name);
        static const GLenum kProperties[] = {GL_BUFFER_BINDING};
        GLint values[1];
        ComputeResourceProperties(api, program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), kProperties, values);
        // Counter and storage block are joined by interned name. A buffer without a counter gets
        // binding -1, which BindBuffer takes as "no counter".
        const int32_t interned = Corvex::PropertyNameToIndex(name);
        const ComputeCounterGLES* counter = FindComputeByName(counters, interned);
        out.buffers.push_back({interned, values[0], counter != nullptr ? counter->binding : -1, counter != nullptr ? counter->offset : 0});
    }
}

// Works in two ways. If the kernel's resources are not resolved yet, its lists are rebuilt from
// the reflection; if they are, the lists stay and only bind points and counters are brought into
// line with the linked program. Constant buffers are rebuilt in both cases, and loose uniforms are
// appended to the caller's list.
void ResolveComputeKernelGLES(const ComputeReflectionGLES& reflection, ComputeShaderKernel& kernel,
                              dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& looseUniforms,
                              bool resourcesResolved)
{
    kernel.cbs.clear();
    if (!resourcesResolved)
    {
        kernel.textures.clear();
        kernel.builtinSamplers.clear();
        kernel.inBuffers.clear();
        kernel.outBuffers.clear();
    }

    for (const ComputeShaderParam& uniform : reflection.looseUniforms)
        looseUniforms.push_back(uniform);

    for (const ComputeReflectionGLES::Block& block : reflection.blocks)
    {
        // Blocks are shared by name through constantBuffers: a known block keeps its size, and its
        // members are filled in only while it has none. The kernel itself stores just the name and
        // binding.
        ComputeShaderCB* buffer = FindComputeByName(constantBuffers, block.name);
        if (buffer == nullptr)
        {
            buffer = &constantBuffers.emplace_back();
            buffer->name = block.name;
            buffer->byteSize = block.byteSize;
        }
        if (buffer->params.empty())
            buffer->params = block.members;
        ComputeShaderResource binding;
        // The binding belongs to this program, so it goes into the kernel and not into the shared
        // description.
        binding.name = block.name;
        binding.bindPoint = block.binding;
        kernel.cbs.push_back(binding);
    }

    if (!resourcesResolved)
    {
        for (const ComputeReflectionGLES::Binding& texture : reflection.textures)
        {
            ComputeShaderResource entry;
            entry.name = texture.name;
            entry.bindPoint = texture.binding;
            kernel.textures.push_back(entry);
            // One sampler entry per texture keeps the two lists parallel; the resolved path below
            // pairs them by index.
            kernel.builtinSamplers.push_back({4, 0});
        }
        for (const ComputeReflectionGLES::Binding& buffer : reflection.buffers)
        {
            ComputeShaderResource entry;
            entry.name = buffer.name;
            entry.bindPoint = buffer.binding;
            entry.counter = {buffer.counterBinding, buffer.counterOffset};
            kernel.inBuffers.push_back(entry);
        }
        // Images are the writable resources here, while storage blocks all go to inBuffers,
        // whether or not the shader writes them.
        for (const ComputeReflectionGLES::Binding& image : reflection.images)
        {
            ComputeShaderResource entry;
            entry.name = image.name;
            entry.bindPoint = image.binding;
            kernel.outBuffers.push_back(entry);
        }
        return;
    }

    // Textures the linked program does not use are removed together with the sampler at the same
    // index. i advances only when an entry stays, because erasing moves the next one into its
    // place.
    for (size_t i = 0; i < kernel.textures.size();)
    {
        const ComputeReflectionGLES::Binding* found = FindComputeByName(reflection.textures, kernel.textures[i].name);
        if (found == nullptr)
        {
            kernel.textures.erase(kernel.textures.begin() + i);
            if (i < kernel.builtinSamplers.size())
                kernel.builtinSamplers.erase(kernel.builtinSamplers.begin() + i);
            continue;
        }
        kernel.textures[i].bindPoint = found->binding & 0xFFFF;
        if (i < kernel.builtinSamplers.size())
            kernel.builtinSamplers[i].bindPoint = found->binding & 0xFFFF;
        ++i;
    }
    for (const ComputeReflectionGLES::Binding& buffer : reflection.buffers)
    {
        // Inputs are searched before outputs. A buffer the kernel does not list is skipped, and a
        // listed one the program lacks keeps its old bind point.
        ComputeShaderResource* entry = FindComputeByName(kernel.inBuffers, buffer.name);
        if (entry == nullptr)
            entry = FindComputeByName(kernel.outBuffers, buffer.name);
        if (entry == nullptr)
            continue;
        entry->bindPoint = buffer.binding;
        // Without a reflected counter the one already in the entry is kept.
        if (buffer.counterBinding >= 0)
            entry->counter = {buffer.counterBinding, buffer.counterOffset};
    }
    for (const ComputeReflectionGLES::Binding& image : reflection.images)
        if (ComputeShaderResource* entry = FindComputeByName(kernel.outBuffers, image.name))
            entry->bindPoint = image.binding;
}

ComputeStateGLES::~ComputeStateGLES() { ReleaseAll(); }

// Answers nullptr for an unknown id; the methods below then return without doing anything.
ComputeBufferGLES* ComputeStateGLES::FindBuffer(ComputeBufferID id) const
{
    auto found = m_Buffers.find(id);
    return found != m_Buffers.end() ? found->second : nullptr;
}

// Contents start as zeros. An existing buffer under the same id is replaced, but only after the
// size check, so a refused call leaves it alone.
bool ComputeStateGLES::CreateBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    // Dividing instead of multiplying keeps the test itself from overflowing; a stride of 0 is let
    // through as an empty buffer.
    if (stride != 0 && count > std::numeric_limits<GLsizeiptr>::max() / stride)
        return false;
    DestroyBuffer(id);
    const size_t size = count * stride;
    ComputeBufferGLES* record = VELKA_NEW(ComputeBufferGLES, kMemGfxDevice)();
    record->buffer = GetBufferManagerGLES().Get(size, kDataBufferCompute);
    record->buffer->EnsureSize(size);
    // GL refuses to map a range of length zero, so an empty buffer skips the clearing.
    if (size != 0)
    {
        if (void* mapped = record->buffer->Map(0, size, kWriteMappingGLES))
            std::memset(mapped, 0, size);
        record->buffer->Unmap();
    }
    record->count = count;
    record->stride = stride;
    record->flags = flags;
    m_Buffers[id] = record;
    return true;
}

void ComputeStateGLES::DestroyBuffer(ComputeBufferID id)
{
    auto found = m_Buffers.find(id);
    if (found == m_Buffers.end())
        return;
    if (found->second->buffer != nullptr)
    {
        // Skinning jobs refer to the buffer by its GL name, so they are dropped before the manager
        // takes it back and may hand it to someone else.
        DropSkinningJobsUsingBuffer(found->second->buffer->GetName());
        GetBufferManagerGLES().Release(found->second->buffer);
    }
    VELKA_DELETE(found->second, kMemGfxDevice);
    m_Buffers.erase(found);
}

void ComputeStateGLES::SetBufferData(ApiGLES& api, ComputeBufferID id, const void* data, size_t size)
{
    ComputeBufferGLES* record = FindBuffer(id);
    if (record == nullptr || data == nullptr)
        return;
    // A buffer that is still in use or too small is exchanged instead of being overwritten. The GL
    // name can then change, so earlier bindings do not follow and the buffer has to be bound
    // again.
    if (record->buffer == nullptr || record->buffer->IsInUse() || record->buffer->GetSize() < size)
    {
        if (record->buffer != nullptr)
            GetBufferManagerGLES().Release(record->buffer);
        record->buffer = GetBufferManagerGLES().Get(size, kDataBufferCompute);
        record->buffer->EnsureSize(size);
    }
    else
        barriers.IssueNow(api, record->stamp, kBarrierBufferUpdateGLES);
    // When the same buffer is kept, the barrier above must come before this upload, so that
    // earlier shader writes are ordered ahead of it.
    record->buffer->Upload(0, size, data);
    record->stamp = barriers.Counter();
    barriers.Owe(record->stamp, kBarrierBufferUpdateGLES);
}

void ComputeStateGLES::GetBufferData(ApiGLES& api, ComputeBufferID id, void* destination, size_t size)
{
    ComputeBufferGLES* record = FindBuffer(id);
    if (record == nullptr || record->buffer == nullptr || destination == nullptr || size == 0)
        return;
    // Makes shader writes visible to the mapping below; without it the read could return old
    // contents.
    barriers.IssueNow(api, record->stamp, kBarrierBufferUpdateGLES);
    // Never past the buffer's storage.
    if (size > record->buffer->GetSize())
        size = record->buffer->GetSize();
    if (size == 0)
        return;
    if (const void* mapped = record->buffer->Map(0, size, GL_MAP_READ_BIT))
        std::memcpy(destination, mapped, size);
    record->buffer->Unmap();
}

// Copies the counter's current value into the destination. The source must have been bound with a
// valid counter, as BindBuffer is what records its place.
void ComputeStateGLES::CopyBufferCount(ApiGLES& api, DataBufferGLES* const counters[kComputeCounterSlotsGLES], ComputeBufferID source,
                                       ComputeBufferID destination, uint32_t destinationOffset)
{
    ComputeBufferGLES* from = FindBuffer(source);
    ComputeBufferGLES* to = FindBuffer(destination);
    if (from == nullptr || to == nullptr || to->buffer == nullptr || !IsValidComputeCounterGLES(from->counterBinding, from->counterOffset))
        return;
    DataBufferGLES* counter = counters[from->counterBinding];
    if (counter == nullptr)
        return;
    // The 4 bytes land inside the destination or nowhere.
    if (uint64_t(destinationOffset) + 4 > to->buffer->GetSize())
        return;
    // The counter word lives in a shared counter buffer that has no stamp of its own, so the
    // source's stamp stands for it.
    barriers.IssueNow(api, from->stamp, kBarrierBufferUpdateGLES);
    barriers.IssueNow(api, from->stamp, kBarrierAtomicCounterGLES);
    barriers.IssueNow(api, to->stamp, kBarrierBufferUpdateGLES);
    to->buffer->CopyFrom(*counter, static_cast<size_t>(from->counterOffset), destinationOffset, 4);
}

// Binds the storage buffer and, if asked, its counter. A negative counter binding or offset means
// there is none; a positive one out of range is reported, and the storage buffer stays bound all
// the same.
void ComputeStateGLES::BindBuffer(ApiGLES& api, DataBufferGLES* counters[kComputeCounterSlotsGLES], ComputeBufferID id, int binding,
                                  int counterBinding, int counterOffset, bool resetCounter, bool markUsed, bool markWritten)
{
    ComputeBufferGLES* record = FindBuffer(id);
    if (record == nullptr || record->buffer == nullptr)
        return;
    api.BindShaderStorageBuffer(binding, record->buffer->GetName());
    if (markUsed)
        record->buffer->MarkUsed();
    // Owed against the stamp of the previous write, so this must precede the new stamp below; the
    // other way round the buffer would owe a barrier for a write that has not happened yet.
    barriers.Owe(record->stamp, kBarrierShaderStorageGLES);
    // Indirect arguments are read by the command processor and not by a shader, which takes a
    // barrier bit of its own.
    if (record->flags & kComputeBufferIndirectArgs)
        barriers.Owe(record->stamp, kBarrierCommandGLES);
    if (markWritten)
    {
        record->stamp = barriers.NextWriteStamp();
        record->buffer->MarkWritten();
    }
    if (counterBinding < 0 || counterOffset < 0)
        return;
    // Asset data: the counter word must lie in one of the counter buffers.
    if (!IsValidComputeCounterGLES(counterBinding, counterOffset))
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kWarning, 0,
                                   "Compute buffer counter at binding %i, offset %i is outside the counter buffers; not bound.",
                                   counterBinding, counterOffset);
        return;
    }
    // Remembered so that CopyBufferCount can find the counter later.
    record->counterBinding = counterBinding;
    record->counterOffset = counterOffset;
    DataBufferGLES*& counter = counters[counterBinding];
    // One counter buffer per binding is made on first use and kept in the caller's array. Compute
    // buffers with the same binding share it, each at its own offset.
    if (counter == nullptr)
    {
        static const uint8_t kZeros[kComputeCounterBufferBytesGLES] = {};
        counter = VELKA_NEW(DataBufferGLES, kMemGfxDevice)(GetBufferManagerGLES(), kComputeCounterBufferBytesGLES, kDataBufferCounter);
        counter->Upload(0, kComputeCounterBufferBytesGLES, kZeros);
    }
    if (resetCounter)
    {
        // Mapped without the invalidate bit, unlike kWriteMappingGLES: only 4 bytes are cleared
        // and the other counters in this buffer must survive.
        if (void* mapped = counter->Map(0, kComputeCounterBufferBytesGLES, GL_MAP_WRITE_BIT))
            std::memset(static_cast<uint8_t*>(mapped) + counterOffset, 0, 4);
        counter->Unmap();
    }
    api.BindAtomicCounterBuffer(counterBinding, counter->GetName());
}

bool ComputeStateGLES::BindImage(ApiGLES& api, TextureID texture, GLuint name, int renderTextureFormat, int unit)
{
    // The range test comes first because the format indexes the support table. Both 0 and
    // kGLNoValue count as having no GL format.
    const bool supported = renderTextureFormat >= 0 && renderTextureFormat < kRTFormatCount &&
                           gGraphicsCaps.supportsRandomWriteFormat[renderTextureFormat] &&
                           api.Translate().RenderTextureFormat(renderTextureFormat) != 0 &&
                           api.Translate().RenderTextureFormat(renderTextureFormat) != kGLNoValue;
    if (!supported)
    {
        VELKA_WARNING_RETURN("Bad render texture format for random writes: Not supported as GL image unit format.", false);
    }
    // A texture seen for the first time gets stamp 0, which is above no barrier mark, so it owes
    // nothing. As with buffers, the old stamp is used before the new one is set.
    uint64_t& stamp = m_TextureStamps[texture];
    barriers.Owe(stamp, kBarrierShaderImageAccessGLES);
    stamp = barriers.NextWriteStamp();
    // Level 0 is bound with all its layers, for writing only.
    api.gl.glBindImageTexture(static_cast<GLuint>(unit), name, 0, GL_TRUE, 0, GL_WRITE_ONLY,
                              api.Translate().RenderTextureFormat(renderTextureFormat));
    return true;
}

// Looks up without inserting; 0 means the texture was never bound as an image here.
uint64_t ComputeStateGLES::TextureStamp(TextureID texture) const
{
    auto found = m_TextureStamps.find(texture);
    return found != m_TextureStamps.end() ? found->second : 0;
}

// Also run by the destructor, when the buffer manager may already be gone; the data buffers are
// then deleted directly. Emptying the maps makes a second call harmless.
void ComputeStateGLES::ReleaseAll()
{
    for (auto& entry : m_Buffers)
    {
        if (entry.second->buffer != nullptr && HasBufferManagerGLES())
            GetBufferManagerGLES().Release(entry.second->buffer);
        else
            VELKA_DELETE(entry.second->buffer, kMemGfxDevice);
        VELKA_DELETE(entry.second, kMemGfxDevice);
    }
    m_Buffers.clear();
    m_TextureStamps.clear();
}

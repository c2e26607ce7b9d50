/*
 * Moves vertex and index data into GL and draws it. A buffer's bytes sit either in a GL buffer
 * object or in system memory, and UpdateBuffer, BeginWrite and EndWrite hide the difference; a
 * write has to be opened, filled and closed before the buffer is drawn. DrawBuffers turns a
 * declaration and a channel assignment into client arrays, then issues one GL draw per range. Two
 * caches cut repeated GL calls: the bound buffer names, which the write path resets because it
 * binds directly, and the array settings in m_Arrays.
 */
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"

namespace
{
GLenum VertexFormatGL(uint8_t format)
{
    switch (format)
    {
    case 0: return GL_FLOAT;
    case 1: return GL_HALF_FLOAT_ARB;
    case 2: return GL_UNSIGNED_BYTE;
    case 3: return GL_BYTE;
    default: return GL_UNSIGNED_INT;
    }
}

const GLenum kGLPrimitiveTypes[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_QUADS, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// Values from 6 up would read past the table, so they draw as triangles; 4 gives GL_LINE_STRIP.
GLenum PrimitiveTypeGL(uint32_t topology) { return topology < 6 ? kGLPrimitiveTypes[topology] : GL_TRIANGLES; }

// The shader channel each vertex component reads when the assignment binds it.
bool HasStorage(const BufferStorageGL& storage) { return storage.name != 0 || !storage.system.empty(); }

// Picks the device whose binding cache has to be reset: the global one if it is of this renderer,
// else the caller. The renderer check must come before the cast, since the cast would be invalid
// for a device of another class.
GfxDeviceGL& RealDeviceGL(GfxDeviceGL& self)
{
    GfxDevice* real = GetRealGfxDevice();
    return real != nullptr && real->GetRenderer() == GfxDeviceRenderer(0) ? static_cast<GfxDeviceGL&>(*real) : self;
}
} // namespace

void GfxDeviceGL::InvalidateBufferBindings()
{
    m_BoundArrayBuffer = -1;
    m_BoundElementBuffer = -1;
}

GLuint GfxDeviceGL::BoundBuffer(GLenum target) const
{
    const int64_t bound = target == GL_ARRAY_BUFFER_ARB ? m_BoundArrayBuffer : m_BoundElementBuffer;
    return bound < 0 ? 0 : static_cast<GLuint>(bound);
}

void GfxDeviceGL::BindBufferCached(GLenum target, GLuint name)
{
    int64_t& bound = target == GL_ARRAY_BUFFER_ARB ? m_BoundArrayBuffer : m_BoundElementBuffer;
    if (bound == static_cast<int64_t>(name))
        return;
    gGL.glBindBufferARB(target, name);
    bound = name;
}

// Either replaces the storage or overwrites it in place. A change of mode or size, or missing
// storage, replaces it; otherwise the data goes through BeginWrite and EndWrite. A 256-byte static
// buffer updated with 256 bytes keeps its GL object, and with 300 bytes gets a new one.
void GfxDeviceGL::UpdateBuffer(BufferStorageGL& storage, GLenum target, int mode, int usage, int size, const void* data)
{
    // An open write belongs to the old storage and must be closed before that storage is resized
    // or deleted.
    if (storage.mappedSize != 0)
        EndWrite(storage, target);
    storage.usage = usage;
    if (size < 0)
        size = 0;
    const bool systemMemory = mode == kGLBufferSystemMemory;
    if ((storage.name == 0 && (!systemMemory || storage.system.empty())) || mode != storage.mode || size != storage.size)
    {
        const int oldSize = storage.size;
        storage.mode = mode;
        storage.size = size;
        if (systemMemory)
        {
            if (storage.name != 0)
            {
                gGL.glDeleteBuffersARB(1, &storage.name);
                // A zero name is what tells the rest of the code to read from system memory.
                storage.name = 0;
            }
            storage.system.resize_uninitialized(static_cast<size_t>(size));
            // Without data, only the bytes past the old size are cleared: growing from 64 to 100
            // clears 36 bytes from offset 64.
            if (data != nullptr)
                std::memcpy(storage.system.data(), data, static_cast<size_t>(size));
            else if (size > oldSize)
                std::memset(storage.system.data() + (oldSize > 0 ? oldSize : 0), 0,
                            static_cast<size_t>(size - (oldSize > 0 ? oldSize : 0)));
            storage.createdEmpty = false;
            return;
        }
        storage.system.clear();
        if (gGL.glGenBuffersARB == nullptr)
            return;
        if (storage.name != 0)
            gGL.glDeleteBuffersARB(1, &storage.name);
        gGL.glGenBuffersARB(1, &storage.name);
        // GL may hand out the name just deleted again. The cache would then take the new buffer
        // for bound although the deletion had reset the binding to 0, so it is made unknown.
        RealDeviceGL(*this).InvalidateBufferBindings();
        gGL.glBindBufferARB(target, storage.name);
        // The hint follows mode, not usage: 1 to 3 are stream, any other is static.
        gGL.glBufferDataARB(target, size, data, mode >= 1 && mode <= 3 ? GL_STREAM_DRAW_ARB : GL_STATIC_DRAW_ARB);
        storage.createdEmpty = data == nullptr && mode != 0;
        return;
    }
    if (data != nullptr)
    {
        if (void* out = BeginWrite(storage, target, 0, 0))
        {
            std::memcpy(out, data, static_cast<size_t>(size));
            EndWrite(storage, target);
        }
    }
}

// Answers a pointer to the first byte of the requested range, or null if there is no storage, the
// range does not fit or mapping fails. The caller should fill the whole range: the mapping may
// discard what it held, so bytes left unwritten can be undefined.
void* GfxDeviceGL::BeginWrite(BufferStorageGL& storage, GLenum target, int offset, int size)
{
    if (!HasStorage(storage))
    {
        printf_console("GL: attempt to use null buffer\n");
        return nullptr;
    }
    if (storage.mappedSize != 0)
        EndWrite(storage, target);
    // Size 0 becomes the full size, which passes the range check only at offset 0. That check
    // subtracts the offset instead of adding it to the size, so large values cannot overflow.
    if (size == 0)
        size = storage.size;
    // Outside the buffer: nothing to map.
    if (offset < 0 || size < 0 || offset > storage.size || size > storage.size - offset)
        return nullptr;
    storage.mappedOffset = offset;
    storage.mappedSize = size;
    if (storage.name == 0)
        return storage.system.data() + offset;
    const bool whole = offset == 0 && size == storage.size;
    // The bind below bypasses BindBufferCached, so the cached names must be forgotten, or a later
    // draw could skip a bind it needs.
    RealDeviceGL(*this).InvalidateBufferBindings();
    gGL.glBindBufferARB(target, storage.name);
    if (gGraphicsCaps.legacyGL.hasBufferInvalidation && storage.createdEmpty)
    {
        if (whole && gGL.glInvalidateBufferData)
            gGL.glInvalidateBufferData(storage.name);
        else if (!whole && gGL.glInvalidateBufferSubData)
            gGL.glInvalidateBufferSubData(storage.name, offset, size);
    }
    if (!gGraphicsCaps.legacyGL.hasMapBufferRange || gGL.glMapBufferRange == nullptr)
    {
        // glMapBufferARB maps the whole buffer, hence the added offset; glMapBufferRange further
        // down already returns the start of the range.
        uint8_t* mapped = static_cast<uint8_t*>(gGL.glMapBufferARB(target, GL_WRITE_ONLY_ARB));
        return mapped != nullptr ? mapped + offset : nullptr;
    }
    GLbitfield access = GL_MAP_WRITE_BIT;
    // With explicit flushing, GL is only bound to take up what EndWrite flushes. Otherwise the old
    // contents are discarded, so that the driver need not wait for draws still reading them:
    // offset 0 and size 256 of 256 drops the whole buffer, offset 64 and size 32 just that range.
    if (storage.createdEmpty)
        access |= GL_MAP_FLUSH_EXPLICIT_BIT;
    else
        access |= whole ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT;
    return gGL.glMapBufferRange(target, offset, size, access);
}

void GfxDeviceGL::EndWrite(BufferStorageGL& storage, GLenum target)
{
    if (!HasStorage(storage))
    {
        printf_console("OPENGL: attempt to use null buffer\n");
        return;
    }
    // With no write open there is nothing to unmap, so ending twice has no effect.
    if (storage.mappedSize == 0)
        return;
    if (storage.name != 0)
    {
        RealDeviceGL(*this).InvalidateBufferBindings();
        gGL.glBindBufferARB(target, storage.name);
        // The flush offset counts from the start of the mapped range, not of the buffer: a write
        // opened at 256 with size 64 flushes bytes 256 to 319. It has to come before the unmap.
        if (storage.createdEmpty && gGraphicsCaps.legacyGL.hasMapBufferRange && gGL.glFlushMappedBufferRange)
            gGL.glFlushMappedBufferRange(target, 0, storage.mappedSize);
        gGL.glUnmapBufferARB(target);
    }
    storage.mappedOffset = 0;
    storage.mappedSize = 0;
}

void GfxDeviceGL::DeleteBufferStorage(BufferStorageGL& storage, GLenum target)
{
    int64_t& bound = target == GL_ARRAY_BUFFER_ARB ? m_BoundArrayBuffer : m_BoundElementBuffer;
    // GL resets the binding to 0 when a bound buffer is deleted, and the cache follows.
    if (storage.name != 0 && bound == static_cast<int64_t>(storage.name))
        bound = 0;
    if (storage.mappedSize != 0)
        EndWrite(storage, target);
    if (storage.name != 0 && gGL.glDeleteBuffersARB)
        gGL.glDeleteBuffersARB(1, &storage.name);
    storage.name = 0;
    storage.system.clear();
}

IndexBuffer* GfxDeviceGL::CreateIndexBuffer()
{
    IndexBufferGL* buffer = VELKA_NEW(IndexBufferGL, kMemGfxDevice)();
    RegisterIndexBuffer(buffer);
    return buffer;
}

VertexBuffer* GfxDeviceGL::CreateVertexBuffer()
{
    VertexBufferGL* buffer = VELKA_NEW(VertexBufferGL, kMemGfxDevice)();
    RegisterVertexBuffer(buffer);
    return buffer;
}

void GfxDeviceGL::UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    BufferStorageGL& s = static_cast<IndexBufferGL*>(buffer)->storage;
    UpdateBuffer(s, GL_ELEMENT_ARRAY_BUFFER_ARB, mode, usage, size, data);
    buffer->m_Mode = mode;
    buffer->m_Usage = usage;
    // Taken from the storage, not the argument, because a negative size was raised to 0 there.
    buffer->m_Size = s.size;
}

void GfxDeviceGL::UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    BufferStorageGL& s = static_cast<VertexBufferGL*>(buffer)->storage;
    UpdateBuffer(s, GL_ARRAY_BUFFER_ARB, mode, usage, size, data);
    buffer->m_Mode = mode;
    buffer->m_Usage = usage;
    buffer->m_Size = s.size;
}

void* GfxDeviceGL::BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size)
{
    return buffer ? BeginWrite(static_cast<IndexBufferGL*>(buffer)->storage, GL_ELEMENT_ARRAY_BUFFER_ARB, offset, size) : nullptr;
}

void* GfxDeviceGL::BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size)
{
    return buffer ? BeginWrite(static_cast<VertexBufferGL*>(buffer)->storage, GL_ARRAY_BUFFER_ARB, offset, size) : nullptr;
}

void GfxDeviceGL::EndIndexBufferWrite(IndexBuffer* buffer, int)
{
    if (buffer)
        EndWrite(static_cast<IndexBufferGL*>(buffer)->storage, GL_ELEMENT_ARRAY_BUFFER_ARB);
}

void GfxDeviceGL::EndVertexBufferWrite(VertexBuffer* buffer, int)
{
    if (buffer)
        EndWrite(static_cast<VertexBufferGL*>(buffer)->storage, GL_ARRAY_BUFFER_ARB);
}

void GfxDeviceGL::DeleteIndexBuffer(IndexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    IndexBufferGL* gl = static_cast<IndexBufferGL*>(buffer);
    DeleteBufferStorage(gl->storage, GL_ELEMENT_ARRAY_BUFFER_ARB);
    UnregisterBuffer(gl);
    VELKA_DELETE(gl, kMemGfxDevice);
}

void GfxDeviceGL::DeleteVertexBuffer(VertexBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    VertexBufferGL* gl = static_cast<VertexBufferGL*>(buffer);
    DeleteBufferStorage(gl->storage, GL_ARRAY_BUFFER_ARB);
    UnregisterBuffer(gl);
    VELKA_DELETE(gl, kMemGfxDevice);
}

VertexDeclaration* GfxDeviceGL::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarations.GetVertexDecl(layout);
}

DynamicVBO* GfxDeviceGL::CreateDynamicVBO() { return VELKA_NEW(DynamicVertexBuffer, kMemGfxDevice)(*this, 4, 0, 0); }

// Sends the pointer of one component unless it equals the last one sent. component must be 0 to
// 27, as it indexes m_Arrays unchecked.
void GfxDeviceGL::SetVertexComponentArray(int component, GLuint buffer, int count, GLenum type, int stride, uintptr_t address)
{
    ArrayCache& cache = m_Arrays[component];
    if (cache.valid && cache.buffer == buffer && cache.count == count && cache.type == type && cache.stride == stride &&
        cache.address == address)
        return;
    cache.valid = true;
    cache.buffer = buffer;
    cache.count = count;
    cache.type = type;
    cache.stride = stride;
    cache.address = address;
    // The pointer calls below record the buffer bound at that moment, so the bind comes first.
    // With name 0 bound, GL takes the address as client memory.
    if (gGL.glBindBufferARB)
        BindBufferCached(GL_ARRAY_BUFFER_ARB, buffer);
    const void* pointer = reinterpret_cast<const void*>(address);
    auto enable = [&](GLenum array) {
        if (!cache.enabled)
        {
            gGL.glEnableClientState(array);
            cache.enabled = true;
        }
    };
    if (component == 0)
    {
        gGL.glVertexPointer(count, type, stride, pointer);
        enable(GL_VERTEX_ARRAY);
    }
    else if (component == 1)
    {
        gGL.glColorPointer(count, type, stride, pointer);
        enable(GL_COLOR_ARRAY);
    }
    else if (component == 2)
    {
        gGL.glNormalPointer(type, stride, pointer);
        enable(GL_NORMAL_ARRAY);
    }
    else if (component == 3)
        printf_console("Warning: unspecified texcoord bound\n");
    else if (component < 12)
    {
        // glTexCoordPointer acts on the selected client unit: component 4 is unit 0 and 11 is unit
        // 7.
        if (gGL.glClientActiveTextureARB)
            gGL.glClientActiveTextureARB(GL_TEXTURE0_ARB + component - 4);
        gGL.glTexCoordPointer(count, type, stride, pointer);
        enable(GL_TEXTURE_COORD_ARRAY);
    }
    else if (gGL.glVertexAttribPointerARB)
    {
        // GL_TRUE normalises integer formats, so an unsigned byte of 255 reaches the shader as
        // 1.0. Component 12 is attribute 0.
        gGL.glVertexAttribPointerARB(component - 12, count, type, GL_TRUE, stride, pointer);
        if (!cache.enabled)
        {
            gGL.glEnableVertexAttribArrayARB(component - 12);
            cache.enabled = true;
        }
    }
}

// An array left enabled by an earlier draw would still be read, perhaps beyond the end of its
// data, so those without a bit in usedMask are switched off.
void GfxDeviceGL::DisableUnusedVertexArrays(uint32_t usedMask)
{
    static const GLenum kFixedArrays[3] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY};
    for (int component = 0; component < 3; ++component)
        if (!(usedMask & (1u << component)) && m_Arrays[component].enabled)
        {
            gGL.glDisableClientState(kFixedArrays[component]);
            m_Arrays[component] = ArrayCache();
        }
    for (int set = 0; set < gGraphicsCaps.legacyGL.maxTexCoords && set < 8; ++set)
    {
        const int component = 4 + set;
        if (!(usedMask & (1u << component)) && m_Arrays[component].enabled)
        {
            if (gGL.glClientActiveTextureARB)
                gGL.glClientActiveTextureARB(GL_TEXTURE0_ARB + set);
            gGL.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            m_Arrays[component] = ArrayCache();
        }
    }
    for (int attribute = 0; attribute < gGraphicsCaps.legacyGL.maxVertexAttribs && attribute < 16; ++attribute)
    {
        const int component = 12 + attribute;
        if (!(usedMask & (1u << component)) && m_Arrays[component].enabled)
        {
            if (gGL.glDisableVertexAttribArrayARB)
                gGL.glDisableVertexAttribArrayARB(attribute);
            m_Arrays[component] = ArrayCache();
        }
    }
}

// Sets an array for each component in channels.targetMap that has data behind it. A component that
// is skipped keeps its bit out of used and is switched off at the end.
void GfxDeviceGL::SetupVertexArrays(const ChannelAssigns& channels, const VertexChannelsLayout& layout, const VertexStreamSource* streams,
                                    uint32_t baseVertex, int streamCount)
{
    uint32_t used = 0;
    uint32_t remaining = channels.targetMap;
    for (int component = 0; component < kGLVertexComponentCount && remaining != 0; ++component)
    {
        const uint32_t bit = 1u << component;
        if (!(remaining & bit))
            continue;
        remaining &= ~bit;
        const ShaderChannel source = channels.GetSourceForTarget(component);
        if (source < 0 || source >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = layout.channels[source];
        if (info.dimension == 0)
        {
            // A mesh without colours draws white: with the colour array off, GL uses this current
            // colour.
            if (component == 1)
                gGL.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            continue;
        }
        if (info.stream >= streamCount || streams[info.stream].buffer == nullptr)
            continue;
        const VertexBufferGL* buffer = static_cast<const VertexBufferGL*>(streams[info.stream].buffer);
        if (!HasStorage(buffer->storage))
            continue;
        used |= bit;
        const uint32_t stride = streams[info.stream].stride;
        const uintptr_t base = buffer->storage.name != 0 ? 0 : reinterpret_cast<uintptr_t>(buffer->storage.system.data());
        // The base vertex is folded into the address, since the draw calls used here take none:
        // stride 32, base vertex 100 and offset 12 give byte 3212, plus the array's own address
        // for system memory.
        const uintptr_t address = static_cast<uintptr_t>(stride) * baseVertex + info.offset + base;
        SetVertexComponentArray(component, buffer->storage.name, info.dimension, VertexFormatGL(info.format), static_cast<int>(stride),
                                address);
    }
    DisableUnusedVertexArrays(used);
}

void GfxDeviceGL::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                              int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    const VertexChannelsLayout& layout = reinterpret_cast<const VertexDeclarationGL*>(declaration)->layout;
    SetupVertexArrays(channels, layout, streams, ranges[0].baseVertex, streamCount);
    BeforeDrawCall();
    const IndexBufferGL* indices = static_cast<const IndexBufferGL*>(indexBuffer);
    if (indices != nullptr && !HasStorage(indices->storage))
        return;
    // System memory has name 0, which unbinds any index buffer so that glDrawElements takes its
    // last argument as an address.
    if (indices != nullptr && gGL.glBindBufferARB)
        BindBufferCached(GL_ELEMENT_ARRAY_BUFFER_ARB, indices->storage.name);
    for (int r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // Each range reads its own base vertex.
        if (r > 0 && range.baseVertex != ranges[r - 1].baseVertex)
            SetupVertexArrays(channels, layout, streams, range.baseVertex, streamCount);
        if (indices != nullptr)
        {
            const uintptr_t base = indices->storage.name != 0 ? 0 : reinterpret_cast<uintptr_t>(indices->storage.system.data());
            // Indices are 16 bits wide and firstIndexByte counts bytes, so a range starting at
            // index 30 has 60 here.
            gGL.glDrawElements(PrimitiveTypeGL(range.topology), static_cast<GLsizei>(range.indexCount), GL_UNSIGNED_SHORT,
                               reinterpret_cast<const void*>(base + range.firstIndexByte));
        }
        else
            gGL.glDrawArrays(PrimitiveTypeGL(range.topology), static_cast<GLint>(range.firstVertex),
                             static_cast<GLsizei>(range.vertexCount));
        const int primitives = GetPrimitiveCount(static_cast<int>(indices != nullptr ? range.indexCount : range.vertexCount),
                                                 static_cast<GfxPrimitiveType>(range.topology));
        m_FrameStats.AddDrawCall(primitives, static_cast<int>(range.vertexCount));
    }
}

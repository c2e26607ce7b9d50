/*
 * Pairs each GL uniform buffer with a zeroed CPU copy and finds both through parallel vectors,
 * where a key and its entry share one index. GetOrCreate appends, Find turns a name and size into
 * the index that SetData takes, and Apply uploads dirty copies and binds the buffers. Indices hold
 * until Clear, as entries are only appended before then.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/UniformBufferSetGLES.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"

UniformBufferSetGLES::~UniformBufferSetGLES()
{
    // GL buffers need the API; copies are ours to free in any case.
    for (Entry& entry : m_Entries)
        VELKA_FREE(kMemGfxDevice, entry.copy);
}

void UniformBufferSetGLES::GetOrCreate(ApiGLES& api, int nameId, int size)
{
    // The key holds the size in 16 bits: a larger buffer would alias a smaller one.
    if (size <= 0 || size > 0xFFFF)
        return;
    const uint32_t key = MakeKey(nameId, size);
    for (uint32_t existing : m_Keys)
        if (existing == key)
            return;
    Entry entry;
    entry.copy = static_cast<uint8_t*>(VELKA_MALLOC(kMemGfxDevice, static_cast<size_t>(size)));
    std::memset(entry.copy, 0, static_cast<size_t>(size));
    entry.buffer = api.CreateBuffer(kGLESUniform, size, nullptr, GL_DYNAMIC_DRAW);
    entry.binding = -1;
    // Starts dirty because the buffer is created without data, so the first Apply uploads the
    // zeroed copy even if nothing was set.
    entry.dirty = 1;
    m_Keys.push_back(key);
    m_Entries.push_back(entry);
}

int UniformBufferSetGLES::Find(int nameId, int size, int binding)
{
    const uint32_t key = MakeKey(nameId, size);
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i] != key)
            continue;
        // A negative binding is a plain lookup and keeps the binding stored earlier.
        if (binding >= 0)
            m_Entries[i].binding = static_cast<int16_t>(binding);
        return static_cast<int>(i);
    }
    return -1;
}

void UniformBufferSetGLES::SetData(int index, int offset, const void* source, int size)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size() || offset < 0 || size <= 0)
        return;
    const int capacity = static_cast<int>(m_Keys[static_cast<size_t>(index)] >> 16);
    // Subtracting instead of adding offset and size avoids int overflow: with capacity 64 and size
    // 16, offset 48 passes and 49 is refused.
    if (size > capacity || offset > capacity - size)
        return;
    Entry& entry = m_Entries[static_cast<size_t>(index)];
    uint8_t* target = entry.copy + offset;
    if (std::memcmp(target, source, static_cast<size_t>(size)) == 0)
        return;
    std::memcpy(target, source, static_cast<size_t>(size));
    entry.dirty = 1;
}

void UniformBufferSetGLES::Apply(ApiGLES& api)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.dirty)
            api.UploadBufferSubData(entry.buffer, kGLESCopyWrite, 0, static_cast<GLsizeiptr>(m_Keys[i] >> 16), entry.copy);
        if (entry.binding >= 0)
            api.BindUniformBuffer(entry.binding, entry.buffer);
        entry.dirty = 0;
    }
}

void UniformBufferSetGLES::Clear(ApiGLES& api)
{
    for (Entry& entry : m_Entries)
    {
        VELKA_FREE(kMemGfxDevice, entry.copy);
        api.DeleteBuffer(entry.buffer);
    }
    // Emptying the list keeps the destructor from freeing the same copies again.
    m_Entries.clear();
    m_Keys.clear();
}

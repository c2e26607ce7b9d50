#pragma once
// Shared uniform buffers with CPU copies: values are written into the copy
// and uploaded once per Apply, only for buffers whose bytes changed. Keys
// are the name identifier in the low 16 bits and the byte size in the high
// 16 bits.
//
// Threading: main thread only. Ownership: the set owns its copies and GL
// buffers until Clear. Errors: a bad entry index or range does nothing; a
// size the key cannot hold (0, or above 65535) makes no buffer.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"

class UniformBufferSetGLES
{
public:
    struct Entry
    {
        uint8_t* copy;
        GLuint buffer;
        int16_t binding;
        uint8_t dirty;
    };

    ~UniformBufferSetGLES();

    static uint32_t MakeKey(int nameId, int size)
    {
        return (static_cast<uint32_t>(nameId) & 0xFFFFu) | (static_cast<uint32_t>(size) << 16);
    }

    void GetOrCreate(ApiGLES& api, int nameId, int size);
    int Find(int nameId, int size, int binding);
    void SetData(int entry, int offset, const void* source, int size);
    void Apply(ApiGLES& api);
    void Clear(ApiGLES& api);

    size_t Count() const { return m_Keys.size(); }
    const Entry& GetEntry(int index) const { return m_Entries[static_cast<size_t>(index)]; }

private:
    std::vector<uint32_t> m_Keys;
    std::vector<Entry> m_Entries;
};

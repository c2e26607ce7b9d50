/*
 * Creates, fills and locks Direct3D 9 vertex and index buffers, and turns channel layouts into
 * native vertex declarations. The index and vertex functions are thin wrappers that pass their
 * native interface, name and statistics kind to shared templates; the update ones add a lambda
 * that makes the native object. An update replaces the storage only when it is absent or its size
 * or mode differs, then copies through the same lock and unlock helpers as a Begin/End write. The
 * stored mode ties these paths together, since it decides the pool at creation and the flags at
 * lock time.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Buffers.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Utils.h"

namespace
{
struct ChannelUsage
{
    BYTE usage;
    BYTE index;
};
// Indexed by channel number, in step with the channels of VertexChannelsLayout. Channels 3 to 6
// share one usage and differ only in index, so channel 5 is declared as TEXCOORD with index 2.
const ChannelUsage kChannelUsages[8] = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0},   {D3DDECLUSAGE_COLOR, 0},
                                        {D3DDECLUSAGE_TEXCOORD, 0}, {D3DDECLUSAGE_TEXCOORD, 1}, {D3DDECLUSAGE_TEXCOORD, 2},
                                        {D3DDECLUSAGE_TEXCOORD, 3}, {D3DDECLUSAGE_TANGENT, 0}};

// Relies on the caller having skipped dimension 0, as D3D9VertexElements does, because the float
// case counts up from dimension 1.
BYTE DeclType(const ChannelInfo& channel)
{
    switch (channel.format)
    {
    // FLOAT1 to FLOAT4 are consecutive values, so dimension 3 gives FLOAT1 + 2, which is FLOAT3.
    case kChannelFormatFloat: return channel.dimension <= 4 ? BYTE(D3DDECLTYPE_FLOAT1 + channel.dimension - 1) : BYTE(D3DDECLTYPE_UNUSED);
    // Direct3D 9 has half-float types for two and four components only; 1 or 3 ends up as UNUSED.
    case kChannelFormatFloat16:
        return channel.dimension == 2   ? BYTE(D3DDECLTYPE_FLOAT16_2)
               : channel.dimension == 4 ? BYTE(D3DDECLTYPE_FLOAT16_4)
                                        : BYTE(D3DDECLTYPE_UNUSED);
    case kChannelFormatColor: return D3DDECLTYPE_D3DCOLOR;
    default: return D3DDECLTYPE_UNUSED;
    }
}

// The shared steps of both kinds; Native is the layer's buffer interface.
template<typename Native>
void* LockNative(Native* native, int mode, int offset, int size, int storedSize, const char* kind, GfxDeviceStats* stats,
                 GfxDeviceStats::BufferStatsKind statsKind, int countedSize)
{
    if (native == nullptr)
    {
        printf_console("D3D9: attempt to lock null %s buffer\n", kind);
        return nullptr;
    }
    void* data = nullptr;
    // Offset 0 with size 0 asks Direct3D for the whole buffer, which is how UpdateNative locks.
    const HRESULT hr = native->Lock(UINT(offset), UINT(size), &data, D3D9BufferLockFlags(mode, offset));
    if (FAILED(hr))
    {
        printf_console("D3D9: failed to lock %s buffer %p of size %i [%s]\n", kind, static_cast<void*>(native), storedSize,
                       GetD3D9ErrorString(hr));
        return nullptr;
    }
    // Reached only after a successful lock. The counted size is a separate argument because the
    // locked size may be 0, meaning everything.
    if (stats != nullptr)
        stats->AddBufferUpload(statsKind, countedSize);
    return data;
}

template<typename Native>
void UnlockNative(Native* native, int storedSize, const char* kind)
{
    // Silent, because the lock that came before has already printed the line for a null buffer.
    if (native == nullptr)
        return;
    const HRESULT hr = native->Unlock();
    if (FAILED(hr))
        printf_console("D3D9: failed to unlock %s buffer %p of size %i [%s]\n", kind, static_cast<void*>(native), storedSize,
                       GetD3D9ErrorString(hr));
}

template<typename Buffer, typename Create>
void UpdateNative(Buffer& buffer, int mode, int usage, int size, const void* data, const char* kind, GfxDeviceStats* stats,
                  GfxDeviceStats::BufferStatsKind statsKind, Create create)
{
    buffer.m_Usage = usage;
    // A lost buffer keeps its m_Size but has no native object, so an update with unchanged size
    // and mode still recreates it.
    if (buffer.native == nullptr || size != buffer.m_Size || mode != buffer.m_Mode)
    {
        buffer.m_Mode = mode;
        // Cleared before the release so that a failed creation leaves a buffer with size 0, for
        // which IsLost() is false. The new size is stored only once the storage exists.
        buffer.m_Size = 0;
        buffer.MarkLost();
        // Direct3D 9 does not allow dynamic usage in the managed pool, so these two modes go to
        // the default pool, whose resources must be released before a device reset. The other
        // modes use the managed pool, which survives one.
        const bool dynamic = mode == kGfxBufferModeDynamic || mode == kGfxBufferModeStreaming;
        const HRESULT hr = create(UINT(size), dynamic ? DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY) : 0u,
                                  dynamic ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &buffer.native);
        if (FAILED(hr))
        {
            buffer.native = nullptr;
            printf_console("D3D9: failed to create %s buffer of size %d [%s]\n", kind, size, GetD3D9ErrorString(hr));
            return;
        }
        buffer.m_Size = size;
    }
    // Null data only allocates; the contents can then be written between a Begin and an End call.
    if (data == nullptr)
        return;
    // The offset is 0, so dynamic and streaming buffers are locked with discard. That suits a full
    // replacement: the driver can hand out new memory instead of waiting for draws that still read
    // the old contents.
    if (void* target = LockNative(buffer.native, buffer.m_Mode, 0, 0, buffer.m_Size, kind, stats, statsKind, buffer.m_Size))
    {
        memcpy(target, data, size_t(size));
        UnlockNative(buffer.native, buffer.m_Size, kind);
    }
}
} // namespace

// Leaves m_Size as it was, which is what makes IsLost() true afterwards. A second call finds a
// null pointer and does nothing.
void D3D9IndexBuffer::MarkLost()
{
    if (native != nullptr)
        native->Release();
    native = nullptr;
}

void D3D9VertexBuffer::MarkLost()
{
    if (native != nullptr)
        native->Release();
    native = nullptr;
}

// No-overwrite is a promise to Direct3D that data already in use stays untouched, so a streaming
// writer must move forward through the buffer and start again at offset 0, where discard gives it
// new memory.
DWORD D3D9BufferLockFlags(int mode, int offset)
{
    if (mode == kGfxBufferModeDynamic)
        return D3DLOCK_DISCARD;
    if (mode == kGfxBufferModeStreaming)
        return offset != 0 ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
    return 0;
}

void UpdateD3D9IndexBuffer(IDirect3DDevice9* device, D3D9IndexBuffer& buffer, int mode, int usage, int size, const void* data,
                           GfxDeviceStats* stats)
{
    // Sizes are in bytes and the format is fixed at 16-bit indices, so 300 indices need a size of
    // 600.
    UpdateNative(buffer, mode, usage, size, data, "index", stats, GfxDeviceStats::kIndexBufferStats,
                 [device](UINT bytes, DWORD flags, D3DPOOL pool, IDirect3DIndexBuffer9** out) {
                     return device->CreateIndexBuffer(bytes, flags, D3DFMT_INDEX16, pool, out, nullptr);
                 });
}

void* BeginD3D9IndexBufferWrite(D3D9IndexBuffer& buffer, int offset, int size, GfxDeviceStats* stats)
{
    // Index buffers lock whole when no size is given, and count their whole size.
    return LockNative(buffer.native, buffer.m_Mode, offset, size == 0 ? buffer.m_Size : size, buffer.m_Size, "index", stats,
                      GfxDeviceStats::kIndexBufferStats, buffer.m_Size);
}

void EndD3D9IndexBufferWrite(D3D9IndexBuffer& buffer) { UnlockNative(buffer.native, buffer.m_Size, "index"); }

void UpdateD3D9VertexBuffer(IDirect3DDevice9* device, D3D9VertexBuffer& buffer, int mode, int usage, int size, const void* data,
                            GfxDeviceStats* stats)
{
    UpdateNative(buffer, mode, usage, size, data, "vertex", stats, GfxDeviceStats::kVertexBufferStats,
                 [device](UINT bytes, DWORD flags, D3DPOOL pool, IDirect3DVertexBuffer9** out) {
                     // The 0 after the flags is the FVF code: the vertex layout comes from a
                     // vertex declaration instead.
                     return device->CreateVertexBuffer(bytes, flags, 0, pool, out, nullptr);
                 });
}

void* BeginD3D9VertexBufferWrite(D3D9VertexBuffer& buffer, int offset, int size, GfxDeviceStats* stats)
{
    return LockNative(buffer.native, buffer.m_Mode, offset, size, buffer.m_Size, "vertex", stats, GfxDeviceStats::kVertexBufferStats, size);
}

void EndD3D9VertexBufferWrite(D3D9VertexBuffer& buffer) { UnlockNative(buffer.native, buffer.m_Size, "vertex"); }

std::vector<D3DVERTEXELEMENT9> D3D9VertexElements(const VertexChannelsLayout& layout)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    // With streams as the outer loop, a channel 1 in stream 0 comes before a channel 0 in stream
    // 1. A channel matches one stream at most, so there are no more than 8 elements before the end
    // marker.
    for (int stream = 0; stream < 4; ++stream)
        for (int channel = 0; channel < 8; ++channel)
        {
            const ChannelInfo& info = layout.channels[channel];
            if (info.stream != stream || info.dimension == 0)
                continue;
            elements.push_back({WORD(stream), WORD(info.offset), DeclType(info), D3DDECLMETHOD_DEFAULT, kChannelUsages[channel].usage,
                                kChannelUsages[channel].index});
        }
    elements.push_back(D3DVERTEXELEMENT9 D3DDECL_END());
    return elements;
}

VertexDeclaration* D3D9VertexDeclarationCache::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    const std::vector<D3DVERTEXELEMENT9> elements = D3D9VertexElements(layout);
    IDirect3DVertexDeclaration9* native = nullptr;
    // A missing device or a failed call still yields a wrapper, with a null native pointer inside,
    // so a non-null result does not prove that the native declaration exists.
    if (device == nullptr || FAILED(device->CreateVertexDeclaration(elements.data(), &native)))
        native = nullptr;
    D3D9VertexDeclaration* declaration = VELKA_NEW(D3D9VertexDeclaration, kMemGfxDevice)();
    declaration->native = native;
    return reinterpret_cast<VertexDeclaration*>(declaration);
}

// Takes only pointers made by CreateVertexDeclaration: the cast undoes the one there, and the
// memory label must match the one used for the allocation.
void D3D9VertexDeclarationCache::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    auto* own = reinterpret_cast<D3D9VertexDeclaration*>(declaration);
    if (own == nullptr)
        return;
    if (own->native != nullptr)
        own->native->Release();
    VELKA_DELETE(own, kMemGfxDevice);
}

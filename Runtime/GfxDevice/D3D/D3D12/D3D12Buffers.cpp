/*
 * Buffers here take one of two paths, chosen by usage mode. Dynamic ones are mapped and written by
 * the CPU, while static ones are filled through an upload page and a copy recorded on the current
 * command list. Update drives both: it calls Create when the resource no longer fits, then writes
 * the data. Create, Release and the copy keep the device's record of resource states in step, and
 * the use mark set while drawing lets Map tell whether the GPU may still be reading. The rest is a
 * shared full-screen quad built on those buffers, and table lookups for topologies and format
 * sizes.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

namespace
{
constexpr int kFullscreenQuadSlots = 4;

// Both pointers stay null until QuadSlot first fills the slot with a device running.
struct FullscreenQuad
{
    BufferD3D12* vertices = nullptr;
    BufferD3D12* indices = nullptr;
};
FullscreenQuad g_FullscreenQuads[kFullscreenQuadSlots];

// Position (3 floats) and texture coordinate (2 floats) per vertex.
const float kQuadVertices[20] = {
    -1.0f, -1.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f,
};
// Both triangles share the diagonal from vertex 0 (bottom left) to vertex 2 (top right) and run
// clockwise, the default front face in Direct3D.
const uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Filling a slot records copies on the device's current command list, so the first request must
// come when that list can take commands. Without a running device the slot stays empty and a later
// call tries again.
FullscreenQuad& QuadSlot(int index)
{
    // An index outside 0 to 3 falls back to slot 0, so index 7 shares the buffers of index 0.
    FullscreenQuad& quad = g_FullscreenQuads[index < 0 || index >= kFullscreenQuadSlots ? 0 : index];
    if (quad.vertices != nullptr)
        return quad;
    GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning();
    if (device == nullptr)
        return quad;
    quad.vertices = VELKA_NEW(BufferD3D12, kMemGfxDevice)(*device, kD3D12BufferVertex);
    quad.vertices->Update(kGfxBufferModeStatic, 0, sizeof(kQuadVertices), kQuadVertices);
    quad.indices = VELKA_NEW(BufferD3D12, kMemGfxDevice)(*device, kD3D12BufferIndex);
    quad.indices->Update(kGfxBufferModeStatic, 0, sizeof(kQuadIndices), kQuadIndices);
    return quad;
}
} // namespace

BufferD3D12::~BufferD3D12()
{
    Release();
    m_UsageMode = kD3D12BufferModeFailed;
    m_Size = 0;
}

void BufferD3D12::Release()
{
    if (m_Resource == nullptr)
        return;
    // The state is recorded by resource pointer, so the entry goes before the pointer is given up;
    // a later resource may get the same address.
    m_Device.ForgetResourceState(m_Resource);
    D3D12DeferRelease(m_Resource);
    m_Resource = nullptr;
    m_MappedBegin = m_MappedEnd = 0;
}

// Set m_UsageMode first, because the heap follows from it, and release any old resource, because
// success overwrites m_Resource without releasing it. On failure the buffer ends with no resource,
// size 0 and the failed mode.
bool BufferD3D12::Create(uint32_t size)
{
    const bool dynamic = !IsD3D12StaticBufferMode(m_UsageMode);
    const bool unorderedAccess = m_Kind == kD3D12BufferCompute || m_UsageMode == kGfxBufferModeStreamOut;
    D3D12_RESOURCE_DESC desc =
        BuildD3D12BufferDesc(size, unorderedAccess ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE, 0);
    D3D12_HEAP_PROPERTIES heap = {};
    heap.Type = dynamic ? D3D12_HEAP_TYPE_UPLOAD : D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = 1;
    heap.VisibleNodeMask = 1;
    // Direct3D 12 requires upload heap resources to start in GENERIC_READ and stay there. Default
    // heap buffers start in COMMON and are moved by transitions.
    const D3D12_RESOURCE_STATES initial = dynamic ? D3D12_RESOURCE_STATE_GENERIC_READ : D3D12_RESOURCE_STATE_COMMON;
    ID3D12Resource* resource = nullptr;
    // An empty buffer is refused here: the software driver crashes on one.
    HRESULT hr = size == 0 ? E_INVALIDARG
                           : GetD3D12Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, initial, nullptr,
                                                                       IID_ID3D12Resource, reinterpret_cast<void**>(&resource));
    if (FAILED(hr) || resource == nullptr)
    {
        printf_console("d3d12: failed to create a buffer of size %d [0x%X]\n", static_cast<int>(size), static_cast<unsigned>(hr));
        Release();
        m_UsageMode = kD3D12BufferModeFailed;
        m_Size = 0;
        return false;
    }
    m_Resource = resource;
    char name[64];
    FormatD3D12BufferName(m_Kind, size, name, sizeof(name));
    SetD3D12DebugName(m_Resource, name);
    m_Size = size;
    // Later transitions start from this recorded state, so it must match the one given at
    // creation.
    m_Device.SetResourceState(m_Resource, initial);
    return true;
}

// The returned pointer is already moved to the offset. Only a whole-buffer map checks the fence
// and may swap the resource, which changes the GPU address; fetch the address again after such a
// map.
void* BufferD3D12::Map(uint32_t offset, uint32_t length)
{
    if (m_Resource == nullptr)
    {
        printf_console("d3d12: attempting to map a null buffer\n");
        return nullptr;
    }
    // With a size of 256, Map(0, 0) and Map(0, 256) are both whole, while Map(64, 0) is partial
    // and covers bytes 64 to 256.
    const bool whole = offset == 0 && (length == 0 || length == m_Size);
    if (whole)
    {
        m_MappedBegin = 0;
        m_MappedEnd = m_Size;
        // The GPU may still read this frame's contents: write a new resource.
        if (m_LastUseFence > m_Device.GetFrameFence().GetCompletedValue())
        {
            // The use mark survives the swap, so another whole map before that fence completes
            // swaps again.
            Release();
            if (!Create(m_Size))
                return nullptr;
            // Release zeroed the range, and Unmap does nothing on an empty range, so it is set
            // again.
            m_MappedBegin = 0;
            m_MappedEnd = m_Size;
        }
    }
    else
    {
        m_MappedBegin = offset;
        m_MappedEnd = length != 0 ? offset + length : m_Size;
    }
    const D3D12_RANGE range = {m_MappedBegin, m_MappedEnd};
    void* address = nullptr;
    HRESULT hr = m_Resource->Map(0, &range, &address);
    if (FAILED(hr) || address == nullptr)
    {
        printf_console("d3d12: failed to map buffer %p of size %i [0x%X].\n", static_cast<void*>(m_Resource), static_cast<int>(m_Size),
                       static_cast<unsigned>(hr));
        m_MappedBegin = m_MappedEnd = 0;
        return nullptr;
    }
    // Counts the mapped range, not the bytes the caller goes on to write.
    CountWrite(m_MappedEnd - m_MappedBegin);
    // Direct3D maps from the start of the resource whatever the range says, so the offset is added
    // here.
    return static_cast<uint8_t*>(address) + offset;
}

void BufferD3D12::Unmap()
{
    // An empty range means nothing is mapped: Map was not called, it failed, or Unmap has already
    // run.
    if (m_MappedEnd == m_MappedBegin || m_Resource == nullptr)
        return;
    const D3D12_RANGE range = {m_MappedBegin, m_MappedEnd};
    m_Resource->Unmap(0, &range);
    m_MappedBegin = m_MappedEnd = 0;
}

void BufferD3D12::Update(int32_t usageMode, int32_t secondValue, uint32_t size, const void* data)
{
    m_SecondValue = secondValue;
    // The failed mode counts as not static, but such a buffer has no resource, so the test below
    // recreates it anyway.
    const bool heapChanges = IsD3D12StaticBufferMode(usageMode) != IsD3D12StaticBufferMode(m_UsageMode);
    if (m_Resource == nullptr || size != m_Size || heapChanges)
    {
        Release();
        // Must come before Create, which picks the heap from it.
        m_UsageMode = usageMode;
        if (!Create(size))
            return;
    }
    m_UsageMode = usageMode;
    // Null data only sizes the buffer; the contents are left for a later write.
    if (data == nullptr)
        return;
    if (!IsD3D12StaticBufferMode(usageMode))
    {
        void* memory = Map(0, 0);
        if (memory == nullptr)
            return;
        std::memcpy(memory, data, size);
        Unmap();
        return;
    }

    D3D12CommandList* list = m_Device.GetCurrentCommandList();
    D3D12UploadPage* page = list->AllocateUpload(m_Device, size, 0, false);
    if (page == nullptr)
    {
        // Every page is in flight and the budget is spent: wait for them.
        m_Device.ExecuteCommandListAndWait(list);
        // If this second try also gives no page, the buffer keeps its resource but the new data is
        // not written.
        page = list->AllocateUpload(m_Device, size, 0, true);
        if (page == nullptr)
            return;
    }
    const size_t offset = page->used;
    // Claims the bytes so the next upload in this page lands behind them: with 256 used and a size
    // of 100, the copy reads from 256 and used becomes 356.
    page->used = offset + size;
    std::memcpy(page->cpuAddress + offset, data, size);
    list->TransitionResource(m_Resource, D3D12_RESOURCE_STATE_COPY_DEST);
    list->GetList()->CopyBufferRegion(m_Resource, 0, page->resource, offset, size);
    // GENERIC_READ covers vertex, index and shader reads, so these uses need no further
    // transition.
    list->TransitionResource(m_Resource, D3D12_RESOURCE_STATE_GENERIC_READ);
    CountWrite(size);
}

// The frame being recorded will signal the next fence value. If 41 was signalled last, the mark is
// 42, and a whole map takes a new resource until the GPU completes 42.
void BufferD3D12::MarkUsedThisFrame() { m_LastUseFence = m_Device.GetFrameFence().GetLastSignalled() + 1; }

// Compute buffers are left out of the upload statistics.
void BufferD3D12::CountWrite(uint32_t bytes)
{
    if (m_Kind == kD3D12BufferCompute)
        return;
    m_Device.GetFrameStats().AddBufferUpload(
        m_Kind == kD3D12BufferVertex ? GfxDeviceStats::kVertexBufferStats : GfxDeviceStats::kIndexBufferStats, static_cast<int>(bytes));
}

// The longest result, "ComputeBuffer-" with an eleven-character number and the terminator, takes
// 26 bytes. Sizes above the int range print as negative.
void FormatD3D12BufferName(D3D12BufferKind kind, uint32_t size, char* out, size_t capacity)
{
    const char* format = kind == kD3D12BufferVertex ? "VertexBuffer-%d" : kind == kD3D12BufferIndex ? "IndexBuffer-%d" : "ComputeBuffer-%d";
    snprintf(out, capacity, format, static_cast<int>(size));
}

HRESULT SetD3D12DebugName(ID3D12Object* object, const char* name)
{
    if (object == nullptr)
        return 0;
    const size_t length = std::strlen(name);
    char16_t small[128];
    // A name of 127 characters still fits the stack array with its terminator; from 128 on,
    // temporary memory is used and freed below.
    char16_t* wide = length < 128 ? small : static_cast<char16_t*>(VELKA_MALLOC(kMemTempAlloc, (length + 1) * sizeof(char16_t)));
    // Going through unsigned char keeps bytes above 127 from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9. Multi-byte sequences are not decoded.
    for (size_t i = 0; i < length; ++i)
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
    wide[length] = 0;
    HRESULT hr = D3D12SetName(object, wide);
    if (wide != small)
        VELKA_FREE(kMemTempAlloc, wide);
    return hr;
}

D3D12_VERTEX_BUFFER_VIEW GetFullscreenQuadVertexBufferView(int index)
{
    FullscreenQuad& quad = QuadSlot(index);
    D3D12_VERTEX_BUFFER_VIEW view = {};
    // Without a device the caller gets a zeroed view.
    if (quad.vertices == nullptr)
        return view;
    view.BufferLocation = quad.vertices->GetGPUAddress();
    view.SizeInBytes = sizeof(kQuadVertices);
    // Five floats of four bytes, matching the layout of kQuadVertices.
    view.StrideInBytes = 20;
    return view;
}

D3D12_INDEX_BUFFER_VIEW GetFullscreenQuadIndexBufferView(int index)
{
    FullscreenQuad& quad = QuadSlot(index);
    D3D12_INDEX_BUFFER_VIEW view = {};
    if (quad.indices == nullptr)
        return view;
    view.BufferLocation = quad.indices->GetGPUAddress();
    view.SizeInBytes = sizeof(kQuadIndices);
    view.Format = DXGI_FORMAT_R16_UINT;
    return view;
}

// Deleting a buffer calls back into its device, so this must run while the device is alive.
void ReleaseD3D12FullscreenQuads()
{
    for (FullscreenQuad& quad : g_FullscreenQuads)
    {
        if (quad.vertices != nullptr)
            VELKA_DELETE(quad.vertices, kMemGfxDevice);
        if (quad.indices != nullptr)
            VELKA_DELETE(quad.indices, kMemGfxDevice);
        // Cleared pointers let QuadSlot build fresh buffers for a later device.
        quad = {};
    }
}

// Direct3D 12 fixes height, array size, mip count, format, samples and layout for buffers, so only
// width, flags and alignment vary. Alignment 0 selects the default.
D3D12_RESOURCE_DESC BuildD3D12BufferDesc(uint64_t width, D3D12_RESOURCE_FLAGS flags, uint64_t alignment)
{
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    desc.Alignment = alignment;
    desc.Width = width;
    desc.Height = 1;
    desc.DepthOrArraySize = 1;
    desc.MipLevels = 1;
    desc.Format = DXGI_FORMAT_UNKNOWN;
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    desc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    desc.Flags = flags;
    return desc;
}

D3D12_RESOURCE_DESC BuildD3D12Texture2DDesc(DXGI_FORMAT format, uint64_t width, uint32_t height, uint16_t arraySize, uint16_t mipLevels,
                                            uint32_t sampleCount, uint32_t sampleQuality, D3D12_RESOURCE_FLAGS flags,
                                            D3D12_TEXTURE_LAYOUT layout, uint64_t alignment)
{
    D3D12_RESOURCE_DESC desc = {};
    desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Alignment = alignment;
    desc.Width = width;
    desc.Height = height;
    desc.DepthOrArraySize = arraySize;
    desc.MipLevels = mipLevels;
    desc.Format = format;
    desc.SampleDesc.Count = sampleCount;
    desc.SampleDesc.Quality = sampleQuality;
    desc.Layout = layout;
    desc.Flags = flags;
    return desc;
}

namespace
{
// One primitive's pipeline topology type and its draw topologies without and with tessellation.
// Quads have no Direct3D 12 topology of their own, so they use a triangle list, or four-point
// patches.
struct D3D12TopologyRow
{
    D3D12_PRIMITIVE_TOPOLOGY_TYPE type;
    D3D12_PRIMITIVE_TOPOLOGY plain;
    D3D12_PRIMITIVE_TOPOLOGY tessellated;
};
// By GfxPrimitiveType: triangles, strip, quads, lines, line strip, points.
const D3D12TopologyRow kD3D12Topologies[] = {
    {D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST},
    {D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
    {D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST},
    {D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D_PRIMITIVE_TOPOLOGY_LINELIST, D3D_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST},
    {D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
    {D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT, D3D_PRIMITIVE_TOPOLOGY_POINTLIST, D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST},
};
// Checks the row count only; the order must be kept in step with the enum by hand.
static_assert(sizeof(kD3D12Topologies) / sizeof(kD3D12Topologies[0]) == kPrimitivePoints + 1);

// Null for values outside the enum, which both lookups below turn into UNDEFINED.
const D3D12TopologyRow* TopologyRow(GfxPrimitiveType type)
{
    return type >= kPrimitiveTriangles && type <= kPrimitivePoints ? &kD3D12Topologies[type] : nullptr;
}

// Bits per pixel by DXGI_FORMAT value, 0 to 115.
const uint8_t kDXGIBitsPerPixel[] = {
    0,  128, 128, 128, 128, 96, 96, 96, 96, 64, 64, 64, 64, 64, 64, 64, // 0-15
    64, 64,  64,  64,  64,  64, 64, 32, 32, 32, 32, 32, 32, 32, 32, 32, // 16-31
    32, 32,  32,  32,  32,  32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, // 32-47
    16, 16,  16,  16,  16,  16, 16, 16, 16, 16, 16, 16, 8,  8,  8,  8,  // 48-63
    8,  8,   1,   32,  32,  32, 4,  4,  4,  8,  8,  8,  8,  8,  8,  4,  // 64-79
    4,  4,   8,   8,   8,   16, 16, 32, 32, 32, 32, 32, 32, 32, 8,  8,  // 80-95
    8,  8,   8,   8,   32,  32, 64, 12, 24, 24, 12, 32, 64, 64, 12, 8,  // 96-111
    8,  8,   16,  16,                                                   // 112-115
};
static_assert(sizeof(kDXGIBitsPerPixel) == 116);
} // namespace

// The table holds no PATCH type, which Direct3D 12 requires of pipelines with hull and domain
// shaders; this answer suits drawing without tessellation.
D3D12_PRIMITIVE_TOPOLOGY_TYPE GetD3D12TopologyType(GfxPrimitiveType type)
{
    const D3D12TopologyRow* row = TopologyRow(type);
    return row != nullptr ? row->type : D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
}

D3D12_PRIMITIVE_TOPOLOGY GetD3D12Topology(GfxPrimitiveType type, bool tessellated)
{
    const D3D12TopologyRow* row = TopologyRow(type);
    if (row == nullptr)
        return D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    return tessellated ? row->tessellated : row->plain;
}

// Block-compressed formats give their average: BC1 packs 16 pixels into 8 bytes, so value 71 gives
// 4.
uint32_t GetDXGIFormatBitsPerPixel(DXGI_FORMAT format)
{
    const uint32_t value = static_cast<uint32_t>(format);
    if (value < sizeof(kDXGIBitsPerPixel))
        return kDXGIBitsPerPixel[value];
    // The planar video formats after the gap.
    switch (value)
    {
    case 130: // P208
    case 131: // V208
        return 16;
    case 132: // V408
        return 24;
    default: return 0;
    }
}

// Does nothing when no device is running, as does the function below.
void SetD3D12ResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES state)
{
    if (GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning())
        device->SetResourceState(resource, state);
}

void ForgetD3D12ResourceState(ID3D12Resource* resource)
{
    if (GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning())
        device->ForgetResourceState(resource);
}

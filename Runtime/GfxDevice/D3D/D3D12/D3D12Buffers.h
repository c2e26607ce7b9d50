#pragma once
// Vertex, index and compute buffers of the Direct3D 12 device, and the
// small helpers the device's parts share: the full-screen quad's buffers,
// resource descriptions, primitive topologies, bits per pixel of DXGI
// formats and debug names.
// - Dynamic buffers live in an upload heap and are written by mapping; a
//   whole-buffer map of a buffer the GPU may still read takes a new
//   resource and releases the old one once its frame has finished.
// - Static buffers live in a default heap and are filled by a copy from the
//   current command list's upload memory.
//
// Threading: only the thread that owns the real device. Ownership: a buffer
// owns its resource; released resources go through the deferred release.
// Errors: native failures print one "d3d12: " line and leave the buffer
// without a resource (size 0, usage mode kD3D12BufferModeFailed).
#include <cstddef>
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDeviceD3D12;

enum D3D12BufferKind : int32_t
{
    kD3D12BufferVertex = 0,
    kD3D12BufferIndex = 1,
    kD3D12BufferCompute = 2
};

// Usage modes 0 and 3 (GfxBufferMode) are static; this one marks a buffer
// whose creation failed.
constexpr int32_t kD3D12BufferModeFailed = 5;

constexpr bool IsD3D12StaticBufferMode(int32_t mode) { return mode == kGfxBufferModeStatic || mode == kGfxBufferModeStreamOut; }

class BufferD3D12
{
public:
    BufferD3D12(GfxDeviceD3D12& device, D3D12BufferKind kind) : m_Device(device), m_Kind(kind) {}
    virtual ~BufferD3D12();
    BufferD3D12(const BufferD3D12&) = delete;
    BufferD3D12& operator=(const BufferD3D12&) = delete;

    // A committed resource of size bytes in the heap of the usage mode.
    bool Create(uint32_t size);
    // The whole buffer for offset 0 and length 0 or the size; null on failure.
    void* Map(uint32_t offset, uint32_t length);
    void Unmap();
    // Recreates the resource when the size or the heap changes, then writes
    // data when there is any.
    void Update(int32_t usageMode, int32_t secondValue, uint32_t size, const void* data);
    // Defers the resource's release to the end of the frame being recorded.
    void Release();
    // The drawing code marks each use: the frame being recorded.
    void MarkUsedThisFrame();

    int32_t GetUsageMode() const { return m_UsageMode; }
    int32_t GetSecondValue() const { return m_SecondValue; }
    uint32_t GetSize() const { return m_Size; }
    D3D12BufferKind GetKind() const { return m_Kind; }
    ID3D12Resource* GetResource() const { return m_Resource; }
    D3D12_GPU_VIRTUAL_ADDRESS GetGPUAddress() const { return m_Resource != nullptr ? m_Resource->GetGPUVirtualAddress() : 0; }
    uint64_t GetLastUseFence() const { return m_LastUseFence; }
    void SetLastUseFence(uint64_t value) { m_LastUseFence = value; }
    uint32_t GetMappedBegin() const { return m_MappedBegin; }
    uint32_t GetMappedEnd() const { return m_MappedEnd; }

private:
    void CountWrite(uint32_t bytes);

    GfxDeviceD3D12& m_Device;
    int32_t m_UsageMode = kGfxBufferModeDynamic;
    int32_t m_SecondValue = 0;
    uint32_t m_Size = 0;
    D3D12BufferKind m_Kind;
    ID3D12Resource* m_Resource = nullptr;
    uint64_t m_LastUseFence = 0;
    uint32_t m_MappedBegin = 0;
    uint32_t m_MappedEnd = 0;
};

// The engine's records over the device's buffers.
class VertexBufferD3D12 final : public VertexBuffer
{
public:
    explicit VertexBufferD3D12(GfxDeviceD3D12& device) : buffer(device, kD3D12BufferVertex) {}
    BufferD3D12 buffer;
};
class IndexBufferD3D12 final : public IndexBuffer
{
public:
    explicit IndexBufferD3D12(GfxDeviceD3D12& device) : buffer(device, kD3D12BufferIndex) {}
    BufferD3D12 buffer;
};

// The name the buffer's resource gets: "VertexBuffer-%d", "IndexBuffer-%d"
// or "ComputeBuffer-%d" with the size; capacity at least 32.
void FormatD3D12BufferName(D3D12BufferKind kind, uint32_t size, char* out, size_t capacity);
// The engine string widened character by character; 0 for a null object.
HRESULT SetD3D12DebugName(ID3D12Object* object, const char* name);

// The full-screen quad of the running device (four vertices of position and
// texture coordinate, two triangles of 16-bit indices), made on first use.
D3D12_VERTEX_BUFFER_VIEW GetFullscreenQuadVertexBufferView(int index);
D3D12_INDEX_BUFFER_VIEW GetFullscreenQuadIndexBufferView(int index);
// Frees the quads; the device calls it before it goes.
void ReleaseD3D12FullscreenQuads();

D3D12_RESOURCE_DESC BuildD3D12BufferDesc(uint64_t width, D3D12_RESOURCE_FLAGS flags, uint64_t alignment);
D3D12_RESOURCE_DESC BuildD3D12Texture2DDesc(DXGI_FORMAT format, uint64_t width, uint32_t height, uint16_t arraySize, uint16_t mipLevels,
                                            uint32_t sampleCount, uint32_t sampleQuality, D3D12_RESOURCE_FLAGS flags,
                                            D3D12_TEXTURE_LAYOUT layout, uint64_t alignment);

D3D12_PRIMITIVE_TOPOLOGY_TYPE GetD3D12TopologyType(GfxPrimitiveType type);
// With tessellation the patch lists of each primitive (strips have none).
D3D12_PRIMITIVE_TOPOLOGY GetD3D12Topology(GfxPrimitiveType type, bool tessellated);

// 0 for formats outside the table.
uint32_t GetDXGIFormatBitsPerPixel(DXGI_FORMAT format);

// Forward to the running device's state map.
void SetD3D12ResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES state);
void ForgetD3D12ResourceState(ID3D12Resource* resource);

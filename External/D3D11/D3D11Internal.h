#pragma once
// Direct3D 11 layer, private side: the objects' classes and what the
// device and the immediate context share.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/DXGI/DXGI.h"

namespace d3d11layer
{
class Device;
class Context;

bool SameIid(REFIID a, REFIID b);

// Private data of one object.
class PrivateData
{
public:
    HRESULT Set(REFGUID guid, UINT size, const void* data);
    HRESULT Get(REFGUID guid, UINT* size, void* data);

private:
    std::mutex m_Mutex;
    std::map<std::string, std::vector<uint8_t>> m_Entries;
};

// Reference counting, private data and the device of one device child. The
// child holds a reference to its device.
template<class Interface>
class DeviceChild : public Interface
{
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG left = --m_References;
        if (left == 0)
            delete this;
        return left;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override { return m_Private.Get(guid, size, data); }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override
    {
        HRESULT hr = m_Private.Set(guid, size, data);
        if (SUCCEEDED(hr) && IsEqualGUID(guid, WKPDID_D3DDebugObjectName))
            NameChanged(data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string());
        return hr;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }

    Device* OwnerDevice() const { return m_Device; }

protected:
    explicit DeviceChild(Device* device);
    virtual ~DeviceChild();
    // The Direct3D 12 objects take the debug name too.
    virtual void NameChanged(const std::string&) {}
    // QueryInterface over the interfaces listed, this object answering all.
    HRESULT Answer(REFIID iid, void** out, std::initializer_list<const IID*> known)
    {
        if (out == nullptr)
            return E_POINTER;
        for (const IID* candidate : known)
            if (SameIid(iid, *candidate))
            {
                AddRef();
                *out = static_cast<Interface*>(this);
                return S_OK;
            }
        *out = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> m_References{1};
    Device* m_Device;
    PrivateData m_Private;
};

void SetD3D12Name(ID3D12Object* object, const std::string& name);

// One piece of upload memory: a page of the upload ring and where in it.
struct UploadPage;
struct UploadSpan
{
    UploadPage* page = nullptr;
    ID3D12Resource* buffer = nullptr;
    UINT64 offset = 0;
    uint8_t* cpu = nullptr;
    D3D12_GPU_VIRTUAL_ADDRESS gpu = 0;
};

// What buffers and textures share: the Direct3D 12 resource, its tracked
// state, and how the CPU reaches it.
struct ResourceCore
{
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bindFlags = 0;
    UINT cpuAccess = 0;
    // Default, immutable and dynamic textures: the texture; staging: a
    // buffer in an upload or read-back heap; dynamic buffers: none, their
    // contents are the current span of upload memory.
    ID3D12Resource* resource = nullptr;
    D3D12_RESOURCE_STATES state = D3D12_RESOURCE_STATE_COMMON;
    // Whether the state is fixed by its heap (upload and read-back).
    bool fixedState = false;
    // The submission that last used it (the open one while recorded).
    uint64_t lastSerial = 0;
    // Dynamic buffers: the memory bindings and copies read now.
    UploadSpan current;
    // Dynamic textures: the memory of the mapped subresource, copied in at
    // Unmap.
    UploadSpan pendingUpload;
    UINT pendingSubresource = ~0u;
    // Textures: the layout of each subresource in a buffer (staging
    // textures keep theirs in `resource`).
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> footprints;
    std::vector<UINT> rowCounts;
    std::vector<uint64_t> rowSizes;
    UINT64 totalBytes = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT64 width = 0; // bytes for a buffer
    bool mapped = false;
};

// The resource behind an interface pointer of the layer's.
ResourceCore* CoreOf(ID3D11Resource* resource);

class Buffer final : public DeviceChild<ID3D11Buffer>
{
public:
    Buffer(Device* device, const D3D11_BUFFER_DESC& desc);
    ~Buffer() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, &IID_ID3D11Resource, &IID_ID3D11Buffer});
    }
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* dimension) override { *dimension = D3D11_RESOURCE_DIMENSION_BUFFER; }
    void STDMETHODCALLTYPE GetDesc(D3D11_BUFFER_DESC* desc) override { *desc = m_Desc; }

    HRESULT Initialise(const D3D11_SUBRESOURCE_DATA* data);
    ResourceCore core;

private:
    void NameChanged(const std::string& name) override;
    D3D11_BUFFER_DESC m_Desc;
};

class Texture2D final : public DeviceChild<ID3D11Texture2D>
{
public:
    Texture2D(Device* device, const D3D11_TEXTURE2D_DESC& desc);
    ~Texture2D() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, &IID_ID3D11Resource, &IID_ID3D11Texture2D});
    }
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* dimension) override { *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D; }
    void STDMETHODCALLTYPE GetDesc(D3D11_TEXTURE2D_DESC* desc) override { *desc = m_Desc; }

    HRESULT Initialise(const D3D11_SUBRESOURCE_DATA* data);
    // Over a swap chain's back buffer, which stays the swap chain's.
    HRESULT InitialiseOver(ID3D12Resource* buffer);
    ResourceCore core;

private:
    void NameChanged(const std::string& name) override;
    D3D11_TEXTURE2D_DESC m_Desc;
};

// One CPU descriptor of a view, taken from the device's heaps.
struct CpuDescriptor
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {0};
    D3D12_DESCRIPTOR_HEAP_TYPE type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    UINT heap = 0;
    UINT index = 0;
};

template<class Interface, class Desc>
class View final : public DeviceChild<Interface>
{
public:
    View(Device* device, ID3D11Resource* resource, const Desc& desc, const CpuDescriptor& descriptor, const IID& iid);
    ~View() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return this->Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, &IID_ID3D11View, m_Iid});
    }
    void STDMETHODCALLTYPE GetResource(ID3D11Resource** resource) override
    {
        m_Resource->AddRef();
        *resource = m_Resource;
    }
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override { *desc = m_Desc; }

    ID3D11Resource* Resource() const { return m_Resource; }
    D3D12_CPU_DESCRIPTOR_HANDLE Handle() const { return m_Descriptor.handle; }

private:
    ID3D11Resource* m_Resource;
    Desc m_Desc;
    CpuDescriptor m_Descriptor;
    const IID* m_Iid;
};
using ShaderResourceView = View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
using RenderTargetView = View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthStencilView = View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;

// Pages of upload memory, handed out front to back and taken again once the
// GPU has finished with every submission that read them. A page holding the
// current contents of a dynamic buffer is pinned until the buffer renames.
struct UploadPage
{
    ID3D12Resource* buffer = nullptr;
    uint8_t* cpu = nullptr;
    D3D12_GPU_VIRTUAL_ADDRESS gpu = 0;
    UINT64 size = 0;
    UINT64 used = 0;
    uint64_t lastSerial = 0;
    int pins = 0;
};

// The immediate context lives as long as its device: its references are
// the device's.
class Context final : public ID3D11DeviceContext
{
public:
    explicit Context(Device* device) : m_Device(device) {}
    ~Context();
    HRESULT Initialise();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override { return m_Private.Get(guid, size, data); }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override { return m_Private.Set(guid, size, data); }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT flags,
                                  D3D11_MAPPED_SUBRESOURCE* mapped) override;
    void STDMETHODCALLTYPE Unmap(ID3D11Resource* resource, UINT subresource) override;
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                                 ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box) override;
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override;
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                                             UINT rowPitch, UINT depthPitch) override;
    void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* view, const FLOAT colour[4]) override;
    void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, FLOAT depth, UINT8 stencil) override;
    void STDMETHODCALLTYPE Flush() override;

    // For the device: under the context's lock.
    std::mutex& Lock() { return m_Mutex; }
    // Upload memory for `size` bytes at `alignment`, readable by the GPU in
    // the submission being recorded; fails only when memory runs out.
    HRESULT AllocateUpload(UINT64 size, UINT64 alignment, UploadSpan& span);
    void Pin(UploadSpan& span);
    // The span's page may be taken again once `lastRead` is done.
    void Unpin(UploadSpan& span, uint64_t lastRead);
    // Copies `data` (rows of `rowPitch`, slices of `slicePitch`) into the
    // subresource, through upload memory; box null: the whole subresource.
    HRESULT Upload(ResourceCore& core, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch, UINT slicePitch);
    void Transition(ResourceCore& core, D3D12_RESOURCE_STATES state);
    void Use(ResourceCore& core)
    {
        core.lastSerial = m_OpenSerial;
        m_Recorded = true;
    }
    // Submits the recorded work (if any) and starts a new list.
    HRESULT Submit();
    // Waits until the GPU finished the submission, submitting first when it
    // is the one being recorded.
    HRESULT WaitForSerial(uint64_t serial);
    bool IsComplete(uint64_t serial);
    // Submits and waits for everything submitted.
    HRESULT Drain();
    ID3D12GraphicsCommandList* List() { return m_List; }
    // Called when a resource goes: its state no longer matters, its span
    // is unpinned.
    void Forget(ResourceCore& core);

private:
    struct Allocator
    {
        ID3D12CommandAllocator* allocator;
        uint64_t serial;
    };
    struct Retired
    {
        ID3D12Resource* resource;
        uint64_t serial;
    };
    HRESULT OpenList();
    Device* m_Device;
    std::vector<Retired> m_RetiredResources;
    PrivateData m_Private;
    bool m_Recorded = false;
    std::mutex m_Mutex;
    ID3D12GraphicsCommandList* m_List = nullptr;
    ID3D12CommandAllocator* m_Allocator = nullptr;
    std::vector<Allocator> m_RetiredAllocators;
    ID3D12Fence* m_Fence = nullptr;
    HANDLE m_Event = nullptr;
    uint64_t m_OpenSerial = 1;
    std::vector<UploadPage*> m_Pages;
    UploadPage* m_CurrentPage = nullptr;
    UINT64 m_PageBytes = 0;
};

class Device final : public ID3D11Device, public IDXGIDevice, public IVelkaDXGISwapChainDevice
{
public:
    Device(ID3D12Device* device, ID3D12CommandQueue* queue, IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level, UINT flags);
    HRESULT Initialise();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_References; }
    ULONG STDMETHODCALLTYPE Release() override;

    // ID3D11Device
    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                           ID3D11Buffer** buffer) override;
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture2D** texture) override;
    HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** view) override;
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** view) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                     ID3D11DepthStencilView** view) override;
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override { return m_Private.Get(guid, size, data); }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override { return m_Level; }
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return m_Flags; }
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return m_D3D12->GetDeviceRemovedReason(); }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) override;

    // IDXGIDevice (its private data is the device's)
    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void** parent) override;
    HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter** adapter) override;
    HRESULT STDMETHODCALLTYPE SetGPUThreadPriority(int priority) override;
    HRESULT STDMETHODCALLTYPE GetGPUThreadPriority(int* priority) override;

    // IVelkaDXGISwapChainDevice
    ID3D12CommandQueue* STDMETHODCALLTYPE GetSwapChainQueue() override { return m_Queue; }
    HRESULT STDMETHODCALLTYPE WrapBackBuffer(ID3D12Resource* buffer, IUnknown** texture) override;
    HRESULT STDMETHODCALLTYPE PrepareBackBufferForPresent(IUnknown* texture) override;

    ID3D12Device* D3D12() const { return m_D3D12; }
    ID3D12CommandQueue* Queue() const { return m_Queue; }
    Context& ImmediateContext() { return *m_Context; }
    HRESULT AllocateDescriptor(D3D12_DESCRIPTOR_HEAP_TYPE type, CpuDescriptor& descriptor);
    void FreeDescriptor(const CpuDescriptor& descriptor);

private:
    ~Device();
    struct DescriptorHeap
    {
        ID3D12DescriptorHeap* heap;
        D3D12_CPU_DESCRIPTOR_HANDLE start;
        std::vector<UINT> freeSlots;
    };
    std::atomic<ULONG> m_References{1};
    ID3D12Device* m_D3D12;
    ID3D12CommandQueue* m_Queue;
    IDXGIAdapter* m_Adapter;
    D3D_FEATURE_LEVEL m_Level;
    UINT m_Flags;
    int m_GpuThreadPriority = 0;
    Context* m_Context = nullptr;
    PrivateData m_Private;
    std::mutex m_DescriptorMutex;
    std::vector<DescriptorHeap> m_Heaps[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES];
    UINT m_DescriptorSize[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES] = {};
};

template<class Interface>
DeviceChild<Interface>::DeviceChild(Device* device) : m_Device(device)
{
    static_cast<ID3D11Device*>(m_Device)->AddRef();
}
template<class Interface>
DeviceChild<Interface>::~DeviceChild()
{
    static_cast<ID3D11Device*>(m_Device)->Release();
}
template<class Interface>
void DeviceChild<Interface>::GetDevice(ID3D11Device** device)
{
    *device = m_Device;
    (*device)->AddRef();
}
} // namespace d3d11layer

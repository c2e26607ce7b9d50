#pragma once
// Direct3D 11 layer, private side: the objects' classes and what the
// device and the immediate context share.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/D3D12/D3D12.h"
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

// The references of one device child: the caller's (COM) ones, and the
// context's bindings, which keep the object but not its device alive. The
// object holds one device reference while it has COM references, so that
// bound objects never keep a released device from going.
class ChildRefs
{
public:
    void BindAddRef() { ++m_Bindings; }
    void BindRelease()
    {
        if (--m_Bindings == 0 && m_References == 0)
            delete this;
    }

protected:
    explicit ChildRefs(Device* device);
    virtual ~ChildRefs() = default;
    // A view's resource may have lost its last COM reference while the view
    // kept it: a new one takes the device again.
    ULONG AddReference();
    ULONG ReleaseReference();
    Device* m_Device;

private:
    std::atomic<ULONG> m_References{1};
    std::atomic<ULONG> m_Bindings{0};
};

// Private data and the device of one device child.
template<class Interface>
class DeviceChild : public Interface, public ChildRefs
{
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return AddReference(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseReference(); }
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
    explicit DeviceChild(Device* device) : ChildRefs(device) {}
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
    // Textures: the Direct3D 12 description (staging ones too), and
    // Direct3D 11's misc flags.
    D3D12_RESOURCE_DESC desc12 = {};
    UINT miscFlags = 0;
    bool mapped = false;
    // Stream-output buffers: where, after the contents, the count of bytes
    // written so far is kept.
    UINT64 filledSizeOffset = 0;
    // Tile pools hold their tiles in CPU memory (no resource); tiled
    // textures are committed textures that show the mapped tiles.
    struct TilePool* tilePool = nullptr;
    struct TiledTexture* tiled = nullptr;
};

// The tiles of a tile pool. A tile never written reads zero.
struct TilePool
{
    std::vector<uint8_t> bytes;
    // Per tile: the write that last changed it, 0 for none.
    std::vector<uint64_t> writes;
    uint64_t lastWrite = 0;
    std::vector<struct TiledTexture*> users;
    UINT TileCount() const { return UINT(writes.size()); }
};

// Which pool tile each tile of a tiled texture shows. Standard mips come
// first, mip by mip in rows; the packed mips share the last tile.
struct TiledTexture
{
    static constexpr uint32_t kNull = ~0u;
    ResourceCore* core = nullptr;
    class Buffer* pool = nullptr;
    UINT tileWidth = 0;
    UINT tileHeight = 0;
    UINT blockSize = 1;
    UINT blockBytes = 0;
    UINT standardMips = 0;
    UINT packedMips = 0;
    UINT packedTiles = 0;
    std::vector<UINT> widthInTiles;
    std::vector<UINT> heightInTiles;
    std::vector<UINT> firstTile;
    UINT tileCount = 0;
    std::vector<uint32_t> mapping;
    // What the committed texture holds for each tile: the pool tile and the
    // write of it copied in, or kNull for zero.
    std::vector<uint32_t> shownTile;
    std::vector<uint64_t> shownWrite;
};

bool IsBlockCompressed(DXGI_FORMAT format);

// The resource behind an interface pointer of the layer's.
ResourceCore* CoreOf(ID3D11Resource* resource);
// Its references, for the views that keep it.
ChildRefs* RefsOf(ID3D11Resource* resource);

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

// Textures of one to three dimensions; a 2D texture with the cube flag is a
// cube (six slices a cube).
template<class Interface, class Desc>
class Texture final : public DeviceChild<Interface>
{
public:
    Texture(Device* device, const Desc& desc, D3D11_RESOURCE_DIMENSION dimension, const IID& iid);
    ~Texture() override;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return this->Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, &IID_ID3D11Resource, m_Iid});
    }
    void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION* dimension) override { *dimension = core.dimension; }
    void STDMETHODCALLTYPE GetDesc(Desc* desc) override { *desc = m_Desc; }

    HRESULT Initialise(const D3D11_SUBRESOURCE_DATA* data);
    // Over a swap chain's back buffer, which stays the swap chain's.
    HRESULT InitialiseOver(ID3D12Resource* buffer);
    ResourceCore core;

private:
    void NameChanged(const std::string& name) override;
    Desc m_Desc;
    const IID* m_Iid;
};
using Texture1D = Texture<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>;
using Texture2D = Texture<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>;
using Texture3D = Texture<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>;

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
// A typed view of a dynamic buffer over its current memory; false when the
// format's elements cannot address it.
bool MakeDynamicBufferViewDesc(const ResourceCore& core, const D3D11_SHADER_RESOURCE_VIEW_DESC& viewDesc,
                               D3D12_SHADER_RESOURCE_VIEW_DESC& out);
using RenderTargetView = View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
using DepthStencilView = View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
using UnorderedAccessView = View<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC>;

enum Stage : int
{
    kStageVertex,
    kStageHull,
    kStageDomain,
    kStageGeometry,
    kStagePixel,
    kStageCompute,
    kStageCount
};

// A program's bytecode, checked and scanned once.
struct StreamOutputDeclaration
{
    std::vector<D3D12_SO_DECLARATION_ENTRY> entries; // names filled when used
    std::vector<std::string> names;
    std::vector<UINT> strides;
    UINT rasterizedStream = 0;
};
struct ShaderCode
{
    // A geometry object made with stream output from a vertex or domain
    // program has that program's stage.
    Stage stage = kStageVertex;
    std::vector<uint8_t> bytecode;
    D3D12ShaderRegisterCounts counts;
    uint64_t id = 0;
    std::shared_ptr<const StreamOutputDeclaration> streamOutput;
};

// Checks the container (magic, size, checksum) and that its program is of
// the stage; E_INVALIDARG otherwise, as the runtime answers.
HRESULT CheckShaderBytecode(const void* bytecode, SIZE_T length, Stage stage);

template<class Interface>
class Shader final : public DeviceChild<Interface>
{
public:
    Shader(Device* device, ShaderCode program, const IID& iid) : DeviceChild<Interface>(device), code(std::move(program)), m_Iid(&iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return this->Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, m_Iid});
    }
    ShaderCode code;

private:
    const IID* m_Iid;
};

class InputLayout final : public DeviceChild<ID3D11InputLayout>
{
public:
    InputLayout(Device* device, std::vector<D3D12_INPUT_ELEMENT_DESC> elements, std::vector<std::string> names, uint64_t id);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, &IID_ID3D11InputLayout});
    }
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    std::vector<std::string> names;
    uint64_t id;
};

// State objects: the description, and the Direct3D 12 form a pipeline takes.
template<class Interface, class Desc>
class StateObject final : public DeviceChild<Interface>
{
public:
    StateObject(Device* device, const Desc& stored, const IID& iid) : DeviceChild<Interface>(device), desc(stored), m_Iid(&iid) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return this->Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, m_Iid});
    }
    void STDMETHODCALLTYPE GetDesc(Desc* out) override { *out = desc; }
    Desc desc;
    CpuDescriptor descriptor; // samplers only

private:
    const IID* m_Iid;
};
// Blend states keep the 11.1 description (logic operations).
class BlendState final : public DeviceChild<ID3D11BlendState1>
{
public:
    BlendState(Device* device, const D3D11_BLEND_DESC1& stored) : DeviceChild<ID3D11BlendState1>(device), desc(stored) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, &IID_ID3D11BlendState, &IID_ID3D11BlendState1});
    }
    void STDMETHODCALLTYPE GetDesc(D3D11_BLEND_DESC* out) override;
    void STDMETHODCALLTYPE GetDesc1(D3D11_BLEND_DESC1* out) override { *out = desc; }
    D3D11_BLEND_DESC1 desc;
};
using DepthStencilState = StateObject<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;
using RasterizerState = StateObject<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;
using SamplerState = StateObject<ID3D11SamplerState, D3D11_SAMPLER_DESC>;

class Query final : public DeviceChild<ID3D11Query>
{
public:
    Query(Device* device, const D3D11_QUERY_DESC& desc);
    ~Query() override;
    HRESULT Initialise();
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(iid, out, {&IID_IUnknown, &IID_ID3D11DeviceChild, &IID_ID3D11Asynchronous, &IID_ID3D11Query});
    }
    UINT STDMETHODCALLTYPE GetDataSize() override;
    void STDMETHODCALLTYPE GetDesc(D3D11_QUERY_DESC* desc) override { *desc = m_Desc; }

    D3D11_QUERY_DESC m_Desc;
    // Occlusion and timestamp queries: one slot of a query heap and a
    // read-back buffer its result is resolved into.
    ID3D12QueryHeap* heap = nullptr;
    ID3D12Resource* readback = nullptr;
    uint64_t endSerial = 0;
    bool ended = false;
    bool begun = false;
};

// A root signature and the parameter each stage's tables take (-1: none).
struct RootLayout
{
    ID3D12RootSignature* signature = nullptr;
    int cbv[kStageCount];
    int srv[kStageCount];
    int sampler[kStageCount];
    int uav[kStageCount];
    D3D12ShaderRegisterCounts counts[kStageCount];
};

// The descriptors of one list's shader-visible heap for views.
constexpr UINT kGpuViewDescriptors = 16384;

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
class Context final : public ID3D11DeviceContext2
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

#define VELKA_D3D11_STAGE_OVERRIDES(prefix, ShaderInterface, stage)                                                            \
    void STDMETHODCALLTYPE prefix##SetShader(ShaderInterface* shader, ID3D11ClassInstance* const*, UINT) override              \
    {                                                                                                                          \
        auto* object = static_cast<Shader<ShaderInterface>*>(shader);                                                          \
        SetShader(stage, object, object != nullptr ? &object->code : nullptr);                                                 \
    }                                                                                                                          \
    void STDMETHODCALLTYPE prefix##SetConstantBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers) override           \
    {                                                                                                                          \
        SetConstantBuffers(stage, first, count, buffers);                                                                      \
    }                                                                                                                          \
    void STDMETHODCALLTYPE prefix##SetShaderResources(UINT first, UINT count, ID3D11ShaderResourceView* const* views) override \
    {                                                                                                                          \
        SetShaderResources(stage, first, count, views);                                                                        \
    }                                                                                                                          \
    void STDMETHODCALLTYPE prefix##SetSamplers(UINT first, UINT count, ID3D11SamplerState* const* samplers) override           \
    {                                                                                                                          \
        SetSamplers(stage, first, count, samplers);                                                                            \
    }
    VELKA_D3D11_STAGE_OVERRIDES(VS, ID3D11VertexShader, kStageVertex)
    VELKA_D3D11_STAGE_OVERRIDES(HS, ID3D11HullShader, kStageHull)
    VELKA_D3D11_STAGE_OVERRIDES(DS, ID3D11DomainShader, kStageDomain)
    VELKA_D3D11_STAGE_OVERRIDES(GS, ID3D11GeometryShader, kStageGeometry)
    VELKA_D3D11_STAGE_OVERRIDES(PS, ID3D11PixelShader, kStagePixel)
    VELKA_D3D11_STAGE_OVERRIDES(CS, ID3D11ComputeShader, kStageCompute)
#undef VELKA_D3D11_STAGE_OVERRIDES
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* layout) override;
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                              const UINT* offsets) override;
    void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override;
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override;
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* state) override;
    void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override;
    void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D11_RECT* rects) override;
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override;
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT sampleMask) override;
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override;
    void STDMETHODCALLTYPE Draw(UINT vertexCount, UINT startVertex) override;
    void STDMETHODCALLTYPE DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override;
    void STDMETHODCALLTYPE DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) override;
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex,
                                                UINT startInstance) override;
    void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) override;
    void STDMETHODCALLTYPE Begin(ID3D11Asynchronous* async) override;
    void STDMETHODCALLTYPE End(ID3D11Asynchronous* async) override;
    HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous* async, void* data, UINT size, UINT flags) override;
    void STDMETHODCALLTYPE CSSetUnorderedAccessViews(UINT first, UINT count, ID3D11UnorderedAccessView* const* views,
                                                     const UINT* initialCounts) override;
    void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(UINT targetCount, ID3D11RenderTargetView* const* targets,
                                                                     ID3D11DepthStencilView* depth, UINT firstView, UINT viewCount,
                                                                     ID3D11UnorderedAccessView* const* views,
                                                                     const UINT* initialCounts) override;
    void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                                              UINT sourceSubresource, DXGI_FORMAT format) override;
    void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView* view) override;
    void STDMETHODCALLTYPE SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets) override;
    void STDMETHODCALLTYPE DrawInstancedIndirect(ID3D11Buffer* arguments, UINT offset) override;

    // ID3D11DeviceContext1
    void STDMETHODCALLTYPE CopySubresourceRegion1(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y, UINT z,
                                                  ID3D11Resource* source, UINT sourceSubresource, const D3D11_BOX* box,
                                                  UINT copyFlags) override;
    void STDMETHODCALLTYPE UpdateSubresource1(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                                              UINT rowPitch, UINT depthPitch, UINT copyFlags) override;
    void STDMETHODCALLTYPE DiscardResource(ID3D11Resource*) override {}
    void STDMETHODCALLTYPE DiscardView(ID3D11View*) override {}
    void STDMETHODCALLTYPE ClearView(ID3D11View* view, const FLOAT colour[4], const D3D11_RECT* rects, UINT rectCount) override;

    // ID3D11DeviceContext2
    HRESULT STDMETHODCALLTYPE UpdateTileMappings(ID3D11Resource* tiledResource, UINT regionCount,
                                                 const D3D11_TILED_RESOURCE_COORDINATE* regionStarts,
                                                 const D3D11_TILE_REGION_SIZE* regionSizes, ID3D11Buffer* tilePool, UINT rangeCount,
                                                 const UINT* rangeFlags, const UINT* poolStartOffsets, const UINT* rangeTileCounts,
                                                 UINT flags) override;
    HRESULT STDMETHODCALLTYPE CopyTileMappings(ID3D11Resource* destination, const D3D11_TILED_RESOURCE_COORDINATE* destinationStart,
                                               ID3D11Resource* source, const D3D11_TILED_RESOURCE_COORDINATE* sourceStart,
                                               const D3D11_TILE_REGION_SIZE* size, UINT flags) override;
    void STDMETHODCALLTYPE UpdateTiles(ID3D11Resource* destination, const D3D11_TILED_RESOURCE_COORDINATE* start,
                                       const D3D11_TILE_REGION_SIZE* size, const void* data, UINT flags) override;
    HRESULT STDMETHODCALLTYPE ResizeTilePool(ID3D11Buffer* tilePool, UINT64 newSizeInBytes) override;
    // The emulated tiles are written in submission order already.
    void STDMETHODCALLTYPE TiledResourceBarrier(ID3D11DeviceChild*, ID3D11DeviceChild*) override {}
    BOOL STDMETHODCALLTYPE IsAnnotationEnabled() override { return FALSE; }
    void STDMETHODCALLTYPE SetMarkerInt(LPCWSTR, INT) override {}
    void STDMETHODCALLTYPE BeginEventInt(LPCWSTR, INT) override {}
    void STDMETHODCALLTYPE EndEvent() override {}

    // Tiled textures: every tile null and the texture zero; a texture that
    // goes leaves its pool.
    HRESULT InitialiseTiles(ResourceCore& core);
    void ReleaseTiles(ResourceCore& core);

    // Drops every binding (the device does before it goes).
    void ClearBindings();
    // The device's last step before the context goes, with the GPU idle: the
    // lists and allocators go before the resources they recorded.
    void ReleaseLists();

    // For the device: under the context's lock.
    std::recursive_mutex& Lock() { return m_Mutex; }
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
    // Submits the recorded work (if any; with evenEmpty also a list that
    // recorded nothing) under its serial and starts a new list.
    HRESULT Submit(bool evenEmpty = false);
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
    // The shader-visible descriptor heaps a list takes its tables from.
    struct GpuHeaps
    {
        ID3D12DescriptorHeap* views = nullptr;
        ID3D12DescriptorHeap* samplers = nullptr;
        UINT usedViews = 0;
        UINT usedSamplers = 0;
        uint64_t serial = 0;
    };
    struct StageBindings
    {
        ChildRefs* shaderObject = nullptr;
        const ShaderCode* shader = nullptr;
        Buffer* constantBuffers[D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT] = {};
        ShaderResourceView* views[D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT] = {};
        SamplerState* samplers[D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT] = {};
        // Compute: its own; pixel: the output merger's.
        UnorderedAccessView* uavs[D3D11_PS_CS_UAV_REGISTER_COUNT] = {};
    };
    void SetShader(Stage stage, ChildRefs* object, const ShaderCode* code);
    void SetConstantBuffers(Stage stage, UINT first, UINT count, ID3D11Buffer* const* buffers);
    void SetShaderResources(Stage stage, UINT first, UINT count, ID3D11ShaderResourceView* const* views);
    void SetSamplers(Stage stage, UINT first, UINT count, ID3D11SamplerState* const* samplers);
    HRESULT TakeGpuHeaps();
    const RootLayout* GetRootLayout(const Stage* stages, int count);
    ID3D12PipelineState* GetGraphicsPipeline(const RootLayout& root);
    ID3D12PipelineState* GetComputePipeline(const RootLayout& root);
    // Records the state a draw needs; false when it cannot be drawn.
    bool PrepareDraw();
    bool PrepareDispatch();
    void WriteTables(const RootLayout& root, const Stage* stages, int count, bool compute);
    void BindStreamOutput();
    // Copies into the texture what each listed tile shows now.
    HRESULT RefreshTiles(TiledTexture& tiled, const std::vector<UINT>& tiles);
    // The tiles of a region, as indices over the whole texture.
    static bool RegionTiles(const TiledTexture& tiled, const D3D11_TILED_RESOURCE_COORDINATE& start, const D3D11_TILE_REGION_SIZE& size,
                            std::vector<UINT>& tiles);
    void SetTilePool(TiledTexture& tiled, class Buffer* pool);
    // Every tile of the pool's textures that shows a pool tile written.
    void ShowPoolWrites(TilePool& pool, const std::vector<bool>& written);
    // UpdateSubresource of a standard level: into the mapped pool tiles.
    void WriteTiledLevel(TiledTexture& tiled, UINT mip, const D3D11_BOX* box, const void* data, UINT rowPitch);
    // UpdateSubresource of a tiled texture (false: not tiled).
    bool UpdateTiled(ResourceCore& core, UINT subresource, const D3D11_BOX* box, const void* data, UINT rowPitch);
    HRESULT OpenList();
    Device* m_Device;
    std::vector<Retired> m_RetiredResources;
    PrivateData m_Private;
    bool m_Recorded = false;
    std::recursive_mutex m_Mutex;
    ID3D12GraphicsCommandList* m_List = nullptr;
    ID3D12CommandAllocator* m_Allocator = nullptr;
    std::vector<Allocator> m_RetiredAllocators;
    ID3D12Fence* m_Fence = nullptr;
    HANDLE m_Event = nullptr;
    uint64_t m_OpenSerial = 1;
    std::vector<UploadPage*> m_Pages;
    UploadPage* m_CurrentPage = nullptr;
    UINT64 m_PageBytes = 0;
    GpuHeaps m_Heaps;
    bool m_HeapsFull = false;
    // Made on the first indirect draw.
    ID3D12CommandSignature* m_DrawIndirectSignature = nullptr;
    std::vector<GpuHeaps> m_RetiredHeaps;
    ID3D12Resource* m_NullConstants = nullptr;
    std::map<std::string, RootLayout> m_RootLayouts;
    std::map<std::string, ID3D12PipelineState*> m_Pipelines;
    // GenerateMips: its root signature and a pipeline per target format.
    ID3D12RootSignature* m_MipRoot = nullptr;
    std::map<DXGI_FORMAT, ID3D12PipelineState*> m_MipPipelines;
    ID3D12PipelineState* GetMipPipeline(DXGI_FORMAT format);
    StageBindings m_Stages[kStageCount];
    InputLayout* m_Layout = nullptr;
    Buffer* m_VertexBuffers[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    UINT m_Strides[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    UINT m_Offsets[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    Buffer* m_IndexBuffer = nullptr;
    DXGI_FORMAT m_IndexFormat = DXGI_FORMAT_UNKNOWN;
    UINT m_IndexOffset = 0;
    D3D_PRIMITIVE_TOPOLOGY m_Topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    RasterizerState* m_Rasterizer = nullptr;
    BlendState* m_Blend = nullptr;
    FLOAT m_BlendFactor[4] = {1, 1, 1, 1};
    UINT m_SampleMask = 0xffffffffu;
    DepthStencilState* m_DepthStencil = nullptr;
    UINT m_StencilRef = 0;
    D3D11_VIEWPORT m_Viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    UINT m_ViewportCount = 0;
    D3D11_RECT m_Scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    UINT m_ScissorCount = 0;
    RenderTargetView* m_Targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    UINT m_TargetCount = 0;
    DepthStencilView* m_Depth = nullptr;
    // The stream-output declaration of the bound geometry object, and the
    // buffers it writes.
    const ShaderCode* m_StreamOutput = nullptr;
    Buffer* m_StreamTargets[D3D11_SO_BUFFER_SLOT_COUNT] = {};
    // The root layout and pipeline of the last draw, taken again until a
    // binding they depend on changes.
    bool m_PipelineDirty = true;
    const RootLayout* m_DrawRoot = nullptr;
    ID3D12PipelineState* m_DrawPipeline = nullptr;
    // What the open list was last given, so that a draw records only what
    // changed: vkd3d ends its render pass at every target binding.
    struct Applied
    {
        ID3D12PipelineState* pipeline = nullptr;
        ID3D12RootSignature* root = nullptr;
        UINT targetCount = ~0u;
        D3D12_CPU_DESCRIPTOR_HANDLE targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
        D3D12_CPU_DESCRIPTOR_HANDLE depth = {};
        int topology = -1;
        UINT vertexCount = ~0u;
        D3D12_VERTEX_BUFFER_VIEW vertexViews[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
        bool hasIndex = false;
        D3D12_INDEX_BUFFER_VIEW index = {};
        UINT viewportCount = ~0u;
        D3D12_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
        UINT rectCount = ~0u;
        D3D12_RECT rects[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
        bool hasFactors = false;
        FLOAT blendFactor[4] = {};
        UINT stencilRef = 0;
    };
    Applied m_Applied;
    // The list's state was set by something else (a new list, mips, a
    // dispatch).
    void ForgetApplied() { m_Applied = Applied(); }
};

class Device final : public ID3D11Device2, public IDXGIDevice, public IVelkaDXGISwapChainDevice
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
    HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture1D** texture) override;
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture2D** texture) override;
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture3D** texture) override;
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
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                 ID3D11VertexShader** shader) override;
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                               ID3D11HullShader** shader) override;
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                 ID3D11DomainShader** shader) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                   ID3D11GeometryShader** shader) override;
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                ID3D11PixelShader** shader) override;
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                  ID3D11ComputeShader** shader) override;
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode, SIZE_T length,
                                                ID3D11InputLayout** layout) override;
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override;
    HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override;
    HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override;
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override;
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override;
    HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                        ID3D11UnorderedAccessView** view) override;
    HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(const void* bytecode, SIZE_T length,
                                                                   const D3D11_SO_DECLARATION_ENTRY* entries, UINT entryCount,
                                                                   const UINT* strides, UINT strideCount, UINT rasterizedStream,
                                                                   ID3D11ClassLinkage* linkage, ID3D11GeometryShader** shader) override;
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) override;

    // ID3D11Device1 (at 11.0's limits)
    void STDMETHODCALLTYPE GetImmediateContext1(ID3D11DeviceContext1** context) override;
    HRESULT STDMETHODCALLTYPE CreateDeferredContext1(UINT, ID3D11DeviceContext1** context) override;
    HRESULT STDMETHODCALLTYPE CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state) override;
    HRESULT STDMETHODCALLTYPE OpenSharedResource1(HANDLE, REFIID, void** out) override;

    // ID3D11Device2
    void STDMETHODCALLTYPE GetImmediateContext2(ID3D11DeviceContext2** context) override;
    HRESULT STDMETHODCALLTYPE CreateDeferredContext2(UINT, ID3D11DeviceContext2** context) override;
    void STDMETHODCALLTYPE GetResourceTiling(ID3D11Resource* resource, UINT* tileCount, D3D11_PACKED_MIP_DESC* packedMips,
                                             D3D11_TILE_SHAPE* standardTileShape, UINT* subresourceTilingCount, UINT firstSubresourceTiling,
                                             D3D11_SUBRESOURCE_TILING* subresourceTilings) override;
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels1(DXGI_FORMAT format, UINT sampleCount, UINT flags, UINT* levels) override;

    uint64_t NextObjectId() { return ++m_ObjectIds; }
    HRESULT CreateBufferShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                           ID3D11ShaderResourceView** view);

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
    template<class Interface>
    HRESULT CreateShader(Stage stage, const void* bytecode, SIZE_T length, const IID& iid, Interface** shader);
    template<class Interface>
    HRESULT MakeShader(Stage stage, const void* bytecode, SIZE_T length, const IID& iid,
                       std::shared_ptr<const StreamOutputDeclaration> streamOutput, Interface** shader);
    std::atomic<uint64_t> m_ObjectIds{0};
    Context* m_Context = nullptr;
    PrivateData m_Private;
    std::mutex m_DescriptorMutex;
    std::vector<DescriptorHeap> m_Heaps[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES];
    UINT m_DescriptorSize[D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES] = {};
};

template<class Interface>
void DeviceChild<Interface>::GetDevice(ID3D11Device** device)
{
    *device = m_Device;
    (*device)->AddRef();
}
} // namespace d3d11layer

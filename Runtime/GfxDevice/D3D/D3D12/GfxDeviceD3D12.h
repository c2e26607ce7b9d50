#pragma once
// The Direct3D 12 device (renderer 18): the current command list and its
// pool, upload pages, the submission and frame fences, the device-wide
// resource states, and the frame's end. Drawing, state objects and
// resources answer as the null device does.
//
// Threading: the thread that owns the real device; no locks. Ownership:
// CreateGfxDeviceD3D12 answers a kMemGfxDevice object, or null after the
// loader printed why (everything then unloaded).
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12BindingState.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12CommandList.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RenderTextures.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12ResourceStates.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RootSignature.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SkinShaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12VertexDeclarations.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

struct GraphicsCaps;

// Objects that wait for a fence value before they are free again. Entries
// are put in flight in increasing fence order.
template<class T>
class D3D12FencedPool
{
public:
    struct InFlight
    {
        uint64_t fenceValue;
        T* object;
    };

    D3D12FencedPool()
    {
        m_Free.reserve(8);
        m_InFlight.reserve(8);
    }
    // Frees the entries from the front up to the first later than completed.
    void Recycle(uint64_t completed)
    {
        size_t done = 0;
        while (done < m_InFlight.size() && m_InFlight[done].fenceValue <= completed)
            m_Free.push_back(m_InFlight[done++].object);
        m_InFlight.erase(m_InFlight.begin(), m_InFlight.begin() + static_cast<std::ptrdiff_t>(done));
    }
    void PushInFlight(uint64_t fenceValue, T* object) { m_InFlight.push_back({fenceValue, object}); }
    std::vector<T*>& Free() { return m_Free; }
    const std::vector<InFlight>& GetInFlight() const { return m_InFlight; }

private:
    std::vector<T*> m_Free;
    std::vector<InFlight> m_InFlight;
};

// World, projection as the caller gave it and the world-view product; the
// view and the device projection are the base's built-in matrices. Dirty
// bits: 0 world, 1 view, 2 projection.
struct D3D12TransformState
{
    enum : uint32_t
    {
        kWorldDirty = 1,
        kViewDirty = 2,
        kProjectionDirty = 4,
        kAllDirty = 7,
    };
    Matrix4x4f world = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f worldView = Matrix4x4f::identity;
    uint32_t dirty = kAllDirty;

    // Recomputes world-view = view × world when bit 0 or 1 is set; clears both.
    void UpdateWorldViewMatrix(const Matrix4x4f& view);
};

// Device state descriptions compared byte-wise, so that one description
// is one interned object.
template<class T>
struct D3D12BytewiseLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// What one range of DrawBuffers adds to the frame statistics: primitives
// from its index count (indexed) or vertex count by topology, its vertex
// count, one draw call, and a batch for the first range of a call.
void AddD3D12RangeStats(GfxDeviceStats& stats, const DrawBuffersRange& range, bool indexed, bool firstRange);
// The draws of DrawBuffers' ranges: each sets its topology (as patches when
// tessellated), then draws indexed (16-bit indices from the range's first
// byte) or not.
void RecordD3D12DrawRanges(ID3D12GraphicsCommandList* list, const DrawBuffersRange* ranges, int count, bool indexed, bool tessellated);

class GfxDeviceD3D12;

// The device's GPU-skinning record of one renderer: its bone matrices in a
// structured buffer (remade only for another bone count) and their view.
struct D3D12GPUSkinningInfo
{
    int32_t boneCount = 0;
    ID3D12Resource* boneBuffer = nullptr;
    D3D12DescriptorAllocator::Descriptor boneView;
    int32_t bufferBoneCount = 0;
};

// What the device's binding state looks up: compute buffers and constant
// buffers of the device, its null descriptors and the default sampler.
// Textures are the device's texture records (GfxDeviceD3D12Textures.cpp).
class D3D12DeviceBindingResources final : public D3D12BindingResources
{
public:
    explicit D3D12DeviceBindingResources(GfxDeviceD3D12& device) : m_Device(device) {}
    bool FindTexture(TextureID texture, D3D12ResourceView& srv, D3D12SamplerState*& sampler) override;
    bool FindTextureUAV(TextureID texture, D3D12ResourceView& uav) override;
    bool FindComputeBufferSRV(ComputeBufferID buffer, D3D12ResourceView& srv) override;
    bool FindComputeBufferUAV(ComputeBufferID buffer, D3D12ResourceView& uav) override;
    ConstantBufferD3D12* FindConstantBuffer(uint32_t identifier) override;
    D3D12_CPU_DESCRIPTOR_HANDLE GetNullSRV() override;
    D3D12_CPU_DESCRIPTOR_HANDLE GetNullUAV() override;
    D3D12_CPU_DESCRIPTOR_HANDLE GetDefaultSampler() override;

private:
    GfxDeviceD3D12& m_Device;
};

// "force-multigpu" with a value: clamped to 1..4; otherwise 1. A value that
// is not a number reads as 0.
int D3D12GPUCountFromCommandLine();

class GfxDeviceD3D12 : public GfxDeviceNull, public D3D12UploadPageSource
{
public:
    static constexpr uint32_t kUploadBudgetBytes = 32u * 1024u * 1024u;
    static constexpr uint32_t kUploadPageGranularity = 1024u * 1024u;
    enum ExecuteFlags : uint32_t
    {
        kExecuteRecycle = 1u << 0,   // put the list in flight and take a new current one
        kExecuteNewCurrent = 1u << 1 // take a new current list
    };

    // Runs on the loaded device (LoadD3D12 succeeded).
    GfxDeviceD3D12();
    ~GfxDeviceD3D12() override;

    D3D12CommandList* AcquireCommandList();
    D3D12UploadPage* AcquireUploadPage(size_t size, bool force) override;
    void ReturnUploadPage(D3D12UploadPage* page, uint64_t fenceValue) { m_UploadPages.PushInFlight(fenceValue, page); }
    uint64_t ExecuteCommandList(D3D12CommandList* list, uint32_t flags);
    uint64_t ExecuteCommandListAndWait(D3D12CommandList* list);
    void AdvanceFrame();
    // Executes the frame's list, returns dynamic pages and moves the frame fence.
    void FinishFrame(D3D12CommandList* list);

    void SetResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES state);
    bool FindResourceState(ID3D12Resource* resource, D3D12_RESOURCE_STATES& state) const;
    void ForgetResourceState(ID3D12Resource* resource);

    void BeforePluginEvent() override;
    void EndFrame() override;
    void PresentFrame() override;
    int GetGPUCount() const override { return m_GPUCount; }
    int GetCurrentGPUIndex() const override { return m_CurrentGPUIndex; }
    void* GetNativeGfxDevice() override;
    // Programs (D3D12Shaders.cpp).
    // Through the creator table (the null device's answer is a program
    // that draws nothing).
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;

    // The dynamic vertex buffer (DynamicVBOD3D12.cpp): its chunks' draws.
    DynamicVBO* CreateDynamicVBO() override;
    // Input-element arrays per channel layout (D3D12VertexDeclarations.cpp).
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override
    {
        return m_VertexDeclarations.GetVertexDecl(layout);
    }
    // The GPU-skinning programs by channel set and bone count (D3D12SkinShaders.h).
    const D3D12SkinShaderTable& GetSkinShaderTable() const { return m_SkinShaders; }
    uint32_t DrawDynamicChunk(const D3D12_VERTEX_BUFFER_VIEW& vertices, const D3D12_INDEX_BUFFER_VIEW* indices,
                              const DrawBuffersRange& range, VertexDeclaration* declaration);

    // State objects, transforms and draws (GfxDeviceD3D12Draw.cpp).
    void InvalidateState() override;
    void SetInvertProjectionMatrix(bool invert) override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.world; }
    const Matrix4x4f& GetViewMatrix() const override { return m_BuiltinParams.GetMatrix(kShaderMatView); }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Transform.projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_BuiltinParams.GetMatrix(kShaderMatProj); }
    SparseTextureInfo* CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                           int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID, int, int, int, const uint8_t*, int, int) override {}
    bool ActivateDisplay(int) override { return true; }
    bool SetDisplayTarget(int) override { return true; }
    D3D12TransformState& GetTransformState() { return m_Transform; }
    D3D12BindingState& GetBindingState() { return m_Binding; }
    // What the command list's draw-state application needs of the device.
    D3D12DrawContext GetDrawContext();
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetBlendState(const DeviceBlendState* state) override { m_Binding.SetBlendState(state); }
    void SetRasterState(const DeviceRasterState* state) override { m_Binding.SetRasterState(state); }
    void SetDepthState(const DeviceDepthState* state) override { m_Binding.SetDepthState(state); }
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override { m_Binding.SetStencilState(state, stencilRef); }
    void SetSRGBWrite(bool enable) override { m_Binding.SetSRGBWrite(enable); }
    bool GetSRGBWrite() override { return (m_Binding.GetGraphicsState().flags & kD3D12StateSRGBWrite) != 0; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override { m_Binding.SetWireframe(wire); }
    bool GetWireframe() const override { return (m_Binding.GetGraphicsState().pipeline.flags & kD3D12KeyWireframe) != 0; }
    void SetNegativeScaleCulling(bool enable) override { m_Binding.SetNegativeScaleCulling(enable); }
    void SetViewport(const RectT<int>& rect) override;
    RectT<int>* GetViewport(RectT<int>* out) const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override { m_Binding.DisableScissor(); }
    bool IsScissorEnabled() const override { return (m_Binding.GetGraphicsState().flags & kD3D12StateScissorSet) != 0; }
    RectT<int>* GetScissorRect(RectT<int>* out) const override;
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                          float mipBias, bool hasMipMap, TextureColorSpace colorSpace) override;
    bool IsShaderActive(ShaderType stage) const override;
    int GetActiveRenderTargetCount() override { return m_Binding.GetGraphicsState().targets.colorCount; }
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override { m_Binding.SetRandomWriteTargetTexture(index, texture); }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override { m_Binding.SetRandomWriteTargetBuffer(index, buffer); }
    void ClearRandomWriteTargets() override { m_Binding.ClearRandomWriteTargets(); }
    bool HasRandomWriteTargets() override { return m_Binding.HasRandomWriteTargets(); }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    // Draw preparation: the declaration and primitive type into the key,
    // the built-in matrices, the constant buffers, then the list's state.
    // False when the draw must be skipped (no usable pipeline).
    bool PrepareDraw(VertexDeclaration* declaration, GfxPrimitiveType topology);
    // Whether the bound programs tessellate (patch topologies).
    bool IsTessellating() const;
    void BeforeDrawCall() override;
    // GPU skinning (GfxDeviceD3D12Skinning.cpp).
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount) override;
    void SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination, int vertexCount,
                   int bonesPerVertex, uint32_t channelMask, bool lastInBatch) override;
    void SetShaderProperties(const MaterialPropertyBlock& properties) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramBuffers[kShaderTypeCount]) override;
    // Immediate mode draws through the base's dynamic-VBO path.
    void ImmediateShape(float x, float y, float z, float scale, ImmediateShapeType shape) override
    {
        GfxDevice::ImmediateShape(x, y, z, scale, shape);
    }
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { GfxDevice::ImmediateTexCoordAll(x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override { GfxDevice::ImmediateTexCoord(unit, x, y, z); }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override { GfxDevice::ImmediateBegin(type, channels); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
    void RegisterConstantBuffer(int nameIndex, int size) override;
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags) override;
    void* BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size) override;
    void EndIndexBufferWrite(IndexBuffer* buffer, int bytesWritten) override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags) override;
    void* BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size) override;
    void EndVertexBufferWrite(VertexBuffer* buffer, int bytesWritten) override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;

    // Textures (GfxDeviceD3D12Textures.cpp).
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                TextureFormat format, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, TextureFormat format,
                           int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, TextureFormat format,
                         int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    // Replacing the native texture of a registered id: not offered here.
    void UpdateNativeTexture(TextureID texture, intptr_t nativeTexture);

    // Render surfaces, targets, resolves and read-backs (GfxDeviceD3D12RenderTextures.cpp).
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  int depth, TextureDimension dimension, RenderTextureFormat format,
                                                  uint32_t createFlags) override;
    RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  TextureDimension dimension, DepthBufferFormat format, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) override;
    RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;

    // Compute (GfxDeviceD3D12Compute.cpp).
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    ComputeProgramHandle* CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues, const uint32_t* textureSlots,
                                int samplerCount, const uint32_t* samplers, int inputBufferCount, const ComputeBufferID* inputBuffers,
                                const int* inputBufferSlots, const uint64_t* inputBufferValues, int outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures, const uint32_t* outputValues,
                                const int* outputSlots, const uint64_t* outputPairs) override;

    // The device while it lives (one per process), else null.
    static GfxDeviceD3D12* GetRunning();
    D3D12SwapChain& GetSwapChain() { return *m_SwapChain; }
    D3D12CommandList* GetCurrentCommandList() const { return m_CurrentList; }
    D3D12Fence& GetSubmissionFence() { return m_SubmissionFence; }
    D3D12Fence& GetFrameFence() { return m_FrameFence; }
    D3D12ResourceStateMap& GetResourceStates() { return m_ResourceStates; }
    ConstantBuffersD3D12& GetConstantBuffers() { return *m_ConstantBuffers; }
    D3D12RootSignatureCache& GetRootSignatureCache() { return *m_RootSignatures; }
    D3D12FencedPool<D3D12CommandList>& GetCommandListPool() { return m_CommandLists; }
    D3D12FencedPool<D3D12UploadPage>& GetUploadPagePool() { return m_UploadPages; }
    uint32_t GetUploadBytesAllocated() const { return m_UploadBytesAllocated; }
    D3D12DescriptorAllocator& GetDescriptorAllocator() { return *m_DescriptorAllocator; }
    // The null CBV, 2D SRV, buffer SRV and buffer UAV, in this order.
    const D3D12DescriptorAllocator::Descriptor& GetNullDescriptor(int index) const { return m_NullDescriptors[index]; }

private:
    void DestroyUploadPage(D3D12UploadPage* page);
    // The back buffer's records, which the swap chain's current surfaces fill.
    void InitBackBufferSurfaces();
    void RefreshBackBufferSurfaces();

public:
    // After the swap chain was set up, resized or presented (each present
    // moves to another back buffer): the records follow its current
    // surfaces, and a device with no target bound yet binds them.
    void FollowSwapChainSurfaces();
    // Clears the swap chain's surfaces to black on the current list (after
    // they are made or remade).
    void ClearNewSwapChainSurfaces();

private:

    ID3D12Device* m_Device;
    ID3D12CommandQueue* m_Queue;
    ConstantBuffersD3D12* m_ConstantBuffers = nullptr;
    D3D12RootSignatureCache* m_RootSignatures = nullptr;
    D3D12DescriptorAllocator* m_DescriptorAllocator = nullptr;
    ID3D12CommandSignature* m_DrawIndirectSignature = nullptr;
    D3D12CommandList* m_CurrentList = nullptr;
    D3D12Fence m_SubmissionFence;
    D3D12Fence m_FrameFence;
    D3D12FencedPool<D3D12CommandList> m_SecondaryLists;
    D3D12FencedPool<D3D12CommandList> m_CommandLists;
    D3D12FencedPool<D3D12UploadPage> m_UploadPages;
    uint32_t m_UploadBytesAllocated = 0;
    D3D12ResourceStateMap m_ResourceStates;
    int m_GPUCount = 1;
    int m_CurrentGPUIndex = 0;
    D3D12DescriptorAllocator::Descriptor m_NullDescriptors[4];
    D3D12SwapChain* m_SwapChain = nullptr;
    VertexDeclarationCacheD3D12 m_VertexDeclarations;
    D3D12SkinShaderTable m_SkinShaders;

    D3D12TransformState m_Transform;
    std::map<GfxBlendState, DeviceBlendState, D3D12BytewiseLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, DeviceDepthState, D3D12BytewiseLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, DeviceStencilState, D3D12BytewiseLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, DeviceRasterState, D3D12BytewiseLess<GfxRasterState>> m_RasterStates;
    D3D12DeviceBindingResources m_BindingResources{*this};
    D3D12BindingState m_Binding{m_BindingResources};
    D3D12_SHADER_BYTECODE m_SkinBytecodes[kD3D12SkinShaderCount] = {};
    RenderColorSurfaceD3D12 m_BackBufferColorRecord;
    RenderDepthSurfaceD3D12 m_BackBufferDepthRecord;
};

// Fills the capability record from the loaded device and prints the
// "Direct3D:" block.
void FillD3D12GraphicsCaps(GraphicsCaps& caps);

// The "WARNING: Running D3D12 in a 32-bit process!" line, for a process of
// the given pointer size in bytes: only a 32-bit process gets it.
const char* D3D12ProcessWidthWarning(size_t pointerBytes);

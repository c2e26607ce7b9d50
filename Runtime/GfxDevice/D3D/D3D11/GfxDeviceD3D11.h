#pragma once
// The Direct3D 11 device (renderer 2): creation on the process-wide device
// and context, the swap chain's present with its frame-latency limiter and
// the multi-GPU frame index, clears, render surfaces and render targets
// with the back-buffer placeholders, programs and their constant buffers,
// state objects applied before each draw, buffers, vertex declarations and
// input layouts, transforms, viewport, scissor and the draws, textures with
// their uploads and samplers.
// Threading: the thread that owns the device (the render thread when
// threaded). Ownership: made by CreateGfxDeviceD3D11 under kMemGfxDevice.
#include <functional>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ResolveTextures.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SparseTextures.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11States.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

class D3D11Shader;
struct D3D11InputSignature;

// One skinned renderer's bones: a dynamic buffer of three rows a bone and
// its typed view.
struct D3D11GPUSkinningInfo
{
    int32_t boneCount = 0;
    ID3D11Buffer* boneBuffer = nullptr;
    ID3D11ShaderResourceView* boneView = nullptr;
};

// The programs that skin one channel mask and bone count; all null when
// they could not be made (such a set skins nothing).
struct D3D11SkinningShaderSet
{
    ID3D11GeometryShader* streamOut = nullptr;
    ID3D11VertexShader* vertex = nullptr;
    ID3D11InputLayout* layout = nullptr; // the declaration's, not owned
    uint32_t stride = 0;
};

struct D3D11SkinningCache
{
    std::map<uint32_t, D3D11SkinningShaderSet> sets; // mask | bones << 16
    const D3D11SkinningShaderSet* current = nullptr;
    bool active = false; // between a batch's first and last skinning
    ID3D11DeviceChild* savedVertex = nullptr;
    ID3D11DeviceChild* savedGeometry = nullptr;
    ID3D11DeviceChild* savedPixel = nullptr;
    D3D11_PRIMITIVE_TOPOLOGY savedTopology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11DepthStencilState* depthState = nullptr;
    void ReleaseAll();
};

// The source vertices' channels a skinning mask names: position, then
// normal, then tangent, in stream 0.
VertexChannelsLayout GetD3D11SkinSourceLayout(uint32_t channelMask);
// The skinning program of the mask (1, 3, 131, 129) and bones (1, 2, 4); -1
// for any other.
int GetD3D11SkinShaderIndex(uint32_t channelMask, int bonesPerVertex);

// One further monitor's window, swap chain and surfaces (all null while the
// display is not active).
struct D3D11DisplayRecord
{
    int32_t displayIndex = -1;
    int32_t width = 0, height = 0;
    void* window = nullptr; // HWND
    IDXGISwapChain* swapChain = nullptr;
    D3D11ColorSurface* color = nullptr;
    RenderSurfaceHandle depth;
};
constexpr int kMaxD3D11Displays = 8;

class GfxDeviceD3D11 : public GfxDeviceNull
{
public:
    GfxDeviceD3D11();
    ~GfxDeviceD3D11() override;

    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  int depth, TextureDimension dimension, RenderTextureFormat format,
                                                  uint32_t createFlags) override;
    RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  TextureDimension dimension, DepthBufferFormat format, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) override;
    RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;

    // Resolves, grabs and reads of the current target. Rectangles outside
    // the target (or the image) are refused before anything is copied.
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY) override;
    // The cached single-sample texture of the key; null when it cannot be made.
    const D3D11ResolveTexture* GetResolveTexture(int width, int height, int format, bool srgb);
    const D3D11ResolveTextureCache& GetResolveTextureCache() const { return m_ResolveTextures; }

    // Further monitors: a window, swap chain and surfaces each, presented
    // before the main swap chain.
    bool ActivateDisplay(int displayIndex) override;
    bool SetDisplayTarget(int displayIndex) override;
    void PresentD3D11Displays();
    const D3D11DisplayRecord& GetDisplayRecord(int index) const { return m_Displays[index]; }

    // GPU skinning from feature level 10.0: points through the built-in
    // programs streamed into the destination.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount) override;
    void SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination, int vertexCount,
                   int bonesPerVertex, uint32_t channelMask, bool lastInBatch) override;
    // Shared per mask and bone count; null for a mask without programs.
    const D3D11SkinningShaderSet* GetD3D11SkinningShaderSet(uint32_t channelMask, int bones);
    ID3D11InputLayout* GetD3D11SkinningInputLayout(uint32_t channelMask, const void* bytecode, size_t length, bool skinning, int bones);
    const D3D11SkinningCache& GetSkinningCache() const { return m_Skinning; }

    // Compute: programs from feature level 11.0, buffers (without views
    // below it) registered by id in the texture manager.
    ComputeProgramHandle* CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues, const uint32_t* textureSlots,
                                int samplerCount, const uint32_t* samplers, int inputBufferCount, const ComputeBufferID* inputBuffers,
                                const int* inputBufferSlots, const uint64_t* inputBufferValues, int outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures, const uint32_t* outputValues,
                                const int* outputSlots, const uint64_t* outputPairs) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    bool HasRandomWriteTargets() override { return m_HighestRandomWrite != -1; }

    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;

    // State objects: blend states set at once, depth-stencil and rasterizer
    // states resolved before each draw.
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override { return m_States.CreateBlendState(state); }
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override { return m_States.CreateDepthState(state); }
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override { return m_States.CreateStencilState(state); }
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override { return m_States.CreateRasterState(state); }
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetNegativeScaleCulling(bool enable) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    D3D11StateCache& GetStateCache() { return m_States; }
    ID3D11RasterizerState* GetAppliedRasterizerState() const { return m_AppliedRasterizer; }
    ID3D11DepthStencilState* GetAppliedDepthStencilState() const { return m_AppliedDepthStencil; }

    // Textures and samplers.
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                          float mipBias, bool hasMipMap, TextureColorSpace colorSpace) override;
    void SetShaderProperties(const MaterialPropertyBlock& properties) override;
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
    SparseTextureInfo* CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                           int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;
    const D3D11TilePools& GetTilePools() const { return m_TilePools; }
    // The view is a plug-in's ID3D11ShaderResourceView; the record holds it
    // and its texture without owning them.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    // Swaps the view (and texture) of a registered id, or registers it.
    void UpdateNativeTexture(TextureID texture, intptr_t nativeTexture);
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    D3D11TextureManager& GetTextureManager() { return m_Textures; }
    // The texture last bound at a stage's slot (0: none known).
    TextureID GetBoundTexture(ShaderType stage, int slot) const { return m_BoundTextures[stage][slot]; }
    // Clears every slot that holds the texture, so that its next use binds
    // it again.
    void UnbindTexture(TextureID texture);

    // Buffers and declarations.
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
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override { return m_VertexDecls.GetVertexDecl(layout); }
    size_t GetVertexDeclarationCount() const { return m_VertexDecls.GetCount(); }
    DynamicVBO* CreateDynamicVBO() override;

    // Transforms, viewport and scissor (rectangles from the bottom left).
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetViewport(const RectT<int>& rect) override;
    RectT<int>* GetViewport(RectT<int>* out) const override
    {
        *out = m_Viewport;
        return out;
    }
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectT<int>* GetScissorRect(RectT<int>* out) const override
    {
        *out = m_Scissor;
        return out;
    }
    // The rectangle given to the context (top-down on a back buffer).
    D3D11_VIEWPORT GetAppliedViewport() const { return m_AppliedViewport; }

    // Draws. Immediate mode draws through the base's dynamic-VBO path.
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
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    ID3D11InputLayout* GetCurrentInputLayout() const { return m_InputLayout; }
    // How many times a state reached the context (topology, input layout).
    int GetTopologySetCount() const { return m_TopologySets; }
    int GetInputLayoutSetCount() const { return m_InputLayoutSets; }

    // Programs and their constants.
    void InvalidateState() override;
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameIndex, int size) override { m_ConstantBuffers.Register(nameIndex, size); }
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramBuffers[kShaderTypeCount]) override;
    bool IsShaderActive(ShaderType stage) const override;
    void BeforeDrawCall() override;

    void PresentFrame() override;
    // Intermediate back buffers reach the swap chain: resolved, copied at
    // the same size, or stretched with the blit programs.
    void BlitAndPresentFrame(const ChannelAssigns* channels) override;
    void BlitBackBuffersToSwapChain();
    // Draws the view's texture over the current targets from (leftU,
    // bottomV) to (rightU, topV) with the blit programs, the bound programs
    // forgotten; false when the programs cannot be made.
    bool BlitTexture(float leftU, float bottomV, float rightU, float topV, ID3D11ShaderResourceView* view);
    void* GetNativeGfxDevice() override { return GetD3D11Device(); }
    int GetGPUCount() const override { return m_GPUCount; }
    int GetCurrentGPUIndex() const override { return m_CurrentGPUIndex; }
    void SetStereoTarget(StereoscopicEye eye) override;
    RenderTextureFormat GetDefaultRTFormat() const override;

    // Binds count colours (their views by the sRGB-write flag, mip and
    // face) and depth; false when nothing changed and force is off.
    bool D3D11SetRenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mip, int face, bool force);
    void ReapplyRenderTargets();
    // The real surfaces behind the placeholders follow the swap chain.
    bool SetBackBufferPlaceholderSize(int width, int height);
    D3D11ColorSurface& GetColorPlaceholder() { return m_ColorPlaceholder; }
    D3D11DepthSurface& GetDepthPlaceholder() { return m_DepthPlaceholder; }
    // The first active colour, or the real back buffer for the placeholder.
    RenderSurfaceBase* GetActiveColorSurfaceResolved() const;
    int GetActiveRenderMipLevel() const { return m_ActiveMip; }
    // How many times the context's targets were set (render-target changes
    // that reached the context).
    int GetRenderTargetBindCount() const { return m_BindCount; }
    // The views last given to the context.
    ID3D11RenderTargetView* GetAppliedRenderTargetView(int index) const
    {
        return index >= 0 && index < kMaxSupportedRenderTargets ? m_AppliedViews[index] : nullptr;
    }
    ID3D11DepthStencilView* GetAppliedDepthStencilView() const { return m_AppliedDepthView; }
    // The unordered-access view given to the context at a slot; null when none.
    ID3D11UnorderedAccessView* GetAppliedRandomWriteView(int index) const
    {
        return index >= 0 && index < kMaxSupportedRenderTargets ? m_AppliedRandomWriteViews[index] : nullptr;
    }
    // The colour surface made for a texture id, or null.
    D3D11ColorSurface* FindColorSurfaceOfTexture(TextureID texture) const;
    // Frame queries waiting to finish.
    int GetPendingFrameQueryCount() const { return int(m_FrameQueries.size()); }
    DepthBufferFormat GetDefaultDepthFormat() const { return m_DefaultDepthFormat; }

    D3D11ConstantBufferSet& GetConstantBuffers() { return m_ConstantBuffers; }
    // The program bound at a stage (null: none, or one that failed).
    const D3D11Shader* GetStageProgram(ShaderType stage) const { return m_StagePrograms[stage]; }
    const GpuProgramParameters* GetStageParameters(ShaderType stage) const { return m_StageParams[stage]; }
    // The vertex program's input signature, which picks the input layout.
    void SetCurrentInputSignature(const D3D11InputSignature* signature) { m_InputSignature = signature; }
    const D3D11InputSignature* GetCurrentInputSignature() const { return m_InputSignature; }
    // The compute buffers programs read, by stage and bind index.
    void SetStageComputeBuffer(ShaderType stage, int bindIndex, ComputeBufferID buffer);
    ComputeBufferID GetStageComputeBuffer(ShaderType stage, int bindIndex) const;

    static GfxDeviceD3D11* GetRunning();

private:
    void DestroyDisplay(D3D11DisplayRecord& record);
    void DestroyDisplays();
    D3D11DisplayRecord m_Displays[kMaxD3D11Displays];
    // The box of the active colour target read into a staging texture, each
    // mapped row (the top one first) handed to writeRow.
    bool ReadActiveTarget(bool screenshot, int x, int y, int width, int height,
                          const std::function<void(int, const uint8_t*, D3DReadbackSource)>& writeRow);
    void LimitBufferedFrames();
    void WaitForOldestFrameQuery();

    bool m_SRGBWrite = false;
    int m_GPUCount = 1;
    int m_CurrentGPUIndex = 0;
    std::vector<ID3D11Query*> m_FrameQueries;

    D3D11ColorSurface m_ColorPlaceholder;
    D3D11DepthSurface m_DepthPlaceholder;
    // Render-target state.
    RenderSurfaceBase* m_ActiveColors[kMaxSupportedRenderTargets] = {};
    int m_ActiveColorCount = 0;
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveMip = 0;
    int m_ActiveFace = 0;
    bool m_ActiveSRGB = false;
    D3D11ColorSurface* m_RealBackBufferColor = nullptr;
    D3D11DepthSurface* m_RealBackBufferDepth = nullptr;
    ID3D11RenderTargetView* m_AppliedViews[kMaxSupportedRenderTargets] = {};
    ID3D11DepthStencilView* m_AppliedDepthView = nullptr;
    ID3D11UnorderedAccessView* m_AppliedRandomWriteViews[kMaxSupportedRenderTargets] = {};
    // Random-write targets: a texture or a buffer per slot, the highest slot
    // set (-1: none).
    TextureID m_RandomWriteTextures[kMaxSupportedRenderTargets] = {};
    ComputeBufferID m_RandomWriteBuffers[kMaxSupportedRenderTargets] = {};
    int m_HighestRandomWrite = -1;
    std::map<TextureID, D3D11ColorSurface*> m_ColorSurfacesByTexture;
    int m_BindCount = 0;

    void ApplyDepthStencilState();
    void WriteBuiltinMatrices();
    bool SetTopology(GfxPrimitiveType type);
    // The rectangle flipped within the first colour target when that is a
    // back buffer.
    RectT<int> ToTargetRect(const RectT<int>& rect) const;

    VertexDeclarationCacheD3D11 m_VertexDecls;
    D3D11TextureManager m_Textures;
    TextureID m_BoundTextures[kShaderTypeCount][32] = {};
    TextureID m_BoundSamplerTextures[kShaderTypeCount][32] = {};
    Matrix4x4f m_World = Matrix4x4f::identity;
    Matrix4x4f m_Projection = Matrix4x4f::identity;
    mutable Matrix4x4f m_WorldView = Matrix4x4f::identity;
    mutable bool m_WorldViewDirty = true;
    RectT<int> m_Viewport;
    RectT<int> m_Scissor;
    bool m_ScissorEnabled = false;
    D3D11_VIEWPORT m_AppliedViewport = {};
    ID3D11InputLayout* m_InputLayout = nullptr;
    bool m_InputLayoutKnown = false;
    D3D11_PRIMITIVE_TOPOLOGY m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    int m_TopologySets = 0;
    int m_InputLayoutSets = 0;

    void ApplyRasterizerState();

    D3D11StateCache m_States;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    int m_StencilRef = 0;
    bool m_Wireframe = false;
    bool m_NegativeScale = false;
    bool m_DepthStencilDirty = true;
    bool m_RasterizerDirty = true;
    bool m_BlendKnown = false;
    bool m_DepthStencilKnown = false;
    bool m_RasterizerKnown = false;
    ID3D11DepthStencilState* m_AppliedDepthStencil = nullptr;
    int m_AppliedStencilRef = 0;
    ID3D11RasterizerState* m_AppliedRasterizer = nullptr;

    D3D11ConstantBufferSet m_ConstantBuffers;
    ID3D11VertexShader* m_BlitVertexShader = nullptr;
    ID3D11PixelShader* m_BlitPixelShader = nullptr;
    const D3D11InputSignature* m_BlitSignature = nullptr;
    bool m_BlitFailed = false;
    D3D11ResolveTextureCache m_ResolveTextures;
    D3D11TilePools m_TilePools;
    D3D11SkinningCache m_Skinning;
    const D3D11Shader* m_StagePrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* m_StageParams[kShaderTypeCount] = {};
    // The shader objects last given to the context per stage.
    ID3D11DeviceChild* m_AppliedShaders[kShaderTypeCount] = {};
    const D3D11InputSignature* m_InputSignature = nullptr;
    std::map<int, ComputeBufferID> m_StageComputeBuffers[kShaderTypeCount];
};

// The topology of a primitive type, with a hull or domain program bound or
// not; UNDEFINED where Direct3D 11 has none (strips with tessellation),
// which skips the draw.
D3D11_PRIMITIVE_TOPOLOGY GetD3D11Topology(GfxPrimitiveType type, bool tessellated);

// The engine rectangle (from the bottom left) as a box flipped within the
// source height; false when it does not lie inside the source.
bool GetD3D11ReadbackBox(int x, int y, int width, int height, int sourceWidth, int sourceHeight, D3D11_BOX& box);

// Runs the creation and answers the device, or null after printing why.
GfxDeviceD3D11* CreateGfxDeviceD3D11Object();

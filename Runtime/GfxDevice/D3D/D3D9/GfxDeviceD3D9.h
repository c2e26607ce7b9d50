#pragma once
// The Direct3D 9 device (renderer 1) over the Direct3D 9 layer: creation,
// mode changes through Reset, the back-buffer surfaces (the swap chain's,
// or an offscreen one of the render size stretched into the window), the
// frame bracket with its frame-latency limit, device loss and reset,
// clears, the render-state records and cache with the winding flips,
// transforms (sent to the fixed-function path when dirty), viewport and
// scissor flipped on the back buffer, vertex and index buffers and
// declarations, the dynamic vertex buffer, draws of buffers, programs with
// their constants (D3D9Shaders.h) and textures (D3D9Textures.h).
// Threading: the thread that owns the device (the render thread when
// threaded). Ownership: made by CreateD3D9GfxDevice under kMemGfxDevice.
#include <cstring>
#include <map>
#include <vector>

#include "External/D3D9/D3D9Api.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Buffers.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Shaders.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"

struct D3D9DisplayEntry;

class GfxDeviceD3D9 : public GfxDeviceNull
{
public:
    GfxDeviceD3D9();
    ~GfxDeviceD3D9() override;

    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return !m_DeviceLost; }
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void* GetNativeGfxDevice() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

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
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;
    // Immediate mode draws through the base's dynamic-VBO path, not the
    // null device's nothing.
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

    // Render states, sent only when they differ from what the device has.
    void InvalidateState() override;
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetNegativeScaleCulling(bool enable) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWriteRequested; }
    // The active target takes no sRGB writes: the request stands, the state
    // sent is off while this holds.
    void SetRenderTargetRefusesSRGB(bool refuses);

    // Transforms: the device projection is the caller's made for depth
    // 0..1 and, when asked, inverted in Y.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.world; }
    const Matrix4x4f& GetViewMatrix() const override { return m_Transform.view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    // The built-in one, which the base flips in place when the inversion changes.
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_BuiltinParams.GetMatrix(kShaderMatProj); }
    // Sends the dirty transforms to the native device's fixed-function state.
    void ApplyFixedFunctionTransforms();
    uint32_t GetTransformDirtyBits() const { return m_Transform.dirty; }

    // Rectangles from the bottom left; on a back buffer they reach the
    // native device from the top left.
    void SetViewport(const RectT<int>& rect) override;
    RectT<int>* GetViewport(RectT<int>* out) const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectT<int>* GetScissorRect(RectT<int>* out) const override;

    DynamicVBO* CreateDynamicVBO() override;

    // Programs: binding, their constants and the built-in matrices.
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramBuffers[kShaderTypeCount]) override;
    // Through the program creators of the hook table, not the null device's.
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Corvex::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetShaderProperties(const MaterialPropertyBlock& properties) override;
    void BeforeDrawCall() override;
    D3D9ConstantCache& GetConstantCache(bool vertex) { return vertex ? m_VertexConstants : m_PixelConstants; }

    // Textures by ID, their sampler settings and binding.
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
    void SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                          float mipBias, bool hasMipMap, TextureColorSpace colorSpace) override;
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // Render target 0 back to memory, rows from the bottom.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    // Every sampler holding the texture set to none (before it becomes a
    // render target).
    void UnbindD3D9Texture(TextureID texture);

    // Render surfaces: records with their native texture and surface; the
    // null device's back-buffer records stand for the device's back-buffer
    // surfaces of the moment, so they outlive resets.
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  int depth, TextureDimension dimension, RenderTextureFormat format,
                                                  uint32_t createFlags) override;
    RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  TextureDimension dimension, DepthBufferFormat depthFormat, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) override;
    RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    // Binds the targets; returns whether anything changed.
    bool SetD3D9RenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel, int face, bool force);
    // False when the first target is a render texture that keeps no colour.
    bool ActiveTargetHasColor() const;
    // The back buffer is bound again natively (after a reset).
    void ForgetActiveRenderTargets();

    bool IsDeviceLost() const { return m_DeviceLost; }
    void SetDeviceLost(bool lost) { m_DeviceLost = lost; }
    bool IsInScene() const { return m_InScene; }
    void SetInScene(bool inScene) { m_InScene = inScene; }
    int GetPendingFrameQueryCount() const { return int(m_FrameQueries.size()); }
    // Back-buffer depth kind: 0 none, 1 16-bit, 2 32-bit.
    int GetBackBufferDepthKind() const { return m_BackBufferDepthKind; }
    void SetBackBufferDepthKind(int kind) { m_BackBufferDepthKind = kind; }

    // The dynamic-resource reset list (up to 32 callbacks).
    static bool RegisterDynamicResourceReset(void (*callback)());
    static void UnregisterDynamicResourceReset(void (*callback)());

    static GfxDeviceD3D9* GetRunning();

    // Further monitors: a borderless window over the monitor with an
    // additional swap chain of the device and a depth surface beside it.
    bool ActivateDisplay(int displayIndex) override;
    bool SetDisplayTarget(int displayIndex) override;
    // Presents every display's swap chain (before the main one) and binds
    // the main targets again.
    void PresentD3D9Displays();
    // Around a reset: the swap chains and their surfaces go, the windows
    // stay; every window without a swap chain gets one again.
    void ReleaseD3D9DisplaySwapChains();
    void RecreateD3D9DisplaySwapChains();
    // Swap chains, surfaces and windows, with the device.
    void DestroyD3D9Displays();

    struct BlendRecord : DeviceBlendState
    {
        DWORD writeMask;
    };
    struct DepthRecord : DeviceDepthState
    {
        DWORD function;
    };
    struct StencilRecord : DeviceStencilState
    {
        DWORD front[4]; // function, fail, depth fail, pass
        DWORD back[4];
    };
    struct RasterRecord : DeviceRasterState
    {
    };

    // World, view and world-view with dirty bits; the device projection is
    // the built-in matrix.
    struct TransformState
    {
        enum : uint32_t
        {
            kWorldDirty = 1,
            kViewDirty = 2,
            kProjectionDirty = 4,
        };
        Matrix4x4f world = Matrix4x4f::identity;
        Matrix4x4f view = Matrix4x4f::identity;
        mutable Matrix4x4f worldView = Matrix4x4f::identity;
        mutable bool worldViewDirty = true;
        uint32_t dirty = kWorldDirty | kViewDirty | kProjectionDirty;
    };

private:
    template<typename T>
    struct BytesLess
    {
        bool operator()(const T& a, const T& b) const { return memcmp(&a, &b, sizeof(T)) < 0; }
    };
    void SetState(D3DRENDERSTATETYPE state, DWORD value);
    bool WindingFlipped() const;
    void ApplyCullMode();
    void ApplyStencilFaces();
    void LimitBufferedFrames();
    // The native shaders and constant registers count as unknown.
    void InvalidateShaderState();
    // The sampler cache entries holding the texture count as unknown.
    void ForgetSamplerTexture(TextureID texture);
    void WriteBuiltinMatrices();
    void ReleaseFrameQueries();
    void ResetTransforms();
    bool CreateD3D9DisplaySwapChain(D3D9DisplayEntry& entry);
    void ReleaseD3D9DisplaySwapChain(D3D9DisplayEntry& entry);
    RectT<int> ToTargetRect(const RectT<int>& rect);

    bool m_DeviceLost = false;
    bool m_InScene = false;
    int m_BackBufferDepthKind = 0;
    std::vector<IDirect3DQuery9*> m_FrameQueries;
    D3D9VertexDeclarationCache m_Declarations;

    D3D9ConstantCache m_VertexConstants{256};
    D3D9ConstantCache m_PixelConstants{224};
    IDirect3DVertexShader9* m_BoundVertexShader = nullptr;
    IDirect3DPixelShader9* m_BoundPixelShader = nullptr;
    GpuProgram* m_Programs[kShaderTypeCount] = {};
    const GpuProgramParameters* m_ProgramParams[kShaderTypeCount] = {};
    // Whose built-in matrix tables the draws fill: the bound vertex and
    // pixel programs' (null: none used).
    const GpuProgramParameters* m_BuiltinTables[2] = {};
    // The ID bound at each fragment (32) and vertex (4) sampler; -1 unknown.
    int64_t m_SamplerTextures[2][32];

    std::map<GfxBlendState, BlendRecord, BytesLess<GfxBlendState>> m_BlendStates;
    std::map<GfxDepthState, DepthRecord, BytesLess<GfxDepthState>> m_DepthStates;
    std::map<GfxStencilState, StencilRecord, BytesLess<GfxStencilState>> m_StencilStates;
    std::map<GfxRasterState, RasterRecord, BytesLess<GfxRasterState>> m_RasterStates;
    // The cache; -1 sends the next value whatever it is.
    const BlendRecord* m_CurrentBlend = nullptr;
    const DepthRecord* m_CurrentDepth = nullptr;
    const StencilRecord* m_CurrentStencil = nullptr;
    const RasterRecord* m_CurrentRaster = nullptr;
    int m_AlphaBlend = -1;
    int m_SrcBlend = -1, m_DstBlend = -1, m_SrcBlendAlpha = -1, m_DstBlendAlpha = -1;
    int m_BlendOp = -1, m_BlendOpAlpha = -1;
    int m_ColorWriteMask = -1;
    int m_StencilRef = -1;
    int m_DepthFunc = -1, m_DepthWrite = -1;
    int m_CullIndex = -1;
    DWORD m_D3DCull = 0x7FFFFFFF;
    float m_DepthBias = -1000.0f, m_SlopeBias = -1000.0f;
    int m_SRGBWriteSent = -1;
    bool m_SRGBWriteRequested = false;
    bool m_TargetRefusesSRGB = false;
    int m_ScissorEnabled = -1;
    RectT<int> m_Viewport;
    RectT<int> m_Scissor;
    TransformState m_Transform;
    Matrix4x4f m_Projection = Matrix4x4f::identity;
    bool m_Wireframe = false;
    bool m_NegativeScale = false;
    CullMode m_ForcedCull = kCullUnknown;
    DWORD m_StencilFront[4] = {}, m_StencilBack[4] = {};
    RenderSurfaceBase* m_ActiveColor[8] = {};
    int m_ActiveColorCount = 1;
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveMip = 0;
    int m_ActiveFace = -1;
};

// A Direct3D 9 render-surface record. Format: a RenderTextureFormat for
// colour records, the depth kind (0 none, 1 16-bit, 2 24-bit with stencil)
// for depth records. Dimension 2 (2D) or 4 (cube), colour records only.
struct D3D9RenderSurface : RenderSurfaceBase
{
    IDirect3DBaseTexture9* texture;
    IDirect3DSurface9* surface;
    int format;
    int dimension;
};

// A further monitor's window and swap chain; the colour record holds the
// swap chain's back buffer (the swap chain keeps it alive).
struct D3D9DisplayEntry
{
    int displayIndex = 0;
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    IDirect3DSwapChain9* swapChain = nullptr;
    D3DPRESENT_PARAMETERS presentParams = {};
    D3D9RenderSurface* color = nullptr;
    RenderSurfaceHandle depth;
};
// Null for a display that has never been activated; for tests.
const D3D9DisplayEntry* GetD3D9DisplayEntry(int displayIndex);

// The window the device is made for and its client size.
struct D3D9DeviceWindow
{
    HWND window = nullptr;
    int width = 0;
    int height = 0;
};

// Loads the runtime (the reference device when asked), fills the caps and
// makes the device on the window; null after printing why.
GfxDevice* CreateD3D9GfxDevice(bool forceReference, const D3D9DeviceWindow& window);

// Creates the native device on the first call, resets it on later ones.
struct D3D9SurfaceBytes
{
    int color = 4;
    int desktop = 4;
    int depth = 4;
    int samples = 0;
};
bool InitializeD3D9Device(GfxDeviceD3D9& device, HWND window, int backBufferWidth, int backBufferHeight, int renderWidth, int renderHeight,
                          int refreshRate, bool fullscreen, int vsyncCount, int antiAliasing, D3D9SurfaceBytes& bytes);
bool ResetD3DDevice(GfxDeviceD3D9& device);
// Render surfaces live in the default pool: their native objects go before
// a reset and come again after it, under the same records and IDs.
void ReleaseD3D9RenderSurfacesForReset();
void RecreateD3D9RenderSurfacesAfterReset();
// The records left when the device goes keep no native objects.
void ForgetD3D9RenderSurfaces();
bool HandleD3DDeviceLost(GfxDeviceD3D9& device);
// The depth surface the targets have (clears drop depth and stencil
// without one, and stencil when its format has none).
bool D3D9DepthSurfaceBound();
void SetD3D9BoundDepthSurface(bool bound, D3DFORMAT format);
// The back buffer's height, which the viewport and scissor flip on.
int GetD3D9BackBufferHeight();
void DestroyD3D9Device();

IDirect3DDevice9* GetD3DDevice();
// Where the offscreen picture goes in the window (the screen manager's
// rectangle; the whole window when not set).
void SetD3D9PresentRect(int x, int y, int width, int height);

// The back-buffer surfaces as they stand, for tests.
struct D3D9BackBufferSurfaces
{
    IDirect3DSurface9* window = nullptr;
    IDirect3DSurface9* color = nullptr;
    IDirect3DSurface9* resolve = nullptr;
    IDirect3DSurface9* depth = nullptr;
    bool offscreen = false;
};
D3D9BackBufferSurfaces GetD3D9BackBufferSurfaces();
const D3DPRESENT_PARAMETERS& GetD3D9PresentParameters();
// The anti-aliasing (the quality level's) the device was last set up with.
int GetD3D9QualityAntiAliasing();

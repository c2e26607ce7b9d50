#pragma once
// The null device (renderer 4): runs the player without a graphics API.
// Every operation is accepted and draws nothing, while what the engine reads
// back exists and stays consistent: identity matrices, one shared state
// object per kind, render-surface records, plain buffers, programs that
// report themselves supported, and two back-buffer surfaces.
// It derives from the threadable device so that shader binding goes through
// SetShadersThreadable (which does nothing) and SetShadersMainThread stays
// silent; selection never puts it behind the threaded client all the same.
// Threading: the main thread, like any device that is not threaded.
// Ownership: made by CreateGfxDeviceNull under kMemGfxDevice; surfaces,
// buffers and programs it makes are kMemGfxDevice records that the owner
// hands back to it. The shared state objects and back-buffer surfaces are
// statics and outlive every device.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

// The bodies that do nothing keep their parameters' names for the reader.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Nothing to declare without an API: every layout maps to a stored null.
class NullVertexDeclarationCache : public VertexDeclarationCache
{
public:
    ~NullVertexDeclarationCache() override { Clear(); }
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout&) override { return nullptr; }
    void DestroyVertexDeclaration(VertexDeclaration*) override {}
};

class GfxDeviceNull : public GfxThreadableDevice
{
public:
    GfxDeviceNull();
    ~GfxDeviceNull() override;

    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override {}
    void SetInvertProjectionMatrix(bool invert) override {}

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override {}
    void SetRasterState(const DeviceRasterState* state) override {}
    void SetDepthState(const DeviceDepthState* state) override {}
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override {}
    void SetSRGBWrite(bool enable) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(CullMode mode) override {}
    void SetWireframe(bool wire) override {}
    bool GetWireframe() const override { return false; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override {}
    void SetViewMatrix(const Matrix4x4f& matrix) override {}
    void SetProjectionMatrix(const Matrix4x4f& matrix) override {}
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldViewMatrix; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_ViewMatrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return GetProjectionMatrix(); }
    void SetNegativeScaleCulling(bool enable) override {}

    void SetViewport(const RectT<int>& rect) override {}
    RectT<int>* GetViewport(RectT<int>* out) const override;
    void SetScissorRect(const RectT<int>& rect) override {}
    void DisableScissor() override {}
    bool IsScissorEnabled() const override { return false; }
    RectT<int>* GetScissorRect(RectT<int>* out) const override;

    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override {}
    void SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                          float mipBias, bool hasMipMap, TextureColorSpace colorSpace) override
    {
    }
    void SetShaderProperties(const MaterialPropertyBlock& properties) override {}
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(Corvex::SubProgram* const programs[kShaderTypeCount], const Corvex::PropertySheet* props,
                              Corvex::ShaderPassContext& context) override
    {
    }
    bool IsShaderActive(ShaderType stage) const override { return false; }
    void DestroySubProgram(Corvex::SubProgram* subProgram) override;

    IndexBuffer* CreateIndexBuffer() override;
    void DeleteIndexBuffer(IndexBuffer* buffer) override;
    VertexBuffer* CreateVertexBuffer() override;
    void DeleteVertexBuffer(VertexBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override { return m_VertexDeclCache.GetVertexDecl(layout); }

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  int depth, TextureDimension dimension, RenderTextureFormat format,
                                                  uint32_t createFlags) override;
    RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  TextureDimension dimension, DepthBufferFormat format, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override {}
    void DiscardContents(RenderSurfaceHandle& surface) override {}
    RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) override;
    RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) override;
    int GetActiveRenderTargetCount() override { return m_ColorTargetCount; }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;

    void HintSurfaceUsage(RenderSurfaceHandle surface, int a, int b) override {}
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                         TextureColorSpace colorSpace) override
    {
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                TextureFormat format, TextureColorSpace colorSpace) override
    {
    }
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, TextureFormat format,
                           int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace) override
    {
    }
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, TextureFormat format,
                         int mipCount, uint32_t uploadFlags) override
    {
    }
    void DeleteTexture(TextureID texture) override {}

    GfxFrameStatsResetPoint GetFrameStatsResetPoint() override { return kFrameStatsResetAtFrameStart; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override {}
    bool IsValidState() override { return true; }
    void FinishRendering() override {}

    void ImmediateShape(float x, float y, float z, float scale, ImmediateShapeType shape) override {}
    void ImmediateVertex(float x, float y, float z) override {}
    void ImmediateNormal(float x, float y, float z) override {}
    void ImmediateColor(float r, float g, float b, float a) override {}
    void ImmediateTexCoordAll(float x, float y, float z) override {}
    void ImmediateTexCoord(int unit, float x, float y, float z) override {}
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override {}
    void ImmediateEnd() override {}

    // Success, with the destination left as it was.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override { return true; }
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override { return true; }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override {}
    void BeforeDrawCall() override {}

    DynamicVBO* CreateDynamicVBO() override;

    void OnRenderThreadAttach(bool onRenderThread) override {}
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramBuffers[kShaderTypeCount]) override
    {
    }

    // The back-buffer surfaces every null device points at.
    static RenderSurfaceBase& GetStaticBackBufferColor();
    static RenderSurfaceBase& GetStaticBackBufferDepth();

private:
    bool IsBackBuffer(const RenderSurfaceBase* surface) const { return surface == m_BackBufferColor || surface == m_BackBufferDepth; }

    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    RenderSurfaceBase* m_ColorTargets[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_DepthTarget = nullptr;
    int m_ColorTargetCount = 1;
    NullVertexDeclarationCache m_VertexDeclCache;
};

#pragma GCC diagnostic pop

// The GPU program the null device makes: applying it does nothing, and it
// reports itself supported.
class NullGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
    bool IsSupported() const override { return true; }
};

// Fills the capability record for the null device (the fields it does not
// name keep their values), prints its summary and makes the device
// (32-byte aligned, kMemGfxDevice).
GfxDevice* CreateGfxDeviceNull();

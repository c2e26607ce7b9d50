#pragma once
// A device for tests: every required operation is implemented, and each call
// is logged as one text line with its arguments ("SetBlendState #1"), so
// tests compare tables of lines. State objects are interned byte-wise like a
// real device's and numbered in order of creation (#0, #1, ...); buffers are
// named vb1, vb2 ... and ib1, ib2 ... and keep their bytes in memory, so
// Begin…Write returns real memory and End…Write records what was written.
// Its dynamic VBO (RecordingDynamicVBO) hands out memory chunks and logs
// into the same table. In counting mode the same calls are only counted, no
// line is formatted, so benchmarks can drive the device at its own cost.
// Threading: the log takes a lock, so jobs may log; everything else belongs
// to the thread that owns the device, as for a real one.
// Never linked into the engine.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class RecordingGfxDevice;

class RecordingVertexBuffer : public VertexBuffer
{
public:
    bool IsLost() const override { return m_Lost; }
    void MarkLost() override { m_Lost = true; }

    std::string m_Name;
    std::vector<uint8_t> m_Data;
    std::vector<uint8_t> m_LastWrite; // the bytes End…Write received (none in counting mode)
    int m_WriteOffset = 0;
    bool m_Lost = false;
};

class RecordingIndexBuffer : public IndexBuffer
{
public:
    bool IsLost() const override { return m_Lost; }
    void MarkLost() override { m_Lost = true; }

    std::string m_Name;
    std::vector<uint8_t> m_Data;
    std::vector<uint8_t> m_LastWrite;
    int m_WriteOffset = 0;
    bool m_Lost = false;
};

class RecordingDynamicVBO : public DynamicVBO
{
public:
    explicit RecordingDynamicVBO(RecordingGfxDevice& device) : m_Device(device) {}
    ~RecordingDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType renderMode,
                  DynamicVBOChunkHandle& chunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, VertexDeclaration* declaration, uint32_t stride,
                   uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount) override;
    void EndFrame() override;
    DynamicVBOChunkState* CreateChunkState() override;
    // GetChunk, ReleaseChunk and DrawChunk above replace the shared logic; these are never reached.
    void* AllocateVertices(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void* AllocateIndices(uint32_t, DynamicVBOChunkHandle&) override { return nullptr; }
    void DrawChunkRange(const DynamicVBOChunkHandle&, const ChannelAssigns&, VertexDeclaration*, const DrawBuffersRange&, uint32_t) override
    {
    }
    void CommitChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}

    // The memory of the last chunk, kept after its release for the test to read.
    const std::vector<uint8_t>& GetVertexMemory() const { return m_Vertices; }
    const std::vector<uint16_t>& GetIndexMemory() const { return m_Indices; }
    // GetChunk answers false while set.
    bool m_FailChunks = false;
    // GetChunk hands out zeroed memory while set, so a test sees exactly what
    // was written; a benchmark clears it to be handed memory as a mapped
    // buffer is, holding whatever the previous chunk left.
    bool m_ClearChunks = true;

private:
    RecordingGfxDevice& m_Device;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    std::vector<uint64_t*> m_States;
};

// Declarations are numbered in creation order ("decl#0") and their creation
// and destruction are logged; creation fails (a stored null) while
// m_FailCreation is set.
class RecordingVertexDeclaration
{
public:
    int m_Number = 0;
};

class RecordingVertexDeclarationCache : public VertexDeclarationCache
{
public:
    explicit RecordingVertexDeclarationCache(RecordingGfxDevice& device) : m_Device(device) {}
    ~RecordingVertexDeclarationCache() override { Clear(); }
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
    static int NumberOf(const VertexDeclaration* declaration);

    bool m_FailCreation = false;

private:
    RecordingGfxDevice& m_Device;
    int m_Created = 0;
};

class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

    // The log.
    void Log(std::string line);
    void Log(const char* line);
    std::vector<std::string> Lines() const;
    // The log, moved out: the device's log is empty after.
    std::vector<std::string> TakeLines();
    // The logged lines that contain what, in order.
    std::vector<std::string> LinesContaining(const std::string& what) const;
    void ClearLog();
    // printf-style line.
    void Logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Counting mode: each call that would log a line adds one to the count
    // instead; the lines logged before stay. Buffer writes land in m_Data as
    // ever, but m_LastWrite is left empty (no copy of what was written).
    void SetCountingOnly(bool counting) { m_CountingOnly = counting; }
    bool IsCountingOnly() const { return m_CountingOnly; }
    uint64_t GetCountedCalls() const { return m_CountedCalls.load(std::memory_order_relaxed); }
    void ResetCountedCalls() { m_CountedCalls.store(0, std::memory_order_relaxed); }

    static std::string NameOf(const GfxBuffer* buffer);
    size_t GetBlendStateCount() const { return m_BlendStates.size(); }
    size_t GetDepthStateCount() const { return m_DepthStates.size(); }
    size_t GetStencilStateCount() const { return m_StencilStates.size(); }
    size_t GetRasterStateCount() const { return m_RasterStates.size(); }
    RecordingDynamicVBO* GetRecordingDynamicVBO()
    {
        return static_cast<RecordingDynamicVBO*>(HasDynamicVBO() ? &GetDynamicVBO() : nullptr);
    }
    // Sets the flag a back end sets when created.
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    // The OpenGL level the program support test reads.
    void SetOpenGLLevel(GfxDeviceLevelGL level) { m_OpenGLLevel = level; }
    GfxDeviceLevelGL GetOpenGLLevel() const override { return m_OpenGLLevel; }

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_BuiltinParams.GetMatrix(kShaderMatView); }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_BuiltinParams.GetMatrix(kShaderMatProj); }
    void SetNegativeScaleCulling(bool enable) override;

    void SetViewport(const RectT<int>& rect) override;
    RectT<int>* GetViewport(RectT<int>* out) const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectT<int>* GetScissorRect(RectT<int>* out) const override;

    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                          float mipBias, bool hasMipMap, TextureColorSpace colorSpace) override;
    void SetShaderProperties(const MaterialPropertyBlock& properties) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Corvex::SubProgram* subProgram) override;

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
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override { return m_VertexDeclCache.GetVertexDecl(layout); }
    RecordingVertexDeclarationCache& GetVertexDeclarationCache() { return m_VertexDeclCache; }
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override
    {
        Logf("DrawNullGeometry topology=%d vertices=%d instances=%d", int(topology), vertexCount, instanceCount);
    }
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset) override
    {
        Logf("DrawNullGeometryIndirect topology=%d args=%u offset=%u", int(topology), arguments, argumentsOffset);
    }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;

    // Device skinning, off until m_CanSkin is set: bone buffers are named
    // skin1, skin2 ... and hold the last matrices they were given.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount) override;
    void SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination, int vertexCount,
                   int bonesPerVertex, uint32_t channelMask, bool lastInBatch) override;
    static std::string NameOf(const GPUSkinningInfo* info);
    static const std::vector<Matrix4x4f>& BonesOf(const GPUSkinningInfo* info);
    bool m_CanSkin = false;
    int m_NextSkinBuffer = 1;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  int depth, TextureDimension dimension, RenderTextureFormat format,
                                                  uint32_t createFlags) override;
    RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  TextureDimension dimension, DepthBufferFormat format, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void MarkScriptSurface(RenderSurfaceHandle surface, int a, int b) override;
    void MarkSurfaceRestoreExpected(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) override;
    RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    // The record of the last SetRenderTargets, whole.
    const GfxRenderTargetSetup& GetLastRenderTargetSetup() const { return m_LastSetup; }
    // Surface creation answers a null handle while set.
    bool m_FailColorSurfaces = false;
    bool m_FailDepthSurfaces = false;

    void HintSurfaceUsage(RenderSurfaceHandle surface, int a, int b) override;
    void ComputeSurfaceHook(RenderSurfaceHandle* surface) override;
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

    GfxFrameStatsResetPoint GetFrameStatsResetPoint() override { return kFrameStatsResetAtFrameStart; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels) override;
    void ImmediateEnd() override;

    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void BeforeDrawCall() override;

    DynamicVBO* CreateDynamicVBO() override;

    void OnRenderThreadAttach(bool onRenderThread) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramBuffers[kShaderTypeCount]) override;

private:
    GfxDeviceLevelGL m_OpenGLLevel = 0;
    RecordingVertexDeclarationCache m_VertexDeclCache{*this};
    template<class Device, class Desc>
    const Device* Intern(std::vector<Device*>& states, const Desc& desc, const char* what);
    std::string SurfaceName(RenderSurfaceHandle surface) const;

    // The bytes an End…Write received, outside counting mode.
    void KeepLastWrite(const std::vector<uint8_t>& data, int offset, int bytes, std::vector<uint8_t>& lastWrite) const;
    // True (and counted) when the line is to be skipped.
    bool CountInstead()
    {
        if (!m_CountingOnly)
            return false;
        m_CountedCalls.fetch_add(1, std::memory_order_relaxed);
        return true;
    }

    mutable std::mutex m_LogMutex;
    std::vector<std::string> m_Lines;
    bool m_CountingOnly = false;
    std::atomic<uint64_t> m_CountedCalls{0};
    std::vector<DeviceBlendState*> m_BlendStates;
    std::vector<DeviceDepthState*> m_DepthStates;
    std::vector<DeviceStencilState*> m_StencilStates;
    std::vector<DeviceRasterState*> m_RasterStates;
    // Bound state; null after InvalidateState, so the next set is applied.
    const DeviceBlendState* m_BoundBlend = nullptr;
    const DeviceDepthState* m_BoundDepth = nullptr;
    const DeviceStencilState* m_BoundStencil = nullptr;
    int m_BoundStencilRef = 0;
    const DeviceRasterState* m_BoundRaster = nullptr;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    RectT<int> m_Viewport;
    RectT<int> m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    int m_ActiveColorCount = 1;
    RenderSurfaceHandle m_ActiveColor;
    RenderSurfaceHandle m_ActiveDepth;
    GfxRenderTargetSetup m_LastSetup{};
    int m_NextVertexBuffer = 1;
    int m_NextIndexBuffer = 1;
};

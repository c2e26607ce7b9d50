#pragma once
// GfxDevice: the one interface every draw, state change, buffer, surface,
// program, dispatch and present of the engine goes through, and the base
// class that holds what every device shares (built-in parameter values,
// fixed-function flags, frame statistics, default vertex streams, buffer
// lists, the geometry-job scheduler). Operations are declared in the
// interface's order; derived devices declare their overrides in the same
// order. Required operations are pure; the others have base bodies that do
// nothing and answer null, 0 or false unless said otherwise.
// Threading: called from the thread that owns the device (the main thread,
// or the render thread behind a threaded client). AllocTextureID,
// AllocComputeBufferID, the deferred releases and the accessors below are
// safe from any thread.
// Ownership: state objects, the dynamic VBO and every cache belong to the
// device until it is destroyed; buffers, surfaces, programs and textures are
// created and deleted through it by their owners (kMemGfxDevice).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/HandleManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ComputeShaderTypes.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class DynamicVBO;
struct DynamicVBOChunkHandle;
class ImmediateModeData;
class ThreadSharedObject;
struct GraphicsContextHandle;
struct SpriteTemplate;
struct BillboardAssetRenderData;


enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNone = 0,
};

// Which thread answers the frame-statistics reset: 0 when the frame starts,
// 1 after it was presented.
enum GfxFrameStatsResetPoint : int32_t
{
    kFrameStatsResetAtFrameStart = 0,
    kFrameStatsResetAfterPresent = 1,
};

enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreadedClient = 2,
};

// The base bodies keep their parameters' names for the reader.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class GfxDevice
{
public:
    GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Life cycle and global state.
    virtual ~GfxDevice();
    virtual void InvalidateState();
    virtual void BeforePluginEvent() { InvalidateState(); }
    virtual void AfterPluginEvent() { InvalidateState(); }
    virtual GfxDeviceLevelGL GetOpenGLLevel() const { return 0; }
    virtual void SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = frames; }
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void RunContextCallback() {}

    // Fixed-function state.
    virtual const DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual const DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual const DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual const DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetPassStencilRef(int stencilRef) { m_PassStencilRef = stencilRef; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(CullMode mode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    // Orders advanced-equation blending after earlier draws where the driver does not.
    virtual void BlendBarrier() {}
    virtual bool GetWireframe() const = 0;

    // Matrices and projection.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, TransformType type);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    // Converts an OpenGL-convention projection in place; no device overrides it.
    void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool usesOpenGLConventions, bool invertY) const;
    virtual void SetLODFade(float fade);
    virtual void SetNegativeScaleCulling(bool enable) = 0;

    // Viewport and scissor: x, y, width, height from the bottom left.
    virtual void SetViewport(const RectT<int>& rect) = 0;
    virtual RectT<int>* GetViewport(RectT<int>* out) const = 0;
    virtual void SetScissorRect(const RectT<int>& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectT<int>* GetScissorRect(RectT<int>* out) const = 0;

    // Textures and GPU programs.
    virtual void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) = 0;
    virtual void SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap,
                                  int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace colorSpace) = 0;
    virtual void SetShaderProperties(const MaterialPropertyBlock& properties) = 0;
    // Picks the program kind from the text's prefix and the real device (GpuProgram.h).
    virtual GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output);
    virtual void SetShadersMainThread(Corvex::SubProgram* const programs[kShaderTypeCount], const Corvex::PropertySheet* props,
                                      Corvex::ShaderPassContext& context) = 0;
    virtual bool IsShaderActive(ShaderType stage) const = 0;
    // Forgets the sub-program wherever it is bound, then frees the record
    // (FreeSubProgram), on the thread that drives the device: a threaded
    // client's render thread may still hold it when the main thread lets go.
    virtual void DestroySubProgram(Corvex::SubProgram* subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void RegisterConstantBuffer(int nameIndex, int size) {}

    // Buffers, vertex declarations and drawing.
    virtual IndexBuffer* CreateIndexBuffer() { return nullptr; }
    virtual void UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags) {}
    virtual void* BeginIndexBufferWrite(IndexBuffer* buffer, int offset, int size) { return nullptr; }
    virtual void EndIndexBufferWrite(IndexBuffer* buffer, int bytesWritten) {}
    virtual void DeleteIndexBuffer(IndexBuffer* buffer) {}
    virtual VertexBuffer* CreateVertexBuffer() { return nullptr; }
    virtual void UpdateVertexBuffer(VertexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags) {}
    virtual void* BeginVertexBufferWrite(VertexBuffer* buffer, int offset, int size) { return nullptr; }
    virtual void EndVertexBufferWrite(VertexBuffer* buffer, int bytesWritten) {}
    virtual void DeleteVertexBuffer(VertexBuffer* buffer) {}
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) { return nullptr; }
    virtual void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                             int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels)
    {
    }

    // Geometry jobs.
    virtual void ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count);
    virtual void ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count,
                                                GfxPrimitiveType topology, DynamicVBOChunkHandle* chunk);
    virtual void PutGeometryJobFence(GeometryJobFence fence);
    virtual void WaitOnGeometryJobs();
    // The schedule step behind ScheduleGeometryJobs. With clientBuffers the
    // instructions name the threaded client's buffer records, and the real
    // buffers behind them are mapped.
    void ScheduleGeometryJobsStep(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count, bool clientBuffers);
    // Completes the fence record of a fence another device handed out (the
    // threaded client's): no pending check here, the client made it.
    void CompleteForwardedGeometryJobFence(uint32_t fenceIndex) { CompleteGeometryJobFence(fenceIndex & kGeometryJobFenceIndexMask); }

    // Dynamic batching and statistics: one batch open at a time, in one
    // dynamic VBO chunk; appends and the end do nothing when no chunk was
    // had. Sprites join with the sprite geometry writer.
    virtual void AddBatchingStats(int triangles, int vertices, int calls) { m_FrameStats.AddStaticBatch(triangles, vertices, calls); }
    virtual void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride, VertexDeclaration* declaration,
                                      uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t indexCount, uint32_t batchFlags);
    virtual void EndDynamicBatching(TransformType transformType);
    virtual void DynamicBatchSprite(const SpriteTemplate* templates, int templateCount, const float* instanceData, int instanceDataWords,
                                    int vertexCount, int indexCount);
    // A billboard group's instances through the billboard geometry writer:
    // records holds the group's slots; the totals are the caller's sums of
    // the instances' vertex and index counts.
    virtual void DynamicBatchBillboards(const BillboardAssetRenderData* records, int recordCount, const float* instanceData,
                                        int instanceFloatCount, int vertexCount, int indexCount);
    // 20-byte source vertices (position, uv).
    virtual void DynamicBatchMeshIndexed(const Matrix4x4f& matrix, const void* vertices, int vertexCount, const uint16_t* indices,
                                         int indexCount, ColorRGBA32 color);
    virtual void AddDynamicBatchingStats(int triangles, int vertices, int calls)
    {
        m_FrameStats.AddDynamicBatch(triangles, vertices, calls, 0);
    }
    virtual void AddSetPassCallStat() { m_FrameStats.AddSetPassCall(); }

    // Deferred releases: the device drops the last reference after every
    // earlier operation that may read the object.
    virtual void ReleaseVertexData(ThreadSharedObject* data);
    virtual void ReleaseTextureData(ThreadSharedObject* data);
    virtual void ReleaseJobData(ThreadSharedObject* data);

    // GPU skinning: no record means the renderer skins on the CPU.
    virtual GPUSkinningInfo* CreateGPUSkinningInfo() { return nullptr; }
    virtual void DeleteGPUSkinningInfo(GPUSkinningInfo* info) {}
    virtual void UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount) {}
    virtual void SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination,
                           int vertexCount, int bonesPerVertex, uint32_t channelMask, bool lastInBatch)
    {
    }

    // Render surfaces and targets.
    virtual void SetRenderTargets(const GfxRenderTargetSetup& setup) = 0;
    virtual RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                          int depth, TextureDimension dimension, RenderTextureFormat format,
                                                          uint32_t createFlags) = 0;
    virtual RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                          TextureDimension dimension, DepthBufferFormat format, uint32_t createFlags) = 0;
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface) = 0;
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) {}
    virtual void DiscardContents(RenderSurfaceHandle& surface) = 0;
    // Script-made surfaces: the two values are the back end's to read.
    virtual void MarkScriptSurface(RenderSurfaceHandle surface, int a, int b) {}
    virtual void MarkSurfaceRestoreExpected(RenderSurfaceHandle surface) {}
    virtual void HintTargetNotCleared() {}
    virtual void HintSurfaceAfterClear(RenderSurfaceHandle surface) {}
    virtual RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) = 0;
    virtual RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) = 0;
    virtual int GetActiveRenderTargetCount() = 0;
    // The cube face of the active targets (-1 none).
    int GetActiveCubemapFace() const { return m_ActiveCubemapFace; }
    virtual int GetCurrentTargetWidth();
    virtual int GetCurrentTargetHeight();
    virtual RenderSurfaceHandle* GetBackBufferColorSurface(RenderSurfaceHandle* out);
    virtual RenderSurfaceHandle* GetBackBufferDepthSurface(RenderSurfaceHandle* out);
    virtual void SetBackBufferColorSurface(RenderSurfaceBase* source);
    virtual void SetBackBufferDepthSurface(RenderSurfaceBase* source);
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) = 0;
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface) = 0;

    // Texture upload and native textures.
    virtual bool IsTextureSizeSupported(int width, int height, RenderTextureFormat format, DepthBufferFormat depthFormat) const;
    virtual void HintSurfaceUsage(RenderSurfaceHandle surface, int a, int b) = 0;
    virtual TextureID* AllocTextureID(TextureID* out);
    virtual void FreeTextureID(TextureID texture) {}
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int dataSize, int width, int height,
                                 TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                                 TextureColorSpace colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                        int height, TextureFormat format, TextureColorSpace colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, TextureFormat format,
                                   int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                                 TextureFormat format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual SparseTextureInfo* CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                                   int mipCount, TextureColorSpace colorSpace);
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int rowPitch)
    {
    }

    // Frames, presentation and device loss.
    virtual GfxFrameStatsResetPoint GetFrameStatsResetPoint() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void BlitAndPresentFrame(const ChannelAssigns* channels) { PresentFrame(); }
    virtual void PresentFrame() = 0;
    virtual void EndDynamicVBOFrame();
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void ResetDynamicResources() {}
    virtual void FinishRendering() = 0;

    // CPU fences and thread ownership.
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual void WaitOnCPUFence(uint32_t fence) {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // Immediate mode.
    virtual void ImmediateShape(float x, float y, float z, float scale, ImmediateShapeType shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int unit, float x, float y, float z);
    virtual void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* channels);
    virtual void ImmediateEnd();

    // Recording and readback.
    virtual bool BeginRecording() { return false; }
    virtual bool EndRecording(GfxDisplayList** outList, const Corvex::PropertySheet* props) { return false; }
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) = 0;

    // Draw preparation, statistics and debug names.
    virtual void BeforeDrawCall() = 0;
    virtual void OnContextActivated(GraphicsContextHandle* context) {}
    // The OpenGL devices: work on another GL context (its handle as a key).
    virtual void SetActiveContext(uintptr_t glContext) {}
    // Waits until the GPU has finished all submitted work.
    virtual void FinishGpuWork() {}
    virtual void ResetFrameStats() { m_FrameStats.ResetFrame(); }
    virtual void BeginFrameStats() { m_FrameStats.BeginFrameStats(); }
    virtual void EndFrameStats() { m_FrameStats.EndFrameStats(); }
    virtual void SaveDrawStats() { m_FrameStats.CopyDrawStatsTo(m_SavedStats); }
    virtual void RestoreDrawStats() { m_SavedStats.CopyDrawStatsTo(m_FrameStats); }
    virtual void SynchronizeStats() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias)
    {
        m_GlobalDepthBias = bias;
        m_GlobalSlopeDepthBias = slopeBias;
    }
    virtual void SetTextureName(TextureID texture, const char* name) {}
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) {}
    virtual void SetIndexBufferName(IndexBuffer* buffer, const char* name) {}
    virtual void SetVertexBufferName(VertexBuffer* buffer, const char* name) {}
    virtual void SetComputeBufferName(ComputeBufferID buffer, const char* name) {}
    virtual void SetGpuProgramName(GpuProgram* program, const char* name) {}

    // Context and native access.
    virtual void UnbindBufferObjects() {}
    virtual void FlushCommands() {}
    virtual RenderTextureFormat GetDefaultRTFormat() const { return static_cast<RenderTextureFormat>(0); }
    virtual RenderTextureFormat GetDefaultHDRRTFormat() const { return static_cast<RenderTextureFormat>(2); }
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual intptr_t GetNativeTexturePointer(TextureID texture) { return 0; }

    // Plug-in events: the cached state is forgotten around the callback.
    virtual void IssuePluginEventToAllPlugins(int eventId);
    virtual void IssuePluginEvent(GfxRenderEventFunc callback, int eventId);

    // Compute and procedural drawing.
    virtual ComputeBufferID* AllocComputeBufferID(ComputeBufferID* out);
    virtual void FreeComputeBufferID(ComputeBufferID buffer) {}
    virtual void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) {}
    virtual void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) {}
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) {}
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture) {}
    virtual void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasRandomWriteTargets() { return false; }
    virtual ComputeProgramHandle* CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize)
    {
        out->Reset();
        return out;
    }
    virtual void DestroyComputeProgram(ComputeProgramHandle& program) {}
    // May rewrite the kernel's binding lists and the variant's constant buffers, and fills looseUniforms.
    virtual void ResolveComputeProgramResources(ComputeProgramHandle& program, ComputeShaderKernel& kernel,
                                                dynamic_array<ComputeShaderCB>& constantBuffers,
                                                dynamic_array<ComputeShaderParam>& looseUniforms, bool resourcesResolved)
    {
    }
    virtual void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out) {}
    virtual void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) {}
    virtual void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) {}
    virtual void DestroyComputeBuffer(ComputeBufferID buffer) {}
    virtual void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t byteCount, const void* data) {}
    virtual void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                              const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
    {
    }
    virtual void UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues,
                                        const uint32_t* textureSlots, int samplerCount, const uint32_t* samplers, int inputBufferCount,
                                        const ComputeBufferID* inputBuffers, const int* inputBufferSlots, const uint64_t* inputBufferValues,
                                        int outputCount, const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
                                        const uint32_t* outputValues, const int* outputSlots, const uint64_t* outputPairs)
    {
    }
    virtual void ComputeSurfaceHook(RenderSurfaceHandle* surface) {}
    virtual void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) {}
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset) {}

    // Stereo and VR: forwarded to the installed VR device, on the thread
    // that owns the real device.
    virtual void SetStereoTarget(StereoscopicEye eye) {}
    virtual void IssueVRDeviceEvent(int eventId);
    virtual void IssueVRDeviceEndEye(int eye);
    virtual void IssueVRDeviceEndFrame(int frameIndex);

    // The one reserved hook that callers use: around the scripts' matrix push and pop.
    virtual void SetMatrixPushed(bool pushed) {}

    // Display outputs and the dynamic VBO.
    virtual int GetGPUCount() const { return 1; }
    virtual int GetCurrentGPUIndex() const { return 0; }
    virtual bool ActivateDisplay(int displayIndex) { return false; }
    virtual bool SetDisplayTarget(int displayIndex) { return false; }
    virtual DynamicVBO* CreateDynamicVBO() = 0;

    // Base-class operations.
    DynamicVBO& GetDynamicVBO();
    void DestroyDynamicVBO();
    bool HasDynamicVBO() const { return m_DynamicVBO != nullptr; }
    void RegisterVertexBuffer(VertexBuffer* buffer) { LinkAtFront(m_VertexBuffers, buffer); }
    void RegisterIndexBuffer(IndexBuffer* buffer) { LinkAtFront(m_IndexBuffers, buffer); }
    static void UnregisterBuffer(GfxBuffer* buffer);
    GfxBuffer* GetFirstVertexBuffer() const { return m_VertexBuffers; }
    GfxBuffer* GetFirstIndexBuffer() const { return m_IndexBuffers; }
    void ReleaseBuffersForReset();
    void ReleaseAllBuffersForReset();
    // The stream of 8-byte vertices for a channel the mesh lacks: type 1 for
    // normals and tangents, 0 for the others.
    VertexStreamSource GetDefaultVertexStream(int type, int vertexCount);
    void CleanupSharedBuffers();
    GeometryJobFence CreateGeometryJobFence() { return m_PendingJobFences.AllocateHandle(); }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParams; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParams; }
    GfxDeviceStats& GetFrameStats() { return m_FrameStats; }
    const GfxDeviceStats& GetFrameStats() const { return m_FrameStats; }
    ImmediateModeData& GetImmediateModeData() { return *m_Immediate; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjection; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    CullMode GetForceCullMode() const { return m_ForcedCullMode; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int GetPassStencilRef() const { return m_PassStencilRef; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    intptr_t QueryRegisteredNativeTexture(TextureID texture) const;

protected:
    void CompleteGeometryJobFence(uint32_t index);
    static void LinkAtFront(GfxBuffer*& head, GfxBuffer* buffer);

    BuiltinShaderParamValues m_BuiltinParams;
    GfxDeviceStats m_FrameStats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_RecordingHint = false;
    bool m_IsThreadable = false;
    int m_ActiveCubemapFace = -1;
    VertexBuffer* m_DefaultStreams[2] = {};
    int m_DefaultStreamVertexCounts[2] = {};
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    int m_PassStencilRef = 0;
    bool m_InvertProjection = false;
    bool m_UserBackfaceMode = false;
    CullMode m_ForcedCullMode = kCullUnknown;
    GfxDeviceRenderer m_Renderer = kGfxRendererNone;
    int m_MaxBufferedFrames = 0;
    DepthBufferFormat m_DefaultDepthFormat = static_cast<DepthBufferFormat>(0);
    RenderSurfaceBase* m_BackBufferColor = nullptr;
    RenderSurfaceBase* m_BackBufferDepth = nullptr;
    ImmediateModeData* m_Immediate;
    bool m_ReportedOpenImmediatePrimitive = false;
    dynamic_array<GeometryJobFenceRecord> m_GeometryJobFences;
    HandleManager m_PendingJobFences;
    DynamicVBO* m_DynamicVBO = nullptr;
    GfxBuffer* m_VertexBuffers = nullptr;
    GfxBuffer* m_IndexBuffers = nullptr;
};

// The devices that can run behind the threaded client.
class GfxThreadableDevice : public GfxDevice
{
public:
    GfxThreadableDevice() { m_IsThreadable = true; }

    // Logs that threadable devices bind through SetShadersThreadable, and binds nothing.
    void SetShadersMainThread(Corvex::SubProgram* const programs[kShaderTypeCount], const Corvex::PropertySheet* props,
                              Corvex::ShaderPassContext& context) override;

    virtual void OnRenderThreadAttach(bool onRenderThread) = 0;
    virtual void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                      const GpuProgramParameters* const params[kShaderTypeCount],
                                      const uint8_t* const paramBuffers[kShaderTypeCount]) = 0;
};

#pragma GCC diagnostic pop

// The global device, the real device behind a threaded client and its thread.
GfxDevice& GetGfxDevice();
bool IsGfxDeviceCreated();
void SetGfxDevice(GfxDevice* device);
GfxDevice* GetRealGfxDevice();
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThread();
bool IsRealGfxDeviceThread();
void DestroyRealGfxDevice();
void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();

// Sub-program records are the shader library's; devices free them through
// the deleter it installs (without one, as in device-only tests, nothing is
// freed).
using SubProgramDeleter = void (*)(Corvex::SubProgram*);
void SetSubProgramDeleter(SubProgramDeleter deleter);
void FreeSubProgram(Corvex::SubProgram* subProgram);

// TextureID to a back end's texture record, shared by every device.
// InitializeGfxDevice creates it and DestroyGfxDevice deletes it; a use
// outside that span (tests, early callers) creates it on demand.
class TextureIdMap;
TextureIdMap& GetTextureIdMap();
void CreateTextureIdMap();
void DestroyTextureIdMap();

// Bits of ReloadGfxResources.
enum GfxReloadFlags : uint32_t
{
    kReleaseRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};
// Render textures are released last.
void ReloadGfxResources(uint32_t flags);

// Tells the native plug-ins (GfxDeviceHooks::pluginDeviceEvent) with the real device (the one behind a threaded client);
// nothing without a device.
void NotifyPluginsOfDeviceEvent(int32_t eventType);

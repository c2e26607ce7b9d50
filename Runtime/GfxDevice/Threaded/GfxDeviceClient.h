#pragma once
// GfxDeviceClient: the device the engine talks to when the real device may
// run on the render thread. Each operation is written as a command into the
// ring that GfxDeviceWorker replays (while `serialize` is set), or called on
// the real device directly; queries are answered from state mirrored here.
// Threading: the main thread is the only caller. While the main thread owns
// the device (Acquire/ReleaseThreadOwnership) every operation goes straight
// to the real device, none into the stream.
// Ownership: owns the worker (and through it the real device) and every
// record it hands out until its delete command has run.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Runtime/Core/Threads/ThreadedStreamBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"

class GfxDeviceWorker;

class GfxDeviceClient : public GfxDevice
{
public:
    explicit GfxDeviceClient(bool threaded);
    ~GfxDeviceClient() override;

    // Binds the real device once, after the worker made it.
    void SetRealDevice(GfxDevice* device);
    GfxDeviceWorker& GetWorker() { return *m_Worker; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serialize; }

    void InvalidateState() override;
    void SetMaxBufferedFrames(int frames) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void RunContextCallback() override;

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
    void SetLODFade(float fade) override;
    void SetNegativeScaleCulling(bool enable) override;

    void SetViewport(const RectT<int>& rect) override;
    RectT<int>* GetViewport(RectT<int>* out) const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    RectT<int>* GetScissorRect(RectT<int>* out) const override;

    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                          float mipBias, bool hasMipMap, TextureColorSpace colorSpace) override;
    void SetShaderProperties(const MaterialPropertyBlock& properties) override;
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(Corvex::SubProgram* const programs[kShaderTypeCount], const Corvex::PropertySheet* props,
                              Corvex::ShaderPassContext& context) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Corvex::SubProgram* subProgram) override;
    void RegisterConstantBuffer(int nameIndex, int size) override;
    void DestroyGpuProgram(GpuProgram* program) override;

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

    // Geometry jobs. While commands are written the render thread schedules
    // them and completes their fences, in stream order, so a draw written
    // after PutGeometryJobFence sees the jobs' data. The instructions name
    // this client's buffer records. Each output record must stay valid (and
    // untouched by the caller) from the call until its fence has completed
    // on the render thread, which is known only after a later
    // FinishRendering or a CPU fence inserted after the put has passed,
    // unless the job itself takes the record over and frees it (as the
    // skinning job does). The chunk handle is needed only during the call;
    // it gets the chunk's state, by which the chunk is drawn.
    void ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count) override;
    void ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobInstruction* instructions, int count,
                                        GfxPrimitiveType topology, DynamicVBOChunkHandle* chunk) override;
    // A fence no longer pending here (put before, or waited for) does nothing.
    void PutGeometryJobFence(GeometryJobFence fence) override;
    void WaitOnGeometryJobs() override;
    // While commands are written, *surface is read on the render thread: it
    // must stay valid until that command has run (in a recording, until the
    // list has played).
    void ComputeSurfaceHook(RenderSurfaceHandle* surface) override;

    void AddBatchingStats(int triangles, int vertices, int calls) override;
    void AddDynamicBatchingStats(int triangles, int vertices, int calls) override;
    void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride, VertexDeclaration* declaration,
                              uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t indexCount, uint32_t batchFlags) override;
    void EndDynamicBatching(TransformType transformType) override;
    void DynamicBatchSprite(const SpriteTemplate* templates, int templateCount, const float* instanceData, int instanceDataWords,
                            int vertexCount, int indexCount) override;
    void DynamicBatchBillboards(const BillboardAssetRenderData* records, int recordCount, const float* instanceData, int instanceFloatCount,
                                int vertexCount, int indexCount) override;
    void DynamicBatchMeshIndexed(const Matrix4x4f& matrix, const void* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                                 ColorRGBA32 color) override;
    void AddSetPassCallStat() override;

    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount) override;
    void SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination, int vertexCount,
                   int bonesPerVertex, uint32_t channelMask, bool lastInBatch) override;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  int depth, TextureDimension dimension, RenderTextureFormat format,
                                                  uint32_t createFlags) override;
    RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  TextureDimension dimension, DepthBufferFormat format, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void HintTargetNotCleared() override;
    void HintSurfaceAfterClear(RenderSurfaceHandle surface) override;
    RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) override;
    RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    int GetCurrentTargetWidth() override;
    int GetCurrentTargetHeight() override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;

    bool IsTextureSizeSupported(int width, int height, RenderTextureFormat format, DepthBufferFormat depthFormat) const override;
    void HintSurfaceUsage(RenderSurfaceHandle surface, int a, int b) override;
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
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    SparseTextureInfo* CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                           int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;
    void OnContextActivated(GraphicsContextHandle* context) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;
    void SetComputeBufferName(ComputeBufferID buffer, const char* name) override;

    GfxFrameStatsResetPoint GetFrameStatsResetPoint() override;
    void BeginFrame() override;
    void EndFrame() override;
    void BlitAndPresentFrame(const ChannelAssigns* channels) override;
    void PresentFrame() override;
    void EndDynamicVBOFrame() override;
    bool IsValidState() override;
    void FinishRendering() override;
    void FlushCommands() override;

    uint32_t InsertCPUFence() override;
    uint32_t GetNextCPUFence() override;
    void WaitOnCPUFence(uint32_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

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
    void BeforeDrawCall() override {}
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveDrawStats() override;
    void RestoreDrawStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    DynamicVBO* CreateDynamicVBO() override;

    void ReleaseVertexData(ThreadSharedObject* data) override;
    void ReleaseTextureData(ThreadSharedObject* data) override;
    void ReleaseJobData(ThreadSharedObject* data) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void IssuePluginEventToAllPlugins(int eventId) override;
    void IssuePluginEvent(GfxRenderEventFunc callback, int eventId) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override { return m_RandomWriteTargetsSet; }
    ComputeProgramHandle* CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    // At most 16 buffers a call; the caller's entries beyond are left null.
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) override;
    void ResolveComputeProgramResources(ComputeProgramHandle& program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& looseUniforms,
                                        bool resourcesResolved) override;
    // At most 16 entries a group reach the device; the rest are dropped.
    void UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues, const uint32_t* textureSlots,
                                int samplerCount, const uint32_t* samplers, int inputBufferCount, const ComputeBufferID* inputBuffers,
                                const int* inputBufferSlots, const uint64_t* inputBufferValues, int outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures, const uint32_t* outputValues,
                                const int* outputSlots, const uint64_t* outputPairs) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    void SetStereoTarget(StereoscopicEye eye) override;
    void IssueVRDeviceEvent(int eventId) override;
    void IssueVRDeviceEndEye(int eye) override;
    void IssueVRDeviceEndFrame(int frameIndex) override;
    bool SetDisplayTarget(int displayIndex) override;

    bool BeginRecording() override;
    bool EndRecording(GfxDisplayList** outList, const Corvex::PropertySheet* props) override;
    // A list's play: a call command into the stream, or a replay at once;
    // properties: the sheet its values are read from by name.
    void PlayDisplayList(ClientDisplayList& list, const Corvex::PropertySheet* properties);

    // For the client's dynamic VBO.
    GfxDevice& GetRealDevice() { return *m_RealDevice; }
    ThreadedStreamBuffer* WriteCommandForVBO(GfxCommand command) { return BeginCommand(command); }
    void SubmitForVBO() { Submit(); }

    // The stream commands go to, for tests of the format.
    ThreadedStreamBuffer* GetCurrentStream() { return m_CurrentStream; }

private:
    // The stream to write one command into, or null when the worker has
    // stopped (the command is dropped instead of filling a ring nobody reads).
    // Inline: every command goes through these two.
    ThreadedStreamBuffer* BeginCommand(GfxCommand command)
    {
        ThreadedStreamBuffer* stream = StreamForCommand();
        if (stream != nullptr)
            stream->WriteValueType<uint32_t>(command);
        return stream;
    }
    // The same without writing the identifier, for commands that write it
    // together with their payload.
    ThreadedStreamBuffer* StreamForCommand()
    {
        if (m_Threaded && m_RecordingDepth == 0 && m_WorkerStopped->load(std::memory_order_acquire))
            return nullptr;
        return m_CurrentStream;
    }
    void Submit()
    {
        if (m_RecordingDepth == 0)
            m_CurrentStream->WriteSubmitData();
    }
    // Draws are published to the render thread a block at a time; every
    // command that is waited for, and every flush and present, submits
    // what is before it in full.
    void SubmitBatched()
    {
        if (m_RecordingDepth == 0)
            m_CurrentStream->WriteSubmitDataBatched(kGfxSubmitBatchSize);
    }
    void SubmitAndWait();
    bool InsideDisplayList() const { return m_RecordingDepth > 0; }
    // Operations that cannot be part of a list mark the recording.
    void MarkNotRecordable() { m_NotRecordable = m_NotRecordable || m_RecordingDepth > 0; }
    ClientDeviceRenderSurface* NewSurfaceRecord(bool colorSurface);
    void SetUsage(ClientDeviceRenderSurface* surface, int usage);
    template<class Record>
    void WriteRecordCommand(GfxCommand command, const Record* record);
    template<class Value>
    void WriteRepeatableCommand(GfxCommand command, const Value& value, Value& last, uint32_t knownBit);
    void WritePackedDraw(ThreadedStreamBuffer& s, IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                         const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels);
    // After a list's play the render thread's last values are the list's.
    void ForgetLastWritten() { m_Last.known = 0; }

    std::unique_ptr<GfxDeviceWorker> m_Worker;
    const std::atomic<bool>* m_WorkerStopped; // the worker's stop flag
    GfxDevice* m_RealDevice = nullptr;
    bool m_Threaded;
    bool m_Serialize;
    ThreadedStreamBuffer m_MainStream;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    ThreadedStreamBuffer m_RecordStream;
    ThreadedStreamBuffer* m_StreamBeforeRecording = nullptr;
    int m_RecordingDepth = 0;
    bool m_NotRecordable = false;
    std::vector<GfxDisplayList*> m_RecordCalledLists;
    ClientDisplayListPatches m_RecordPatches;

    // State records are found by their bytes; only equality matters, so the
    // order is length first, then the bytes.
    struct StateBytesLess
    {
        bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const
        {
            if (a.size() != b.size())
                return a.size() < b.size();
            return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
        }
    };
    template<class T>
    using StateRecords = std::map<std::vector<uint8_t>, std::unique_ptr<T>, StateBytesLess>;
    StateRecords<ClientDeviceBlendState> m_BlendStates;
    StateRecords<ClientDeviceDepthState> m_DepthStates;
    StateRecords<ClientDeviceStencilState> m_StencilStates;
    StateRecords<ClientDeviceRasterState> m_RasterStates;
    StateRecords<ClientDeviceVertexDeclaration> m_VertexDeclarations;

    // What the main stream last carried of each kind, as the render thread
    // keeps it for the shorter forms; a kind whose bit is clear in known is
    // written in full next. Recordings neither use nor change these.
    struct LastWritten
    {
        enum : uint32_t
        {
            kWorld = 1,
            kView = 2,
            kBlend = 4,
            kDepth = 8,
            kRaster = 16,
            kDraw = 32,
        };
        uint32_t known = 0;
        const void* blend = nullptr;
        const void* depth = nullptr;
        const void* raster = nullptr;
        const void* declaration = nullptr;
        ChannelAssigns channels;
        Matrix4x4f world;
        Matrix4x4f view;
    };
    LastWritten m_Last;

    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    mutable uint32_t m_TransformDirty = 7;
    RectT<int> m_Viewport{};
    RectT<int> m_ScissorRect{};
    int m_ScissorState = -1;
    ClientDeviceRenderSurface* m_ActiveColorSurfaces[kMaxSupportedRenderTargets] = {};
    ClientDeviceRenderSurface* m_ActiveDepthSurface = nullptr;
    int m_ActiveColorCount = 1;
    int m_ThreadOwnershipCount = 0;
    uint32_t m_CPUFence = 0;
    int m_PresentCount = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_RandomWriteTargetsSet = false;
    bool m_StageActive[kShaderTypeCount] = {};
};

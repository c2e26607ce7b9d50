#pragma once
// The OpenGL ES 2.0-3.1 / core 3.2-4.5 device: creation on a GL level (the
// master context falls back inside the context creator), the capability
// record filled from the driver, context switches, the state invalidation
// around native plug-ins, the minor operations, and the vertex and index
// buffers over the pooled DataBufferGLES, state objects and drawing,
// textures, GLSL programs, render surfaces and targets over the current
// context's framebuffer manager, and compute with its random-write targets
// and memory barriers.
//
// Threading: main thread only; the renderer selection never wraps an OpenGL
// device in the threaded client. Ownership: CreateGfxDeviceGLES answers a
// kMemGfxDevice object the renderer selection owns; the device owns its
// master context, context table and buffer pool. Errors: a failed Init
// destroys the half-made device and answers null.
#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ContextManagerGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformBufferSetGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/VertexAttributesGLES.h"

constexpr int kGfxCounterBufferSlots = 8;

// The device's vertex and index buffers: one pooled DataBufferGLES each,
// renamed instead of rewritten while the GPU may still read it.
struct BufferStorageGLES
{
    int mode = 0;
    int usage = 0;
    int lastUpdateSize = 0;
    DataBufferGLES* buffer = nullptr;
    uint8_t* staging = nullptr;
    int stagingSize = 0;
    int stagingCapacity = 0;
    bool mapped = false;
    int writeOffset = 0;
};

class VertexBufferGLES : public VertexBuffer
{
public:
    ~VertexBufferGLES() override;
    BufferStorageGLES storage;
};

class IndexBufferGLES : public IndexBuffer
{
public:
    IndexBufferGLES() { storage.usage = kDataBufferStaticIndex; }
    ~IndexBufferGLES() override;
    BufferStorageGLES storage;
};

class GfxDeviceGLES : public GfxDeviceNull
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    virtual bool Init(GfxDeviceLevelGL level);
    virtual void RecoverContextResources();

    void SetActiveContext(uintptr_t glContext) override;
    void InvalidateState() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void BeforePluginEvent() override;
    void AfterPluginEvent() override;
    GfxDeviceLevelGL GetOpenGLLevel() const override { return m_CapsGLES.level; }
    void SetNegativeScaleCulling(bool enable) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;

    void FinishGpuWork() override;
    RenderTextureFormat GetDefaultRTFormat() const override;
    RenderTextureFormat GetDefaultHDRRTFormat() const override;
    void SetStereoTarget(StereoscopicEye eye) override;

    void PresentFrame() override;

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
    // Each chunk its own buffer, sized exactly (mode 1): the pool renames a
    // buffer the GPU still reads instead of waiting for it.
    DynamicVBO* CreateDynamicVBO() override;
    // Device skinning by transform feedback (GfxDeviceGLESSkinning.cpp): a
    // bone buffer per skinned renderer; null without transform feedback.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const Matrix4x4f* boneMatrices, int boneCount) override;
    void SkinOnGPU(VertexStreamSource source, VertexBuffer* boneWeights, GPUSkinningInfo* info, VertexBuffer* destination, int vertexCount,
                   int bonesPerVertex, uint32_t channelMask, bool lastInBatch) override;
    void SetIndexBufferName(IndexBuffer* buffer, const char* name) override;
    void SetVertexBufferName(VertexBuffer* buffer, const char* name) override;

    // Textures: GfxDeviceGLESTextures.cpp.
    void SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                          float mipBias, bool hasMipMap, TextureColorSpace colorSpace) override;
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
    // The GL name of a texture, made on first use.
    GLuint GetOrCreateTextureGLES(TextureID texture, TextureDimension dimension);

    ApiGLES& GetApi() { return m_Api; }
    const GraphicsCapsGLES& GetCapsGLES() const { return m_CapsGLES; }
    // Driver flags no detection sets are switched here (and by tests).
    GraphicsCapsGLES& GetCapsGLESForUpdate() { return m_CapsGLES; }
    ContextManagerGLES* GetContextTable() const { return m_Contexts; }
    DataBufferGLES* GetCounterBuffer(int slot) const { return m_CounterBuffers[slot]; }

private:
    ContextManagerGLES* m_Contexts = nullptr;
    ApiGLES m_Api;
    GraphicsCapsGLES m_CapsGLES;
    DataBufferGLES* m_CounterBuffers[kGfxCounterBufferSlots] = {};
    bool m_OwnsMaster = false;
    bool m_NegativeScaleGLES = false;
    std::map<TextureID, int32_t> m_TextureDimensionsGLES;   // 2D when not listed
    const DeviceRasterState* m_RasterRequestGLES = nullptr; // before bias and forced culling
    bool m_SRGBWriteRequestGLES = false;
    int m_SRGBWriteAppliedGLES = -1; // -1 none cached

    // State objects, transforms, programs and drawing (GfxDeviceGLESState.cpp).
public:
    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_Transform.world; }
    const Matrix4x4f& GetViewMatrix() const override { return m_Transform.view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Transform.projection; }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;
    void BeforeDrawCall() override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // Immediate mode draws through the shared batch of the base device, not
    // the null device's empty bodies.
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
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramBuffers[kShaderTypeCount]) override;
    // GLSL kinds become GpuProgramGLES through the program creator table.
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    bool IsShaderActive(ShaderType stage) const override;
    void SetShaderProperties(const MaterialPropertyBlock& properties) override;
    void RegisterConstantBuffer(int nameIndex, int size) override;
    void BlendBarrier() override;
    DeviceStateGLES& GetDeviceState();
    UniformBufferSetGLES& GetUniformBuffersGLES() { return m_UniformBuffersGLES; }
    GpuProgram* GetCurrentProgramGLES() const { return m_CurrentProgram; }
    // The vertex attributes of a draw. Skipped in O(1) when the declaration,
    // streams, channels and first vertex equal the last set-up's and the API
    // object's vertex-input state has not moved since; a set-up that needed
    // the default streams is never reused.
    void SetupVertexInputGLES(const VertexDeclarationGLES* declaration, const VertexStreamGLES* streams, int streamCount,
                              const ChannelAssigns& channels, int firstVertex, int vertexCount);
    // How many draws set their vertex attributes up (the skipped ones not counted).
    uint64_t GetVertexInputSetupCount() const { return m_VertexInputSetups; }

private:
    static constexpr int kMaxVertexStreamsGLES = 8; // more than any vertex layout uses
    struct LastVertexInputGLES
    {
        uint64_t apiSerial = 0; // 0: nothing to reuse
        const VertexDeclarationGLES* declaration = nullptr;
        int streamCount = 0;
        int firstVertex = 0;
        VertexStreamGLES streams[kMaxVertexStreamsGLES];
        ChannelAssigns channels;
    };

    // After the API object re-sent its cache: forget units and objects.
    void ResetDeviceStateGLES();
    LastVertexInputGLES m_LastVertexInput;
    uint64_t m_VertexInputSetups = 0;
    DeviceStateGLES m_DeviceState{m_Api};
    bool m_DeviceStateReady = false;
    mutable TransformStateGLES m_Transform;
    GpuProgram* m_CurrentProgram = nullptr;
    const GpuProgramParameters* m_CurrentParams = nullptr;
    VertexDeclarationCacheGLES m_VertexDeclarationsGLES;
    UniformBufferSetGLES m_UniformBuffersGLES;
    // End of state objects, transforms, programs and drawing.

    // Compute, random-write targets and barriers (GfxDeviceGLESCompute.cpp).
public:
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() override;
    ComputeProgramHandle* CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle& program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& looseUniforms,
                                        bool resourcesResolved) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t byteCount, const void* data) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues, const uint32_t* textureSlots,
                                int samplerCount, const uint32_t* samplers, int inputBufferCount, const ComputeBufferID* inputBuffers,
                                const int* inputBufferSlots, const uint64_t* inputBufferValues, int outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures, const uint32_t* outputValues,
                                const int* outputSlots, const uint64_t* outputPairs) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    // A program's storage buffer for the coming draw: read, not written.
    void SetComputeBufferGLES(int binding, ComputeBufferID buffer, int counterBinding, int counterOffset);

private:
    // The end of BeforeDrawCall: random-write targets bound again, owed barriers issued.
    void BeforeDrawComputeGLES();
    // A texture bound for image stores, when its format allows that.
    void BindImageGLES(TextureID texture, int unit);
    // A deleted texture's write stamp and image format.
    void ForgetComputeTextureGLES(TextureID texture);
    ComputeStateGLES m_Compute;
    std::map<TextureID, std::pair<GLuint, int>> m_ImageFormats; // GL name and render-texture format

    // Render surfaces, targets, viewport and scissor, clears, read-back and
    // frames (GfxDeviceGLESTargets.cpp).
public:
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  int depth, TextureDimension dimension, RenderTextureFormat format,
                                                  uint32_t createFlags) override;
    RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  TextureDimension dimension, DepthBufferFormat format, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) override;
    RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) override;
    int GetActiveRenderTargetCount() override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetViewport(const RectT<int>& rect) override;
    RectT<int>* GetViewport(RectT<int>* out) const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectT<int>* GetScissorRect(RectT<int>* out) const override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void BeginFrame() override;
    void EndFrame() override;
    // The current context's framebuffer manager (null before a context).
    FrameBufferGLES* GetFrameBufferGLES() const { return m_Contexts != nullptr ? m_Contexts->GetCurrent() : nullptr; }
    // The clear after ApplyPending: the state objects that let every
    // channel, depth and stencil be written replace the current ones.
    void ClearWithStateGLES(uint32_t clearFlags, const float color[4], float depth, int stencil);
};

// Renderer type of an obtained GL level: 8, 11 or 17 (0 for none).
int GetRendererTypeForGLLevel(int level);
// A new device on the level, or null when no master context could be made.
GfxDevice* CreateGfxDeviceGLES(GfxDeviceLevelGL level);
// The device's program creator (GfxDeviceHooks' gpuProgramCreators, from
// GfxDeviceOpenGLHookRows): a program for the device whose CreateGpuProgram
// runs; null outside such a call, so no other device is given one.
GpuProgram* CreateGpuProgramOfDeviceGLES(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);

/*
 * Lays out a device whose setters work against cached GL state, where -1 means unknown and so
 * matches no real value. Create calls hand out state objects held in maps keyed by the requested
 * state, and the Set calls take those objects back. Both buffer classes carry a BufferStorageGL,
 * which the private BeginWrite, EndWrite and UpdateBuffer work on for vertex and index data alike.
 * A draw goes from DrawBuffers through SetupVertexArrays, which fills m_Arrays, to BeforeDrawCall
 * and then GL. Code that changes GL behind these caches must make them unknown again, as
 * InvalidateBufferBindings does for buffers.
 */
#pragma once
// The legacy OpenGL device (renderer 0) on a compatibility context of any
// version: creation on the master context (GL level 5), driver detection,
// workarounds and the capability record, state objects over cached GL state,
// the fixed-function matrix stacks, "!!GLSL" programs through the ARB shader
// objects, textures, vertex and index buffers drawn through client arrays,
// and render surfaces and targets on EXT framebuffer objects.
//
// Threading: main thread only; the renderer selection never wraps it in the
// threaded client. Ownership: CreateGfxDeviceGL answers a kMemGfxDevice
// object the renderer selection owns; the device owns the master context,
// its state objects, framebuffer objects and surfaces' GL objects.
// Errors: driver messages are console lines; content errors (shaders,
// textures, null buffers) go through the log; nothing here aborts.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GL/GLLegacyDispatch.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

struct GraphicsCaps;
class GpuProgramGLSL;

// Creation, detection and capabilities.
GfxDevice* CreateGfxDeviceGL();
// The device's answers to the tables below it: its bindings reset after a
// context switch and its "!!GLSL" program creator (GfxDeviceHooks'
// gpuProgramCreators), each acting only for a legacy device.
std::span<const HookRow> GfxDeviceGLHookRows();
// The creator: a program for the device whose CreateGpuProgram runs; null
// outside such a call.
GpuProgram* CreateGpuProgramOfDeviceGL(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
void DetectGLCaps(GraphicsCaps& caps);
bool HasGLExtension(const char* name);
void GetPrimaryDisplayPciIds(int& vendorID, int& deviceID);
bool HasS3TCFormats();
// versionTimesTen, major and minor may be lowered to 1.1.
void ApplyGLVersionWorkaround(GraphicsCaps& caps, int& versionTimesTen, int& major, int& minor);
void ApplyGLDriverWorkarounds(GraphicsCaps& caps);
void SetupGLDebugOutput();
// The driver calls this through a function pointer, so the parameters and GLAPIENTRY, the GL
// calling convention, must stay as GL declares its debug callback; a mismatch can corrupt the
// stack on platforms where calling conventions differ.
void GLAPIENTRY GLDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar* message,
                                const void* user);
// The version parse: digits to the first '.', then one digit.
void ParseGLVersion(const char* text, int& major, int& minor);

// Vertex components of the client arrays: 0 position, 1 colour, 2 normal,
// 3 unused, 4-11 texture coordinates, 12-27 generic attributes.
constexpr int kGLVertexComponentCount = 28;
// Sizes m_UnitTextures and m_UnitKnown, so a unit index must lie in 0 to 31 before it reaches
// either array.
constexpr int kGLTextureUnitCount = 32;

struct DeviceBlendStateGL : DeviceBlendState
{
};
struct DeviceDepthStateGL : DeviceDepthState
{
    GLenum glFunc;
};
struct DeviceStencilStateGL : DeviceStencilState
{
    // Each face has its comparison and then the three operations in the argument order of
    // glStencilOp: stencil test fails, stencil passes but depth fails, both pass. Swapping two
    // fields would still compile, since all are GLenum.
    GLenum frontFunc, frontFail, frontDepthFail, frontPass;
    GLenum backFunc, backFail, backDepthFail, backPass;
};
struct DeviceRasterStateGL : DeviceRasterState
{
};

// The byte order of the 12-byte keys, like memcmp.
bool GLStateKeyLess(const void* a, const void* b);
// Orders the blend, stencil and raster keys of the maps in the device. It has to be a strict order
// over the whole key, because two keys that compare equal share one map entry and so one state
// object.
struct GLStateKeyOrder
{
    template<class T>
    bool operator()(const T& a, const T& b) const
    {
        // GLStateKeyLess receives two untyped pointers and no length, so this assert is what ties
        // the key type to 12 bytes. A field that makes one of the states larger stops the build
        // here instead of being left out of the comparison.
        static_assert(sizeof(T) == 12);
        return GLStateKeyLess(&a, &b);
    }
};
// Compares field by field: depthWrite decides first and depthFunc only breaks a tie, so a key with
// writes off sorts before one with writes on whatever their functions are. A further field that
// matters to the depth state has to be added here, or keys that differ only in it would share an
// entry.
struct GLDepthKeyOrder
{
    bool operator()(const GfxDepthState& a, const GfxDepthState& b) const
    {
        if (a.depthWrite != b.depthWrite)
            return a.depthWrite < b.depthWrite;
        return a.depthFunc < b.depthFunc;
    }
};

// Buffers: a GL buffer object or, in mode 4, system memory.
enum GLBufferModeLegacy : int
{
    // Modes 1 to 3 have no name here but are accepted: UpdateBuffer gives them the stream-draw
    // hint, and mode 0 the static one.
    kGLBufferStatic = 0,
    kGLBufferSystemMemory = 4,
};

// One of two stores is in use at a time: name for a GL buffer object, or system for mode 4. With
// name 0 and system empty there is no storage, which HasStorage reports. When an address is
// formed, a non-zero name decides between the two, not mode.
struct BufferStorageGL
{
    int mode = 0;
    int usage = 0;
    // In bytes and never negative, since UpdateBuffer raises a negative request to 0.
    int size = 0;
    GLuint name = 0;
    dynamic_array<uint8_t> system{kMemGfxDevice};
    int mappedOffset = 0;
    int mappedSize = 0; // 0: not mapped
    // True only for a GL buffer object made without data in a mode other than 0. Such a buffer can
    // be mapped with explicit flushing, so BeginWrite and EndWrite must both see the same value
    // during one write.
    bool createdEmpty = false;
};

// Ties the generic buffer object to its GL storage. The device casts a VertexBuffer it is given to
// this class without a check, so only buffers from its own CreateVertexBuffer may be passed in.
class VertexBufferGL : public VertexBuffer
{
public:
    BufferStorageGL storage;
};
class IndexBufferGL : public IndexBuffer
{
public:
    BufferStorageGL storage;
};

// A GL vertex declaration: a copy of the channel layout.
struct VertexDeclarationGL
{
    // DrawBuffers reaches this through a reinterpret_cast from VertexDeclaration, which is no base
    // of this struct. The pointer must therefore be one that GetVertexDeclaration returned.
    VertexChannelsLayout layout;
};

class VertexDeclarationCacheGL : public VertexDeclarationCache
{
public:
    // Clearing has to happen in this destructor: once it ends, virtual calls on the object no
    // longer reach the DestroyVertexDeclaration override below, so the base class could not free
    // the declarations through it.
    ~VertexDeclarationCacheGL() override { Clear(); }
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

struct RenderSurfaceGL : RenderSurfaceBase
{
    GLuint textureName = 0;    // the texture's GL name, or 0
    GLuint renderbuffer = 0;   // a multisampled colour or a depth buffer
    GLuint resolveTexture = 0; // unused: multisampled surfaces resolve into their texture
    GLenum internalFormat = 0;
    int renderTextureFormat = 0;
    int depthFormat = 0;
    TextureDimension dimension = kTexDim2D;
};

// Inherits from GfxDeviceNull, so a device call that is not overridden below falls back to that
// class's behaviour instead of reaching GL. The caches describe the state of one current context;
// after a switch to another they must be reset before a setter relies on them.
class GfxDeviceGL : public GfxDeviceNull
{
public:
    GfxDeviceGL();
    ~GfxDeviceGL() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    // Ignored, in keeping with GetDeviceProjectionMatrix, which hands back m_Projection exactly as
    // it is held.
    void SetInvertProjectionMatrix(bool) override {}

    const DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(CullMode mode) override;
    void SetWireframe(bool wire) override;
    void BlendBarrier() override {}
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // Returns a reference, and m_WorldViewReadback is mutable so that this const method can fill
    // it. A caller that keeps the result past another call should copy it, as the next read-back
    // overwrites it.
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }
    void SetNegativeScaleCulling(bool enable) override;

    void SetViewport(const RectT<int>& rect) override;
    RectT<int>* GetViewport(RectT<int>* out) const override;
    void SetScissorRect(const RectT<int>& rect) override;
    void DisableScissor() override;
    // The cache has three values, 1 on, 0 off and -1 unknown; comparing with 1 makes unknown read
    // as off.
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    RectT<int>* GetScissorRect(RectT<int>* out) const override;

    // Textures (GfxDeviceGLTextures.cpp).
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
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
    SparseTextureInfo* CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width, int height,
                                           int mipCount, TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // The GL name of a texture, made on first use.
    GLuint GetOrCreateTextureGL(TextureID texture, TextureDimension dimension);

    // Programs (GpuProgramGLSL.cpp).
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override;
    void SetShaderProperties(const MaterialPropertyBlock& properties) override;
    void SetShadersMainThread(Corvex::SubProgram* const programs[kShaderTypeCount], const Corvex::PropertySheet* props,
                              Corvex::ShaderPassContext& context) override;
    bool IsShaderActive(ShaderType stage) const override;
    void DestroySubProgram(Corvex::SubProgram* subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramBuffers[kShaderTypeCount]) override;
    // DrawBuffers calls this once per call, after the vertex arrays are set and before the first
    // range, so the work done here has to cover all its ranges.
    void BeforeDrawCall() override;
    // ReadGLSLUniforms binds the program behind the device's back.
    void ForgetActiveProgram();

    // Buffers and draws (GfxDeviceGLBuffers.cpp).
    IndexBuffer* CreateIndexBuffer() override;
    void UpdateIndexBuffer(IndexBuffer* buffer, int mode, int usage, int size, const void* data, uint32_t flags) override;
    // Opens a write that must be paired with EndIndexBufferWrite before the buffer is drawn,
    // because GL refuses to draw from a buffer mapped this way. Size 0 asks for the whole buffer.
    // Null is a possible answer, so test the pointer before writing.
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
    DynamicVBO* CreateDynamicVBO() override;
    // Forgets the two bound names without touching GL. It belongs next to any glBindBufferARB that
    // does not go through BindBufferCached.
    void InvalidateBufferBindings();
    void SetupVertexArrays(const ChannelAssigns& channels, const VertexChannelsLayout& layout, const VertexStreamSource* streams,
                           uint32_t baseVertex, int streamCount);
    void SetVertexComponentArray(int component, GLuint buffer, int count, GLenum type, int stride, uintptr_t address);

    // Render surfaces and targets, read-back, frames (GfxDeviceGLTargets.cpp).
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle* CreateRenderColorSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  int depth, TextureDimension dimension, RenderTextureFormat format,
                                                  uint32_t createFlags) override;
    RenderSurfaceHandle* CreateRenderDepthSurface(RenderSurfaceHandle* out, TextureID texture, int width, int height, int samples,
                                                  TextureDimension dimension, DepthBufferFormat format, uint32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    // A discard is only a hint, so doing nothing keeps the contents and is a valid answer.
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle* GetActiveRenderColorSurface(RenderSurfaceHandle* out, int index) override;
    RenderSurfaceHandle* GetActiveRenderDepthSurface(RenderSurfaceHandle* out) override;
    int GetActiveRenderTargetCount() override { return m_TargetCount; }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    void FinishGpuWork() override;
    void SetActiveContext(uintptr_t glContext) override;
    bool ActivateDisplay(int) override { return false; }
    bool SetDisplayTarget(int) override { return false; }

    // The device's own operations.
    void ReactivateCurrentContext();
    void ResetBindings();

    // For tests and the program code.
    bool RenderTargetHasColor() const;
    GLuint GetBoundProgram() const { return m_BoundProgram; }
    const GpuProgramGLSL* GetActiveProgram() const { return m_ActiveProgram; }
    uint32_t GetRenderFramebuffer() const { return m_RenderFramebuffer; }

private:
    void ResetGLState();
    void ApplyFrontFace();
    // Bit n of usedMask stands for component n; the 28 components fit in its 32 bits.
    void DisableUnusedVertexArrays(uint32_t usedMask);
    GLuint BoundBuffer(GLenum target) const;
    void BindBufferCached(GLenum target, GLuint name);
    void* BeginWrite(BufferStorageGL& storage, GLenum target, int offset, int size);
    void EndWrite(BufferStorageGL& storage, GLenum target);
    void UpdateBuffer(BufferStorageGL& storage, GLenum target, int mode, int usage, int size, const void* data);
    void DeleteBufferStorage(BufferStorageGL& storage, GLenum target);
    void EnsureFramebuffers();
    bool BindRenderTargetsGL(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mip, int face, GLuint framebuffer,
                             uint32_t flags);
    bool ReadPixelsResolved(int x, int y, int width, int height, GLenum format, GLenum type, void* destination);
    bool IsDepthFormatTarget() const;

    // Declared first, so it is destroyed after the other members of this class.
    GraphicsContext m_Context;
    // Buffers: bound names, -1 unknown.
    int64_t m_BoundArrayBuffer = -1;
    // 64 bits wide so that -1 lies outside the range of GLuint and cannot equal a real name.
    int64_t m_BoundElementBuffer = -1;
    // Cached GL state, -1 unknown.
    int m_DepthFunc = -1;
    int m_DepthWrite = -1;
    int m_BlendEnabled = -1;
    int m_BlendSrc = -1, m_BlendDst = -1, m_BlendSrcAlpha = -1, m_BlendDstAlpha = -1;
    int m_BlendOp = -1, m_BlendOpAlpha = -1;
    int m_ColorMask = -1;
    int m_CullMode = -1;
    // -1 is an ordinary polygon offset, so these two start at -1000 instead.
    float m_PolygonFactor = -1000.0f;
    float m_PolygonUnits = -1000.0f;
    int m_ScissorEnabled = -1;
    int m_StencilRef = -1;
    bool m_NegativeScale = false;
    bool m_Wireframe = false;
    bool m_SRGBRequest = false;
    int m_SRGBSent = -1;
    int m_LinearTarget = -1;
    // Programs.
    GpuProgramGLSL* m_ActiveProgram = nullptr;
    const GpuProgramParameters* m_ActiveParams = nullptr;
    int64_t m_BoundProgram = -1;
    const BuiltinMatrixParamSlots* m_BuiltinMatrices = nullptr;
    BuiltinMatrixParamSlots m_NoBuiltinMatrices;
    // Textures.
    GLuint m_UnitTextures[kGLTextureUnitCount] = {};
    // Needed beside the names because 0 is a real binding, no texture, and so cannot also mean
    // unknown.
    bool m_UnitKnown[kGLTextureUnitCount] = {};
    int m_ActiveUnit = -1;
    std::map<TextureID, TextureDimension> m_TextureDimensions;
    std::set<TextureID> m_TexturesWithStorage;
    struct SparseTextureGL
    {
        int width = 0;
        int height = 0;
        // The tile sizes start at 1 rather than 0, so dividing a coordinate by them is defined
        // even in a fresh entry.
        int tileWidth = 1;
        int tileHeight = 1;
        int sparseLevels = 1;
        int format = 0;
        GLenum pixelFormat = 0;
        GLenum pixelType = 0;
    };
    std::map<TextureID, SparseTextureGL> m_SparseTextures;
    // Vertex arrays.
    struct ArrayCache
    {
        // enabled follows the client-state switch and valid follows the pointer arguments; they
        // are kept apart because a new pointer does not need a second enable.
        bool enabled = false;
        bool valid = false;
        GLuint buffer = 0;
        int count = 0;
        GLenum type = 0;
        int stride = 0;
        uintptr_t address = 0;
    };
    // Indexed by vertex component, so an entry describes the same GL array whichever shader
    // channel feeds it.
    ArrayCache m_Arrays[kGLVertexComponentCount];
    RectT<int> m_Viewport;
    RectT<int> m_Scissor;
    std::map<GfxBlendState, DeviceBlendStateGL, GLStateKeyOrder> m_BlendStates;
    std::map<GfxDepthState, DeviceDepthStateGL, GLDepthKeyOrder> m_DepthStates;
    std::map<GfxStencilState, DeviceStencilStateGL, GLStateKeyOrder> m_StencilStates;
    std::map<GfxRasterState, DeviceRasterStateGL, GLStateKeyOrder> m_RasterStates;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_ViewProjection;
    // Per device: GetWorldViewMatrix reads GL back into it.
    mutable Matrix4x4f m_WorldViewReadback;
    // Framebuffers, made on first use.
    GLuint m_RenderFramebuffer = 0;
    GLuint m_ResolveFramebuffer = 0;
    RenderSurfaceGL m_BackColor;
    RenderSurfaceGL m_BackDepth;
    RenderSurfaceBase* m_Targets[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_DepthTarget = nullptr;
    int m_TargetCount = 1;
    int m_AttachedCount = 0;
    int m_ActiveMip = 0;
    VertexDeclarationCacheGL m_VertexDeclarations;
};

#pragma once
// The GL API object of the GLES/core device: the entry-point table resolved
// by name, the state cache that skips redundant sets, diagnostics of shaders,
// programs and framebuffers, and the object helpers that hide the three ways
// a context edits objects (bind to edit, EXT and core direct state access).
// Every GL call of the device goes through one ApiGLES, named by
// gCurrentApiGLES.
//
// Threading: main thread only, no locks. Ownership: the object owns its
// translation tables; the capability record it reads belongs to the caller
// and must outlive it. Errors: no GL error is queried; failed compiles and
// links are reported and answer false; an entry point that stayed empty
// makes its feature absent (guards test the slot), never a call through null.
#include <cstddef>
#include <cstdint>

#include "External/WGL/WGL.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESEntryPoints.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TranslationTablesGLES.h"

class ContextManagerGLES;
struct GraphicsCaps;

constexpr GLuint kGLUnknown = 0xFFFFFFFFu;

enum
{
    kGLESEntryPointSlots = VELKA_GLES_ENTRY_POINT_NAMED_SLOTS,
    kGLESBufferSlots = 110,
    kGLESUniformSlot = 10,
    kGLESTransformFeedbackSlot = 74,
    kGLESShaderStorageSlot = 78,
    kGLESAtomicCounterSlot = 102,
    kGLESAttributes = 11,
    kGLESTextureUnits = 32,
};

// Buffer-target indexes of the translation table.
enum BufferTargetGLES
{
    kGLESElementArray = 0,
    kGLESArray = 1,
    kGLESCopyWrite = 2,
    kGLESCopyRead = 3,
    kGLESPixelPack = 4,
    kGLESPixelUnpack = 5,
    kGLESDispatchIndirect = 6,
    kGLESDrawIndirect = 7,
    kGLESParameter = 8,
    kGLESQuery = 9,
    kGLESUniform = 10,
    kGLESTransformFeedback = 11,
    kGLESShaderStorage = 12,
    kGLESAtomicCounter = 13,
};

struct GLESEntryPointTable
{
#define VELKA_GLES_SLOT(name, ret, params, args, kinds) ret(GLAPIENTRY* name) params = nullptr;
    VELKA_GLES_ENTRY_POINTS(VELKA_GLES_SLOT)
#undef VELKA_GLES_SLOT
};
static_assert(sizeof(GLESEntryPointTable) == kGLESEntryPointSlots * sizeof(void*));

struct VertexAttributeCacheGLES
{
    const void* offset;
    int32_t stride;
    GLuint buffer;
    uint8_t formatKey;
};

struct BlitFramebufferParamsGLES
{
    GLuint source = 0;
    int readBuffer = 1; // draw/read-buffer table index; 1 leaves it
    GLuint destination = 0;
    GLuint intermediate = 0;
    int srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
    int dstX = 0, dstY = 0, dstWidth = 0, dstHeight = 0;
    int mask = 0; // blit-mask table index
};

struct FramebufferInfoGLES
{
    GLint redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0, depthBits = 0, stencilBits = 0;
    GLint samples = 0, sampleBuffers = 0, coverageSamples = 0, coverageBuffers = 0;
};

class ApiGLES
{
public:
    ApiGLES();
    ~ApiGLES();
    ApiGLES(const ApiGLES&) = delete;
    ApiGLES& operator=(const ApiGLES&) = delete;

    // Records the context, becomes gCurrentApiGLES, writes the level into the
    // record, loads the entry points, fills the record's answers from the
    // level and the slots that resolved, and fills the translation tables.
    void Init(GraphicsCapsGLES& caps, int level);
    // The device's start-up: entry points, then the full capability query
    // into the shared record and the GLES section, the translation tables
    // and the render-texture probe.
    void Init(GraphicsCaps& shared, GraphicsCapsGLES& caps, int level);
    // Init with a record the caller filled (caps.level set): no detection,
    // but a feature whose entry points stayed empty is still cleared.
    void InitWithCaps(GraphicsCapsGLES& caps);
    // Clears every feature of the record whose entry points are empty, so a
    // guard that passes never calls through an empty slot.
    void DropFeaturesWithoutEntryPoints(GraphicsCapsGLES& caps) const;
    void LoadEntryPoints(int level);

    bool HasExtension(const char* name) const;
    // Every name preceded by one blank (ES 2.0: the driver's string as is).
    VelkaStr GetExtensionsString() const;
    GLint GetInteger(GLenum name) const;
    // 0 vendor, 1 renderer, 2 version, 3 extensions; "" when the driver has none.
    const char* GetDriverString(int index) const;

    // State cache.
    void Invalidate(const ContextManagerGLES* contexts);
    bool IsCacheEnabled() const { return m_CacheEnabled; }
    void BindProgram(GLuint program, bool usesTessellation);
    GLuint GetBoundProgram() const { return m_Program; }
    void ActivateTextureUnit(int unit);
    void BindTexture(GLuint texture, int dimension);
    void BindTextureOnUnit(int unit, GLuint texture, int dimension);
    void BindSampler(int unit, GLuint sampler);
    GLenum BindBuffer(GLuint buffer, int targetIndex);
    void BindElementArrayBuffer(GLuint buffer);
    void BindArrayBuffer(GLuint buffer);
    void BindDrawIndirectBuffer(GLuint buffer);
    void BindUniformBuffer(int index, GLuint buffer);
    void BindTransformFeedbackBuffer(int index, GLuint buffer);
    void BindShaderStorageBuffer(int index, GLuint buffer);
    void BindAtomicCounterBuffer(int index, GLuint buffer);
    void BindVertexArray(GLuint vertexArray);
    void DisableVertexAttribArray(int index);
    void SetVertexAttribPointer(int index, GLuint buffer, int kind, int componentCount, int typeIndex, int stride, const void* offset);
    void SetPatchVertices(int count);
    void Enable(int capability);
    void Disable(int capability);
    bool IsCapabilityEnabled(int capability) const { return (m_Capabilities >> capability) & 1u; }
    void SetCullMode(int mode);
    bool BindFramebuffer(int targetIndex, GLuint framebuffer);
    GLuint GetBoundFramebuffer(int targetIndex) const { return targetIndex == 0 ? m_DrawFramebuffer : m_ReadFramebuffer; }
    GLuint GetBufferBinding(int slot) const { return m_Buffers[slot]; }
    GLuint GetBoundTexture(int unit) const { return m_Textures[unit]; }
    int GetBoundTextureDimension(int unit) const { return m_TextureDimensions[unit]; }
    int GetActiveTextureUnit() const { return m_ActiveUnit; }
    void SetStencilState(const StencilStateGLES* state, int reference);

    // Diagnostics.
    bool CheckShader(GLuint& shader);
    bool CheckProgram(GLuint& program);
    bool CheckFramebufferStatus(GLuint framebuffer);
    void SetObjectLabel(int kind, GLuint name, GLsizei length, const char* label);
    void GetObjectLabel(int kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* label);

    // Shaders and programs.
    GLuint CreateShader(int stage, const char* source);
    void DeleteShader(GLuint& shader);
    GLuint CreateGraphicsProgram(GLuint vertex, GLuint control, GLuint evaluation, GLuint geometry, GLuint fragment);
    GLuint CreateComputeProgram(GLuint compute);
    void LinkProgram(GLuint program);
    void DeleteProgram(GLuint& program);

    // Buffers.
    GLuint CreateBuffer(int targetIndex, GLsizeiptr size, const void* data, GLenum usage);
    void UploadBufferData(GLuint buffer, int targetIndex, GLsizeiptr size, const void* data, GLenum usage);
    void UploadBufferSubData(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr length, GLbitfield access);
    void UnmapBuffer(GLuint buffer, int targetIndex);
    void FlushMappedBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr length);
    void CopyBufferSubData(GLuint readBuffer, GLuint writeBuffer, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size);
    void DeleteBuffer(GLuint& buffer);

    // Vertex arrays and samplers.
    GLuint CreateVertexArray();
    void DeleteVertexArray(GLuint& vertexArray);
    GLuint CreateSampler(int filter, int wrap, int anisotropy);
    void DeleteSampler(GLuint& sampler);

    // Textures.
    GLuint CreateTextureName(int dimension);
    GLuint CreateTexture(int dimension, int mipCount, int format, bool sRGB, int width, int height, int depth, bool generateMips);
    void AllocateTextureStorage(GLuint texture, int dimension, int mipCount, int format, bool sRGB, int width, int height, int depth,
                                bool generateMips);
    void SetTextureParams(GLuint texture, int dimension, int filter, int wrap, int anisotropy, float mipBias, bool hasMipMaps);
    void SetTextureSwizzle(int dimension, int swizzleRow);
    void UploadTextureImage(int dimension, GLenum target, int format, bool sRGB, int level, int x, int y, int z, int width, int height,
                            int depth, const void* data);
    void UploadTextureSubImage(GLuint texture, int dimension, int level, int format, bool sRGB, int x, int y, int z, int width, int height,
                               int depth, int compressedSize, const void* data);
    void GenerateMipmaps(GLuint texture, int dimension);
    void DeleteTexture(GLuint& texture);

    // Renderbuffers and framebuffers.
    GLuint CreateRenderbuffer(int samples, GLenum internalFormat, int width, int height);
    void DeleteRenderbuffer(GLuint& renderbuffer);
    void DeleteFramebuffer(GLuint& framebuffer);
    void BlitFramebuffer(const BlitFramebufferParamsGLES& params);
    void BlitFramebufferRect(GLuint source, int readBuffer, GLuint destination, int width, int height, int mask);
    void SetDrawBuffers(int count, const GLenum* buffers);
    FramebufferInfoGLES GetFramebufferInfo() const;

    // Clearing and drawing.
    void Clear(GLbitfield bits, const float color[4], float depth, int stencil);
    void DrawArrays(int topology, int first, int count, int instances);
    void DrawElements(int topology, size_t firstByte, int count, int baseVertex, int instances);
    void DrawCapture(int topology, int count);
    void DrawArraysIndirect(int topology, size_t offset);

    const GraphicsCapsGLES& Caps() const { return *m_Caps; }
    const TranslationTablesGLES& Translate() const { return *m_Translation; }
    HGLRC GetContext() const { return m_Context; }
    // Rises whenever the vertex-attribute state may have changed (a pointer,
    // an enable or disable sent, a vertex array bound or deleted, a buffer
    // deleted, the cache invalidated): a caller that set the attributes up
    // and read it afterwards knows they stand while it is unchanged.
    uint64_t GetVertexInputSerial() const { return m_VertexInputSerial; }
    // The device's vertex-input dirty flags (three bits), when it has them.
    void SetVertexInputDirtyFlags(uint32_t* flags) { m_VertexInputDirty = flags; }

    GLESEntryPointTable gl;

private:
    GLenum DrawMode(int topology) const;
    int DsaMode() const { return m_Caps->directStateAccess; }
    void BindBufferSlot(int slot, GLenum target, GLuint buffer);
    void BindIndexedBuffer(int firstSlot, GLenum target, int index, GLuint buffer);

    TranslationTablesGLES* m_Translation = nullptr;

    GLuint m_Program = kGLUnknown;
    uint32_t m_ProgramUsesTessellation = 0;
    GLuint m_DrawFramebuffer = kGLUnknown;
    GLuint m_ReadFramebuffer = kGLUnknown;
    GLuint m_Buffers[kGLESBufferSlots];
    GLuint m_VertexArray = kGLUnknown;
    VertexAttributeCacheGLES m_Attributes[kGLESAttributes];
    GLuint m_DefaultVertexArray = 0;
    uint32_t m_EnabledAttributes = 0;
    int32_t m_CullMode = -1;
    int32_t m_PatchVertices = -1;
    const StencilStateGLES* m_StencilState = nullptr;
    int32_t m_StencilReference = -1;
    uint64_t m_Capabilities = 0;
    bool m_Wireframe = false;
    int32_t m_ActiveUnit = -1;
    GLuint m_Textures[kGLESTextureUnits];
    int32_t m_TextureDimensions[kGLESTextureUnits];
    GLuint m_Samplers[kGLESTextureUnits];
    HGLRC m_Context = nullptr;
    bool m_CacheEnabled = false;

    GraphicsCapsGLES* m_Caps = nullptr;
    GraphicsCapsGLES m_OwnCaps;
    uint32_t* m_VertexInputDirty = nullptr;
    uint64_t m_VertexInputSerial = 1;
};

extern ApiGLES* gCurrentApiGLES;

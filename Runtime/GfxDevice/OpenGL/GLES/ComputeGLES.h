#pragma once
// The compute side of the GLES/core device: the memory-barrier tracker that
// issues glMemoryBarrier only when a resource written by a shader is used
// again, the random-write targets of pixel shaders, compute buffers with
// their hidden atomic counters, the loose-uniform setters, and the
// reflection of a linked compute program into a kernel's binding lists.
//
// Threading: main thread only, with the device's context current.
// Ownership: ComputeStateGLES owns its buffer records and the pool buffers
// behind them until ReleaseAll; counter buffers belong to the device's
// array it is handed. Errors: binding numbers and uniform shapes come from
// assets; out-of-range ones are warned about and skipped, never used.
#include <cstddef>
#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/ComputeShaderTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESEntryPoints.h"

class ApiGLES;
class DataBufferGLES;

// Barrier kinds, in the order of the translation table's barrier bits.
enum MemoryBarrierKindGLES
{
    kBarrierVertexAttribArrayGLES = 0,
    kBarrierElementArrayGLES = 1,
    kBarrierUniformGLES = 2,
    kBarrierTextureFetchGLES = 3,
    kBarrierShaderImageAccessGLES = 4,
    kBarrierCommandGLES = 5,
    kBarrierPixelBufferGLES = 6,
    kBarrierTextureUpdateGLES = 7,
    kBarrierBufferUpdateGLES = 8,
    kBarrierFramebufferGLES = 9,
    kBarrierTransformFeedbackGLES = 10,
    kBarrierAtomicCounterGLES = 11,
    kBarrierShaderStorageGLES = 12,
    kBarrierKindCountGLES = 13,
};

// What the next operation may depend on.
constexpr GLbitfield kBarrierBitsDrawGLES = 0x3C2F;
constexpr GLbitfield kBarrierBitsDispatchGLES = 0x382C;
constexpr GLbitfield kBarrierBitsIndirectDrawGLES = 0x3C6F;

constexpr int kRandomWriteTargetSlotsGLES = 8;
constexpr int kComputeCounterSlotsGLES = 8;
constexpr int kComputeCounterBufferBytesGLES = 1024;
constexpr int kComputeUniformSetterCountGLES = 24;
constexpr uint32_t kComputeBufferIndirectArgs = 0x100;

// A write stamp is the counter value of the operation that last wrote a
// resource (0 never). Every flush ends one operation and advances the
// counter, so writes of consecutive operations never share a stamp and a
// barrier issued before an operation covers exactly the writes before it.
class MemoryBarrierTrackerGLES
{
public:
    // Before CPU access and copies: the barrier now, when s is newer than
    // the kind's last barrier. It ends no operation.
    void IssueNow(ApiGLES& api, uint64_t stamp, int kind);
    // When a resource is bound for the coming draw or dispatch.
    void Owe(uint64_t stamp, int kind);
    void SetNextOperation(GLbitfield bits) { m_Next = bits; }
    // Before each draw and dispatch: one glMemoryBarrier with the owed bits
    // the operation needs (none when that is empty).
    void Flush(ApiGLES& api);

    // The stamp a resource written by the coming operation takes.
    uint64_t NextWriteStamp() const { return m_Counter + 1; }
    uint64_t Counter() const { return m_Counter; }
    uint64_t LastBarrier(int kind) const { return m_Last[kind]; }
    GLbitfield Owed() const { return m_Owed; }
    GLbitfield NextOperation() const { return m_Next; }

private:
    uint64_t m_Counter = 0;
    uint64_t m_Last[kBarrierKindCountGLES] = {};
    GLbitfield m_Owed = 0;
    GLbitfield m_Next = kBarrierBitsDrawGLES;
};

// A slot holds a texture or a buffer, never both.
struct RandomWriteTargetsGLES
{
    TextureID textures[kRandomWriteTargetSlotsGLES] = {};
    ComputeBufferID buffers[kRandomWriteTargetSlotsGLES] = {};
    int highest = -1;

    // False (with the warning) for an index outside the slots.
    bool SetTexture(int index, TextureID texture);
    bool SetBuffer(int index, ComputeBufferID buffer);
    void Clear();
    bool Any() const { return highest != -1; }
};

// Entry index of a shape: floats rows + 4 x columns - 5 (0-15, with 4, 8
// and 12 empty), integers 16 + rows - 1, unsigned 20 + rows - 1; -1 for a
// shape without a setter.
int ComputeUniformSetterIndexGLES(int type, int rows, int columns);
using ComputeUniformSetterGLES = void (*)(ApiGLES& api, GLuint program, GLint location, GLsizei count, const void* values);
// Null for the empty entries and indexes outside the table.
ComputeUniformSetterGLES GetComputeUniformSetterGLES(int index);
// Checks the byte count against the shape and sets the value; false when
// nothing was sent.
bool SetComputeUniformGLES(ApiGLES& api, GLuint program, const ComputeShaderParam& param, size_t byteCount, const void* data);

// A counter of asset data lies inside the counter-buffer table.
bool IsValidComputeCounterGLES(int binding, int offset);

struct ComputeBufferGLES
{
    DataBufferGLES* buffer = nullptr;
    int counterBinding = -1;
    int counterOffset = 0;
    size_t count = 0;
    size_t stride = 0;
    uint32_t flags = 0;
    uint64_t stamp = 0;
};

// What the reflection of a linked compute program found.
struct ComputeReflectionGLES
{
    struct Block
    {
        int32_t name;
        int32_t byteSize;
        int32_t binding;
        dynamic_array<ComputeShaderParam> members{kMemGfxDevice};
    };
    struct Binding
    {
        int32_t name;
        int32_t binding;
        int32_t counterBinding; // -1 none
        int32_t counterOffset;
    };
    dynamic_array<ComputeShaderParam> looseUniforms{kMemGfxDevice};
    dynamic_array<Block> blocks{kMemGfxDevice};
    dynamic_array<Binding> textures{kMemGfxDevice}; // binding: the texture unit
    dynamic_array<Binding> buffers{kMemGfxDevice};
    dynamic_array<Binding> images{kMemGfxDevice}; // binding: the image unit
};

// Reads the linked program (which must be current) through the program
// interface queries; samplers get units in order and are set to them.
void ReflectComputeProgramGLES(ApiGLES& api, GLuint program, ComputeReflectionGLES& out);
// Writes the reflection into the kernel's lists and the variant's constant
// buffers, keeping the stored lists' order when they are already resolved.
void ResolveComputeKernelGLES(const ComputeReflectionGLES& reflection, ComputeShaderKernel& kernel,
                              dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& looseUniforms,
                              bool resourcesResolved);

// The device's compute records and the tracker.
class ComputeStateGLES
{
public:
    ComputeStateGLES() = default;
    ComputeStateGLES(const ComputeStateGLES&) = delete;
    ComputeStateGLES& operator=(const ComputeStateGLES&) = delete;
    ~ComputeStateGLES();

    ComputeBufferGLES* FindBuffer(ComputeBufferID id) const;
    // A zero-filled buffer of count x stride bytes; an old record of the ID
    // is replaced. False when the size does not fit.
    bool CreateBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags);
    void DestroyBuffer(ComputeBufferID id);
    void SetBufferData(ApiGLES& api, ComputeBufferID id, const void* data, size_t size);
    void GetBufferData(ApiGLES& api, ComputeBufferID id, void* destination, size_t size);
    void CopyBufferCount(ApiGLES& api, DataBufferGLES* const counters[kComputeCounterSlotsGLES], ComputeBufferID source,
                         ComputeBufferID destination, uint32_t destinationOffset);

    // Binds the buffer as storage at binding, and its counter where given;
    // counters[] are made on first use.
    void BindBuffer(ApiGLES& api, DataBufferGLES* counters[kComputeCounterSlotsGLES], ComputeBufferID id, int binding, int counterBinding,
                    int counterOffset, bool resetCounter, bool markUsed, bool markWritten);
    // Binds a texture for image stores; renderTextureFormat -1 when unknown.
    // False (with the warning) when the format cannot be an image.
    bool BindImage(ApiGLES& api, TextureID texture, GLuint name, int renderTextureFormat, int unit);
    uint64_t TextureStamp(TextureID texture) const;
    void ForgetTexture(TextureID texture) { m_TextureStamps.erase(texture); }

    // Every buffer back to the pool.
    void ReleaseAll();

    MemoryBarrierTrackerGLES barriers;
    RandomWriteTargetsGLES randomWrite;

private:
    std::map<ComputeBufferID, ComputeBufferGLES*> m_Buffers;
    std::map<TextureID, uint64_t> m_TextureStamps;
};

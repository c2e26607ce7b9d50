// The GLES/core device's compute operations: programs made from GLSL
// compute source, their uniforms and bindings, compute buffers, dispatch,
// the random-write targets of draws and indirect draws. A program handle
// points at a heap word holding the GL program name (-1 after a failed link).
#include <string>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GpuProgramGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// Stage value CreateComputeProgram gives to CreateShader for the kernel's source.
constexpr int kComputeStageGLES = 5;
constexpr int kGLSLProgramKindGLES = 6;
// Sampler argument for a texture that lies past the end of the sampler list in
// UpdateComputeResources.
constexpr int kNoSamplerGLES = 4;

// An invalid handle yields kGLUnknown, so callers can pass the result straight to
// IsLiveComputeProgram without testing the handle first.
GLuint ComputeProgramName(const ComputeProgramHandle& handle)
{
    return handle.IsValid() ? *static_cast<const GLuint*>(handle.object) : kGLUnknown;
}

// Rejects 0 as well as kGLUnknown. Reflection, uniform writes and dispatches all go through this
// test, so a program that did not link is skipped rather than bound.
bool IsLiveComputeProgram(GLuint name) { return name != 0 && name != kGLUnknown; }

// A counter pair: the binding in the low word, the offset in the high one.
int CounterPairBinding(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair)); }
// Both halves are read as signed numbers, so the pair 0x00000010FFFFFFFF gives binding -1 and
// offset 16.
int CounterPairOffset(uint64_t pair) { return static_cast<int32_t>(static_cast<uint32_t>(pair >> 32)); }

DataBufferGLES* ComputeConstantBufferOf(const ConstantBufferHandle& handle) { return static_cast<DataBufferGLES*>(handle.object); }
} // namespace

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size)
{
    m_Compute.SetBufferData(m_Api, buffer, data, size);
}

void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size)
{
    m_Compute.GetBufferData(m_Api, buffer, destination, size);
}

void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset)
{
    m_Compute.CopyBufferCount(m_Api, m_CounterBuffers, source, destination, destinationOffset);
}

// The target is not bound here: BeforeDrawComputeGLES walks the slots and binds them ahead of a
// draw.
void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture) { m_Compute.randomWrite.SetTexture(index, texture); }

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) { m_Compute.randomWrite.SetBuffer(index, buffer); }

void GfxDeviceGLES::ClearRandomWriteTargets() { m_Compute.randomWrite.Clear(); }

bool GfxDeviceGLES::HasRandomWriteTargets() { return m_Compute.randomWrite.Any(); }

// The handle stays reset when compute is missing, the code is empty or the shader does not
// compile. The return value is out itself in every case, so callers must test the handle and not
// the pointer.
ComputeProgramHandle* GfxDeviceGLES::CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize)
{
    out->Reset();
    if (!m_CapsGLES.hasCompute || code == nullptr || codeSize == 0)
        return out;
    // The asset's bytes carry no terminator.
    const std::string source(reinterpret_cast<const char*>(code), codeSize);
    GLuint shader = m_Api.CreateShader(kComputeStageGLES, source.c_str());
    if (!m_Api.CheckShader(shader))
        return out;
    GLuint program = m_Api.CreateComputeProgram(shader);
    // The shader object is not needed once the program has been built from it. Deleting it before
    // the link result is looked at releases it on both outcomes.
    m_Api.DeleteShader(shader);
    // A failed link still hands out a handle, holding -1.
    if (!m_Api.CheckProgram(program))
        ErrorString("ERROR: Unable to link compute shader!");
    // The handle can only hold a pointer, so the GL name gets a heap word of its own.
    // DestroyComputeProgram frees it and must use the same memory label.
    GLuint* word = VELKA_NEW(GLuint, kMemGfxDevice)(program);
    out->object = word;
    return out;
}

// Frees the word behind the handle as well as the GL program. Handles are also passed by value,
// and a copy kept past this call would point at freed memory.
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (!program.IsValid())
        return;
    GLuint* word = static_cast<GLuint*>(program.object);
    m_Api.DeleteProgram(*word);
    VELKA_DELETE(word, kMemGfxDevice);
    program.Reset();
}

void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle& program, ComputeShaderKernel& kernel,
                                                   dynamic_array<ComputeShaderCB>& constantBuffers,
                                                   dynamic_array<ComputeShaderParam>& looseUniforms, bool resourcesResolved)
{
    if (!program.IsValid())
        return;
    // For a program that is not live this stays as constructed, and the kernel is still resolved
    // against it below.
    ComputeReflectionGLES reflection;
    const GLuint name = ComputeProgramName(program);
    if (IsLiveComputeProgram(name))
    {
        m_Api.BindProgram(name, false);
        // The compute program has taken the place of the draw program, so all three transforms are
        // marked for the next draw to write its built-in matrices again.
        m_Transform.dirty |= TransformStateGLES::kWorldDirty | TransformStateGLES::kViewDirty | TransformStateGLES::kProjectionDirty;
        ReflectComputeProgramGLES(m_Api, name, reflection);
    }
    ResolveComputeKernelGLES(reflection, kernel, constantBuffers, looseUniforms, resourcesResolved);
}

void GfxDeviceGLES::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    for (unsigned i = 0; i < count; ++i)
    {
        // Reset even without compute support, so the caller's array holds null handles that the
        // update and destroy loops skip.
        out[i].Reset();
        if (m_CapsGLES.hasCompute)
            out[i].object = GetBufferManagerGLES().Get(sizes[i], kDataBufferConstants);
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    for (unsigned i = 0; i < count; ++i)
    {
        // Buffers return to the buffer manager they came from. The handle is reset afterwards, so
        // destroying the same array again releases nothing twice.
        if (DataBufferGLES* buffer = ComputeConstantBufferOf(buffers[i]))
            GetBufferManagerGLES().Release(buffer);
        buffers[i].Reset();
    }
}

void GfxDeviceGLES::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                                 const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    uint32_t bit = 1;
    // The mask bit rotates instead of being shifted out, so it wraps after 32 buffers: with a
    // dirtyMask of 1, buffers 0 and 32 both count as dirty.
    for (unsigned i = 0; i < count; ++i, bit = (bit << 1) | (bit >> 31))
    {
        // A block with a negative bind point is neither uploaded nor bound, and its dirty bit has
        // no effect.
        if (bindPoints[i] < 0)
            continue;
        DataBufferGLES* buffer = ComputeConstantBufferOf(buffers[i]);
        if (buffer == nullptr)
            continue;
        // The block's bytes lie inside the shader's constant data or are not sent.
        const bool inside = data != nullptr && uint64_t(offsets[i]) + sizes[i] <= dataSize;
        // With offset 64 and size 32, a dataSize of 96 passes and 95 does not. The sum is taken in
        // 64 bits so that a large offset cannot wrap round and pass. A block that is clean or
        // outside is still bound below, with the contents it already has.
        if ((dirtyMask & bit) && inside)
        {
            // Writing into a buffer that earlier GPU work still uses could stall or disturb that
            // work. The upload goes to another buffer of the same size instead, and the handle
            // must follow it or the released buffer would be bound next time.
            if (buffer->IsInUse())
            {
                GetBufferManagerGLES().Release(buffer);
                buffer = GetBufferManagerGLES().Get(sizes[i], kDataBufferConstants);
                buffers[i].object = buffer;
            }
            buffer->Upload(0, sizes[i], data + offsets[i]);
        }
        m_Api.BindUniformBuffer(bindPoints[i], buffer->GetName());
        // Marks the buffer for the in-use test of a later update, whether or not it was uploaded
        // this time.
        buffer->MarkUsed();
    }
}

void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    if (m_CapsGLES.hasCompute)
        m_Compute.CreateBuffer(buffer, count, stride, flags);
}

void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID buffer) { m_Compute.DestroyBuffer(buffer); }

// A program that is not live drops the value without an error.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t byteCount, const void* data)
{
    const GLuint name = ComputeProgramName(program);
    if (IsLiveComputeProgram(name))
        SetComputeUniformGLES(m_Api, name, parameter, byteCount, data);
}

void GfxDeviceGLES::SetComputeBufferGLES(int binding, ComputeBufferID buffer, int counterBinding, int counterOffset)
{
    if (m_CapsGLES.hasCompute)
        m_Compute.BindBuffer(m_Api, m_CounterBuffers, buffer, binding, counterBinding, counterOffset, false, true, false);
}

void GfxDeviceGLES::BindImageGLES(TextureID texture, int unit)
{
    const GLuint name = static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(texture));
    if (name == 0)
        return;
    // The texture's colour format, asked of the driver once per GL name.
    auto found = m_ImageFormats.find(texture);
    // The entry keeps the GL name it was asked for. When the texture ID has since been given
    // another GL texture, the names differ and the format is asked again.
    if (found == m_ImageFormats.end() || found->second.first != name)
    {
        // Stays -1 where the format cannot be queried by name. That result is cached too, so the
        // test is not repeated at each bind.
        int format = -1;
        if (m_CapsGLES.directStateAccess == 2 && m_Api.gl.glGetTextureLevelParameteriv)
        {
            GLint internalFormat = 0;
            m_Api.gl.glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
            // 0 would match the table's formats without a GL one.
            const int known = internalFormat != 0 ? m_Api.Translate().RenderTextureFormatFromGL(static_cast<uint32_t>(internalFormat))
                                                  : static_cast<int>(kGLNoValue);
            // A miss in the format table becomes the same -1 as a format that could not be asked,
            // so BindImage gets a single value for unknown.
            format = known == static_cast<int>(kGLNoValue) ? -1 : known;
        }
        found = m_ImageFormats.insert_or_assign(texture, std::make_pair(name, format)).first;
    }
    m_Compute.BindImage(m_Api, texture, name, found->second.second, unit);
}

void GfxDeviceGLES::ForgetComputeTextureGLES(TextureID texture)
{
    m_Compute.ForgetTexture(texture);
    // Without this a later texture under the same ID could find the old entry, and a reused GL
    // name would make it look current.
    m_ImageFormats.erase(texture);
}

// Binds what a dispatch reads and writes, in three passes: sampled textures, input buffers, then
// outputs. It must run before DispatchComputeProgram, whose flush settles the barriers owed here.
void GfxDeviceGLES::UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues,
                                           const uint32_t* textureSlots, int samplerCount, const uint32_t* samplers, int inputBufferCount,
                                           const ComputeBufferID* inputBuffers, const int* inputBufferSlots,
                                           const uint64_t* inputBufferValues, int outputCount, const ComputeBufferID* outputBuffers,
                                           const TextureID* outputTextures, const uint32_t* outputValues, const int* outputSlots,
                                           const uint64_t* outputPairs)
{
    (void)outputValues;
    if (!m_CapsGLES.hasCompute)
        return;
    DeviceStateGLES& state = GetDeviceState();
    for (int i = 0; i < textureCount; ++i)
    {
        if (textures[i] == 0)
            continue;
        const GLuint name = static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(textures[i]));
        if (name == 0)
            continue;
        // The texture may have been written as an image earlier, so a fetch barrier is owed
        // against its stamp before the kernel samples it.
        m_Compute.barriers.Owe(m_Compute.TextureStamp(textures[i]), kBarrierTextureFetchGLES);
        // The sampler sits in the high half of its word, the texture unit in the low half of the
        // slot word: a sampler word of 0x00030000 gives sampler 3, and a slot word of 0x00000001
        // gives unit 1.
        const int sampler = i < samplerCount ? static_cast<int>(samplers[i] >> 16) : kNoSamplerGLES;
        state.BindTexture(name, static_cast<int>(textureValues[i]), static_cast<int>(textureSlots[i] & 0xFFFF), sampler, true);
    }
    // GL storage buffers are writable whatever the kernel lists them as, so
    // the input ones are stamped too: a later read then waits for the writes.
    for (int i = 0; i < inputBufferCount; ++i)
        m_Compute.BindBuffer(m_Api, m_CounterBuffers, inputBuffers[i], inputBufferSlots[i], CounterPairBinding(inputBufferValues[i]),
                             CounterPairOffset(inputBufferValues[i]), false, true, true);
    for (int i = 0; i < outputCount; ++i)
    {
        const uint32_t slot = static_cast<uint32_t>(outputSlots[i]);
        // The top bit tells an image from a buffer. Slot 0x80000002 binds outputTextures[i] to
        // image unit 2, while slot 2 binds outputBuffers[i] to storage binding 2.
        if (slot & 0x80000000u)
            BindImageGLES(outputTextures[i], static_cast<int>(slot & 0x7FFFFFFFu));
        else
            m_Compute.BindBuffer(m_Api, m_CounterBuffers, outputBuffers[i], outputSlots[i], CounterPairBinding(outputPairs[i]),
                                 CounterPairOffset(outputPairs[i]), false, false, true);
    }
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z)
{
    const GLuint name = ComputeProgramName(program);
    if (!IsLiveComputeProgram(name))
        return;
    // Called for its first-use initialisation; the returned state is not needed.
    GetDeviceState();
    m_Api.BindProgram(name, false);
    m_Transform.dirty |= TransformStateGLES::kWorldDirty | TransformStateGLES::kViewDirty | TransformStateGLES::kProjectionDirty;
    // The kind of operation decides which barriers matter, so it is named before the flush. The
    // flush in turn must come before glDispatchCompute, or the kernel could read data from before
    // earlier writes.
    m_Compute.barriers.SetNextOperation(kBarrierBitsDispatchGLES);
    m_Compute.barriers.Flush(m_Api);
    m_Api.gl.glDispatchCompute(static_cast<GLuint>(x), static_cast<GLuint>(y), static_cast<GLuint>(z));
}

void GfxDeviceGLES::DrawNullGeometryIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    const ComputeBufferGLES* record = m_Compute.FindBuffer(arguments);
    if (record == nullptr || record->buffer == nullptr || !m_CapsGLES.hasIndirectDraw)
        return;
    // Arguments a dispatch wrote are read by the draw command itself.
    m_Compute.barriers.Owe(record->stamp, kBarrierCommandGLES);
    // BeforeDrawCall ends in the barrier flush, so both the debt and the kind of operation have to
    // be recorded before it runs.
    m_Compute.barriers.SetNextOperation(kBarrierBitsIndirectDrawGLES);
    BeforeDrawCall();
    m_Api.BindDrawIndirectBuffer(record->buffer->GetName());
    m_Api.DrawArraysIndirect(topology, argumentsOffset);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The cast below holds only for programs of the GLSL kind, so the kind is tested first.
    if (program == nullptr || program->m_ImplementationID != kGLSLProgramKindGLES)
        return;
    const GLuint glProgram = static_cast<GpuProgramGLES*>(program)->GetProgram();
    if (glProgram != 0)
        m_Api.SetObjectLabel(2, glProgram, 0, name);
}

// BeforeDrawCall runs this as its last step: it binds the random-write targets, then flushes the
// barriers for the draw.
void GfxDeviceGLES::BeforeDrawComputeGLES()
{
    if (!m_CapsGLES.hasCompute)
        return;
    const RandomWriteTargetsGLES& targets = m_Compute.randomWrite;
    // The bound is inclusive: a highest of 2 visits slots 0, 1 and 2. A slot holding both a
    // texture and a buffer binds the texture.
    for (int slot = 0; slot <= targets.highest; ++slot)
    {
        if (targets.textures[slot] != 0)
        {
            BindImageGLES(targets.textures[slot], slot);
            continue;
        }
        if (targets.buffers[slot] == 0)
            continue;
        // These values stand when no parameters are current or none of their buffers uses this
        // slot. Otherwise the first match supplies both.
        int counterBinding = -1;
        int counterOffset = 0;
        if (m_CurrentParams != nullptr)
            for (const BufferParameter& parameter : m_CurrentParams->GetBuffers())
                if (parameter.bindIndex == slot)
                {
                    counterBinding = parameter.value0;
                    counterOffset = parameter.value1;
                    break;
                }
        m_Compute.BindBuffer(m_Api, m_CounterBuffers, targets.buffers[slot], slot, counterBinding, counterOffset, true, false, true);
    }
    // Runs with no targets set too, because a draw can owe barriers from elsewhere, such as the
    // arguments of an indirect draw.
    m_Compute.barriers.Flush(m_Api);
}

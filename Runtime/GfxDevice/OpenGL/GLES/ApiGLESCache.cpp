/*
 * Keeps a shadow copy of the GL state next to the driver, so that a bind or switch that repeats
 * the known value costs no GL call. Most setters follow one path: check the range, compare with
 * the shadow while m_CacheEnabled is set, store the new value, then call GL. Invalidate is the
 * counterpart: it turns the comparison off, drives the context to a fixed baseline through those
 * same setters, and turns it on again. The shadow stays true only while state changes go through
 * these methods; after foreign GL code has run, Invalidate has to come first.
 */
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ContextManagerGLES.h"

namespace
{
// Each value is both the bit position in m_Capabilities and the argument to CapabilityGLES, so a
// number cannot change here alone.
enum
{
    kCapBlend = 0,
    kCapCullFace = 2,
    kCapDepthTest = 6,
    kCapDither = 7,
    kCapFramebufferSRGB = 8,
    kCapMultisample = 10,
    kCapPolygonOffsetFill = 11,
    kCapPolygonOffsetLine = 12,
    kCapScissorTest = 23,
    kCapStencilTest = 24,
    kCapSeamlessCube = 25,
};
} // namespace

// Only the program name is compared, so the tessellation flag must stay the same for a given
// program: rebinding the current one with another flag changes nothing. DrawMode reads the flag to
// choose between patches and the plain topology.
void ApiGLES::BindProgram(GLuint program, bool usesTessellation)
{
    if (m_CacheEnabled && m_Program == program)
        return;
    m_Program = program;
    m_ProgramUsesTessellation = usesTessellation ? 1u : 0u;
    gl.glUseProgram(program);
}

// The unit is not range-checked here. BindTexture depends on m_ActiveUnit to pick its slot, so a
// glActiveTexture issued elsewhere would make it record into the wrong one.
void ApiGLES::ActivateTextureUnit(int unit)
{
    if (m_CacheEnabled && m_ActiveUnit == unit)
        return;
    m_ActiveUnit = unit;
    gl.glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
}

void ApiGLES::BindTexture(GLuint texture, int dimension)
{
    // The value -1, which Invalidate stores for an unknown unit, falls back to slot 0 instead of
    // indexing before the array.
    const int unit = m_ActiveUnit >= 0 && m_ActiveUnit < kGLESTextureUnits ? m_ActiveUnit : 0;
    // The dimension is compared too, because it selects the GL target: the same name with another
    // dimension is a different bind.
    if (m_CacheEnabled && m_Textures[unit] == texture && m_TextureDimensions[unit] == dimension)
        return;
    m_Textures[unit] = texture;
    m_TextureDimensions[unit] = dimension;
    gl.glBindTexture(m_Translation->TextureTarget(dimension), texture);
}

// The order matters, since BindTexture acts on whichever unit is active. The unit stays active
// afterwards.
void ApiGLES::BindTextureOnUnit(int unit, GLuint texture, int dimension)
{
    ActivateTextureUnit(unit);
    BindTexture(texture, dimension);
}

// Sampler binds name their unit directly, so the active texture unit is neither used nor changed.
// Without the entry point the call does nothing.
void ApiGLES::BindSampler(int unit, GLuint sampler)
{
    if (unit < 0 || unit >= kGLESTextureUnits || !gl.glBindSampler)
        return;
    if (m_CacheEnabled && m_Samplers[unit] == sampler)
        return;
    m_Samplers[unit] = sampler;
    gl.glBindSampler(static_cast<GLuint>(unit), sampler);
}

// Slot and target must describe the same binding point, and the slot must lie inside m_Buffers;
// neither is checked. The shadow knows only the slot, so a mismatched pair would make later binds
// skip wrongly.
void ApiGLES::BindBufferSlot(int slot, GLenum target, GLuint buffer)
{
    if (m_CacheEnabled && m_Buffers[slot] == buffer)
        return;
    m_Buffers[slot] = buffer;
    gl.glBindBuffer(target, buffer);
}

// Binds a buffer for a data operation and returns the target to pass to the GL call that follows.
// Except on Mali, the requested index is replaced by copy-write, or by array where copy buffers
// are absent. An index buffer upload then goes through copy-write and leaves the element-array
// binding of the current vertex array alone.
GLenum ApiGLES::BindBuffer(GLuint buffer, int targetIndex)
{
    if (!m_Caps->isMali)
        targetIndex = m_Caps->hasCopyBuffer ? kGLESCopyWrite : kGLESArray;
    const GLenum target = m_Translation->BufferTarget(targetIndex);
    if (targetIndex == kGLESElementArray)
    {
        BindElementArrayBuffer(buffer);
        return target;
    }
    // The four indexed targets share the slot of their index 0.
    int slot = targetIndex;
    switch (targetIndex)
    {
    case kGLESUniform: slot = kGLESUniformSlot; break;
    case kGLESTransformFeedback: slot = kGLESTransformFeedbackSlot; break;
    case kGLESShaderStorage: slot = kGLESShaderStorageSlot; break;
    case kGLESAtomicCounter: slot = kGLESAtomicCounterSlot; break;
    default: break;
    }
    BindBufferSlot(slot, target, buffer);
    return target;
}

void ApiGLES::BindElementArrayBuffer(GLuint buffer)
{
    if (m_CacheEnabled && m_Buffers[kGLESElementArray] == buffer)
        return;
    m_Buffers[kGLESElementArray] = buffer;
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    // The element-array binding is part of the vertex array state, so a change is reported by
    // setting the low three bits of the shared dirty mask. The pointer may be null, in which case
    // nobody is told.
    if (m_VertexInputDirty)
        *m_VertexInputDirty |= 7u;
}

void ApiGLES::BindArrayBuffer(GLuint buffer) { BindBufferSlot(kGLESArray, GL_ARRAY_BUFFER, buffer); }

void ApiGLES::BindDrawIndirectBuffer(GLuint buffer) { BindBufferSlot(kGLESDrawIndirect, GL_DRAW_INDIRECT_BUFFER, buffer); }

// The slot is the first slot of the range plus the index, for example kGLESUniformSlot + 3 for
// uniform binding 3. The index must already be checked, or the write lands in a slot belonging to
// another range.
void ApiGLES::BindIndexedBuffer(int firstSlot, GLenum target, int index, GLuint buffer)
{
    const int slot = firstSlot + index;
    if (m_CacheEnabled && m_Buffers[slot] == buffer)
        return;
    m_Buffers[slot] = buffer;
    gl.glBindBufferBase(target, static_cast<GLuint>(index), buffer);
}

void ApiGLES::BindUniformBuffer(int index, GLuint buffer)
{
    // The limit is the number of slots reserved for uniform buffers; DeleteBuffer walks the same
    // 64, so both must change together. An index of 64 or more is dropped without an error.
    if (index >= 0 && index < 64)
        BindIndexedBuffer(kGLESUniformSlot, GL_UNIFORM_BUFFER, index, buffer);
}

void ApiGLES::BindTransformFeedbackBuffer(int index, GLuint buffer)
{
    if (index >= 0 && index < 4)
        BindIndexedBuffer(kGLESTransformFeedbackSlot, GL_TRANSFORM_FEEDBACK_BUFFER, index, buffer);
}

void ApiGLES::BindShaderStorageBuffer(int index, GLuint buffer)
{
    if (index >= 0 && index < 24)
        BindIndexedBuffer(kGLESShaderStorageSlot, GL_SHADER_STORAGE_BUFFER, index, buffer);
}

void ApiGLES::BindAtomicCounterBuffer(int index, GLuint buffer)
{
    if (index >= 0 && index < 8)
        BindIndexedBuffer(kGLESAtomicCounterSlot, GL_ATOMIC_COUNTER_BUFFER, index, buffer);
}

void ApiGLES::BindVertexArray(GLuint vertexArray)
{
    if (!gl.glBindVertexArray)
        return;
    if (m_CacheEnabled && m_VertexArray == vertexArray)
        return;
    m_VertexArray = vertexArray;
    // The serial counts changes to vertex input, and another vertex array brings its own
    // attributes.
    ++m_VertexInputSerial;
    gl.glBindVertexArray(vertexArray);
}

// Only the enable bit is cleared; the cached pointer in m_Attributes stays. Setting the same
// layout again later therefore costs one enable and no new pointer call.
void ApiGLES::DisableVertexAttribArray(int index)
{
    if (index < 0 || index >= kGLESAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (m_CacheEnabled && !(m_EnabledAttributes & bit))
        return;
    m_EnabledAttributes &= ~bit;
    ++m_VertexInputSerial;
    gl.glDisableVertexAttribArray(static_cast<GLuint>(index));
}

// Handles the enable bit and the pointer separately, so either one can be skipped when it already
// matches. The pointer part compares offset, stride, buffer and a key packed from kind, component
// count and type.
void ApiGLES::SetVertexAttribPointer(int index, GLuint buffer, int kind, int componentCount, int typeIndex, int stride, const void* offset)
{
    if (index < 0 || index >= kGLESAttributes)
        return;
    const uint32_t bit = 1u << index;
    if (!m_CacheEnabled || !(m_EnabledAttributes & bit))
    {
        gl.glEnableVertexAttribArray(static_cast<GLuint>(index));
        m_EnabledAttributes |= bit;
        ++m_VertexInputSerial;
    }
    const uint8_t key = AttributeFormatKeyGLES(kind, componentCount, typeIndex);
    VertexAttributeCacheGLES& cached = m_Attributes[index];
    if (m_CacheEnabled && cached.offset == offset && cached.stride == stride && cached.buffer == buffer && cached.formatKey == key)
        return;
    // Field by field: the entry has padding after the format key.
    cached.offset = offset;
    cached.stride = stride;
    cached.buffer = buffer;
    cached.formatKey = key;
    ++m_VertexInputSerial;
    // Must precede the pointer call, because GL stores the buffer bound to GL_ARRAY_BUFFER at that
    // moment in the attribute.
    BindArrayBuffer(buffer);
    const GLenum type = m_Translation->VertexType(typeIndex);
    // A component count of 0 stands for 4.
    const GLint count = componentCount == 0 ? 4 : componentCount;
    if (kind == 0 || kind == 1)
        gl.glVertexAttribPointer(static_cast<GLuint>(index), count, type, kind == 1 ? GL_TRUE : GL_FALSE, stride, offset);
    else if (kind == 2)
        gl.glVertexAttribIPointer(static_cast<GLuint>(index), count, type, stride, offset);
}

void ApiGLES::SetPatchVertices(int count)
{
    if (!gl.glPatchParameteri)
        return;
    if (m_CacheEnabled && m_PatchVertices == count)
        return;
    m_PatchVertices = count;
    gl.glPatchParameteri(GL_PATCH_VERTICES, count);
}

void ApiGLES::Enable(int capability)
{
    if (capability < 0 || capability >= kCapabilityGLESCount)
        return;
    // The shift is done in 64 bits, so capabilities from 32 upward would still get a bit of their
    // own.
    const uint64_t bit = uint64_t(1) << capability;
    if (m_CacheEnabled && (m_Capabilities & bit))
        return;
    m_Capabilities |= bit;
    gl.glEnable(CapabilityGLES(capability));
}

void ApiGLES::Disable(int capability)
{
    if (capability < 0 || capability >= kCapabilityGLESCount)
        return;
    const uint64_t bit = uint64_t(1) << capability;
    if (m_CacheEnabled && !(m_Capabilities & bit))
        return;
    m_Capabilities &= ~bit;
    gl.glDisable(CapabilityGLES(capability));
}

void ApiGLES::SetCullMode(int mode)
{
    if (m_CacheEnabled && m_CullMode == mode)
        return;
    m_CullMode = mode;
    // Mode 0 turns culling off, 1 culls front faces and 2 culls back faces. The face is set before
    // culling is enabled.
    if (mode == 0)
        Disable(kCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        gl.glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kCapCullFace);
    }
}

// Index 0 is the draw binding and any other index the read binding. Returns true only if GL was
// called. Where the translated target is plain GL_FRAMEBUFFER, GL moves both bindings, so both
// shadows follow: with draw 5 and read 3, binding 7 leaves 7 in both.
bool ApiGLES::BindFramebuffer(int targetIndex, GLuint framebuffer)
{
    // Compared whether or not the cache is on: the value is read back on Invalidate.
    GLuint& cached = targetIndex == 0 ? m_DrawFramebuffer : m_ReadFramebuffer;
    if (cached == framebuffer)
        return false;
    const GLenum target = m_Translation->FramebufferTarget(targetIndex);
    if (target == GL_FRAMEBUFFER)
        m_DrawFramebuffer = m_ReadFramebuffer = framebuffer;
    else
        cached = framebuffer;
    gl.glBindFramebuffer(target, framebuffer);
    return true;
}

void ApiGLES::SetStencilState(const StencilStateGLES* state, int reference)
{
    // States are compared by address, even with the cache off. The contents behind an applied
    // pointer must therefore not change, or the change goes unnoticed until Invalidate clears the
    // pointer.
    if (!state || (state == m_StencilState && reference == m_StencilReference))
        return;
    m_StencilState = state;
    m_StencilReference = reference;
    const uint8_t* s = state->source;
    if (s[0])
        Enable(kCapStencilTest);
    else
        Disable(kCapStencilTest);
    // Without separate functions, the front face settings apply to both faces.
    if (m_Caps->hasPackedDepthStencil && gl.glStencilFuncSeparate && gl.glStencilOpSeparate)
    {
        gl.glStencilFuncSeparate(GL_FRONT, state->frontFunction, reference, s[1]);
        gl.glStencilOpSeparate(GL_FRONT, state->frontFail, state->frontDepthFail, state->frontPass);
        gl.glStencilFuncSeparate(GL_BACK, state->backFunction, reference, s[1]);
        gl.glStencilOpSeparate(GL_BACK, state->backFail, state->backDepthFail, state->backPass);
    }
    else
    {
        gl.glStencilFunc(state->frontFunction, reference, s[1]);
        gl.glStencilOp(state->frontFail, state->frontDepthFail, state->frontPass);
    }
    gl.glStencilMask(s[2]);
}

// Puts the current context into a known baseline and makes the shadow agree with it. A context
// must be current on the calling thread.
void ApiGLES::Invalidate(const ContextManagerGLES* contexts)
{
    const GraphicsCapsGLES& caps = *m_Caps;
    const bool core = caps.level >= 6;

    // 1.
    m_Context = wglGetCurrentContext();
    // With the comparison off, the setters below reach the driver even where the shadow already
    // holds the value.
    m_CacheEnabled = false;
    ++m_VertexInputSerial;
    m_Capabilities = 0;

    // 2.
    gl.glDisable(GL_DEPTH_TEST);
    Disable(kCapBlend);
    Disable(kCapStencilTest);
    Disable(kCapPolygonOffsetFill);
    Disable(kCapScissorTest);
    // Capability tests keep enums away from a context that does not know them, which would raise a
    // GL error.
    if (caps.hasSRGBWriteControl)
        Disable(kCapFramebufferSRGB);
    Enable(kCapDither);
    if (core && caps.hasMultisample)
        Enable(kCapMultisample);
    if (caps.hasSeamlessCubemap)
        Enable(kCapSeamlessCube);

    // 3.
    gl.glDepthFunc(GL_NEVER);
    gl.glDepthMask(GL_FALSE);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
        gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    gl.glStencilMask(255);
    // No real state has a null address, so the next SetStencilState is applied in full.
    m_StencilState = nullptr;
    m_StencilReference = -1;

    // 4.
    m_CullMode = 2;
    gl.glCullFace(GL_BACK);
    Enable(kCapCullFace);
    gl.glFrontFace(GL_CW);

    // 5.
    if (caps.hasPolygonMode && gl.glPolygonMode)
    {
        m_Wireframe = false;
        Disable(kCapPolygonOffsetLine);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // 6.
    std::fill(std::begin(m_Samplers), std::end(m_Samplers), kGLUnknown);
    const int units = std::min<int>(kGLESTextureUnits, caps.textureUnitCount);
    if (caps.hasSamplerObjects && gl.glBindSampler)
        for (int i = 0; i < units; ++i)
            BindSampler(i, 0);

    // 12 comes before 7: the element-array binding and the attribute state
    // below belong to whichever vertex array is bound, a plug-in's too, so
    // the context's own is bound first. Without a context table the array
    // last known stays.
    if (contexts != nullptr)
        m_DefaultVertexArray = contexts->GetCurrentVertexArray();
    if (caps.hasVertexArrayObject && gl.glBindVertexArray)
    {
        m_VertexArray = m_DefaultVertexArray;
        gl.glBindVertexArray(m_DefaultVertexArray);
    }

    // 7.
    for (int slot = kGLESElementArray; slot <= kGLESQuery; ++slot)
        m_Buffers[slot] = kGLUnknown;
    BindElementArrayBuffer(0);
    BindArrayBuffer(0);
    if (caps.hasQueryBuffer)
        BindBufferSlot(kGLESQuery, GL_QUERY_BUFFER, 0);
    if (caps.hasIndirectParameter)
        BindBufferSlot(kGLESParameter, GL_PARAMETER_BUFFER_ARB, 0);
    if (caps.hasIndirectDraw)
        BindDrawIndirectBuffer(0);
    if (caps.hasCopyBuffer)
    {
        BindBufferSlot(kGLESCopyRead, GL_COPY_READ_BUFFER, 0);
        BindBufferSlot(kGLESCopyWrite, GL_COPY_WRITE_BUFFER, 0);
    }
    if (gl.glBindBufferBase)
    {
        for (int i = 0; i < std::min(caps.uniformBufferCount, 64); ++i)
            BindUniformBuffer(i, 0);
        m_PatchVertices = -1;
        for (int i = 0; i < std::min(caps.transformFeedbackCount, 4); ++i)
            BindTransformFeedbackBuffer(i, 0);
        if (caps.shaderStorageCount > 0)
        {
            for (int i = 0; i < std::min(caps.shaderStorageCount, 24); ++i)
                BindShaderStorageBuffer(i, 0);
            for (int i = 0; i < std::min(caps.atomicCounterCount, 8); ++i)
                BindAtomicCounterBuffer(i, 0);
            BindBufferSlot(kGLESDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER, 0);
        }
    }
    m_PatchVertices = -1;

    // 8.
    m_Program = 0;
    m_ProgramUsesTessellation = 0;
    gl.glUseProgram(0);

    // 9.
    m_ActiveUnit = -1;
    // Counts down so that unit 0 is the active one at the end.
    for (int unit = caps.textureUnitCount - 1; unit >= 0; --unit)
    {
        if (unit >= kGLESTextureUnits)
            continue;
        ActivateTextureUnit(unit);
        BindTexture(0, 2);
    }

    // 10.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 11.
    m_DrawFramebuffer = static_cast<GLuint>(GetInteger(GL_FRAMEBUFFER_BINDING));
    m_ReadFramebuffer = caps.hasSeparateDrawRead ? static_cast<GLuint>(GetInteger(GL_READ_FRAMEBUFFER_BINDING)) : m_DrawFramebuffer;

    // 13.
    for (int i = 0; i < std::min(caps.attributeCount, static_cast<int>(kGLESAttributes)); ++i)
        gl.glDisableVertexAttribArray(static_cast<GLuint>(i));
    // The enable mask and the cached pointers are cleared together with the driver's arrays, so
    // the next SetVertexAttribPointer enables its attribute again.
    m_EnabledAttributes = 0;
    std::memset(m_Attributes, 0, sizeof(m_Attributes));
    ++m_VertexInputSerial;

    // 14.
    m_CacheEnabled = true;
}

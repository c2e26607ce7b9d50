// The GLES/core device's state objects, transforms, program binding and draws.
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GpuProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/UniformsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/VertexAttributesGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
// Engine kind of the GLSL programs of this device.
constexpr int kGpuProgramKindGLES = 6;

// What one attribute set-up needs, handed through DrawRangesGLES as an untyped pointer. It points
// at locals of DrawBuffers, so it is valid only while that call runs.
struct DrawAttributesGLES
{
    GfxDeviceGLES* device;
    const VertexDeclarationGLES* declaration;
    const VertexStreamGLES* streams;
    int streamCount;
    const ChannelAssigns* channels;
};

// Gives 0, GL's name for no buffer, both for a null buffer and for one without storage.
GLuint VertexBufferNameGLES(const VertexBuffer* buffer)
{
    const VertexBufferGLES* gles = static_cast<const VertexBufferGLES*>(buffer);
    return gles != nullptr && gles->storage.buffer != nullptr ? gles->storage.buffer->GetName() : 0;
}

// Callback form of GetDefaultVertexStream; user must be the device.
VertexStreamGLES DefaultStreamGLES(void* user, int type, int vertexCount)
{
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(user);
    const VertexStreamSource source = device->GetDefaultVertexStream(type, vertexCount);
    return VertexStreamGLES{VertexBufferNameGLES(source.buffer), source.stride};
}

// The device whose CreateGpuProgram runs.
GfxDeviceGLES* s_ProgramDevice = nullptr;

// DrawRangesGLES calls this back with the vertices a draw needs, and user must be the
// DrawAttributesGLES of the running DrawBuffers.
void SetupDrawAttributesGLES(void* user, int firstVertex, int vertexCount)
{
    const DrawAttributesGLES& draw = *static_cast<const DrawAttributesGLES*>(user);
    draw.device->SetupVertexInputGLES(draw.declaration, draw.streams, draw.streamCount, *draw.channels, firstVertex, vertexCount);
}

// The default-stream source of one set-up, noting whether it was asked.
struct NotedDefaultStreamsGLES
{
    GfxDeviceGLES* device;
    // Starts false and is set by NotedDefaultStreamGLES. Once true, SetupVertexInputGLES does not
    // remember the set-up.
    bool asked;
};

VertexStreamGLES NotedDefaultStreamGLES(void* user, int type, int vertexCount)
{
    NotedDefaultStreamsGLES& noted = *static_cast<NotedDefaultStreamsGLES*>(user);
    noted.asked = true;
    return DefaultStreamGLES(noted.device, type, vertexCount);
}
} // namespace

// Sets up the vertex attributes, or returns early when the last set-up already matches. The
// declaration is compared by address, the streams by buffer name and stride.
void GfxDeviceGLES::SetupVertexInputGLES(const VertexDeclarationGLES* declaration, const VertexStreamGLES* streams, int streamCount,
                                         const ChannelAssigns& channels, int firstVertex, int vertexCount)
{
    LastVertexInputGLES& last = m_LastVertexInput;
    // The serial ties the remembered set-up to the API's vertex input: once it has moved on, the
    // input may have changed elsewhere and the other fields prove nothing. vertexCount is not
    // compared, which is acceptable only because set-ups that asked for a default stream, whose
    // request depends on it, are not remembered.
    if (last.apiSerial == m_Api.GetVertexInputSerial() && last.declaration == declaration && last.streamCount == streamCount &&
        last.firstVertex == firstVertex && last.channels == channels)
    {
        bool same = true;
        for (int i = 0; i < streamCount && same; ++i)
            same = last.streams[i].buffer == streams[i].buffer && last.streams[i].stride == streams[i].stride;
        if (same)
            return;
    }
    ++m_VertexInputSetups;
    NotedDefaultStreamsGLES defaults{this, false};
    SetupVertexAttributesGLES(m_Api, m_CapsGLES.attributeCount, channels, declaration->channels, streams, firstVertex, streamCount,
                              vertexCount, DefaultVertexStreamsGLES{&NotedDefaultStreamGLES, &defaults});
    if (defaults.asked || streamCount > kMaxVertexStreamsGLES)
    {
        // Serial 0 marks the remembered set-up as unusable, as ResetDeviceStateGLES does too.
        // Without it, a draw with more vertices could reuse a default stream made for fewer.
        last.apiSerial = 0;
        return;
    }
    // Read after the set-up, so that any change the set-up itself made to the serial is included
    // and the next identical draw can match.
    last.apiSerial = m_Api.GetVertexInputSerial();
    last.declaration = declaration;
    last.streamCount = streamCount;
    last.firstVertex = firstVertex;
    for (int i = 0; i < streamCount; ++i)
        last.streams[i] = streams[i];
    last.channels = channels;
}

// The signature has no room for a device, so it comes from s_ProgramDevice, which CreateGpuProgram
// sets around its call. Outside such a call the result is null.
GpuProgram* CreateGpuProgramOfDeviceGLES(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput& output)
{
    if (s_ProgramDevice == nullptr)
        return nullptr;
    const GraphicsCapsGLES& caps = s_ProgramDevice->GetCapsGLES();
    GlslProgramCapsGLES programCaps;
    programCaps.level = caps.level;
    programCaps.hasVertexTextures = caps.hasVertexTextures;
    // From level 6 up, highp in fragment shaders is taken as given: level 6 with hasHighpFragment
    // false still yields true.
    programCaps.hasHighpFragment = caps.hasHighpFragment || caps.level >= 6;
    programCaps.hasProgramBinary = caps.hasProgramBinary;
    programCaps.hasGeometryShaders = caps.hasGeometryShaders;
    programCaps.hasTessellation = caps.hasTessellation;
    programCaps.hasUniformBuffers = caps.hasUniformBuffers;
    programCaps.maxVertexAttribs = caps.attributeCount;
    programCaps.textureUnitCount = caps.textureUnitCount;
    return CreateGpuProgramGLES(s_ProgramDevice->GetApi(), programCaps, text, output, nullptr);
}

DeviceStateGLES& GfxDeviceGLES::GetDeviceState()
{
    // Made on first use: the context and the API object exist by then.
    if (!m_DeviceStateReady)
    {
        // Set before Init, so that a nested GetDeviceState call would not start a second
        // initialisation.
        m_DeviceStateReady = true;
        m_DeviceState.Init(false);
    }
    return m_DeviceState;
}

// Drops what the device remembers about GL's state, so that later calls send their state again
// instead of being skipped as repeats. The current program is cleared too and has to be set again
// before a draw can use its parameters.
void GfxDeviceGLES::ResetDeviceStateGLES()
{
    m_RasterRequestGLES = nullptr;
    // -1 equals neither 0 nor 1, so the next SetSRGBWrite cannot be skipped as already applied.
    m_SRGBWriteAppliedGLES = -1;
    m_CurrentProgram = nullptr;
    m_CurrentParams = nullptr;
    m_Transform.dirty |= TransformStateGLES::kWorldDirty | TransformStateGLES::kViewDirty | TransformStateGLES::kProjectionDirty;
    // A device state that was not made yet needs no reset; GetDeviceState will initialise it when
    // it is first wanted.
    if (m_DeviceStateReady)
        m_DeviceState.Reset(false);
    m_LastVertexInput.apiSerial = 0;
}

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state) { return GetDeviceState().GetBlendState(state); }
const DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state) { return GetDeviceState().GetDepthState(state); }
const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return GetDeviceState().GetStencilState(state);
}
const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state) { return GetDeviceState().GetRasterState(state); }

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    // What gets applied depends on the framebuffer's first colour surface as well as on the state,
    // so the target should be in place before this call.
    DeviceStateGLES& device = GetDeviceState();
    const DeviceBlendStateGLES* blend = static_cast<const DeviceBlendStateGLES*>(state);
    const FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    const RenderSurfaceGLES* first = framebuffer != nullptr ? framebuffer->CurrentSet().FirstColor() : nullptr;
    if (first != nullptr && IsPlaceholderSurfaceGLES(first))
    {
        // Nothing may be written to a colour surface without storage.
        const DeviceBlendStateGLES* source = blend != nullptr ? blend : device.CurrentBlend();
        // A null request falls back on the blend state in force. With neither there is nothing to
        // derive a silent state from.
        if (source == nullptr)
            return;
        GfxBlendState silent = source->sourceState;
        // Only the write mask of a copy is cleared. The shared source state stays as it is, and
        // the copy is looked up like any other state.
        silent.renderTargetWriteMask = 0;
        device.ApplyBlendState(device.GetBlendState(silent), gGraphicsCaps.hasBlendMinMax);
        return;
    }
    // Null leaves the blend state as it is, unlike the placeholder case above, where the current
    // state is silenced.
    if (blend == nullptr)
        return;
    // A state that writes no colour shares the one made for that.
    if (blend->sourceState.renderTargetWriteMask == 0 && blend->sourceState.srcBlend == 0 && blend->sourceState.dstBlend == 0 &&
        blend->sourceState.srcBlendAlpha == 0 && blend->sourceState.dstBlendAlpha == 0)
        blend = device.NoColorOutputBlend();
    device.ApplyBlendState(blend, gGraphicsCaps.hasBlendMinMax);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    DeviceStateGLES& device = GetDeviceState();
    if (state == nullptr)
        return;
    m_RasterRequestGLES = state;
    const DeviceRasterStateGLES* raster = static_cast<const DeviceRasterStateGLES*>(state);
    // kCullUnknown stands for no forced mode. A state that already culls as forced needs no second
    // lookup.
    if (GetForceCullMode() != kCullUnknown && raster->sourceState.cullMode != GetForceCullMode())
    {
        GfxRasterState forced = raster->sourceState;
        forced.cullMode = GetForceCullMode();
        raster = device.GetRasterState(forced);
    }
    const float bias = GetGlobalDepthBias();
    const float slope = GetGlobalSlopeDepthBias();
    if (bias != 0.0f || slope != 0.0f)
    {
        // Starts from the state the culling step left, so a forced cull mode and a global bias
        // both end up in the applied state.
        GfxRasterState offset = raster->sourceState;
        // The sum is made in float and cut towards zero: a depth bias of 2 with a global bias of
        // -0.5 gives 1.5 and is stored as 1. The slope bias below keeps its fraction.
        offset.depthBias = static_cast<int32_t>(std::trunc(static_cast<float>(offset.depthBias) + bias));
        offset.slopeScaledDepthBias += slope;
        raster = device.GetRasterState(offset);
    }
    device.ApplyRasterState(raster);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    DeviceStateGLES& device = GetDeviceState();
    // A depth surface without storage cannot take depth tests or writes.
    const FrameBufferGLES* framebuffer = GetFrameBufferGLES();
    // The default depth state replaces the requested one here, even if the request was null.
    if (framebuffer != nullptr && framebuffer->CurrentSet().depth != nullptr && IsPlaceholderSurfaceGLES(framebuffer->CurrentSet().depth))
        state = device.DefaultDepth();
    device.ApplyDepthState(static_cast<const DeviceDepthStateGLES*>(state));
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    GetDeviceState().ApplyStencilState(static_cast<const DeviceStencilStateGLES*>(state), stencilRef);
}

void GfxDeviceGLES::SetNegativeScaleCulling(bool enable)
{
    if (enable == m_NegativeScaleGLES)
        return;
    m_NegativeScaleGLES = enable;
    // The winding is clockwise when the two flags agree. With both off it is GL_CW, turning one on
    // gives GL_CCW, and turning on the other flips it back to GL_CW.
    m_Api.gl.glFrontFace(GetUserBackfaceMode() == m_NegativeScaleGLES ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    m_UserBackfaceMode = enable;
    // Must follow the same rule as SetNegativeScaleCulling, since either flag may be the last to
    // change and each call sets the winding for both.
    m_Api.gl.glFrontFace(m_UserBackfaceMode == m_NegativeScaleGLES ? GL_CW : GL_CCW);
}

// The last requested raster state is applied again, so the new mode takes effect at once. Before
// any SetRasterState call the mode is only stored and takes effect with the first one.
void GfxDeviceGLES::SetForceCullMode(CullMode mode)
{
    m_ForcedCullMode = mode;
    GetDeviceState();
    if (m_RasterRequestGLES != nullptr)
        SetRasterState(m_RasterRequestGLES);
}

namespace
{
constexpr int kCapabilityFramebufferSRGBGLES = 8;

// The current set has no sRGB colour surface and is not the back buffer.
bool TargetRefusesSRGBGLES(const FrameBufferGLES* framebuffer)
{
    // With no framebuffer to inspect, the request is left as it is.
    if (framebuffer == nullptr)
        return false;
    const RenderTargetSetGLES& set = framebuffer->CurrentSet();
    const RenderSurfaceGLES* first = set.FirstColor();
    if (first != nullptr && first->backBuffer)
        return false;
    // One sRGB surface among the colour targets is enough to allow encoding.
    for (int i = 0; i < set.colorCount; ++i)
        if (set.color[i] != nullptr && (set.color[i]->createFlags & kSurfaceCreateSRGB) != 0)
            return false;
    // A set without colour surfaces ends here as well, so a depth-only target counts as refusing.
    return true;
}
} // namespace

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    GetDeviceState();
    // Stored as asked, even when the control is missing or the target turns the request down
    // below. GetSRGBWrite weighs it against the capability's real state.
    m_SRGBWriteRequestGLES = enable;
    if (!m_CapsGLES.hasSRGBWriteControl)
        return;
    // Some drivers encode into linear targets too: keep those unencoded.
    if (m_CapsGLES.sRGBWriteNeedsSRGBTarget && enable && TargetRefusesSRGBGLES(GetFrameBufferGLES()))
        enable = false;
    // Compared after the target test, so an enable that was turned down counts as off and costs no
    // GL call if encoding is off already.
    if (m_SRGBWriteAppliedGLES == int(enable))
        return;
    m_SRGBWriteAppliedGLES = enable ? 1 : 0;
    if (enable)
        m_Api.Enable(kCapabilityFramebufferSRGBGLES);
    else
        m_Api.Disable(kCapabilityFramebufferSRGBGLES);
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    // All three must hold: a request that a linear target turned down reads as false, because the
    // capability itself is off.
    return m_CapsGLES.hasSRGBWriteControl && m_Api.IsCapabilityEnabled(kCapabilityFramebufferSRGBGLES) && m_SRGBWriteRequestGLES;
}

void GfxDeviceGLES::SetTextures(ShaderType, int count, const GfxTextureParam* textures)
{
    DeviceStateGLES& device = GetDeviceState();
    const TextureIdMap& map = GetTextureIdMap();
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& entry = textures[i];
        const GLuint name = static_cast<GLuint>(map.QueryNativeTexture(entry.texture));
        const auto known = m_TextureDimensionsGLES.find(entry.texture);
        // The dimension recorded for the texture is used when there is one. An ID without a GL
        // texture is bound as name 0 with the 2D dimension.
        const int dimension = name != 0 && known != m_TextureDimensionsGLES.end() ? known->second : int(kTexDim2D);
        // This device's samplers come from the texture's own parameters.
        device.BindTexture(name, dimension, entry.textureUnit, 4, m_CapsGLES.hasCompute);
    }
}

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix) { m_Transform.SetWorld(matrix); }
void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix) { m_Transform.SetView(matrix); }
void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix) { m_Transform.SetProjection(matrix); }

const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix() const
{
    // Keep the dirty bits for the built-in parameters: only the product is refreshed here.
    const uint32_t dirty = m_Transform.dirty;
    m_Transform.UpdateWorldView();
    m_Transform.dirty = dirty;
    return m_Transform.worldView;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelsLayout& layout)
{
    return m_VertexDeclarationsGLES.GetVertexDecl(layout);
}

GpuProgram* GfxDeviceGLES::CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output)
{
    GetDeviceState();
    // The installed creator makes the program for this device, during this call only.
    GfxDeviceGLES* const previousDevice = s_ProgramDevice;
    // The earlier value is put back after the call instead of null, so that a creation nested
    // inside another leaves the outer one its own device.
    s_ProgramDevice = this;
    GpuProgram* program = CreateGpuProgramForDevice(*this, source, output);
    s_ProgramDevice = previousDevice;
    // The blocks' shared buffers belong to the device that made the program,
    // installed or not (registering again changes nothing).
    if (program != nullptr && output.GetParams() != nullptr)
        for (const ConstantBuffer& block : output.GetParams()->GetConstantBuffers())
            RegisterConstantBuffer(block.name, block.size);
    return program;
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The current pointers are cleared before the program is deleted, because draws,
    // IsShaderActive and SetShaderProperties read through m_CurrentProgram.
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = nullptr;
        m_CurrentParams = nullptr;
    }
    // CreateGpuProgramGLES makes its programs with new.
    if (program->m_ImplementationID == kGpuProgramKindGLES)
        delete program;
    else
        GfxDevice::DestroyGpuProgram(program);
}

bool GfxDeviceGLES::IsShaderActive(ShaderType stage) const
{
    // One GL program carries all stages, so vertex and fragment count as active whenever a program
    // is current. The geometry, hull and domain stages are asked of the program, and any other
    // stage is reported as inactive.
    const GpuProgramGLES* program = static_cast<const GpuProgramGLES*>(m_CurrentProgram);
    if (program == nullptr)
        return false;
    switch (stage)
    {
    case kShaderVertex:
    case kShaderFragment: return true;
    case kShaderGeometry: return program->HasGeometry();
    case kShaderHull: return program->HasHull();
    case kShaderDomain: return program->HasDomain();
    default: return false;
    }
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const params[kShaderTypeCount],
                                         const uint8_t* const paramBuffers[kShaderTypeCount])
{
    GetDeviceState();
    // The GL program sits in the vertex stage.
    GpuProgram* program = programs[kShaderVertex];
    // A program of another kind, or one without parameters, leaves nothing current: BeforeDrawCall
    // then writes no built-in matrices and SetShaderProperties returns at once.
    if (program == nullptr || program->m_ImplementationID != kGpuProgramKindGLES || params[kShaderVertex] == nullptr)
    {
        m_CurrentProgram = nullptr;
        m_CurrentParams = nullptr;
        return;
    }
    // Only the pointers are kept, so the program and its parameters must stay alive for as long as
    // they are current.
    m_CurrentProgram = program;
    m_CurrentParams = params[kShaderVertex];
    // Through the device: the textures and storage buffers of the packed values are bound too.
    static_cast<GpuProgramGLES*>(program)->ApplyParameters(*m_CurrentParams, paramBuffers[kShaderVertex], this);
    // The new program's matrix uniforms may hold values from its last use, so all three transforms
    // are marked for BeforeDrawCall to write.
    m_Transform.dirty |= TransformStateGLES::kWorldDirty | TransformStateGLES::kViewDirty | TransformStateGLES::kProjectionDirty;
}

// Every draw of this device goes through here first. Pending framebuffer work comes first, then
// the built-in matrices, the uniform buffers, and last the random-write targets with the barrier
// flush.
void GfxDeviceGLES::BeforeDrawCall()
{
    GetDeviceState();
    if (FrameBufferGLES* framebuffer = GetFrameBufferGLES())
        framebuffer->ApplyPending();
    if (m_CurrentParams != nullptr)
        WriteBuiltinMatricesGLES(m_Api, m_CurrentParams->GetBuiltinMatrices(), m_Transform, m_CurrentParams, &m_UniformBuffersGLES);
    else
        m_Transform.UpdateWorldView();
    // Runs after the matrices, because those can be written into these uniform buffers and would
    // otherwise miss this draw.
    if (m_UniformBuffersGLES.Count() != 0)
        m_UniformBuffersGLES.Apply(m_Api);
    BeforeDrawComputeGLES();
}

void GfxDeviceGLES::DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                                const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                const ChannelAssigns& channels)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    VertexStreamGLES gles[kMaxVertexStreamsGLES];
    // A negative count becomes 0, and streams beyond kMaxVertexStreamsGLES are left out because
    // the local array has no room for them.
    const int count = streamCount < 0 ? 0 : streamCount > kMaxVertexStreamsGLES ? kMaxVertexStreamsGLES : streamCount;
    for (int i = 0; i < count; ++i)
        gles[i] = VertexStreamGLES{VertexBufferNameGLES(streams[i].buffer), streams[i].stride};
    DrawAttributesGLES draw{this, VertexDeclarationGLES::FromHandle(declaration), gles, count, &channels};
    // Must come before the ranges are drawn, since it sends the matrices, uniform buffers and
    // barriers they depend on.
    BeforeDrawCall();

    const GpuProgramGLES* program = m_CurrentProgram != nullptr ? static_cast<const GpuProgramGLES*>(m_CurrentProgram) : nullptr;
    // -1 tells DrawRangesGLES that there is no geometry stage; otherwise it receives the primitive
    // type that stage takes as input.
    const int geometryInput = program != nullptr && program->HasGeometry() ? static_cast<int>(program->GetGeometryInputPrimitive()) : -1;
    IndexBufferGLES* indices = static_cast<IndexBufferGLES*>(indexBuffer);
    const GLuint indexName = indices != nullptr && indices->storage.buffer != nullptr ? indices->storage.buffer->GetName() : 0;
    DrawRangesGLES(m_Api, indexName, ranges, rangeCount, AttributeSetupGLES{&SetupDrawAttributesGLES, &draw}, geometryInput,
                   &GetFrameStats());

    // The index and vertex buffers are marked once the draws are issued, so that code asking
    // whether a buffer is in use takes these draws into account.
    if (indices != nullptr && indices->storage.buffer != nullptr)
        indices->storage.buffer->MarkUsed();
    for (int i = 0; i < count; ++i)
    {
        const VertexBufferGLES* vertices = static_cast<const VertexBufferGLES*>(streams[i].buffer);
        if (vertices != nullptr && vertices->storage.buffer != nullptr)
            vertices->storage.buffer->MarkUsed();
    }
}

// No vertex streams are set up, so the vertex shader has to produce its vertices without relying
// on them.
void GfxDeviceGLES::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    BeforeDrawCall();
    m_Api.DrawArrays(topology, 0, vertexCount, instanceCount);
}

// Writes a block's values over those of the current program, so it has to follow
// SetShadersThreadable, which applies the program's own values. Properties the program has no
// match for are ignored.
void GfxDeviceGLES::SetShaderProperties(const MaterialPropertyBlock& properties)
{
    GpuProgramGLES* program = static_cast<GpuProgramGLES*>(m_CurrentProgram);
    if (program == nullptr || m_CurrentParams == nullptr || program->GetProgram() == 0)
        return;
    // glUniform calls act on the program in use, so this one must be made current before the loop
    // writes anything.
    program->MakeCurrent();
    const float* values = properties.GetBufferBegin();
    const size_t valueCount = static_cast<size_t>(properties.GetBufferEnd() - values);
    for (const MaterialPropertyBlock::Property* p = properties.GetPropertiesBegin(); p != properties.GetPropertiesEnd(); ++p)
    {
        const size_t floats = static_cast<size_t>(p->rows) * p->cols;
        // Skips a property that would read past the value buffer. With 10 values, offset 8 and a 1
        // x 4 property, 4 exceeds the 2 left and it is skipped. The offset is tested first because
        // the subtraction is unsigned and would wrap for an offset beyond the end.
        if (p->offset > valueCount || floats > valueCount - p->offset)
            continue;
        const float* value = values + p->offset;
        if (p->texDim != 0)
        {
            // Name and dimension must both match, so a 2D texture is not bound where the shader
            // expects a cube map.
            for (const TextureParameter& texture : m_CurrentParams->GetTextures())
                if (texture.name == p->name.index && texture.dimension == static_cast<TextureDimension>(p->texDim))
                {
                    static_assert(sizeof(TextureID) == sizeof(float), "a texture takes one value slot");
                    TextureID id;
                    std::memcpy(&id, value, sizeof(id));
                    const GfxTextureParam param = {texture.unit, texture.sampler, id};
                    // SetTextures ignores its stage argument, so the fragment stage stands in for
                    // whichever stage samples the texture.
                    SetTextures(kShaderFragment, 1, &param);
                    break;
                }
            continue;
        }
        // Vectors (one row) and 4 x 4 matrices reach a uniform of the same kind; other shapes are ignored.
        const bool vector = p->rows == 1;
        const bool matrix = p->rows == 4 && p->cols == 4;
        if (!vector && !matrix)
            continue;
        for (const ValueParameter& uniform : m_CurrentParams->GetValues())
        {
            if (uniform.name != p->name.index)
                continue;
            // The name has been found but its kind differs, so the search ends and the property is
            // dropped.
            if (uniform.isMatrix != matrix)
                break;
            if (vector)
            {
                // Components the property lacks stay zero and those past the fourth are cut off: a
                // 1 x 2 property of 5 and 7 becomes 5, 7, 0, 0.
                float v[4] = {};
                std::memcpy(v, value, sizeof(float) * (p->cols < 4 ? p->cols : 4));
                // Vectors go through the program's own uniform cache, while matrices are sent
                // straight to GL below.
                SetUniformCached(m_Api, program->m_UniformCache, program->m_UniformCacheEntries, uniform.type, uniform.index,
                                 uniform.colCount, v);
            }
            else
                m_Api.gl.glUniformMatrix4fv(uniform.index, 1, GL_FALSE, value);
            break;
        }
    }
}

void GfxDeviceGLES::RegisterConstantBuffer(int nameIndex, int size) { m_UniformBuffersGLES.GetOrCreate(m_Api, nameIndex, size); }

void GfxDeviceGLES::BlendBarrier()
{
    // Coherent advanced blending orders overlapping fragments by itself, so the barrier is issued
    // only where that is not available. The pointer test covers a context that did not supply the
    // function.
    if (m_CapsGLES.hasAdvancedBlend && !m_CapsGLES.hasAdvancedBlendCoherent && m_Api.gl.glBlendBarrierKHR != nullptr)
        m_Api.gl.glBlendBarrierKHR();
}

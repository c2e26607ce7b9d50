// The Direct3D 11 device's programs: creation, binding per stage and the
// constant buffers they read.
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"

namespace
{
// The casts are unchecked, so the shader must be of the kind its stage expects. Null unbinds the
// stage.
void SetStageShader(ID3D11DeviceContext* context, int stage, ID3D11DeviceChild* shader)
{
    switch (stage)
    {
    case kShaderVertex: context->VSSetShader(static_cast<ID3D11VertexShader*>(shader), nullptr, 0); break;
    case kShaderFragment: context->PSSetShader(static_cast<ID3D11PixelShader*>(shader), nullptr, 0); break;
    case kShaderGeometry: context->GSSetShader(static_cast<ID3D11GeometryShader*>(shader), nullptr, 0); break;
    case kShaderHull: context->HSSetShader(static_cast<ID3D11HullShader*>(shader), nullptr, 0); break;
    case kShaderDomain: context->DSSetShader(static_cast<ID3D11DomainShader*>(shader), nullptr, 0); break;
    default: break;
    }
}
} // namespace

// Forgets what the device believes is bound, so that the next draw sets it all again instead of
// skipping it as unchanged. Transforms go back to identity as well.
void GfxDeviceD3D11::InvalidateState()
{
    GfxDeviceNull::InvalidateState();
    m_ConstantBuffers.ForgetBindings();
    m_CurrentBlend = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    // Null can't stand for unknown in the state pointers, so these flags say whether they can be
    // compared at all.
    m_BlendKnown = m_DepthStencilKnown = m_RasterizerKnown = false;
    m_DepthStencilDirty = m_RasterizerDirty = true;
    m_World = m_Projection = m_WorldView = Matrix4x4f::identity;
    m_BuiltinParams.GetMatrix(kShaderMatView) = Matrix4x4f::identity;
    m_BuiltinParams.GetMatrix(kShaderMatProj) = Matrix4x4f::identity;
    m_BuiltinParams.GetMatrix(2) = Matrix4x4f::identity;
    m_WorldViewDirty = true;
    m_InputLayout = nullptr;
    m_InputLayoutKnown = false;
    m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    m_InputSignature = nullptr;
    std::memset(m_BoundTextures, 0, sizeof(m_BoundTextures));
    std::memset(m_BoundSamplerTextures, 0, sizeof(m_BoundSamplerTextures));
    m_Textures.ForgetSamplerBindings();
    // Unknown, so that the next program at each stage is set again.
    for (ID3D11DeviceChild*& shader : m_AppliedShaders)
        shader = reinterpret_cast<ID3D11DeviceChild*>(~uintptr_t(0));
}

GpuProgram* GfxDeviceD3D11::CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output)
{
    return GfxDevice::CreateGpuProgram(source, output);
}

// Removes each reference to the program before it is destroyed; draws would otherwise read a
// dangling pointer in SetTopology or WriteBuiltinMatrices.
void GfxDeviceD3D11::DestroyGpuProgram(GpuProgram* program)
{
    const D3D11Shader* shader = dynamic_cast<const D3D11Shader*>(program);
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
    {
        if (m_StagePrograms[stage] == program)
        {
            m_StagePrograms[stage] = nullptr;
            m_StageParams[stage] = nullptr;
        }
        // A later shader may take the released one's address.
        if (shader != nullptr && shader->GetShader() != nullptr && m_AppliedShaders[stage] == shader->GetShader())
            m_AppliedShaders[stage] = reinterpret_cast<ID3D11DeviceChild*>(~uintptr_t(0));
    }
    // Has to be last, as the loop above still asks the program for its shader.
    GfxDevice::DestroyGpuProgram(program);
}

// Binds one program per stage and lets each write its values into the constant buffer set. Nothing
// is uploaded here: BeforeDrawCall does that, after the built-in matrices are added.
void GfxDeviceD3D11::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                          const GpuProgramParameters* const params[kShaderTypeCount],
                                          const uint8_t* const paramBuffers[kShaderTypeCount])
{
    ID3D11DeviceContext* context = GetD3D11Context();
    D3D11ProgramApplyContext apply;
    apply.device = this;
    apply.constantBuffers = &m_ConstantBuffers;
    // The callback captures nothing, so the device reaches it through the user pointer set below.
    apply.bindBuffer = [](void* user, ShaderType stage, int bindIndex, ComputeBufferID id) {
        static_cast<GfxDeviceD3D11*>(user)->SetStageComputeBuffer(stage, bindIndex, id);
    };
    apply.user = this;
    m_InputSignature = nullptr;
    for (int s = kShaderVertex; s <= kShaderDomain; ++s)
    {
        const ShaderType stage = static_cast<ShaderType>(s);
        // A program of another kind or one that failed binds no shader.
        const D3D11Shader* program = dynamic_cast<const D3D11Shader*>(programs[s]);
        if (program != nullptr && program->IsFailed())
            program = nullptr;
        ID3D11DeviceChild* shader = program != nullptr ? program->GetShader() : nullptr;
        // Skips stages whose shader is already bound. A null shader is compared as well, so a
        // stage that loses its program is unbound.
        if (context != nullptr && shader != m_AppliedShaders[s])
        {
            SetStageShader(context, s, shader);
            m_AppliedShaders[s] = shader;
        }
        m_StagePrograms[s] = program;
        // Only the pointer is kept, and WriteBuiltinMatrices reads through it at each draw, so the
        // parameters must live until the stage is set again.
        m_StageParams[s] = program != nullptr ? params[s] : nullptr;
        // The vertex program's inputs pick the layout, values or not.
        if (stage == kShaderVertex && program != nullptr)
            m_InputSignature = program->GetInputSignature();
        if (program == nullptr || params[s] == nullptr)
        {
            // Without values the stage must not keep the buffer slots of the previous program,
            // even though its shader may be bound.
            m_ConstantBuffers.ClearStageSlots(stage);
            continue;
        }
        program->Apply(apply, *params[s], paramBuffers[s]);
    }
}

// The range test comes first because the stage is used as an array index.
bool GfxDeviceD3D11::IsShaderActive(ShaderType stage) const
{
    return stage > kShaderNone && stage < kShaderTypeCount && m_StagePrograms[stage] != nullptr;
}

// Each draw calls this after its programs are set. The matrices have to be written before the
// upload, or the draw would see the previous object's.
void GfxDeviceD3D11::BeforeDrawCall()
{
    ApplyDepthStencilState();
    ApplyRasterizerState();
    WriteBuiltinMatrices();
    m_ConstantBuffers.UploadAndBind();
}

void GfxDeviceD3D11::SetStageComputeBuffer(ShaderType stage, int bindIndex, ComputeBufferID buffer)
{
    if (stage <= kShaderNone || stage >= kShaderTypeCount)
        return;
    // Recorded even when there is no context, so GetStageComputeBuffer can still report it.
    m_StageComputeBuffers[stage][bindIndex] = buffer;
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr || bindIndex < 0 || bindIndex >= 32)
        return;
    const D3D11ComputeBuffer* record = m_Textures.FindComputeBuffer(buffer);
    // An id with no record binds null, which clears the slot instead of leaving an older view
    // there.
    SetD3D11StageView(context, stage, UINT(bindIndex), record != nullptr ? record->srv : nullptr);
    // Textures and buffers share these view slots, so the texture remembered for this one is no
    // longer bound and has to be forgotten.
    m_BoundTextures[stage][bindIndex] = 0;
}

// Uses find rather than indexing, so that asking about an unset slot adds no entry. Such a slot,
// or a stage out of range, gives a default id.
ComputeBufferID GfxDeviceD3D11::GetStageComputeBuffer(ShaderType stage, int bindIndex) const
{
    if (stage <= kShaderNone || stage >= kShaderTypeCount)
        return ComputeBufferID();
    const auto found = m_StageComputeBuffers[stage].find(bindIndex);
    return found != m_StageComputeBuffers[stage].end() ? found->second : ComputeBufferID();
}

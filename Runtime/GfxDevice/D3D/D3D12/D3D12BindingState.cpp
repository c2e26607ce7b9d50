/*
 * Gathers the state a Direct3D 12 draw needs: the pipeline key, root signature counts, rectangles,
 * targets and the descriptors of every stage. Setters write into m_State and m_Bindings, asking
 * m_Resources for descriptors and falling back to null or default ones when a lookup fails.
 * Parallel tables remember which texture or buffer filled each slot, so that a texture can be
 * pulled out when it becomes a render target. SetShaders must run before FillConstantBufferSlots,
 * which walks the parameters it stored. Rectangles are kept both as given and as flipped for the
 * current target, so a change of target can flip them again.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12BindingState.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Samplers.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

D3D12BindingState::D3D12BindingState(D3D12BindingResources& resources) : m_Resources(resources)
{
    memset(static_cast<void*>(m_Programs), 0, sizeof(m_Programs));
    memset(static_cast<void*>(m_Params), 0, sizeof(m_Params));
    m_Viewport = {};
    m_Scissor = {};
    memset(m_RandomWriteTextures, 0, sizeof(m_RandomWriteTextures));
    memset(m_RandomWriteBuffers, 0, sizeof(m_RandomWriteBuffers));
    m_AnyRandomWrite = false;
    // This also nulls the constant buffer pointers, which Reset does not touch. Reset comes last
    // because zeroed descriptor handles are not valid null descriptors; it fetches the proper
    // ones, so the resources must already be able to supply them here.
    memset(static_cast<void*>(&m_Bindings), 0, sizeof(m_Bindings));
    Reset(false);
}

// The reference value stays outside the pipeline key, since Direct3D 12 sets it on the command
// list. Changing it alone needs no other pipeline.
void D3D12BindingState::SetStencilState(const DeviceStencilState* state, int reference)
{
    m_State.pipeline.stencilState = state;
    m_State.stencilRef = reference;
}

void D3D12BindingState::SetKeyFlag(uint32_t flag, bool enable)
{
    if (enable)
        m_State.pipeline.flags |= flag;
    else
        m_State.pipeline.flags &= ~flag;
}

// Direct3D 12 fixes depth bias when a pipeline is created, so both values belong to the key and
// each new pair selects a different pipeline.
void D3D12BindingState::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_State.pipeline.extraDepthBias = bias;
    m_State.pipeline.extraSlopeDepthBias = slopeBias;
}

void D3D12BindingState::SetVertexDeclaration(const VertexDeclaration* declaration, int variant)
{
    m_State.pipeline.vertexDeclaration = declaration;
    // The variant shares the flags word with the bits of SetKeyFlag. The old variant is cleared
    // first, and the final mask keeps an oversized one from spilling into those flags.
    m_State.pipeline.flags =
        (m_State.pipeline.flags & ~kD3D12KeyVariantMask) | ((uint32_t(variant) << kD3D12KeyVariantShift) & kD3D12KeyVariantMask);
}

// Engine rectangles count rows from the bottom. Render textures are drawn
// with the projection flipped, so their rows already run the engine's way;
// the back buffer's run from the top, and its rectangles flip within its
// height. A screen smaller than the back buffer so sits in its lower left,
// where the screenshot reads it.
D3D12Rect D3D12BindingState::Flipped(const D3D12Rect& rect) const
{
    // The first colour target decides the direction, and the depth target does so only when there
    // are no colours.
    const D3D12RenderSurface* first = m_State.targets.colorCount > 0 ? m_State.targets.color[0] : m_State.targets.depth;
    if (first == nullptr || !first->backBuffer || rect.width <= 0 || rect.height <= 0)
        return rect;
    D3D12Rect flipped = rect;
    // In a back buffer 600 rows high, a rectangle at y 10 with height 100 moves to 600 - 10 - 100
    // = 490. A result above the top edge is held at 0.
    flipped.y = std::max(0, first->height - rect.y - rect.height);
    return flipped;
}

void D3D12BindingState::SetViewport(const D3D12Rect& rect)
{
    // The rectangle is stored unflipped because SetRenderTargets has to flip it again for the next
    // target.
    m_Viewport = rect;
    m_State.viewport = Flipped(rect);
    // The scissor test is always on in Direct3D 12, so having no scissor means one equal to the
    // viewport. It follows the viewport until SetScissorRect sets the flag.
    if ((m_State.flags & kD3D12StateScissorSet) == 0)
        m_State.scissor = m_State.viewport;
}

void D3D12BindingState::SetScissorRect(const D3D12Rect& rect)
{
    m_Scissor = rect;
    m_State.flags |= kD3D12StateScissorSet;
    m_State.scissor = Flipped(rect);
}

void D3D12BindingState::DisableScissor()
{
    m_State.flags &= ~kD3D12StateScissorSet;
    m_Scissor = m_Viewport;
    m_State.scissor = m_State.viewport;
}

// The index here is the zero-based stage, and neither argument is checked, so callers must keep
// both in range. Empty slots get null descriptors, not empty handles, so that every entry stays
// valid to bind.
void D3D12BindingState::ClearTextureSlot(int index, int slot)
{
    D3D12StageBindings& bindings = m_Bindings.stages[index];
    m_Textures[index][slot] = kNoTexture;
    m_SamplerTextures[index][slot] = kNoTexture;
    m_Buffers[index][slot] = 0;
    bindings.srv[slot] = m_Resources.GetNullSRV();
    bindings.srvResources[slot] = nullptr;
    bindings.samplers[slot] = m_Resources.GetDefaultSampler();
}

// Stages count from one and the tables from zero. Texture and sampler slots are independent: a
// negative samplerSlot leaves the samplers as they were, while out-of-range slots make the whole
// call do nothing.
void D3D12BindingState::SetTexture(int stage, int slot, int samplerSlot, TextureID texture)
{
    if (stage < kShaderVertex || stage > kShaderDomain || slot < 0 || slot >= kD3D12SlotCount || samplerSlot >= kD3D12SlotCount)
        return;
    int index = stage - 1;
    D3D12StageBindings& bindings = m_Bindings.stages[index];
    const D3D12RenderSurface* first = m_State.targets.colorCount > 0 ? m_State.targets.color[0] : nullptr;
    D3D12SamplerState* sampler = nullptr;
    bool found = false;
    if (first != nullptr && first->textureID == texture)
    {
        // A render target is never read by the draw that writes it.
        m_Textures[index][slot] = kNoTexture;
        bindings.srv[slot] = m_Resources.GetNullSRV();
        bindings.srvResources[slot] = nullptr;
    }
    else
    {
        m_Textures[index][slot] = texture;
        D3D12ResourceView view;
        found = m_Resources.FindTexture(texture, view, sampler);
        bindings.srv[slot] = found ? view.handle : m_Resources.GetNullSRV();
        bindings.srvResources[slot] = found ? view.resource : nullptr;
    }
    if (samplerSlot >= 0)
    {
        // The id is recorded even when the texture was refused or not found. In both cases found
        // is false and the slot gets the default sampler.
        m_SamplerTextures[index][samplerSlot] = texture;
        bindings.samplers[samplerSlot] = found && sampler != nullptr ? sampler->GetDescriptor() : m_Resources.GetDefaultSampler();
    }
    m_Buffers[index][slot] = 0;
}

// Buffers and textures share the same shader resource slots, so setting one forgets the other's
// id. Samplers are left alone, as a buffer has none.
void D3D12BindingState::SetComputeBufferSlot(int stage, int slot, ComputeBufferID buffer)
{
    if (stage < kShaderVertex || stage > kShaderDomain || slot < 0 || slot >= kD3D12SlotCount)
        return;
    int index = stage - 1;
    D3D12StageBindings& bindings = m_Bindings.stages[index];
    m_Buffers[index][slot] = buffer;
    D3D12ResourceView view;
    bool found = m_Resources.FindComputeBufferSRV(buffer, view);
    bindings.srv[slot] = found ? view.handle : m_Resources.GetNullSRV();
    bindings.srvResources[slot] = found ? view.resource : nullptr;
    m_Textures[index][slot] = kNoTexture;
}

// An index holds either a texture or a buffer, so the other id is zeroed. The m_AnyRandomWrite
// flag is raised even if the lookup fails, and stays up until ClearRandomWriteTargets.
void D3D12BindingState::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    if (index < 0 || index >= 8)
        return;
    m_RandomWriteTextures[index] = texture;
    m_RandomWriteBuffers[index] = 0;
    m_AnyRandomWrite = true;
    D3D12ResourceView view;
    bool found = m_Resources.FindTextureUAV(texture, view);
    m_Bindings.uav[index] = found ? view.handle : m_Resources.GetNullUAV();
    m_Bindings.uavResources[index] = found ? view.resource : nullptr;
}

void D3D12BindingState::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= 8)
        return;
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = 0;
    m_AnyRandomWrite = true;
    D3D12ResourceView view;
    bool found = m_Resources.FindComputeBufferUAV(buffer, view);
    m_Bindings.uav[index] = found ? view.handle : m_Resources.GetNullUAV();
    m_Bindings.uavResources[index] = found ? view.resource : nullptr;
}

void D3D12BindingState::ClearRandomWriteTargets()
{
    memset(m_RandomWriteTextures, 0, sizeof(m_RandomWriteTextures));
    memset(m_RandomWriteBuffers, 0, sizeof(m_RandomWriteBuffers));
    m_AnyRandomWrite = false;
    // Covers all sixteen entries, beyond the eight that the setters accept, so the rest hold null
    // descriptors too.
    for (int i = 0; i < 16; ++i)
    {
        m_Bindings.uav[i] = m_Resources.GetNullUAV();
        m_Bindings.uavResources[i] = nullptr;
    }
}

// The incoming arrays are indexed by shader type, and the stage tables start one entry later.
// Without both a vertex and a fragment program, the root signature key stays zero and no program
// is applied.
void D3D12BindingState::SetShaders(GpuProgram* const programs[kShaderTypeCount], const D3D12ProgramCode* const codes[kShaderTypeCount],
                                   const GpuProgramParameters* const params[kShaderTypeCount],
                                   const uint8_t* const paramBuffers[kShaderTypeCount])
{
    for (int index = 0; index < kD3D12StageCount; ++index)
    {
        m_Programs[index] = programs[index + 1];
        m_Params[index] = params[index + 1];
    }
    D3D12RootSignatureKey& key = m_State.rootSignatureKey;
    memset(&key, 0, sizeof(key));
    if (programs[kShaderVertex] == nullptr || programs[kShaderFragment] == nullptr)
        return;
    for (int index = 0; index < kD3D12StageCount; ++index)
    {
        int stage = index + 1;
        GpuProgram* program = programs[stage];
        const D3D12ProgramCode* code = codes[stage];
        if (program != nullptr && code != nullptr)
        {
            if (params[stage] != nullptr)
                program->ApplyGpuProgram(*params[stage], paramBuffers[stage]);
            // Only the address of the bytecode is kept, so the program code must outlive its use
            // in this state.
            m_State.pipeline.shaders[index] = &code->bytecode;
            key.srvCount[index] = code->srvCount;
            key.cbvCount[index] = code->cbvCount;
            key.samplerCount[index] = code->samplerCount;
            // Random write slots are shared by all stages, so their counts add up: one in the
            // vertex and two in the fragment program give three. The masks keep the sum from
            // reaching the compute bit in the same byte.
            key.uavCountAndCompute =
                static_cast<uint8_t>((key.uavCountAndCompute & D3D12RootSignatureKey::kComputeBit) |
                                     ((key.uavCountAndCompute + code->uavCount) & D3D12RootSignatureKey::kUavCountMask));
        }
        else
        {
            m_State.pipeline.shaders[index] = nullptr;
            // A stage without a program loses its textures, buffers and samplers, so they must be
            // set again once it has a program.
            ClearStage(index);
        }
    }
}

void D3D12BindingState::SetRenderTargets(const D3D12RenderTargets& targets)
{
    // The targets must be stored first, as Flipped reads them. The viewport then comes before the
    // scissor, which may copy it.
    m_State.targets = targets;
    // The rectangles set before flip within the new target.
    m_State.viewport = Flipped(m_Viewport);
    m_State.scissor = (m_State.flags & kD3D12StateScissorSet) != 0 ? Flipped(m_Scissor) : m_State.viewport;
    // A texture that is about to be written must not stay bound for reading. Its slots are not
    // restored when the targets change again, so the caller has to set it anew.
    for (int i = 0; i < targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (targets.color[i] != nullptr)
            UnbindTexture(targets.color[i]->textureID);
    if (targets.depth != nullptr)
        UnbindTexture(targets.depth->textureID);
}

void D3D12BindingState::SetSRGBWrite(bool enable)
{
    if (enable)
        m_State.flags |= kD3D12StateSRGBWrite;
    else
        m_State.flags &= ~kD3D12StateSRGBWrite;
}

void D3D12BindingState::UnbindTexture(TextureID texture)
{
    // Neither value names a texture. Without this test, kNoTexture would match every empty slot
    // and rewrite it for nothing.
    if (texture == 0 || texture == kNoTexture)
        return;
    for (int index = 0; index < kD3D12StageCount; ++index)
    {
        D3D12StageBindings& bindings = m_Bindings.stages[index];
        for (int slot = 0; slot < kD3D12SlotCount; ++slot)
        {
            if (m_Textures[index][slot] == texture)
            {
                m_Textures[index][slot] = kNoTexture;
                bindings.srv[slot] = m_Resources.GetNullSRV();
                bindings.srvResources[slot] = nullptr;
            }
            // Tested apart from the texture, because SetTexture may have put the sampler in a
            // different slot.
            if (m_SamplerTextures[index][slot] == texture)
            {
                m_SamplerTextures[index][slot] = kNoTexture;
                bindings.samplers[slot] = m_Resources.GetDefaultSampler();
            }
        }
    }
}

void D3D12BindingState::ClearStage(int index)
{
    for (int slot = 0; slot < kD3D12SlotCount; ++slot)
        ClearTextureSlot(index, slot);
}

void D3D12BindingState::ClearTextures()
{
    for (int index = 0; index < kD3D12StageCount; ++index)
        ClearStage(index);
}

void D3D12BindingState::FillConstantBufferSlots()
{
    for (int index = 0; index < kD3D12StageCount; ++index)
    {
        ConstantBufferD3D12** slots = m_Bindings.stages[index].constantBuffers;
        // Cleared before the stage is checked, so that a stage without a program keeps no pointers
        // from an earlier call.
        for (int slot = 0; slot < kD3D12ConstantBufferSlots; ++slot)
            slots[slot] = nullptr;
        if (m_Programs[index] == nullptr || m_Params[index] == nullptr)
            continue;
        for (const ConstantBuffer& buffer : m_Params[index]->GetConstantBuffers())
        {
            if (buffer.bindIndex < 0 || buffer.bindIndex >= kD3D12ConstantBufferSlots)
                continue;
            // The size fills the upper half and the low 16 bits of the name the lower: size 256
            // with name 5 gives 0x01000005. Buffers of equal name but different size are thus told
            // apart.
            uint32_t identifier = (uint32_t(buffer.size) << 16) | (uint32_t(buffer.name) & 0xFFFFu);
            slots[buffer.bindIndex] = m_Resources.FindConstantBuffer(identifier);
        }
    }
}

// True means the surface is free of the current targets, and null counts as free. Surfaces are
// compared by pointer, not by texture id.
bool D3D12BindingState::CheckSurfaceNotBound(const D3D12RenderSurface* surface) const
{
    if (surface == nullptr)
        return true;
    for (int i = 0; i < m_State.targets.colorCount && i < kMaxSupportedRenderTargets; ++i)
        if (m_State.targets.color[i] == surface)
            return false;
    return m_State.targets.depth != surface;
}

// The stored viewport and scissor rectangles survive, so a later SetRenderTargets starts from
// them. The programs are forgotten, so FillConstantBufferSlots yields only null slots until
// SetShaders runs again.
void D3D12BindingState::Reset(bool keepRenderTargets)
{
    memset(static_cast<void*>(m_Programs), 0, sizeof(m_Programs));
    memset(static_cast<void*>(m_Params), 0, sizeof(m_Params));
    ClearTextures();
    ClearRandomWriteTargets();
    m_State.Reset(keepRenderTargets);
}

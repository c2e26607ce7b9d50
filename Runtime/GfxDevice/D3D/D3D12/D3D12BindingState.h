#pragma once
// Everything the Direct3D 12 device's state-setting operations record
// before a draw applies it: the bound programs, textures, samplers,
// buffers and random-write targets per stage, the wanted graphics state
// and the binding block of descriptors. It keeps them consistent: a
// texture that becomes a render target is unbound from every stage, a
// texture whose sampling changes is unbound, stages without a program get
// null descriptors.
//
// Threading: only the thread that owns the real device. Ownership: points
// at programs, surfaces and descriptors owned by the device; owns nothing.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DrawState.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class D3D12SamplerState;
class GpuProgram;
class GpuProgramParameters;

struct D3D12ResourceView
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
    ID3D12Resource* resource = nullptr;
};

// What the binding state looks up in the device: textures, compute
// buffers and constant buffers by identifier, and the null descriptors.
// A lookup answers false (or null) for an identifier it does not know.
class D3D12BindingResources
{
public:
    virtual bool FindTexture(TextureID texture, D3D12ResourceView& srv, D3D12SamplerState*& sampler) = 0;
    virtual bool FindTextureUAV(TextureID texture, D3D12ResourceView& uav) = 0;
    virtual bool FindComputeBufferSRV(ComputeBufferID buffer, D3D12ResourceView& srv) = 0;
    virtual bool FindComputeBufferUAV(ComputeBufferID buffer, D3D12ResourceView& uav) = 0;
    // identifier: (size << 16) | name index.
    virtual ConstantBufferD3D12* FindConstantBuffer(uint32_t identifier) = 0;
    virtual D3D12_CPU_DESCRIPTOR_HANDLE GetNullSRV() = 0;
    virtual D3D12_CPU_DESCRIPTOR_HANDLE GetNullUAV() = 0;
    virtual D3D12_CPU_DESCRIPTOR_HANDLE GetDefaultSampler() = 0;

protected:
    ~D3D12BindingResources() = default;
};

class D3D12BindingState
{
public:
    static constexpr TextureID kNoTexture = 0xFFFFFFFFu;

    explicit D3D12BindingState(D3D12BindingResources& resources);

    void SetBlendState(const DeviceBlendState* state) { m_State.pipeline.blendState = state; }
    void SetRasterState(const DeviceRasterState* state) { m_State.pipeline.rasterState = state; }
    void SetDepthState(const DeviceDepthState* state) { m_State.pipeline.depthState = state; }
    void SetStencilState(const DeviceStencilState* state, int reference);
    void SetUserBackfaceMode(bool enable) { SetKeyFlag(kD3D12KeyUserBackface, enable); }
    void SetNegativeScaleCulling(bool enable) { SetKeyFlag(kD3D12KeyNegativeScale, enable); }
    void SetProjectionFlip(bool enable) { SetKeyFlag(kD3D12KeyProjectionFlip, enable); }
    void SetWireframe(bool enable) { SetKeyFlag(kD3D12KeyWireframe, enable); }
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetPrimitiveType(GfxPrimitiveType type) { m_State.pipeline.primitiveType = type; }
    void SetVertexDeclaration(const VertexDeclaration* declaration, int variant);
    void SetCullOverride(int cull) { m_State.pipeline.cullOverride = cull; }

    // Rectangles as the engine gives them; flipped for upside-down targets.
    void SetViewport(const D3D12Rect& rect);
    void SetScissorRect(const D3D12Rect& rect);
    void DisableScissor();
    const D3D12Rect& GetViewport() const { return m_Viewport; }
    const D3D12Rect& GetScissorRect() const { return m_Scissor; }

    // stage: the engine's ShaderType (1 vertex … 5 domain). A negative
    // sampler slot binds no sampler.
    void SetTexture(int stage, int slot, int samplerSlot, TextureID texture);
    void SetComputeBufferSlot(int stage, int slot, ComputeBufferID buffer);
    void SetRandomWriteTargetTexture(int index, TextureID texture);
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer);
    void ClearRandomWriteTargets();
    bool HasRandomWriteTargets() const { return m_AnyRandomWrite; }

    // Indexed by ShaderType; codes give each program's bytecode and counts.
    void SetShaders(GpuProgram* const programs[kShaderTypeCount], const D3D12ProgramCode* const codes[kShaderTypeCount],
                    const GpuProgramParameters* const params[kShaderTypeCount], const uint8_t* const paramBuffers[kShaderTypeCount]);
    GpuProgram* GetProgram(int stage) const { return m_Programs[stage - 1]; }
    const GpuProgramParameters* GetParameters(int stage) const { return m_Params[stage - 1]; }

    void SetRenderTargets(const D3D12RenderTargets& targets);
    void SetSRGBWrite(bool enable);
    void UnbindTexture(TextureID texture);
    void ClearTextures();
    void FillConstantBufferSlots();
    // False when the surface is a bound colour or depth target.
    bool CheckSurfaceNotBound(const D3D12RenderSurface* surface) const;
    void Reset(bool keepRenderTargets);

    TextureID GetTexture(int stage, int slot) const { return m_Textures[stage - 1][slot]; }
    TextureID GetSamplerTexture(int stage, int slot) const { return m_SamplerTextures[stage - 1][slot]; }
    ComputeBufferID GetBufferMark(int stage, int slot) const { return m_Buffers[stage - 1][slot]; }
    D3D12GraphicsState& GetGraphicsState() { return m_State; }
    const D3D12GraphicsState& GetGraphicsState() const { return m_State; }
    D3D12BindingBlock& GetBindings() { return m_Bindings; }
    const D3D12BindingBlock& GetBindings() const { return m_Bindings; }

private:
    void SetKeyFlag(uint32_t flag, bool enable);
    D3D12Rect Flipped(const D3D12Rect& rect) const;
    void ClearStage(int index);
    void ClearTextureSlot(int index, int slot);

    D3D12BindingResources& m_Resources;
    GpuProgram* m_Programs[kD3D12StageCount];
    const GpuProgramParameters* m_Params[kD3D12StageCount];
    D3D12Rect m_Viewport;
    D3D12Rect m_Scissor;
    TextureID m_Textures[kD3D12StageCount][kD3D12SlotCount];
    TextureID m_SamplerTextures[kD3D12StageCount][kD3D12SlotCount];
    ComputeBufferID m_Buffers[kD3D12StageCount][kD3D12SlotCount];
    TextureID m_RandomWriteTextures[8];
    ComputeBufferID m_RandomWriteBuffers[8];
    bool m_AnyRandomWrite;
    D3D12GraphicsState m_State;
    D3D12BindingBlock m_Bindings;
};

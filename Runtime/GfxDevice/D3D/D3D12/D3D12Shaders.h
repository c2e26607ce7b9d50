#pragma once
// Programs of the Direct3D 12 device and the paths that write their
// constants. A program stays bytecode (it becomes part of a pipeline-state
// object when drawn with) and carries the resource counts of its "root12:"
// header, raised to what its bytecode declares. Constants reach the device's
// ConstantBuffersD3D12 from a program's own parameters when it is applied,
// from property blocks, and from the six per-draw built-in matrices.
//
// Threading: the thread that owns the real device. Ownership: programs are
// kMemGfxDevice objects owning their bytecode. Errors: program texts are
// outside data; a text that does not decode gives a program without
// bytecode (drawing with it fails at pipeline creation), never a crash.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class ConstantBuffersD3D12;
class GfxDevice;
class MaterialPropertyBlock;
class Matrix4x4f;

// What applying a program writes into: the device that binds its textures,
// the constant buffers, and the stage's buffer binding (null skips the
// program's buffer parameters).
struct D3D12ProgramApplyContext
{
    GfxDevice* device = nullptr;
    ConstantBuffersD3D12* constantBuffers = nullptr;
    void (*bindBuffer)(void* user, ShaderType stage, int bindIndex, ComputeBufferID buffer) = nullptr;
    void* user = nullptr;
};

class GpuProgramD3D12 : public GpuProgram
{
public:
    // stage: kShaderVertex .. kShaderDomain, kept in the base's type field.
    explicit GpuProgramD3D12(ShaderType stage);

    ShaderType GetStage() const { return static_cast<ShaderType>(m_ImplementationID); }
    int GetProfileKind() const { return m_ProfileKind; }
    const dynamic_array<uint8_t>& GetBytecode() const { return m_Bytecode; }
    D3D12_SHADER_BYTECODE GetShaderBytecode() const { return {m_Bytecode.data(), m_Bytecode.size()}; }
    const D3DBindingCounts& GetCounts() const { return m_Counts; }
    // What pipelines and root signatures take; its address identifies the
    // program in pipeline keys, and it never moves.
    const D3D12ProgramCode& GetCode() const { return m_Code; }

    // Applies on the running Direct3D 12 device, without buffer bindings.
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override;
    // Each constant buffer the parameters list is marked dirty and its values
    // written (bytes written whether changed or not), then the textures are
    // bound and the buffer parameters handed to the context's binding.
    void Apply(const D3D12ProgramApplyContext& context, const GpuProgramParameters& params, const uint8_t* buffer) const;

private:
    friend GpuProgramD3D12* CreateGpuProgramD3D12(ShaderType stage, const char* text, int bindingTier);

    int m_ProfileKind = 0;
    dynamic_array<uint8_t> m_Bytecode;
    D3DBindingCounts m_Counts;
    D3D12ProgramCode m_Code;
};

// Decodes the text; when it decodes, the counts are raised to the registers
// the bytecode declares (one error naming the program when the header gave
// fewer; the scanner's refusal printed with its result code) and checked
// against the binding tier. The program is returned in every case.
GpuProgramD3D12* CreateGpuProgramD3D12(ShaderType stage, const char* text, int bindingTier);

// The body of GfxDevice::DestroyGpuProgram: the cached pipelines built with
// the program are released, then the program is queued for deletion after
// the given frame-fence value.
void DestroyGpuProgramD3D12(GpuProgramD3D12* program, uint64_t fenceValue);

// False with one error (the first limit the tier's table finds exceeded);
// true for a program within its tier's limits and for tiers without limits.
bool CheckD3D12ResourceBindingTier(const GpuProgramD3D12& program, int tier);

// The key of a constant buffer in ConstantBuffersD3D12: the name index in
// the low 16 bits, the size in bytes above.
inline uint32_t D3D12ConstantBufferKey(int32_t name, int32_t size)
{
    return (static_cast<uint32_t>(name) & 0xFFFFu) | (static_cast<uint32_t>(size) << 16);
}

// The parameters of the program bound at each stage (index by ShaderType,
// null where none is bound).
using D3D12StageParameters = const GpuProgramParameters* const[kShaderTypeCount];

// The body of GfxDevice::SetShaderProperties: each texture entry bound at
// the stages whose program reads it, each vector and matrix written into the
// constant buffer that holds the parameter of that name at each stage.
void ApplyD3D12ShaderProperties(const MaterialPropertyBlock& properties, D3D12StageParameters stageParams, GfxDevice& device,
                                ConstantBuffersD3D12& constantBuffers);

// The built-in part of GfxDevice::BeforeDrawCall, with the world-view
// matrix already brought up to date: each of the six per-draw matrices some
// bound stage uses is computed once and written into every such stage's
// constant buffer.
void WriteD3D12BuiltinMatrices(D3D12StageParameters stageParams, const Matrix4x4f& world, const Matrix4x4f& worldView,
                               const Matrix4x4f& deviceProjection, ConstantBuffersD3D12& constantBuffers);

#pragma once
// Programs of the Direct3D 11 device: a sub-program text decoded into
// bytecode and made into a vertex, pixel, geometry, hull or domain shader of
// the layer; applying one writes its parameter values into the device's
// constant-buffer set, binds its textures and hands its buffer parameters
// to the stage's buffer binding. Vertex shaders keep their interned input
// signature, which picks the input layout of a draw.
//
// Threading: the thread that owns the device. Ownership: programs are
// kMemGfxDevice objects owning their shader. Errors: program texts come from
// assets; a text the layer refuses gives a program marked not supported,
// without a shader, after one message.
#include <cstdint>

#include "External/D3D11/D3D11.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class D3D11ConstantBufferSet;
class GfxDevice;
struct D3D11InputSignature;

// What applying a program writes into; a null bindBuffer skips the
// program's buffer parameters.
struct D3D11ProgramApplyContext
{
    GfxDevice* device = nullptr;
    D3D11ConstantBufferSet* constantBuffers = nullptr;
    void (*bindBuffer)(void* user, ShaderType stage, int bindIndex, ComputeBufferID buffer) = nullptr;
    void* user = nullptr;
};

class D3D11Shader : public GpuProgram
{
public:
    ~D3D11Shader() override;

    ShaderType GetStage() const { return static_cast<ShaderType>(m_ImplementationID); }
    int GetProfileKind() const { return m_ProfileKind; }
    bool IsFailed() const { return m_NotSupported; }
    // The layer's shader object (ID3D11VertexShader and so on); null when
    // creation failed.
    ID3D11DeviceChild* GetShader() const { return m_Shader; }
    const D3D11InputSignature* GetInputSignature() const { return m_InputSignature; }

    // Applies on the running Direct3D 11 device.
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override;
    // The stage's slots are cleared and each of the program's constant
    // buffers given its slot; then the values, textures and buffers.
    void Apply(const D3D11ProgramApplyContext& context, const GpuProgramParameters& params, const uint8_t* buffer) const;

protected:
    D3D11Shader(ShaderType stage, const char* text, ID3D11Device* device);

private:
    int m_ProfileKind = 0;
    ID3D11DeviceChild* m_Shader = nullptr;
    const D3D11InputSignature* m_InputSignature = nullptr;
};

class D3D11VertexShader final : public D3D11Shader
{
public:
    D3D11VertexShader(const char* text, ID3D11Device* device) : D3D11Shader(kShaderVertex, text, device) {}
};
class D3D11PixelShader final : public D3D11Shader
{
public:
    D3D11PixelShader(const char* text, ID3D11Device* device) : D3D11Shader(kShaderFragment, text, device) {}
};
class D3D11GeometryShader final : public D3D11Shader
{
public:
    D3D11GeometryShader(const char* text, ID3D11Device* device) : D3D11Shader(kShaderGeometry, text, device) {}
};
class D3D11HullShader final : public D3D11Shader
{
public:
    D3D11HullShader(const char* text, ID3D11Device* device) : D3D11Shader(kShaderHull, text, device) {}
};
class D3D11DomainShader final : public D3D11Shader
{
public:
    D3D11DomainShader(const char* text, ID3D11Device* device) : D3D11Shader(kShaderDomain, text, device) {}
};

// The program of a stage from its text on the given device (the process's
// device when null).
D3D11Shader* CreateD3D11Shader(ShaderType stage, const char* text, ID3D11Device* device = nullptr);

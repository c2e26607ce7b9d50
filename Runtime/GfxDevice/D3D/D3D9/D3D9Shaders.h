#pragma once
// Programs of the Direct3D 9 device: shader-model 2 and 3 assembly text
// assembled by the D3DX9 assembler and made into the layer's vertex and
// pixel shaders; applying one writes its float values into the device's
// write-combining register cache and its integer and boolean values
// straight to the device, then binds its textures.
// Threading: the thread that owns the device. Ownership: programs are
// kMemGfxDevice objects owning their native shader. Errors: program texts
// come from assets; a text that does not assemble or that the layer
// refuses gives a program with its failed flag set and no shader, after
// its message.
#include <cstdint>
#include <vector>

#include "External/D3D9/D3D9Api.h"
#include "Runtime/GfxDevice/GpuProgram.h"

struct ID3DXBuffer;
class GfxDevice;
class GpuProgramParameters;

// Float constant registers: a value and a state per register (0 never
// written, 1 uploaded, 3 written and pending), and the pending ranges in the
// order they were written. Writes past the registers are clamped.
class D3D9ConstantCache
{
public:
    static constexpr int kMaxRegisters = 256;
    static constexpr uint8_t kUploaded = 1, kPending = 3;
    struct Range
    {
        int first, end;
    };
    using Upload = void (*)(void* user, int first, const float* values, int count);

    explicit D3D9ConstantCache(int registers);
    int Registers() const { return m_Registers; }
    // False when part of the write fell past the registers (the rest is
    // written).
    bool Write(int first, const float* values, int count);
    // One upload per pending range, then none are pending.
    void Flush(Upload upload, void* user);
    void Invalidate();
    const std::vector<Range>& Pending() const { return m_Pending; }
    uint8_t State(int r) const { return m_State[r]; }
    const float* Value(int r) const { return m_Values[r]; }

private:
    int m_Registers;
    uint8_t m_State[kMaxRegisters] = {};
    float m_Values[kMaxRegisters][4] = {};
    std::vector<Range> m_Pending;
};

// The text assembled, or null after its message.
ID3DXBuffer* AssembleD3D9Shader(const char* text);

// What applying a program writes into.
struct D3D9ProgramApplyContext
{
    IDirect3DDevice9* native = nullptr;
    D3D9ConstantCache* cache = nullptr;
    GfxDevice* device = nullptr; // binds the textures; null skips them
};

class D3D9Program : public GpuProgram
{
public:
    ~D3D9Program() override;
    bool IsVertex() const { return m_ImplementationID == 1; }
    bool IsFailed() const { return m_NotSupported; }
    // 2 for a "vs_3_0" program, else 0 (the base's reserved field).
    int GetProgramLevel() const { return m_Reserved; }
    IUnknown* GetNativeShader() const { return m_Shader; }

    // Applies on the running Direct3D 9 device.
    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override;
    // Returns the end of the consumed buffer.
    const uint8_t* Apply(const D3D9ProgramApplyContext& context, const GpuProgramParameters& params, const uint8_t* buffer);

protected:
    D3D9Program(bool vertex, const char* text, IDirect3DDevice9* device);

private:
    IUnknown* m_Shader = nullptr;
    // Parameters already reported for running past the registers.
    std::vector<int32_t> m_ClampedLogged;
};

class D3D9VertexProgram final : public D3D9Program
{
public:
    D3D9VertexProgram(const char* text, IDirect3DDevice9* device) : D3D9Program(true, text, device) {}
    IDirect3DVertexShader9* GetShader() const { return static_cast<IDirect3DVertexShader9*>(GetNativeShader()); }
};
class D3D9PixelProgram final : public D3D9Program
{
public:
    D3D9PixelProgram(const char* text, IDirect3DDevice9* device) : D3D9Program(false, text, device) {}
    IDirect3DPixelShader9* GetShader() const { return static_cast<IDirect3DPixelShader9*>(GetNativeShader()); }
};

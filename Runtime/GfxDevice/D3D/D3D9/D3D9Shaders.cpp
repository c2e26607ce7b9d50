/*
 * Assembles shader text into native Direct3D 9 programs and feeds them their parameters. A program
 * is built from text in its constructor, and Apply later walks a packed parameter buffer in the
 * order of the parameter lists. Float constants go into a constant cache that gathers them into
 * register ranges and uploads them only when flushed, while integer and boolean constants go
 * straight to the device. A flush therefore has to come between applying a program and drawing
 * with it.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Shaders.h"

#include <algorithm>
#include <cstring>

#include "External/D3DX9/D3DX9.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"

D3D9ConstantCache::D3D9ConstantCache(int registers) : m_Registers(std::clamp(registers, 0, kMaxRegisters)) {}

// Returns false when some of the registers do not fit, after storing those that do: with 32
// registers, a write of 4 at 30 keeps 2 and returns false. An empty write succeeds, and a negative
// start with a real count stores nothing and fails.
bool D3D9ConstantCache::Write(int first, const float* values, int count)
{
    if (first < 0 || count <= 0)
        return count <= 0;
    const bool whole = first < m_Registers && count <= m_Registers - first;
    if (first >= m_Registers)
        return false;
    count = std::min(count, m_Registers - first);
    // ANDing the states leaves only the bits that every register in the range shares, so one
    // register in another state is enough to fail the tests below.
    uint8_t state = 0xFF;
    for (int r = first; r < first + count; ++r)
        state &= m_State[r];
    // Only single registers are compared with the stored value; longer writes are queued even when
    // nothing changed.
    if (count == 1 && state == kUploaded && std::memcmp(m_Values[first], values, 16) == 0)
        return whole;
    std::memcpy(m_Values[first], values, size_t(count) * 16);
    // The new values are already stored, and Flush reads m_Values at upload time, so no further
    // range is queued here.
    if (state & 2)
        return whole;
    std::memset(m_State + first, kPending, size_t(count));
    // Adjoining writes grow the last range to save upload calls: one register at 4 followed by
    // three at 5 becomes the single range 4 to 8, end excluded.
    if (!m_Pending.empty() && m_Pending.back().end == first)
        m_Pending.back().end += count;
    else
        m_Pending.push_back({first, first + count});
    return whole;
}

void D3D9ConstantCache::Flush(Upload upload, void* user)
{
    for (const Range& range : m_Pending)
    {
        upload(user, range.first, m_Values[range.first], range.end - range.first);
        std::memset(m_State + range.first, kUploaded, size_t(range.end - range.first));
    }
    m_Pending.clear();
}

// For when the device no longer holds the registers. The stored values remain but no longer count
// as uploaded, so writing the same value queues it again. Writes not yet flushed are dropped and
// must be repeated.
void D3D9ConstantCache::Invalidate()
{
    std::memset(m_State, 0, sizeof(m_State));
    m_Pending.clear();
}

// The caller owns the returned buffer and must release it. On failure the result is null, and both
// buffers are released here, since either may have been filled.
ID3DXBuffer* AssembleD3D9Shader(const char* text)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, D3DXSHADER_SKIPVALIDATION, &code, &errors);
    if (FAILED(hr))
    {
        if (errors != nullptr && errors->GetBufferSize() > 0)
            ErrorString(Format("Shader error, D3D9 shader assembly failed with: %s\nShader Assembly: %s",
                               static_cast<const char*>(errors->GetBufferPointer()), text)
                            .c_str());
        if (errors != nullptr)
            errors->Release();
        if (code != nullptr)
            code->Release();
        return nullptr;
    }
    if (errors != nullptr)
        errors->Release();
    return code;
}

D3D9Program::D3D9Program(bool vertex, const char* text, IDirect3DDevice9* device)
{
    m_ImplementationID = vertex ? 1 : 2;
    // The comparison and the assembler's length count below both need a real string.
    if (text == nullptr)
        text = "";
    const char* model3 = vertex ? "vs_3_0" : "ps_3_0";
    const bool three = std::strncmp(text, model3, 6) == 0;
    m_Reserved = vertex && three ? 2 : 0;
    // A model-3 program on a model-2 device fails without a word.
    if (three && gGraphicsCaps.shaderCaps < 30)
    {
        m_NotSupported = true;
        return;
    }
    ID3DXBuffer* code = AssembleD3D9Shader(text);
    if (code == nullptr)
    {
        m_NotSupported = true;
        return;
    }
    // Starts as a failure, so that without a device the program ends up marked as not supported.
    HRESULT hr = E_FAIL;
    if (device != nullptr)
    {
        const DWORD* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
        if (vertex)
            hr = device->CreateVertexShader(tokens, reinterpret_cast<IDirect3DVertexShader9**>(&m_Shader));
        else
            hr = device->CreatePixelShader(tokens, reinterpret_cast<IDirect3DPixelShader9**>(&m_Shader));
    }
    // The device keeps its own copy of the tokens, so the code can go whether or not creation
    // succeeded.
    code->Release();
    if (FAILED(hr))
    {
        m_Shader = nullptr;
        printf_console("D3D shader create error for shader %s\n", text);
        m_NotSupported = true;
    }
}

D3D9Program::~D3D9Program()
{
    if (m_Shader != nullptr)
        m_Shader->Release();
}

void D3D9Program::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer)
{
    GfxDeviceD3D9* device = GfxDeviceD3D9::GetRunning();
    if (device == nullptr)
        return;
    D3D9ProgramApplyContext context;
    context.native = GetD3DDevice();
    context.cache = &device->GetConstantCache(IsVertex());
    context.device = device;
    Apply(context, params, buffer);
}

namespace
{
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

// Reads the buffer strictly in parameter order, so each branch must advance p by its record's full
// size even when the cache or device is null. A skipped step would shift everything after it.
const uint8_t* D3D9Program::Apply(const D3D9ProgramApplyContext& context, const GpuProgramParameters& params, const uint8_t* buffer)
{
    const uint8_t* p = buffer;
    const bool vertex = IsVertex();
    IDirect3DDevice9* native = context.native;
    for (const ValueParameter& v : params.GetValues())
    {
        if (v.isMatrix || v.arraySize > 1 || v.rowCount > 1)
        {
            // Matrices and arrays carry their own float count: 16 floats take 4 + 64 = 68 bytes.
            const uint32_t count = Load32(p);
            const float* floats = reinterpret_cast<const float*>(p + 4);
            p += 4 + size_t(count) * 4;
            bool whole = true;
            if (v.isMatrix || v.rowCount > 1)
            {
                // Registers hold rows; the engine's matrices are columns.
                Matrix4x4f matrix;
                std::memset(matrix.m_Data, 0, sizeof(matrix.m_Data));
                std::memcpy(matrix.m_Data, floats, std::min<size_t>(count, 16) * 4);
                Matrix4x4f rows;
                TransposeMatrix4x4(matrix.m_Data, &rows);
                // A matrix with 3 rows uses 3 registers, though all 16 floats were read.
                const int registers = std::min<int>(v.rowCount, 4);
                if (context.cache != nullptr)
                    whole = context.cache->Write(v.index, rows.m_Data, registers);
            }
            else if (context.cache != nullptr)
            {
                // An array of vectors: one register per element, as packed.
                const int registers = int(std::min<uint32_t>(count / 4, uint32_t(std::max(v.arraySize, 0))));
                whole = context.cache->Write(v.index, floats, registers);
            }
            // Reported once for each parameter name in a program, or it would repeat on every
            // apply. A null cache leaves whole true, so the cache is not dereferenced in the
            // message.
            if (!whole && std::find(m_ClampedLogged.begin(), m_ClampedLogged.end(), v.name) == m_ClampedLogged.end())
            {
                m_ClampedLogged.push_back(v.name);
                ErrorString(Format("D3D9: shader parameter %d at register %d runs past the %d constant registers; the rest is dropped",
                                   v.name, v.index, context.cache->Registers())
                                .c_str());
            }
            continue;
        }
        float value[4];
        std::memcpy(value, p, sizeof(value));
        p += GpuProgramParameters::kVectorBytes;
        // Integers and booleans are packed as floats too and converted here; they live in register
        // sets outside the float cache.
        if (v.type == 1)
        {
            const int ints[4] = {int(value[0]), int(value[1]), int(value[2]), int(value[3])};
            if (native != nullptr)
                vertex ? native->SetVertexShaderConstantI(UINT(v.index), ints, 1) : native->SetPixelShaderConstantI(UINT(v.index), ints, 1);
        }
        else if (v.type != 0)
        {
            const BOOL flag = value[0] != 0.0f;
            if (native != nullptr)
                vertex ? native->SetVertexShaderConstantB(UINT(v.index), &flag, 1)
                       : native->SetPixelShaderConstantB(UINT(v.index), &flag, 1);
        }
        else if (context.cache != nullptr && !context.cache->Write(v.index, value, 1) &&
                 std::find(m_ClampedLogged.begin(), m_ClampedLogged.end(), v.name) == m_ClampedLogged.end())
        {
            m_ClampedLogged.push_back(v.name);
            ErrorString(Format("D3D9: shader parameter %d at register %d runs past the %d constant registers; the rest is dropped", v.name,
                               v.index, context.cache->Registers())
                            .c_str());
        }
    }
    // When textures are not applied, their records are still stepped over, so the returned pointer
    // lies behind this program's data.
    const bool textures = !vertex || gGraphicsCaps.hasVertexTextures;
    if (context.device != nullptr && textures)
        return params.ApplyTextures(p, *context.device, vertex ? kShaderVertex : kShaderFragment);
    return p + params.GetTextures().size() * GpuProgramParameters::kTextureBytes;
}

// Only the text and the current device are used; the output record is not filled in.
GpuProgram* CreateD3D9VertexProgram(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput&)
{
    return VELKA_NEW(D3D9VertexProgram, kMemGfxDevice)(text.c_str(), GetD3DDevice());
}

GpuProgram* CreateD3D9PixelProgram(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput&)
{
    return VELKA_NEW(D3D9PixelProgram, kMemGfxDevice)(text.c_str(), GetD3DDevice());
}

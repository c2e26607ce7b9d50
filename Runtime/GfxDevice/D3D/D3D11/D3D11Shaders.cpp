/*
 * Turns shader text into Direct3D 11 shader objects and unpacks a draw's packed parameter bytes
 * into constant buffers, textures and buffer bindings. The creation hooks at the end lead through
 * CreateD3D11Shader to one shared constructor, which decodes the text, interns the vertex
 * signature and then creates the object. ApplyGpuProgram fills a context from the running device
 * and passes it to Apply. Apply walks the bytes with a single moving pointer, so its loops must
 * keep the packing order: loose values, constant-buffer values, textures, buffers.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Shaders.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/D3D/D3DShaderText.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Goes through memcpy because the packed bytes carry no promise of 4-byte alignment.
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Integer and boolean parameters take 32-bit integers, truncated toward zero.
bool IsIntegerParameter(const ValueParameter& p) { return p.type == 1 || p.type == 2; }

// The shader interfaces all derive from ID3D11DeviceChild, which lets one field hold whichever
// stage was made. The null argument means no class linkage. Another stage answers E_INVALIDARG and
// leaves out untouched.
HRESULT CreateStageShader(ID3D11Device* device, ShaderType stage, const dynamic_array<uint8_t>& bytes, ID3D11DeviceChild** out)
{
    const void* code = bytes.data();
    const SIZE_T length = bytes.size();
    switch (stage)
    {
    case kShaderVertex: return device->CreateVertexShader(code, length, nullptr, reinterpret_cast<ID3D11VertexShader**>(out));
    case kShaderFragment: return device->CreatePixelShader(code, length, nullptr, reinterpret_cast<ID3D11PixelShader**>(out));
    case kShaderGeometry: return device->CreateGeometryShader(code, length, nullptr, reinterpret_cast<ID3D11GeometryShader**>(out));
    case kShaderHull: return device->CreateHullShader(code, length, nullptr, reinterpret_cast<ID3D11HullShader**>(out));
    case kShaderDomain: return device->CreateDomainShader(code, length, nullptr, reinterpret_cast<ID3D11DomainShader**>(out));
    default: return E_INVALIDARG;
    }
}

// Indexed by the stage value, so the entries must stay in the enum's order. Each %d receives the
// length of the program text.
const char* const kDebugNames[kShaderTypeCount] = {"", "VS-%d", "PS-%d", "GS-%d", "HS-%d", "DS-%d"};

GpuProgram* CreateFromHook(ShaderType stage, const VelkaStr& text) { return CreateD3D11Shader(stage, text.c_str()); }
} // namespace

// Creation failure does not reach the caller as an error: the object exists with a null shader and
// m_NotSupported set, so check IsFailed() before relying on GetShader().
D3D11Shader::D3D11Shader(ShaderType stage, const char* text, ID3D11Device* device)
{
    // GetStage() casts this field back, so the stage has no other storage.
    m_ImplementationID = static_cast<int>(stage);
    if (text == nullptr)
        text = "";
    if (device == nullptr)
        device = GetD3D11Device();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    m_ProfileKind = DecodeD3DShaderText(text, gGraphicsCaps.d3d11.featureLevel >= 3, gGraphicsCaps.d3d11.stripPartialPrecisionAt9x, bytes);
    // Other stages keep a null signature. It is taken before the shader is created, so a vertex
    // program whose creation fails can still carry one.
    if (stage == kShaderVertex)
        m_InputSignature = InternD3D11InputSignature(bytes.data(), bytes.size());

    // Having no device at all becomes E_FAIL and takes the same path as a refused shader.
    const HRESULT hr = device != nullptr ? CreateStageShader(device, stage, bytes, &m_Shader) : E_FAIL;
    if (FAILED(hr))
    {
        m_Shader = nullptr;
        if (stage == kShaderVertex || stage == kShaderFragment)
            printf_console("D3D shader create error for shader [0x%08x] %s\n", static_cast<unsigned>(hr), text);
        else
            printf_console("D3D shader create error for shader %s\n", text);
        m_NotSupported = true;
        return;
    }
    SetD3D11DebugNameF(m_Shader, kDebugNames[stage], static_cast<int>(std::strlen(text)));
}

D3D11Shader::~D3D11Shader() { ReleaseD3D11Object(m_Shader); }

void D3D11Shader::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer)
{
    // Without a running Direct3D 11 device nothing is applied.
    GfxDeviceD3D11* device = GfxDeviceD3D11::GetRunning();
    if (device == nullptr)
        return;
    D3D11ProgramApplyContext context;
    context.device = device;
    context.constantBuffers = &device->GetConstantBuffers();
    // The lambda captures nothing, as it must convert to a plain function pointer. The device
    // travels through user instead, and the cast here has to match what is stored there.
    context.bindBuffer = [](void* user, ShaderType stage, int bindIndex, ComputeBufferID id) {
        static_cast<GfxDeviceD3D11*>(user)->SetStageComputeBuffer(stage, bindIndex, id);
    };
    context.user = device;
    // Only the vertex stage may set this; another stage would replace the signature with its own
    // null.
    if (GetStage() == kShaderVertex)
        device->SetCurrentInputSignature(m_InputSignature);
    Apply(context, params, buffer);
}

// Needs context.constantBuffers. The device may be null, which skips the texture bytes.
void D3D11Shader::Apply(const D3D11ProgramApplyContext& context, const GpuProgramParameters& params, const uint8_t* buffer) const
{
    const ShaderType stage = GetStage();
    D3D11ConstantBufferSet& set = *context.constantBuffers;
    // Cleared first, or a slot of the stage's previous program would stay where this one has no
    // buffer.
    set.ClearStageSlots(stage);

    if (buffer == nullptr)
    {
        // No values this draw (only built-ins, which the device writes):
        // the buffers still take their slots.
        for (const ConstantBuffer& cb : params.GetConstantBuffers())
            set.FindAndSetSlot(cb.name, stage, cb.bindIndex, cb.size);
        return;
    }
    // An array or matrix is a 32-bit count followed by that many 4-byte words, so a count of 12
    // moves p by 4 + 48 = 52 bytes. A plain vector takes kVectorBytes whatever its colCount.
    const uint8_t* p = buffer;
    // Values outside constant buffers come first in the packed buffer; a
    // Direct3D program has nowhere to put them, so they are stepped over.
    for (const ValueParameter& v : params.GetValues())
        p += (v.isMatrix || v.arraySize > 1) ? 4 + size_t(Load32(p)) * 4 : GpuProgramParameters::kVectorBytes;

    for (const ConstantBuffer& cb : params.GetConstantBuffers())
    {
        // The returned index addresses the writes below, so the slot has to be found before any
        // value is copied.
        const int index = set.FindAndSetSlot(cb.name, stage, cb.bindIndex, cb.size);
        for (const ValueParameter& v : cb.values)
        {
            if (v.isMatrix || v.arraySize > 1)
            {
                // Matrices take 64 bytes; arrays as many as they hold.
                const uint32_t count = Load32(p);
                // A matrix with a count of 20 writes only 64 bytes, yet p still moves by 84;
                // stepping by the written size would misread every later parameter.
                const size_t bytes = v.isMatrix ? std::min<size_t>(64, size_t(count) * 4) : size_t(count) * 4;
                set.WriteByIndex(index, v.index, p + 4, bytes);
                p += 4 + size_t(count) * 4;
                continue;
            }
            // A colCount of 3 writes 12 bytes, while the source still holds a full vector and is
            // stepped over whole.
            const size_t components = std::min<size_t>(v.colCount, 4);
            float value[4];
            std::memcpy(value, p, sizeof(value));
            if (IsIntegerParameter(v))
            {
                // Only the first components entries are set, and just those are written: 2.9
                // becomes 2 and -2.9 becomes -2.
                int32_t ints[4];
                for (size_t i = 0; i < components; ++i)
                    ints[i] = static_cast<int32_t>(value[i]);
                set.WriteByIndex(index, v.index, ints, components * 4);
            }
            else
                set.WriteByIndex(index, v.index, value, components * 4);
            p += GpuProgramParameters::kVectorBytes;
        }
    }

    // Both branches must leave p behind the texture entries, because the buffer ids follow them.
    if (context.device != nullptr)
        p = params.ApplyTextures(p, *context.device, stage);
    else
        p += params.GetTextures().size() * GpuProgramParameters::kTextureBytes;
    for (const BufferParameter& b : params.GetBuffers())
    {
        const ComputeBufferID id = Load32(p);
        p += GpuProgramParameters::kBufferBytes;
        if (context.bindBuffer != nullptr)
            context.bindBuffer(context.user, stage, b.bindIndex, id);
    }
}

// A refused text still gives an object, marked as failed; null comes back only for a stage without
// a class here. The object is allocated under kMemGfxDevice.
D3D11Shader* CreateD3D11Shader(ShaderType stage, const char* text, ID3D11Device* device)
{
    switch (stage)
    {
    case kShaderVertex: return VELKA_NEW(D3D11VertexShader, kMemGfxDevice)(text, device);
    case kShaderFragment: return VELKA_NEW(D3D11PixelShader, kMemGfxDevice)(text, device);
    case kShaderGeometry: return VELKA_NEW(D3D11GeometryShader, kMemGfxDevice)(text, device);
    case kShaderHull: return VELKA_NEW(D3D11HullShader, kMemGfxDevice)(text, device);
    case kShaderDomain: return VELKA_NEW(D3D11DomainShader, kMemGfxDevice)(text, device);
    default: return nullptr;
    }
}

// As in the four hooks below, the unnamed arguments are ignored: the text alone decides the
// program, and a failure shows on the returned object, not in the output argument.
GpuProgram* CreateD3D11VertexProgram(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput&)
{
    return CreateFromHook(kShaderVertex, text);
}
GpuProgram* CreateD3D11PixelProgram(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput&)
{
    return CreateFromHook(kShaderFragment, text);
}
GpuProgram* CreateD3D11GeometryProgram(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput&)
{
    return CreateFromHook(kShaderGeometry, text);
}
GpuProgram* CreateD3D11HullProgram(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput&)
{
    return CreateFromHook(kShaderHull, text);
}
GpuProgram* CreateD3D11DomainProgram(GpuProgramSource, const VelkaStr& text, int, CreateGpuProgramOutput&)
{
    return CreateFromHook(kShaderDomain, text);
}

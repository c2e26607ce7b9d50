/*
 * Creates shader programs from their text, feeds their parameters into CPU-side constant buffers,
 * and retires them once a fence value is reached. Creation decodes the bytecode, corrects the
 * header's register counts from a scan and logs what exceeds the binding tier. Values arrive by
 * three routes, the packed buffer of Apply, material property blocks and the built-in matrices,
 * and all three find a buffer by name and size, mark it dirty and write through WriteInto. Stages
 * that declare the same buffer therefore write to one shared entry. Destruction drops the pipeline
 * states of a program first and then hands the program to the release queue.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Shaders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "External/D3D12/D3D12.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
// Indexed by ShaderType, so the order has to follow that enum.
const char* const kStageNames[kShaderTypeCount] = {"", "vertex", "pixel", "geometry", "hull", "domain"};

// Integer and boolean parameters take 32-bit integers, truncated toward zero.
bool IsIntegerParameter(const ValueParameter& p) { return p.type == 1 || p.type == 2; }

// Copies the bytes because the packed buffer and the bytecode are read at offsets that need not be
// aligned for a 32-bit load.
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Writes `bytes` at the offset when they fit the buffer.
void WriteInto(ConstantBufferD3D12& buffer, int32_t offset, const void* data, size_t bytes)
{
    // The offset is checked first so that the subtraction cannot wrap. In a 64-byte buffer 16
    // bytes at offset 48 fit exactly, while 20 bytes there are dropped whole, never cut short.
    if (offset < 0 || static_cast<size_t>(offset) > buffer.size || bytes > buffer.size - static_cast<size_t>(offset))
        return;
    std::memcpy(buffer.data + offset, data, bytes);
}

// Writes only as many components as the parameter has columns, at most four. A three-column
// parameter takes 12 bytes, so a scalar packed right behind it keeps its value.
void WriteVector(ConstantBufferD3D12& buffer, const ValueParameter& p, const float* value)
{
    const size_t components = std::min<size_t>(p.colCount, 4);
    if (IsIntegerParameter(p))
    {
        // Only the first `components` elements are set, and only those are written.
        int32_t ints[4];
        for (size_t i = 0; i < components; ++i)
            ints[i] = static_cast<int32_t>(value[i]);
        WriteInto(buffer, p.index, ints, components * 4);
    }
    else
        WriteInto(buffer, p.index, value, components * 4);
}

// The program as messages name it: its profile and the first word of its
// container's checksum, which tells programs of one profile apart.
void DescribeProgram(const char* text, const dynamic_array<uint8_t>& bytecode, char* out, size_t size)
{
    size_t length = 0;
    // Any character up to the space ends the word, the terminating zero included, so a text
    // shorter than 16 characters is not overrun.
    while (length < 16 && text[length] > ' ')
        ++length;
    // The checksum follows the container's four-byte tag, hence offset 4; bytecode under 8 bytes
    // is shown as 0.
    const uint32_t checksum = bytecode.size() >= 8 ? Load32(bytecode.data() + 4) : 0;
    std::snprintf(out, size, "%.*s program %08x", static_cast<int>(length), text, checksum);
}

// Carries a program through the release queue, which deletes its entries as
// D3D12DeferredObject (a second base would not be the allocation's start).
class DeferredProgram : public D3D12DeferredObject
{
public:
    explicit DeferredProgram(GpuProgramD3D12* program) : m_Program(program) {}
    // The program and the bytecode it owns live until the queue deletes this entry.
    ~DeferredProgram() override { VELKA_DELETE(m_Program, kMemGfxDevice); }

private:
    GpuProgramD3D12* m_Program;
};

const GpuProgramParameters* StageParams(D3D12StageParameters stageParams, int stage) { return stageParams[stage]; }
} // namespace

GpuProgramD3D12::GpuProgramD3D12(ShaderType stage) : m_Bytecode(kMemGfxDevice) { m_ImplementationID = static_cast<int>(stage); }

// Gathers what Apply needs from the running device and calls it; with no running device nothing is
// applied. Apply itself works only on the context, so it can be driven with other constant buffers
// or without a buffer callback.
void GpuProgramD3D12::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer)
{
    GfxDeviceD3D12* device = GfxDeviceD3D12::GetRunning();
    if (device == nullptr)
        return;
    D3D12ProgramApplyContext context;
    context.device = device;
    context.constantBuffers = &device->GetConstantBuffers();
    // The lambda captures nothing; the device reaches it through context.user, which must
    // therefore be the same device.
    context.bindBuffer = [](void* user, ShaderType stage, int bindIndex, ComputeBufferID id) {
        static_cast<GfxDeviceD3D12*>(user)->GetBindingState().SetComputeBufferSlot(stage, bindIndex, id);
    };
    context.user = device;
    Apply(context, params, buffer);
}

// One cursor crosses the packed buffer in a fixed order: loose values, constant-buffer values,
// textures, buffers. Nothing realigns it, so each step must match what was packed, or everything
// after it is misread. A matrix or array is a 32-bit count followed by that many 4-byte values, so
// a count of 16 takes 4 + 64 = 68 bytes; other values take kVectorBytes.
void GpuProgramD3D12::Apply(const D3D12ProgramApplyContext& context, const GpuProgramParameters& params, const uint8_t* buffer) const
{
    const uint8_t* p = buffer;
    // Values outside constant buffers come first in the packed buffer; a
    // Direct3D program has nowhere to put them, so they are stepped over.
    for (const ValueParameter& v : params.GetValues())
        p += (v.isMatrix || v.arraySize > 1) ? 4 + size_t(Load32(p)) * 4 : GpuProgramParameters::kVectorBytes;

    for (const ConstantBuffer& cb : params.GetConstantBuffers())
    {
        ConstantBufferD3D12& entry = context.constantBuffers->FindOrCreate(D3D12ConstantBufferKey(cb.name, cb.size), uint32_t(cb.size));
        // Set for each buffer the program lists, whether or not the values written differ from the
        // old ones.
        entry.dirty = true;
        for (const ValueParameter& v : cb.values)
        {
            if (v.isMatrix || v.arraySize > 1)
            {
                const uint32_t count = Load32(p);
                WriteInto(entry, v.index, p + 4, 64);
                p += 4 + size_t(count) * 4;
            }
            else
            {
                float value[4];
                // Four floats are taken whatever the parameter's width; WriteVector cuts them to
                // its column count. The local copy also gives it aligned floats.
                std::memcpy(value, p, sizeof(value));
                WriteVector(entry, v, value);
                p += GpuProgramParameters::kVectorBytes;
            }
        }
    }

    // Returns the cursor moved past the texture entries, where the buffer ids begin.
    p = params.ApplyTextures(p, *context.device, GetStage());
    for (const BufferParameter& b : params.GetBuffers())
    {
        const ComputeBufferID id = Load32(p);
        p += GpuProgramParameters::kBufferBytes;
        // The id has already been read and stepped over, so a context without a callback skips the
        // binding but keeps its place for the next buffer.
        if (context.bindBuffer != nullptr)
            context.bindBuffer(context.user, GetStage(), b.bindIndex, id);
    }
}

// Logs the first limit that is exceeded and returns false. The order is CBVs, SRVs, samplers: on
// tier 1 a program with 15 CBVs and 20 samplers is reported for its CBVs only. On tier 2 the same
// 20 samplers pass, and a tier above 2 has no limit here.
bool CheckD3D12ResourceBindingTier(const GpuProgramD3D12& program, int tier)
{
    const D3DBindingCounts& c = program.GetCounts();
    const char* format = nullptr;
    int value = 0;
    if (tier == D3D12_RESOURCE_BINDING_TIER_1)
    {
        if (c.cbvs > 14)
            format = "Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: %d.", value = c.cbvs;
        else if (c.srvs > 128)
            format = "Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: %d.", value = c.srvs;
        else if (c.samplers > 16)
            format = "Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: %d.", value = c.samplers;
    }
    else if (tier == D3D12_RESOURCE_BINDING_TIER_2 && c.cbvs > 14)
        format = "Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: %d.", value = c.cbvs;
    if (format == nullptr)
        return true;
    char message[128];
    std::snprintf(message, sizeof(message), format, value);
    ErrorString(message);
    return false;
}

// Returns an object even when the text is null or cannot be decoded; m_Code is then not filled in
// here. Otherwise the order matters: the counts are decoded, raised to what the bytecode declares,
// and only then copied into m_Code and checked against the tier.
GpuProgramD3D12* CreateGpuProgramD3D12(ShaderType stage, const char* text, int bindingTier)
{
    GpuProgramD3D12* program = VELKA_NEW(GpuProgramD3D12, kMemGfxDevice)(stage);
    if (text == nullptr || !DecodeD3D12ShaderText(text, program->m_ProfileKind, program->m_Bytecode, program->m_Counts))
        return program;

    // A header with fewer slots than the program reads would bind fewer
    // descriptors than it samples; the bytecode's declarations win.
    D3D12ShaderRegisterCounts declared;
    char name[64];
    const int scan = D3D12LayerScanShaderRegisters(program->m_Bytecode.data(), program->m_Bytecode.size(), declared);
    // A refused scan is reported but does not stop creation; the counts from the header then stand
    // as they are.
    if (scan < 0)
    {
        DescribeProgram(text, program->m_Bytecode, name, sizeof(name));
        char message[160];
        std::snprintf(message, sizeof(message), "d3d12: the shader scanner refused the bytecode of the %s %s [%d]", kStageNames[stage],
                      name, scan);
        ErrorString(message);
    }
    else
    {
        D3DBindingCounts& c = program->m_Counts;
        // One count above the header's is enough to enter here; the others pass through the same
        // raise and keep the larger figure.
        if (declared.srvs > c.srvs || declared.cbvs > c.cbvs || declared.samplers > c.samplers || declared.uavs > c.uavs)
        {
            DescribeProgram(text, program->m_Bytecode, name, sizeof(name));
            char message[320];
            // Each pair prints the larger of the two counts and then the header's, so a resource
            // that did not exceed its header shows equal numbers: 2 in the header and 1 declared
            // prints 2 > 2.
            std::snprintf(message, sizeof(message),
                          "d3d12: the %s %s declares more registers than its header gives (SRVs %u > %u, CBVs %u > %u, samplers %u > "
                          "%u, UAVs %u > %u); the declared counts are used.",
                          kStageNames[stage], name, std::max<unsigned>(declared.srvs, c.srvs), unsigned(c.srvs),
                          std::max<unsigned>(declared.cbvs, c.cbvs), unsigned(c.cbvs), std::max<unsigned>(declared.samplers, c.samplers),
                          unsigned(c.samplers), std::max<unsigned>(declared.uavs, c.uavs), unsigned(c.uavs));
            ErrorString(message);
            // Raising never lowers what the header gave: a declared count
            // is cut to what the key holds first (UAVs share byte 15 of the
            // root-signature key with the compute bit).
            auto raise = [](uint8_t header, uint32_t found, uint32_t limit) {
                // The cut has to come before the narrowing cast, which would turn 300 into 44.
                // With 2 in the header and 300 declared, the minimum with 255 is 255 and the
                // result is 255; with 5 in the header and 3 declared it stays 5.
                return static_cast<uint8_t>(std::max<uint32_t>(header, std::min(found, limit)));
            };
            c.srvs = raise(c.srvs, declared.srvs, 255);
            c.cbvs = raise(c.cbvs, declared.cbvs, 255);
            c.samplers = raise(c.samplers, declared.samplers, 255);
            c.uavs = raise(c.uavs, declared.uavs, 127);
        }
    }
    // Takes copies of the counts, so it must be filled after the raise or it would keep the
    // header's lower ones.
    D3D12ProgramCode& code = program->m_Code;
    code.bytecode = program->GetShaderBytecode();
    code.srvCount = program->m_Counts.srvs;
    code.cbvCount = program->m_Counts.cbvs;
    code.samplerCount = program->m_Counts.samplers;
    code.uavCount = program->m_Counts.uavs;
    // The result is ignored on purpose of control flow: a program over the limit is logged and
    // still returned.
    CheckD3D12ResourceBindingTier(*program, bindingTier);
    return program;
}

// Retires a program: it is deleted through the release queue under the given fence value, not at
// once. A null program is accepted and ignored.
void DestroyGpuProgramD3D12(GpuProgramD3D12* program, uint64_t fenceValue)
{
    if (program == nullptr)
        return;
    // The pipeline states are looked up by the address of the bytecode record inside the program,
    // so this must come while the program still exists, before it is handed to the queue.
    ReleaseD3D12PipelineStatesOfProgram(&program->GetCode().bytecode);
    D3D12DeferredObject* deferred = VELKA_NEW(DeferredProgram, kMemGfxDevice)(program);
    D3D12ReleaseQueue::Add(kD3D12ReleaseEngineObject, deferred, fenceValue);
}

GpuProgram* GfxDeviceD3D12::CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output)
{
    return GfxDevice::CreateGpuProgram(source, output);
}

void GfxDeviceD3D12::DestroyGpuProgram(GpuProgram* program)
{
    // A null pointer or a program of another class fails the cast and goes to the base class. For
    // the others the fence value is one past the last signalled: after 41 the queue gets 42, a
    // value not yet signalled, so work recorded since then is covered.
    if (GpuProgramD3D12* d3d12 = dynamic_cast<GpuProgramD3D12*>(program))
        DestroyGpuProgramD3D12(d3d12, GetFrameFence().GetLastSignalled() + 1);
    else
        GfxDevice::DestroyGpuProgram(program);
}

GpuProgram* CreateGpuProgramD3D12FromSource(GpuProgramSource, const VelkaStr& text, int stage, CreateGpuProgramOutput&)
{
    // Only the stages from vertex to domain are accepted, which also keeps the index into
    // kStageNames valid. A bad stage gives null, whereas text that cannot be decoded gives a
    // program object.
    if (stage < kShaderVertex || stage > kShaderDomain)
        return nullptr;
    return CreateGpuProgramD3D12(static_cast<ShaderType>(stage), text.c_str(), GetD3D12ResourceBindingTier());
}

// Applies each property to every stage that has parameters. A texture property is bound to the
// first texture of the same name and dimension; a one-row or 4x4 property is written to the first
// constant buffer holding a value of that name. Other shapes are passed over.
void ApplyD3D12ShaderProperties(const MaterialPropertyBlock& properties, D3D12StageParameters stageParams, GfxDevice& device,
                                ConstantBuffersD3D12& constantBuffers)
{
    const float* values = properties.GetBufferBegin();
    const size_t valueCount = static_cast<size_t>(properties.GetBufferEnd() - values);
    for (const MaterialPropertyBlock::Property* e = properties.GetPropertiesBegin(); e != properties.GetPropertiesEnd(); ++e)
    {
        const size_t floats = static_cast<size_t>(e->rows) * e->cols;
        // Offsets and sizes count floats, and the test is split so that no sum can overflow. With
        // 20 values, a 4x4 matrix at offset 16 needs 16 but finds 4, and the property is skipped.
        if (e->offset > valueCount || floats > valueCount - e->offset)
            continue;
        const float* value = values + e->offset;
        const bool matrix = e->rows == 4 && e->cols == 4;
        const bool vector = e->rows == 1;
        for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        {
            const GpuProgramParameters* params = StageParams(stageParams, stage);
            if (params == nullptr)
                continue;
            if (e->texDim != 0)
            {
                for (const TextureParameter& t : params->GetTextures())
                    if (t.name == e->name.index && t.dimension == static_cast<TextureDimension>(e->texDim))
                    {
                        // The value slot holds the bits of the texture id, not a number, so it is
                        // copied and never converted from float.
                        TextureID id;
                        static_assert(sizeof(id) == sizeof(float), "a texture takes one value slot");
                        std::memcpy(&id, value, sizeof(id));
                        const GfxTextureParam param = {t.unit, t.sampler, id};
                        device.SetTextures(static_cast<ShaderType>(stage), 1, &param);
                        break;
                    }
                // A texture property ends here for this stage, matched or not, and never reaches
                // the constant buffers.
                continue;
            }
            if (!vector && !matrix)
                continue;
            for (const ConstantBuffer& cb : params->GetConstantBuffers())
            {
                const ValueParameter* found = nullptr;
                for (const ValueParameter& v : cb.values)
                    if (v.name == e->name.index)
                    {
                        found = &v;
                        break;
                    }
                if (found == nullptr)
                    continue;
                // A parameter of the other kind takes nothing from the entry.
                if (found->isMatrix == matrix)
                {
                    ConstantBufferD3D12& entry = constantBuffers.FindOrCreate(D3D12ConstantBufferKey(cb.name, cb.size), uint32_t(cb.size));
                    entry.dirty = true;
                    if (matrix)
                        WriteInto(entry, found->index, value, 64);
                    else
                    {
                        // Elements 1 to 3 are read only for a four-column property. A scalar 0.5
                        // becomes {0.5, 0, 0, 0}, so a wider parameter is filled with zeros and
                        // not with the floats of the next property.
                        const float v[4] = {value[0], e->cols == 4 ? value[1] : 0.0f, e->cols == 4 ? value[2] : 0.0f,
                                            e->cols == 4 ? value[3] : 0.0f};
                        WriteVector(entry, *found, v);
                    }
                }
                // The first buffer that holds the name ends the search for this stage, even when
                // the kinds differed and nothing was written.
                break;
            }
        }
    }
}

// Computes each per-object matrix at most once, and only if some stage has a place for it, then
// writes it to every stage that does. A negative location marks a matrix the stage does not use.
void WriteD3D12BuiltinMatrices(D3D12StageParameters stageParams, const Matrix4x4f& world, const Matrix4x4f& worldView,
                               const Matrix4x4f& deviceProjection, ConstantBuffersD3D12& constantBuffers)
{
    // Must list every per-object matrix: if the count grew without a new entry here, the language
    // would fill the rest of the array with zeros, and slot 0 would be handled in their place.
    static const int kOrder[kShaderPerObjectMatCount] = {kShaderInstanceMatMVP,        kShaderInstanceMatMV, kShaderInstanceMatTransMV,
                                                         kShaderInstanceMatInvTransMV, kShaderInstanceMatM,  kShaderInstanceMatInvM};
    for (int slot : kOrder)
    {
        bool used = false;
        for (int stage = kShaderVertex; stage <= kShaderDomain && !used; ++stage)
            used = stageParams[stage] != nullptr && stageParams[stage]->GetBuiltinMatrices().entries[slot].location >= 0;
        if (!used)
            continue;

        Matrix4x4f m;
        switch (slot)
        {
        case kShaderInstanceMatMVP: MultiplyMatrices4x4(&deviceProjection, &worldView, &m); break;
        case kShaderInstanceMatMV: m = worldView; break;
        case kShaderInstanceMatTransMV: TransposeMatrix4x4(worldView.m_Data, &m); break;
        case kShaderInstanceMatInvTransMV:
        {
            // The transposed inverse is the matrix that keeps normals perpendicular to their
            // surface under non-uniform scale.
            Matrix4x4f inverse;
            Matrix4x4f::Invert_Full(worldView, inverse);
            TransposeMatrix4x4(inverse.m_Data, &m);
            break;
        }
        case kShaderInstanceMatM: m = world; break;
        // Only kShaderInstanceMatInvM is left for the default, as the other five entries of kOrder
        // have their own case.
        default: Matrix4x4f::Invert_General3D(world, m); break;
        }

        for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        {
            const GpuProgramParameters* params = stageParams[stage];
            if (params == nullptr)
                continue;
            const BuiltinMatrixParamSlots::Entry& builtin = params->GetBuiltinMatrices().entries[slot];
            if (builtin.location < 0)
                continue;
            // The built-in names its buffer by bind index and name; the
            // device keys buffers by name and size.
            for (const ConstantBuffer& cb : params->GetConstantBuffers())
            {
                // Rebuilds the combined key: bind index in the high half, low 16 bits of the name
                // in the low half. Bind index 3 and name 0x12345 give 0x00032345. The mask keeps
                // the upper bits of the name, or the sign bits of a negative one, out of the bind
                // index.
                const int32_t key =
                    static_cast<int32_t>((static_cast<uint32_t>(cb.bindIndex) << 16) | (static_cast<uint32_t>(cb.name) & 0xFFFF));
                if (key != builtin.constantBuffer)
                    continue;
                ConstantBufferD3D12& entry = constantBuffers.FindOrCreate(D3D12ConstantBufferKey(cb.name, cb.size), uint32_t(cb.size));
                entry.dirty = true;
                // The full 4x4 matrix, 16 floats; if it does not fit at this location none of it
                // is written.
                WriteInto(entry, builtin.location, m.m_Data, 64);
                break;
            }
        }
    }
}

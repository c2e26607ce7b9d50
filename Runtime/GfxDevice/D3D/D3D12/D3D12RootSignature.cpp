/*
 * Turns a key of per-stage resource counts into a root signature made of descriptor tables, and
 * keeps one record per key. GetOrCreate looks the key up first; on a miss DeriveD3D12RootSignature
 * lays out ranges and parameters, which are then serialized and created on the device. The record
 * keeps the parameter index of each table, so that code binding descriptors can find its slot.
 * Failures are stored as well, and Clear is what releases the signatures.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RootSignature.h"

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// In the key's stage order; reordering either one alone would show tables to the wrong stage.
const D3D12_SHADER_VISIBILITY kStageVisibility[kD3D12KeyStageCount] = {
    D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_PIXEL,  D3D12_SHADER_VISIBILITY_GEOMETRY,
    D3D12_SHADER_VISIBILITY_HULL,   D3D12_SHADER_VISIBILITY_DOMAIN,
};

// Registers start at 0 in each range, so a shader's resources of one type must be numbered without
// gaps from 0 to stay inside the count.
D3D12_DESCRIPTOR_RANGE MakeRange(D3D12_DESCRIPTOR_RANGE_TYPE type, UINT count, UINT offset)
{
    D3D12_DESCRIPTOR_RANGE range = {};
    range.RangeType = type;
    range.NumDescriptors = count;
    range.BaseShaderRegister = 0;
    range.RegisterSpace = 0;
    range.OffsetInDescriptorsFromTableStart = offset;
    return range;
}

std::string BlobText(ID3DBlob* blob)
{
    if (blob == nullptr)
        return std::string();
    const char* text = static_cast<const char*>(blob->GetBufferPointer());
    size_t size = blob->GetBufferSize();
    // Compiler messages usually end in a newline and a terminator; both are cut so the log line
    // stays whole. The length is passed on explicitly, so the blob needs no terminator.
    while (size > 0 && (text[size - 1] == 0 || text[size - 1] == '\n'))
        --size;
    return std::string(text, size);
}
} // namespace

void DeriveD3D12RootSignature(const D3D12RootSignatureKey& key, D3D12RootSignatureDescription& out)
{
    // Slots for which no table is added keep this marker, which is how a binder tells that there
    // is nothing to set.
    std::memset(out.srvCbvIndex, kD3D12NoRootParameter, sizeof(out.srvCbvIndex));
    std::memset(out.samplerIndex, kD3D12NoRootParameter, sizeof(out.samplerIndex));
    out.uavIndex = kD3D12NoRootParameter;

    const bool compute = key.IsCompute();
    UINT parameterCount = 0;
    UINT rangeCount = 0;
    // Closes a table over the ranges written since firstRange, so the ranges must be in place
    // before the call. The parameters point into out itself, so a copied description would still
    // refer to the original's arrays.
    auto addTable = [&](D3D12_SHADER_VISIBILITY visibility, UINT firstRange) {
        D3D12_ROOT_PARAMETER& parameter = out.parameters[parameterCount];
        parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable.NumDescriptorRanges = rangeCount - firstRange;
        parameter.DescriptorTable.pDescriptorRanges = &out.ranges[firstRange];
        parameter.ShaderVisibility = compute ? D3D12_SHADER_VISIBILITY_ALL : visibility;
        return static_cast<uint8_t>(parameterCount++);
    };

    // With one constant buffer in the vertex stage, and two textures, one constant buffer and one
    // sampler in the pixel stage, parameter 0 is the vertex table, 1 the pixel resources and 2 the
    // pixel sampler.
    for (int stage = 0; stage < kD3D12KeyStageCount; ++stage)
    {
        const UINT srvs = key.srvCount[stage];
        const UINT cbvs = key.cbvCount[stage];
        if (srvs != 0 || cbvs != 0)
        {
            const UINT first = rangeCount;
            if (srvs != 0)
                out.ranges[rangeCount++] = MakeRange(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, srvs, 0);
            // Constant buffers follow the textures in the same table: with two textures they start
            // at descriptor 2. Code that fills the table must use the same order.
            if (cbvs != 0)
                out.ranges[rangeCount++] = MakeRange(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, cbvs, srvs);
            out.srvCbvIndex[stage] = addTable(kStageVisibility[stage], first);
        }
        // Samplers need a table of their own, because Direct3D 12 does not allow them in one with
        // other descriptor types.
        if (key.samplerCount[stage] != 0)
        {
            const UINT first = rangeCount;
            out.ranges[rangeCount++] =
                MakeRange(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, key.samplerCount[stage], D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
            out.samplerIndex[stage] = addTable(kStageVisibility[stage], first);
        }
    }
    if (key.GetUavCount() != 0)
    {
        const UINT first = rangeCount;
        out.ranges[rangeCount++] =
            MakeRange(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, static_cast<UINT>(key.GetUavCount()), D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND);
        out.uavIndex = addTable(D3D12_SHADER_VISIBILITY_ALL, first);
    }

    out.desc = {};
    out.desc.NumParameters = parameterCount;
    out.desc.pParameters = parameterCount != 0 ? out.parameters : nullptr;
    out.desc.NumStaticSamplers = 0;
    out.desc.pStaticSamplers = nullptr;
    out.desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
}

D3D12RootSignatureCache::D3D12RootSignatureCache(ID3D12Device* device, D3D12SerializeRootSignatureFunc serialize)
    : m_Device(device), m_Serialize(serialize)
{
}

const D3D12RootSignature& D3D12RootSignatureCache::GetOrCreate(const D3D12RootSignatureKey& key)
{
    auto found = m_Records.find(key);
    if (found != m_Records.end())
        return found->second;

    // Must stay in place until serialization is done, as its desc points into its own arrays. Only
    // the indices are copied to the record.
    D3D12RootSignatureDescription description;
    DeriveD3D12RootSignature(key, description);

    D3D12RootSignature record = {};
    record.key = key;
    record.rootSignature = nullptr;
    std::memcpy(record.srvCbvIndex, description.srvCbvIndex, sizeof(record.srvCbvIndex));
    std::memcpy(record.samplerIndex, description.samplerIndex, sizeof(record.samplerIndex));
    record.uavIndex = description.uavIndex;
    record.spare = 0;

    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    // A missing serializer takes the same path as a failed one.
    HRESULT hr = m_Serialize != nullptr ? m_Serialize(&description.desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors) : E_FAIL;
    if (FAILED(hr) || blob == nullptr)
    {
        const std::string reason = BlobText(errors);
        printf_console("d3d12: failed to serialize a root signature [0x%X]%s%s\n", static_cast<unsigned>(hr), reason.empty() ? "" : ": ",
                       reason.c_str());
    }
    else
    {
        hr = m_Device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                           reinterpret_cast<void**>(&record.rootSignature));
        if (FAILED(hr))
        {
            printf_console("d3d12: failed to create a root signature [0x%X]\n", static_cast<unsigned>(hr));
            record.rootSignature = nullptr;
        }
    }
    if (blob != nullptr)
        blob->Release();
    if (errors != nullptr)
        errors->Release();

    // Stored even when creation failed, with a null signature: the error is logged once per key
    // and not retried, and callers must check for null.
    return m_Records.emplace(key, record).first->second;
}

void D3D12RootSignatureCache::Clear()
{
    // Records of failed keys hold null and have nothing to release. References returned earlier by
    // GetOrCreate are invalid after this.
    for (auto& entry : m_Records)
    {
        if (entry.second.rootSignature != nullptr)
            entry.second.rootSignature->Release();
    }
    m_Records.clear();
}

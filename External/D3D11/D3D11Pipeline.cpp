// Direct3D 11 layer: shaders, input layouts and state objects, and the
// context's bindings, draws and dispatches over root signatures and
// pipeline states made once per combination.
#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

#include "External/D3D11/D3D11Internal.h"
#include "Runtime/GfxDevice/D3D/DXBCContainer.h"

namespace d3d11layer
{
namespace
{
// D3D12 permits at most 2048 samplers in a shader-visible heap. PrepareDraw and PrepareDispatch
// submit the list before a draw or dispatch would go past this.
constexpr UINT kGpuSamplerDescriptors = 2048;
// The size of the view on m_NullConstants that an unbound constant buffer slot gets: 4096
// constants of 16 bytes, the largest range a constant buffer view can cover.
constexpr UINT64 kNullConstantBytes = 65536;

// The program types of the version token's upper half.
constexpr uint32_t kProgramTypes[kStageCount] = {1, 3, 4, 2, 0, 5};

// Puts `value` into a binding slot and moves the binding reference with it; null empties the slot.
// The new object is referenced before the old one is released, so binding again what is already
// bound cannot drop its last reference in between.
template<class T>
void Bind(T*& slot, T* value)
{
    if (value != nullptr)
        value->BindAddRef();
    if (slot != nullptr)
        slot->BindRelease();
    slot = value;
}

// The object's raw bytes as a map key, so two keys match only when each byte does, padding
// included. A key type with padding has to be cleared before it is filled, as GetGraphicsPipeline
// does with memset.
template<class Key>
std::string KeyBytes(const Key& key)
{
    return std::string(reinterpret_cast<const char*>(&key), sizeof(key));
}

// Limiting each table to its own stage lets two stages have tables over the same registers, such
// as b0 for both the vertex and the pixel program, in one root signature. Compute falls to the
// default, as D3D12 has no visibility value for it.
D3D12_SHADER_VISIBILITY Visibility(Stage stage)
{
    switch (stage)
    {
    case kStageVertex: return D3D12_SHADER_VISIBILITY_VERTEX;
    case kStageHull: return D3D12_SHADER_VISIBILITY_HULL;
    case kStageDomain: return D3D12_SHADER_VISIBILITY_DOMAIN;
    case kStageGeometry: return D3D12_SHADER_VISIBILITY_GEOMETRY;
    case kStagePixel: return D3D12_SHADER_VISIBILITY_PIXEL;
    default: return D3D12_SHADER_VISIBILITY_ALL;
    }
}

// A D3D12 pipeline state fixes only the class of primitive; PrepareDraw sets the exact topology on
// the list. Lists, strips and their adjacency forms therefore fall together. The patch lists of 1
// to 32 control points have the highest values, so one comparison covers them.
D3D12_PRIMITIVE_TOPOLOGY_TYPE TopologyType(D3D_PRIMITIVE_TOPOLOGY topology)
{
    switch (topology)
    {
    case D3D_PRIMITIVE_TOPOLOGY_POINTLIST: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
    case D3D_PRIMITIVE_TOPOLOGY_LINELIST:
    case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP:
    case D3D_PRIMITIVE_TOPOLOGY_LINELIST_ADJ:
    case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ:
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ: return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    default:
        return topology >= D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH
                                                                            : D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
    }
}

// Direct3D 11's defaults for a state left unbound.
D3D11_BLEND_DESC1 DefaultBlend()
{
    D3D11_BLEND_DESC1 desc = {};
    // Zeroed entries would not do for an unbound state: a write mask of 0 writes nothing, and 0 is
    // no valid blend factor.
    for (D3D11_RENDER_TARGET_BLEND_DESC1& target : desc.RenderTarget)
        target = {FALSE,
                  FALSE,
                  D3D11_BLEND_ONE,
                  D3D11_BLEND_ZERO,
                  D3D11_BLEND_OP_ADD,
                  D3D11_BLEND_ONE,
                  D3D11_BLEND_ZERO,
                  D3D11_BLEND_OP_ADD,
                  D3D11_LOGIC_OP_NOOP,
                  UINT8(D3D11_COLOR_WRITE_ENABLE_ALL)};
    return desc;
}
// The depth test is on by default, with stencil off. GetGraphicsPipeline still turns the test off
// while no depth view is bound.
D3D11_DEPTH_STENCIL_DESC DefaultDepthStencil()
{
    const D3D11_DEPTH_STENCILOP_DESC keep = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
    return {TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS, FALSE, 0xff, 0xff, keep, keep};
}
D3D11_RASTERIZER_DESC DefaultRasterizer() { return {D3D11_FILL_SOLID, D3D11_CULL_BACK, FALSE, 0, 0.0f, 0.0f, TRUE, FALSE, FALSE, FALSE}; }

// The semantic names of a container's input signature.
struct SignatureElement
{
    std::string name;
    UINT index;
    // Zero marks an ordinary semantic; CreateInputLayout demands a layout element for those and
    // skips the rest.
    UINT systemValue;
};
// Appends the elements of the signature chunk `fourCC` to `elements`. False means that the chunk
// is missing or that a count, offset or name reaches outside it; elements read before the bad one
// may then already have been appended. Offsets in the chunk count from the first byte after its
// header.
bool ReadSignature(const void* bytecode, SIZE_T length, uint32_t fourCC, std::vector<SignatureElement>& elements)
{
    const DXBCChunkHeader* chunk = FindDXBCChunk(bytecode, length, fourCC);
    if (chunk == nullptr)
        return false;
    const auto* data = reinterpret_cast<const uint8_t*>(chunk + 1);
    if (chunk->size < 8)
        return false;
    uint32_t count = 0;
    uint32_t offset = 0;
    std::memcpy(&count, data, 4);
    std::memcpy(&offset, data + 4, 4);
    // Dividing the room left instead of multiplying the count keeps a huge count from wrapping: a
    // chunk of 100 bytes with its table at 8 has room for (100 - 8) / 24 = 3 elements. The offset
    // has to be tested first, or the subtraction would wrap.
    if (offset > chunk->size || count > (chunk->size - offset) / 24)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t fields[4];
        // Copied out, as nothing promises that the caller's bytes are aligned. Of the four words
        // the first three are used: name offset, semantic index and system value.
        std::memcpy(fields, data + offset + i * 24, sizeof(fields));
        if (fields[0] >= chunk->size)
            return false;
        const char* name = reinterpret_cast<const char*>(data + fields[0]);
        // strnlen stops at the chunk's end, so a length equal to the room left means that no
        // terminator was found.
        const size_t nameLength = strnlen(name, chunk->size - fields[0]);
        if (nameLength == chunk->size - fields[0])
            return false;
        elements.push_back({std::string(name, nameLength), fields[1], fields[2]});
    }
    return true;
}
bool ReadInputSignature(const void* bytecode, SIZE_T length, std::vector<SignatureElement>& elements)
{
    return ReadSignature(bytecode, length, MakeDXBCFourCC('I', 'S', 'G', 'N'), elements);
}
} // namespace

namespace
{
// The container's size when its header and checksum hold, else 0.
uint32_t CheckedContainerSize(const void* bytecode, SIZE_T length)
{
    if (bytecode == nullptr || length < kDXBCHeaderSize)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(bytecode);
    // The container states its own size at byte 24, after the 4-byte magic, the 16-byte checksum
    // and a 4-byte version. `length` may be larger; bytes past the stated size are left out of the
    // checksum.
    uint32_t total = 0;
    std::memcpy(&total, bytes + 24, 4);
    if (std::memcmp(bytes, "DXBC", 4) != 0 || total < kDXBCHeaderSize || total > length)
        return 0;
    uint8_t checksum[kDXBCChecksumSize];
    ComputeDXBCChecksum(bytes + kDXBCChecksummedOffset, total - kDXBCChecksummedOffset, checksum);
    return std::memcmp(checksum, bytes + kDXBCChecksumOffset, kDXBCChecksumSize) == 0 ? total : 0;
}
} // namespace

// Accepts a container whose header and checksum hold and whose program is of the given stage. The
// chunk lookups use the checked size rather than `length`. The create calls run this before they
// read further into the bytes.
HRESULT CheckShaderBytecode(const void* bytecode, SIZE_T length, Stage stage)
{
    const uint32_t total = CheckedContainerSize(bytecode, length);
    if (total == 0)
        return E_INVALIDARG;
    const DXBCChunkHeader* program = FindDXBCChunk(bytecode, total, MakeDXBCFourCC('S', 'H', 'E', 'X'));
    if (program == nullptr)
        program = FindDXBCChunk(bytecode, total, MakeDXBCFourCC('S', 'H', 'D', 'R'));
    if (program == nullptr || program->size < 4)
        return E_INVALIDARG;
    uint32_t version = 0;
    // The chunk's first word is the version token: 0x00010050 >> 16 gives 1, which matches the
    // stage at index 0 of kProgramTypes.
    std::memcpy(&version, program + 1, 4);
    return (version >> 16) == kProgramTypes[stage] ? S_OK : E_INVALIDARG;
}

// ---- Device: shaders, layouts and states ----

template<class Interface>
HRESULT Device::CreateShader(Stage stage, const void* bytecode, SIZE_T length, const IID& iid, Interface** shader)
{
    // The output is cleared before the checks, so a caller that gets an error finds null there.
    if (shader != nullptr)
        *shader = nullptr;
    HRESULT hr = CheckShaderBytecode(bytecode, length, stage);
    if (FAILED(hr))
        return hr;
    if (stage == kStageCompute && m_Level < D3D_FEATURE_LEVEL_11_0)
        return E_INVALIDARG;
    return MakeShader(stage, bytecode, length, iid, nullptr, shader);
}

// The checked bytecode as a shader of the stage; S_FALSE without `shader`.
template<class Interface>
HRESULT Device::MakeShader(Stage stage, const void* bytecode, SIZE_T length, const IID& iid,
                           std::shared_ptr<const StreamOutputDeclaration> streamOutput, Interface** shader)
{
    ShaderCode code;
    code.stage = stage;
    // The shader keeps its own copy of the bytecode, because pipelines are built from it at draw
    // time, when the caller may have freed its buffer.
    code.bytecode.assign(static_cast<const uint8_t*>(bytecode), static_cast<const uint8_t*>(bytecode) + length);
    // The counts decide the shape of the root signature in GetRootLayout and how many descriptors
    // WriteTables writes per draw. A program that cannot be scanned is refused here rather than at
    // its first draw.
    if (D3D12LayerScanShaderRegisters(bytecode, length, code.counts) < 0)
        return E_INVALIDARG;
    // Pipelines are looked up by this id and not by the object's address, which a later shader
    // could be given again.
    code.id = NextObjectId();
    code.streamOutput = std::move(streamOutput);
    // Direct3D 11 answers a call without an output pointer with S_FALSE when the arguments are
    // good, so this comes after the checks.
    if (shader == nullptr)
        return S_FALSE;
    auto* created = new (std::nothrow) Shader<Interface>(this, std::move(code), iid);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    *shader = created;
    return S_OK;
}

HRESULT Device::CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*, ID3D11VertexShader** shader)
{
    return CreateShader(kStageVertex, bytecode, length, IID_ID3D11VertexShader, shader);
}
HRESULT Device::CreateHullShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*, ID3D11HullShader** shader)
{
    return CreateShader(kStageHull, bytecode, length, IID_ID3D11HullShader, shader);
}
HRESULT Device::CreateDomainShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*, ID3D11DomainShader** shader)
{
    return CreateShader(kStageDomain, bytecode, length, IID_ID3D11DomainShader, shader);
}
HRESULT Device::CreateGeometryShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*, ID3D11GeometryShader** shader)
{
    return CreateShader(kStageGeometry, bytecode, length, IID_ID3D11GeometryShader, shader);
}
// Checks the stream-output declaration against the program's output signature and stores it with
// the shader. The result is an ID3D11GeometryShader even when the bytecode is a vertex or domain
// program; SetShader sorts that case out through ShaderCode::stage. GetGraphicsPipeline later
// turns the declaration into the D3D12 one.
HRESULT Device::CreateGeometryShaderWithStreamOutput(const void* bytecode, SIZE_T length, const D3D11_SO_DECLARATION_ENTRY* entries,
                                                     UINT entryCount, const UINT* strides, UINT strideCount, UINT rasterizedStream,
                                                     ID3D11ClassLinkage*, ID3D11GeometryShader** shader)
{
    if (shader != nullptr)
        *shader = nullptr;
    if (m_Level < D3D_FEATURE_LEVEL_10_0 || entries == nullptr || entryCount == 0 || entryCount > D3D11_SO_STREAM_COUNT * 128 ||
        strideCount > D3D11_SO_BUFFER_SLOT_COUNT || (strideCount > 0 && strides == nullptr) ||
        (rasterizedStream != D3D11_SO_NO_RASTERIZED_STREAM && rasterizedStream >= D3D11_SO_STREAM_COUNT))
        return E_INVALIDARG;
    // The program that streams: a geometry program, else the vertex or
    // domain program the outputs leave.
    Stage stage = kStageGeometry;
    HRESULT hr = CheckShaderBytecode(bytecode, length, stage);
    // Each further stage is tried only after those before it failed, and `hr` keeps the geometry
    // check's error when none fits.
    if (FAILED(hr) && SUCCEEDED(CheckShaderBytecode(bytecode, length, kStageVertex)))
        stage = kStageVertex, hr = S_OK;
    if (FAILED(hr) && SUCCEEDED(CheckShaderBytecode(bytecode, length, kStageDomain)))
        stage = kStageDomain, hr = S_OK;
    if (FAILED(hr))
        return hr;
    std::vector<SignatureElement> outputs;
    const bool signed5 = ReadSignature(bytecode, length, MakeDXBCFourCC('O', 'S', 'G', '5'), outputs);
    if (!signed5 && !ReadSignature(bytecode, length, MakeDXBCFourCC('O', 'S', 'G', 'N'), outputs))
        return E_INVALIDARG;
    auto declaration = std::make_shared<StreamOutputDeclaration>();
    declaration->rasterizedStream = rasterizedStream;
    declaration->strides.assign(strides, strides + strideCount);
    for (UINT i = 0; i < entryCount; ++i)
    {
        const D3D11_SO_DECLARATION_ENTRY& entry = entries[i];
        // Components must stay within one four-component register: start 2 with count 3 reaches 5
        // and is refused. When strides are given, the output slot must have one; with none given,
        // any of the four slots is allowed.
        if (entry.Stream >= D3D11_SO_STREAM_COUNT || entry.OutputSlot >= D3D11_SO_BUFFER_SLOT_COUNT || entry.ComponentCount == 0 ||
            entry.StartComponent + entry.ComponentCount > 4 || (strideCount > 0 && entry.OutputSlot >= strideCount))
            return E_INVALIDARG;
        // vkd3d 1.2 streams an output from its first component only; a later
        // start would stream the wrong values.
        if (entry.SemanticName != nullptr && entry.StartComponent != 0)
            return E_INVALIDARG;
        // Every stream semantic is one the program writes (null: a gap).
        if (entry.SemanticName != nullptr && std::none_of(outputs.begin(), outputs.end(), [&](const SignatureElement& output) {
                return strcasecmp(output.name.c_str(), entry.SemanticName) == 0 && output.index == entry.SemanticIndex;
            }))
            return E_INVALIDARG;
        // The name pointer stays null for now: `names` is still growing, and a string moved by
        // that growth would leave a pointer into it dangling. GetGraphicsPipeline fills the
        // pointers in from `names`, which therefore has to match `entries` index for index.
        declaration->entries.push_back(
            {entry.Stream, nullptr, entry.SemanticIndex, entry.StartComponent, entry.ComponentCount, entry.OutputSlot});
        declaration->names.push_back(entry.SemanticName != nullptr ? entry.SemanticName : "");
    }
    return MakeShader(stage, bytecode, length, IID_ID3D11GeometryShader, std::move(declaration), shader);
}

HRESULT Device::CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*, ID3D11PixelShader** shader)
{
    return CreateShader(kStagePixel, bytecode, length, IID_ID3D11PixelShader, shader);
}
HRESULT Device::CreateComputeShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage*, ID3D11ComputeShader** shader)
{
    return CreateShader(kStageCompute, bytecode, length, IID_ID3D11ComputeShader, shader);
}

// The elements arrive without semantic names and get them here, pointing into this object's own
// strings. The loop uses the members, as the parameters have been moved from. `names` must not
// change afterwards, and the elements stay usable only as long as the layout lives.
InputLayout::InputLayout(Device* device, std::vector<D3D12_INPUT_ELEMENT_DESC> elements_, std::vector<std::string> names_, uint64_t id_)
    : DeviceChild(device), elements(std::move(elements_)), names(std::move(names_)), id(id_)
{
    for (size_t i = 0; i < elements.size(); ++i)
        elements[i].SemanticName = names[i].c_str();
}

// Every input of the vertex program's signature that the input assembler
// must feed (all but the system-generated ids) needs an element of the
// layout with its semantic.
HRESULT Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode, SIZE_T length,
                                  ID3D11InputLayout** layout)
{
    if (layout != nullptr)
        *layout = nullptr;
    // A null array is accepted with count 0, which suits a program that takes nothing from vertex
    // buffers.
    if ((elements == nullptr && count != 0) || count > 32)
        return E_INVALIDARG;
    // A vertex program, or a container of its input signature alone.
    const uint32_t total = CheckedContainerSize(bytecode, length);
    // Signature-only means a container that passes the header and checksum test but has neither
    // program chunk; it then needs no stage check. Anything else must be a full vertex program.
    const bool signatureOnly = total != 0 && FindDXBCChunk(bytecode, total, MakeDXBCFourCC('S', 'H', 'E', 'X')) == nullptr &&
                               FindDXBCChunk(bytecode, total, MakeDXBCFourCC('S', 'H', 'D', 'R')) == nullptr;
    if (!signatureOnly && FAILED(CheckShaderBytecode(bytecode, length, kStageVertex)))
        return E_INVALIDARG;
    std::vector<SignatureElement> signature;
    if (!ReadInputSignature(bytecode, length, signature))
        return E_INVALIDARG;
    for (const SignatureElement& input : signature)
    {
        if (input.systemValue != 0)
            continue;
        bool found = false;
        // Semantics match without regard to case, but the index must be equal: an input TEXCOORD
        // with index 1 is not met by an element TEXCOORD with index 0. The order of the elements
        // plays no part, and elements that no input asks for are accepted. Null names are passed
        // over here and refused in the loop below.
        for (UINT i = 0; i < count && !found; ++i)
            found = elements[i].SemanticName != nullptr && strcasecmp(elements[i].SemanticName, input.name.c_str()) == 0 &&
                    elements[i].SemanticIndex == input.index;
        if (!found)
            return E_INVALIDARG;
    }
    std::vector<D3D12_INPUT_ELEMENT_DESC> converted(count);
    std::vector<std::string> names(count);
    for (UINT i = 0; i < count; ++i)
    {
        if (elements[i].SemanticName == nullptr || elements[i].InputSlot >= D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT)
            return E_INVALIDARG;
        names[i] = elements[i].SemanticName;
        converted[i].SemanticIndex = elements[i].SemanticIndex;
        converted[i].Format = elements[i].Format;
        converted[i].InputSlot = elements[i].InputSlot;
        // Passed through unchanged, the append-aligned value included, which is 0xffffffff in both
        // APIs.
        converted[i].AlignedByteOffset = elements[i].AlignedByteOffset;
        converted[i].InputSlotClass = D3D12_INPUT_CLASSIFICATION(elements[i].InputSlotClass);
        converted[i].InstanceDataStepRate = elements[i].InstanceDataStepRate;
    }
    if (layout == nullptr)
        return S_FALSE;
    auto* created = new (std::nothrow) InputLayout(this, std::move(converted), std::move(names), NextObjectId());
    if (created == nullptr)
        return E_OUTOFMEMORY;
    *layout = created;
    return S_OK;
}

HRESULT Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    // The older description is widened with logic operations off and handed to CreateBlendState1,
    // so both calls store the same form and follow the same rules.
    D3D11_BLEND_DESC1 wider = {desc->AlphaToCoverageEnable, desc->IndependentBlendEnable, {}};
    for (int i = 0; i < 8; ++i)
    {
        const D3D11_RENDER_TARGET_BLEND_DESC& from = desc->RenderTarget[i];
        wider.RenderTarget[i] = {from.BlendEnable,    FALSE,
                                 from.SrcBlend,       from.DestBlend,
                                 from.BlendOp,        from.SrcBlendAlpha,
                                 from.DestBlendAlpha, from.BlendOpAlpha,
                                 D3D11_LOGIC_OP_NOOP, from.RenderTargetWriteMask};
    }
    if (state == nullptr)
        return S_FALSE;
    ID3D11BlendState1* created = nullptr;
    HRESULT hr = CreateBlendState1(&wider, &created);
    *state = created;
    return hr;
}

HRESULT Device::CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    // A working copy, because the targets after the first may be overwritten below. Two
    // descriptions that differ only in targets that go unused are then stored alike, and
    // GetGraphicsPipeline, which compares stored bytes, can share one pipeline between them.
    D3D11_BLEND_DESC1 stored = *desc;
    // Without independent blending every target takes the first one's.
    if (!stored.IndependentBlendEnable)
        for (D3D11_RENDER_TARGET_BLEND_DESC1& target : stored.RenderTarget)
            target = stored.RenderTarget[0];
    // vkd3d 1.2 ignores logic operations (they would draw as copies): the
    // device reports none, and refuses them as Direct3D 11.1 does then.
    for (const D3D11_RENDER_TARGET_BLEND_DESC1& target : stored.RenderTarget)
        if (target.LogicOpEnable)
            return E_INVALIDARG;
    if (state == nullptr)
        return S_FALSE;
    *state = new BlendState(this, stored);
    return S_OK;
}

// Narrows the stored description to the older form, leaving out the logic operation, which
// CreateBlendState1 never lets be enabled. Targets after the first come back as copies of it when
// independent blending is off.
void BlendState::GetDesc(D3D11_BLEND_DESC* out)
{
    out->AlphaToCoverageEnable = desc.AlphaToCoverageEnable;
    out->IndependentBlendEnable = desc.IndependentBlendEnable;
    for (int i = 0; i < 8; ++i)
    {
        const D3D11_RENDER_TARGET_BLEND_DESC1& from = desc.RenderTarget[i];
        out->RenderTarget[i] = {from.BlendEnable,   from.SrcBlend,       from.DestBlend,    from.BlendOp,
                                from.SrcBlendAlpha, from.DestBlendAlpha, from.BlendOpAlpha, from.RenderTargetWriteMask};
    }
}

HRESULT Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    if (state == nullptr)
        return S_FALSE;
    *state = new DepthStencilState(this, *desc, IID_ID3D11DepthStencilState);
    return S_OK;
}

HRESULT Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state)
{
    // The fill and cull modes are later cast straight to their D3D12 counterparts, so values
    // outside the enumerations are stopped here.
    if (desc == nullptr || (desc->FillMode != D3D11_FILL_SOLID && desc->FillMode != D3D11_FILL_WIREFRAME) ||
        desc->CullMode < D3D11_CULL_NONE || desc->CullMode > D3D11_CULL_BACK)
        return E_INVALIDARG;
    if (state == nullptr)
        return S_FALSE;
    *state = new RasterizerState(this, *desc, IID_ID3D11RasterizerState);
    return S_OK;
}

// Builds the D3D12 sampler once, in a CPU descriptor that the state object holds; WriteTables
// copies it into the shader-visible heap for each draw that uses it.
HRESULT Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    if (state == nullptr)
        return S_FALSE;
    CpuDescriptor descriptor;
    HRESULT hr = AllocateDescriptor(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, descriptor);
    if (FAILED(hr))
        return hr;
    D3D12_SAMPLER_DESC d3d12;
    // The two sampler descriptions have the same fields in the same order with the same
    // enumeration values, which is what makes the byte copy right. The assertion guards the size
    // alone.
    static_assert(sizeof(d3d12) == sizeof(*desc));
    std::memcpy(&d3d12, desc, sizeof(d3d12));
    m_D3D12->CreateSampler(&d3d12, descriptor.handle);
    auto* created = new SamplerState(this, *desc, IID_ID3D11SamplerState);
    created->descriptor = descriptor;
    *state = created;
    return S_OK;
}

// ---- Context: bindings ----

void Context::SetShader(Stage stage, ChildRefs* object, const ShaderCode* code)
{
    std::lock_guard lock(m_Mutex);
    Bind(m_Stages[stage].shaderObject, object);
    // `code` is kept as a plain pointer without a reference of its own, and the draw code reads
    // id, counts and bytecode through it, so it has to belong to the object bound above.
    m_Stages[stage].shader = code;
    m_PipelineDirty = true;
    if (stage == kStageGeometry)
    {
        // A geometry object made from a vertex or domain program only
        // streams what that stage writes: no program runs in its place.
        m_StreamOutput = code != nullptr && code->streamOutput != nullptr ? code : nullptr;
        // This runs after m_StreamOutput has taken `code`, so the streaming goes on while the
        // geometry stage is left empty. Otherwise vertex bytecode would be handed to D3D12 as a
        // geometry shader.
        if (code != nullptr && code->stage != kStageGeometry)
            m_Stages[stage].shader = nullptr;
    }
}

// Each call sets each slot, those from `count` on to null. A buffer made without the stream-output
// flag is treated as null. For a given start offset the new byte count is written by a copy on the
// list, so draws recorded earlier still continue from the count they had.
void Context::SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets)
{
    std::lock_guard lock(m_Mutex);
    for (UINT slot = 0; slot < D3D11_SO_BUFFER_SLOT_COUNT; ++slot)
    {
        auto* buffer = slot < count && buffers != nullptr ? static_cast<Buffer*>(buffers[slot]) : nullptr;
        if (buffer != nullptr && (buffer->core.bindFlags & D3D11_BIND_STREAM_OUTPUT) == 0)
            buffer = nullptr;
        Bind(m_StreamTargets[slot], buffer);
        if (buffer == nullptr)
            continue;
        const UINT offset = offsets != nullptr ? offsets[slot] : 0;
        // An offset of -1 means append: the count left by earlier output stays as it is.
        if (offset == ~0u)
            continue;
        // The count of bytes written is where the next output starts.
        ResourceCore& core = buffer->core;
        UploadSpan span;
        if (FAILED(AllocateUpload(4, 16, span)))
            continue;
        // An offset past the end is held at the buffer's size, so a 256-byte buffer given 300
        // starts at 256 and is full.
        const uint32_t start = uint32_t(std::min<UINT64>(offset, core.width));
        std::memcpy(span.cpu, &start, 4);
        // The count lives in the same resource as the streamed bytes, so the whole buffer becomes
        // a copy target here; BindStreamOutput moves it on to the stream-out state before a draw.
        Transition(core, D3D12_RESOURCE_STATE_COPY_DEST);
        m_List->CopyBufferRegion(core.resource, core.filledSizeOffset, span.buffer, span.offset, 4);
    }
}

// Sets the four stream-output views on the list, empty ones where no buffer is bound. PrepareDraw
// calls this for each streaming draw without comparing with m_Applied, since the buffers may have
// changed state since the last one.
void Context::BindStreamOutput()
{
    D3D12_STREAM_OUTPUT_BUFFER_VIEW views[D3D11_SO_BUFFER_SLOT_COUNT] = {};
    for (UINT slot = 0; slot < D3D11_SO_BUFFER_SLOT_COUNT; ++slot)
        if (Buffer* buffer = m_StreamOutput != nullptr ? m_StreamTargets[slot] : nullptr)
        {
            ResourceCore& core = buffer->core;
            Transition(core, D3D12_RESOURCE_STATE_STREAM_OUT);
            const D3D12_GPU_VIRTUAL_ADDRESS base = core.resource->GetGPUVirtualAddress();
            // Location, size and address of the count. With filledSizeOffset 1024 the program can
            // stream into bytes 0 to 1023, and the count sits right behind them at base + 1024.
            views[slot] = {base, core.filledSizeOffset, base + core.filledSizeOffset};
        }
    m_List->SOSetTargets(0, D3D11_SO_BUFFER_SLOT_COUNT, views);
}

// Slots past the last one are dropped: first 12 with count 4 sets slots 12 and 13 of the 14. The
// pipeline is not marked dirty here or in the three setters below, as these bindings reach the
// program through tables that WriteTables fills for each draw or dispatch.
void Context::SetConstantBuffers(Stage stage, UINT first, UINT count, ID3D11Buffer* const* buffers)
{
    std::lock_guard lock(m_Mutex);
    for (UINT i = 0; i < count && first + i < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT; ++i)
        Bind(m_Stages[stage].constantBuffers[first + i], buffers != nullptr ? static_cast<Buffer*>(buffers[i]) : nullptr);
}

void Context::SetShaderResources(Stage stage, UINT first, UINT count, ID3D11ShaderResourceView* const* views)
{
    std::lock_guard lock(m_Mutex);
    for (UINT i = 0; i < count && first + i < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT; ++i)
        Bind(m_Stages[stage].views[first + i], views != nullptr ? static_cast<ShaderResourceView*>(views[i]) : nullptr);
}

void Context::SetSamplers(Stage stage, UINT first, UINT count, ID3D11SamplerState* const* samplers)
{
    std::lock_guard lock(m_Mutex);
    for (UINT i = 0; i < count && first + i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT; ++i)
        Bind(m_Stages[stage].samplers[first + i], samplers != nullptr ? static_cast<SamplerState*>(samplers[i]) : nullptr);
}

void Context::CSSetUnorderedAccessViews(UINT first, UINT count, ID3D11UnorderedAccessView* const* views, const UINT*)
{
    std::lock_guard lock(m_Mutex);
    for (UINT i = 0; i < count && first + i < D3D11_PS_CS_UAV_REGISTER_COUNT; ++i)
        Bind(m_Stages[kStageCompute].uavs[first + i], views != nullptr ? static_cast<UnorderedAccessView*>(views[i]) : nullptr);
}

void Context::OMSetRenderTargetsAndUnorderedAccessViews(UINT targetCount, ID3D11RenderTargetView* const* targets,
                                                        ID3D11DepthStencilView* depth, UINT firstView, UINT viewCount,
                                                        ID3D11UnorderedAccessView* const* views, const UINT*)
{
    // OMSetRenderTargets takes m_Mutex itself, so it runs before the guard below is made.
    OMSetRenderTargets(targetCount, targets, depth);
    std::lock_guard lock(m_Mutex);
    // The pixel stage's u registers count from 0 over the output merger's
    // slots, which start after the render targets.
    for (UINT slot = 0; slot < D3D11_PS_CS_UAV_REGISTER_COUNT; ++slot)
    {
        // Slots outside the given range are unbound, not kept: firstView 1 with viewCount 2 puts
        // views[0] in slot 1 and views[1] in slot 2 and empties the rest.
        const bool given = slot >= firstView && slot < firstView + viewCount && views != nullptr;
        Bind(m_Stages[kStagePixel].uavs[slot], given ? static_cast<UnorderedAccessView*>(views[slot - firstView]) : nullptr);
    }
}

void Context::IASetInputLayout(ID3D11InputLayout* layout)
{
    std::lock_guard lock(m_Mutex);
    Bind(m_Layout, static_cast<InputLayout*>(layout));
    // The layout's elements are part of a D3D12 pipeline state, so another layout needs another
    // pipeline.
    m_PipelineDirty = true;
}

// Strides and offsets go into the vertex buffer views that PrepareDraw builds, not into the
// pipeline, so nothing is marked dirty. A null array of strides or offsets counts as zeros.
void Context::IASetVertexBuffers(UINT first, UINT count, ID3D11Buffer* const* buffers, const UINT* strides, const UINT* offsets)
{
    std::lock_guard lock(m_Mutex);
    for (UINT i = 0; i < count && first + i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i)
    {
        Bind(m_VertexBuffers[first + i], buffers != nullptr ? static_cast<Buffer*>(buffers[i]) : nullptr);
        m_Strides[first + i] = strides != nullptr ? strides[i] : 0;
        m_Offsets[first + i] = offsets != nullptr ? offsets[i] : 0;
    }
}

void Context::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset)
{
    std::lock_guard lock(m_Mutex);
    Bind(m_IndexBuffer, static_cast<Buffer*>(buffer));
    m_IndexFormat = format;
    m_IndexOffset = offset;
}

void Context::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    std::lock_guard lock(m_Mutex);
    // The pipeline holds only the primitive class, so going from a triangle list to a triangle
    // strip keeps it. `|=` matters: a plain assignment could wipe out a change that another setter
    // has marked. The comparison must come before m_Topology is replaced.
    m_PipelineDirty |= TopologyType(topology) != TopologyType(m_Topology);
    m_Topology = topology;
}

void Context::RSSetState(ID3D11RasterizerState* state)
{
    std::lock_guard lock(m_Mutex);
    Bind(m_Rasterizer, static_cast<RasterizerState*>(state));
    m_PipelineDirty = true;
}

void Context::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    std::lock_guard lock(m_Mutex);
    m_ViewportCount = std::min<UINT>(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
    std::copy(viewports, viewports + m_ViewportCount, m_Viewports);
}

void Context::RSSetScissorRects(UINT count, const D3D11_RECT* rects)
{
    std::lock_guard lock(m_Mutex);
    // Kept even while the scissor test is off; PrepareDraw decides by the rasterizer state whether
    // these rectangles count.
    m_ScissorCount = std::min<UINT>(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
    std::copy(rects, rects + m_ScissorCount, m_Scissors);
}

void Context::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth)
{
    std::lock_guard lock(m_Mutex);
    m_TargetCount = std::min<UINT>(count, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT);
    // A descriptor of a view that goes may come back for another view, so
    // new views are bound again even where their descriptors are the same.
    bool changed = depth != m_Depth;
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        changed |= (i < m_TargetCount && views != nullptr ? views[i] : nullptr) != m_Targets[i];
    // No draw has ~0u targets, so PrepareDraw finds a difference and sets the targets anew. The
    // comparison above has to come before Bind replaces the old views.
    if (changed)
        m_Applied.targetCount = ~0u;
    for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        Bind(m_Targets[i], i < m_TargetCount && views != nullptr ? static_cast<RenderTargetView*>(views[i]) : nullptr);
    Bind(m_Depth, static_cast<DepthStencilView*>(depth));
    m_PipelineDirty = true;
}

void Context::OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT sampleMask)
{
    std::lock_guard lock(m_Mutex);
    Bind(m_Blend, static_cast<BlendState*>(state));
    m_PipelineDirty = true;
    const FLOAT ones[4] = {1, 1, 1, 1};
    // A null factor stands for 1 in all four channels. Unlike the sample mask, the factor is set
    // on the list and is no part of the pipeline.
    std::copy(factor != nullptr ? factor : ones, (factor != nullptr ? factor : ones) + 4, m_BlendFactor);
    m_SampleMask = sampleMask;
}

void Context::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef)
{
    std::lock_guard lock(m_Mutex);
    Bind(m_DepthStencil, static_cast<DepthStencilState*>(state));
    m_PipelineDirty = true;
    m_StencilRef = stencilRef;
}

// Unbinds the objects and also empties the context's caches of pipelines, root signatures and mip
// pipelines. The releases happen at once, and D3D12 does not let these objects go while the GPU
// may still run a list that uses them, so the caller has to see to that first.
void Context::ClearBindings()
{
    std::lock_guard lock(m_Mutex);
    for (StageBindings& stage : m_Stages)
    {
        Bind(stage.shaderObject, static_cast<ChildRefs*>(nullptr));
        stage.shader = nullptr;
        for (Buffer*& buffer : stage.constantBuffers)
            Bind(buffer, static_cast<Buffer*>(nullptr));
        for (ShaderResourceView*& view : stage.views)
            Bind(view, static_cast<ShaderResourceView*>(nullptr));
        for (SamplerState*& sampler : stage.samplers)
            Bind(sampler, static_cast<SamplerState*>(nullptr));
        for (UnorderedAccessView*& view : stage.uavs)
            Bind(view, static_cast<UnorderedAccessView*>(nullptr));
    }
    Bind(m_Layout, static_cast<InputLayout*>(nullptr));
    for (Buffer*& buffer : m_VertexBuffers)
        Bind(buffer, static_cast<Buffer*>(nullptr));
    Bind(m_IndexBuffer, static_cast<Buffer*>(nullptr));
    Bind(m_Rasterizer, static_cast<RasterizerState*>(nullptr));
    Bind(m_Blend, static_cast<BlendState*>(nullptr));
    Bind(m_DepthStencil, static_cast<DepthStencilState*>(nullptr));
    for (RenderTargetView*& view : m_Targets)
        Bind(view, static_cast<RenderTargetView*>(nullptr));
    Bind(m_Depth, static_cast<DepthStencilView*>(nullptr));
    m_StreamOutput = nullptr;
    m_PipelineDirty = true;
    // Both come from the maps emptied below; with m_PipelineDirty set, the next draw looks them up
    // again.
    m_DrawRoot = nullptr;
    m_DrawPipeline = nullptr;
    ForgetApplied();
    for (Buffer*& buffer : m_StreamTargets)
        Bind(buffer, static_cast<Buffer*>(nullptr));
    // Graphics and compute pipelines share this map. It has to be emptied together with
    // m_RootLayouts, because its keys contain the addresses of RootLayout entries, and a later
    // entry at the same address could match an old pipeline.
    for (auto& entry : m_Pipelines)
        entry.second->Release();
    m_Pipelines.clear();
    for (auto& entry : m_RootLayouts)
        entry.second.signature->Release();
    m_RootLayouts.clear();
    for (auto& entry : m_MipPipelines)
        entry.second->Release();
    m_MipPipelines.clear();
    if (m_MipRoot != nullptr)
        m_MipRoot->Release();
    m_MipRoot = nullptr;
}

// ---- Context: root signatures and pipeline states ----

HRESULT Context::TakeGpuHeaps()
{
    // Sets on the list the two shader-visible heaps that WriteTables and GenerateMips write into.
    // Heaps with room are carried on with, after the descriptors already used. Full ones are
    // retired, and a retired pair that the GPU has finished with is taken before new ones are
    // made.
    if (m_Heaps.views != nullptr && !m_HeapsFull)
    {
        ID3D12DescriptorHeap* heaps[] = {m_Heaps.views, m_Heaps.samplers};
        m_List->SetDescriptorHeaps(2, heaps);
        return S_OK;
    }
    m_HeapsFull = false;
    if (m_Heaps.views != nullptr)
    {
        // The submissions up to the last one read them.
        m_Heaps.serial = m_OpenSerial - 1;
        m_RetiredHeaps.push_back(m_Heaps);
        m_Heaps = GpuHeaps();
    }
    for (size_t i = 0; i < m_RetiredHeaps.size(); ++i)
        if (IsComplete(m_RetiredHeaps[i].serial))
        {
            m_Heaps = m_RetiredHeaps[i];
            m_RetiredHeaps.erase(m_RetiredHeaps.begin() + ptrdiff_t(i));
            // Counting starts at 0 again, which lets old descriptors be overwritten; that is why
            // completion is tested first.
            m_Heaps.usedViews = m_Heaps.usedSamplers = 0;
            break;
        }
    if (m_Heaps.views == nullptr)
    {
        D3D12_DESCRIPTOR_HEAP_DESC views = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kGpuViewDescriptors,
                                            D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        D3D12_DESCRIPTOR_HEAP_DESC samplers = {D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, kGpuSamplerDescriptors,
                                               D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
        HRESULT hr = m_Device->D3D12()->CreateDescriptorHeap(&views, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&m_Heaps.views));
        if (SUCCEEDED(hr))
            hr = m_Device->D3D12()->CreateDescriptorHeap(&samplers, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&m_Heaps.samplers));
        if (FAILED(hr))
        {
            // Both heaps exist or neither does. PrepareDraw and PrepareDispatch depend on it, as
            // they test only m_Heaps.views.
            if (m_Heaps.views != nullptr)
                m_Heaps.views->Release();
            m_Heaps = GpuHeaps();
            return hr;
        }
    }
    ID3D12DescriptorHeap* heaps[] = {m_Heaps.views, m_Heaps.samplers};
    m_List->SetDescriptorHeaps(2, heaps);
    return S_OK;
}

// Finds or makes the root signature for the programs now bound to `stages`. It depends on how many
// registers of each kind a stage uses, not on the programs themselves, so programs with equal
// counts share one. Null means failure, and nothing is cached then. The map owns the signature.
const RootLayout* Context::GetRootLayout(const Stage* stages, int count)
{
    // Zeroed, so a stage without a program has counts of 0, gets no tables and always adds the
    // same bytes to the key.
    D3D12ShaderRegisterCounts counts[kStageCount] = {};
    for (int i = 0; i < count; ++i)
        if (const ShaderCode* code = m_Stages[stages[i]].shader)
            counts[stages[i]] = code->counts;
    const bool compute = count == 1 && stages[0] == kStageCompute;
    const bool streams = !compute && m_StreamOutput != nullptr;
    // Appended, not concatenated: gcc 12 at -O1 (the thread sanitizer's
    // build) misreads the concatenation's copy as out of bounds.
    std::string key = KeyBytes(counts);
    // The letter separates layouts with equal counts but different flags: without it a streaming
    // draw could be given a signature that does not allow stream output.
    key.push_back(compute ? 'c' : streams ? 's' : 'g');
    auto found = m_RootLayouts.find(key);
    if (found != m_RootLayouts.end())
        return &found->second;

    RootLayout layout;
    // -1 stands for no table, and WriteTables skips those. Parameter indexes start at 0, so 0
    // could not serve.
    std::fill(std::begin(layout.cbv), std::end(layout.cbv), -1);
    std::fill(std::begin(layout.srv), std::end(layout.srv), -1);
    std::fill(std::begin(layout.sampler), std::end(layout.sampler), -1);
    std::fill(std::begin(layout.uav), std::end(layout.uav), -1);
    std::copy(std::begin(counts), std::end(counts), layout.counts);
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges;
    // The parameters point at elements of `ranges`, so it must not reallocate while tables are
    // added. Four kinds for each of kStageCount stages is the most that can be pushed.
    ranges.reserve(kStageCount * 4);
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    // Adds a root parameter with one range that starts at register 0 and returns its index. A
    // count of 3 for constant buffers covers b0 to b2.
    auto addTable = [&](D3D12_DESCRIPTOR_RANGE_TYPE type, UINT number, Stage stage) {
        ranges.push_back({type, number, 0, 0, 0});
        D3D12_ROOT_PARAMETER parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable.NumDescriptorRanges = 1;
        parameter.DescriptorTable.pDescriptorRanges = &ranges.back();
        parameter.ShaderVisibility = Visibility(stage);
        parameters.push_back(parameter);
        return int(parameters.size() - 1);
    };
    // Parameters number up in stage order. A vertex program with 2 constant buffers and a pixel
    // program with 3 textures and 1 sampler give 0 for the vertex stage's cbv, 1 for the pixel
    // stage's srv and 2 for its sampler.
    for (int i = 0; i < count; ++i)
    {
        const Stage stage = stages[i];
        const D3D12ShaderRegisterCounts& c = counts[stage];
        if (c.cbvs > 0)
            layout.cbv[stage] = addTable(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, c.cbvs, stage);
        if (c.srvs > 0)
            layout.srv[stage] = addTable(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, c.srvs, stage);
        // Samplers get a table of their own, as D3D12 does not let a table mix them with other
        // descriptors and keeps them in another heap.
        if (c.samplers > 0)
            layout.sampler[stage] = addTable(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, c.samplers, stage);
        if (c.uavs > 0)
            layout.uav[stage] = addTable(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, c.uavs, stage);
    }
    D3D12_ROOT_SIGNATURE_DESC desc = {};
    desc.NumParameters = UINT(parameters.size());
    desc.pParameters = parameters.data();
    // A graphics signature must allow an input layout, or a pipeline that has one could not be
    // created with it.
    desc.Flags = compute ? D3D12_ROOT_SIGNATURE_FLAG_NONE : D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    if (streams)
        desc.Flags = D3D12_ROOT_SIGNATURE_FLAGS(desc.Flags | D3D12_ROOT_SIGNATURE_FLAG_ALLOW_STREAM_OUTPUT);
    ID3DBlob* blob = nullptr;
    if (FAILED(D3D12LayerSerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, nullptr)))
        return nullptr;
    HRESULT hr = m_Device->D3D12()->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(), IID_ID3D12RootSignature,
                                                        reinterpret_cast<void**>(&layout.signature));
    blob->Release();
    if (FAILED(hr))
        return nullptr;
    // The address returned stays in use: PrepareDraw keeps it in m_DrawRoot, and the pipeline keys
    // contain it.
    return &m_RootLayouts.emplace(key, layout).first->second;
}

namespace
{
// What a graphics pipeline state is made of; compared as bytes.
struct GraphicsKey
{
    uint64_t shaders[kStagePixel + 1];
    uint64_t layout;
    // The geometry stage can be empty while this is set, as SetShader arranges for a streaming
    // vertex or domain program, so streaming needs a field of its own.
    uint64_t streamOutput;
    D3D11_BLEND_DESC1 blend;
    UINT sampleMask;
    D3D11_DEPTH_STENCIL_DESC depthStencil;
    D3D11_RASTERIZER_DESC rasterizer;
    DXGI_FORMAT targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
    UINT targetCount;
    DXGI_FORMAT depth;
    UINT samples;
    D3D12_PRIMITIVE_TOPOLOGY_TYPE topologyType;
    // The layout's address stands for the root signature, which does not change once the layout is
    // cached.
    const void* root;
};

D3D12_SHADER_BYTECODE Bytecode(const ShaderCode* code)
{
    if (code == nullptr)
        return {nullptr, 0};
    return {code->bytecode.data(), code->bytecode.size()};
}
} // namespace

// Collects the bound state into a key, returns the cached pipeline when one matches and otherwise
// builds it from the same state. PrepareDraw calls this only while m_PipelineDirty is set. State
// outside the key, such as the stencil reference, is set on the list instead. A further setting
// that shapes the pipeline has to be added to the key, or a pipeline made without it would be
// found.
ID3D12PipelineState* Context::GetGraphicsPipeline(const RootLayout& root)
{
    GraphicsKey key;
    // KeyBytes reads the whole struct, padding and unused target slots included, so it is cleared
    // first.
    std::memset(&key, 0, sizeof(key));
    for (int stage = 0; stage <= kStagePixel; ++stage)
        key.shaders[stage] = m_Stages[stage].shader != nullptr ? m_Stages[stage].shader->id : 0;
    key.layout = m_Layout != nullptr ? m_Layout->id : 0;
    key.streamOutput = m_StreamOutput != nullptr ? m_StreamOutput->id : 0;
    key.blend = m_Blend != nullptr ? m_Blend->desc : DefaultBlend();
    key.sampleMask = m_SampleMask;
    key.depthStencil = m_DepthStencil != nullptr ? m_DepthStencil->desc : DefaultDepthStencil();
    key.rasterizer = m_Rasterizer != nullptr ? m_Rasterizer->desc : DefaultRasterizer();
    key.targetCount = m_TargetCount;
    // 1 when nothing is bound. A depth view's count replaces that of the targets; Direct3D needs
    // them to be equal anyway.
    UINT samples = 1;
    for (UINT i = 0; i < m_TargetCount; ++i)
        if (m_Targets[i] != nullptr)
        {
            D3D11_RENDER_TARGET_VIEW_DESC view;
            m_Targets[i]->GetDesc(&view);
            key.targets[i] = view.Format;
            samples = CoreOf(m_Targets[i]->Resource())->desc12.SampleDesc.Count;
        }
    if (m_Depth != nullptr)
    {
        D3D11_DEPTH_STENCIL_VIEW_DESC view;
        m_Depth->GetDesc(&view);
        key.depth = view.Format;
        samples = CoreOf(m_Depth->Resource())->desc12.SampleDesc.Count;
    }
    key.samples = samples;
    key.topologyType = TopologyType(m_Topology);
    key.root = &root;
    const std::string bytes = KeyBytes(key);
    auto found = m_Pipelines.find(bytes);
    if (found != m_Pipelines.end())
        return found->second;

    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = root.signature;
    desc.VS = Bytecode(m_Stages[kStageVertex].shader);
    desc.HS = Bytecode(m_Stages[kStageHull].shader);
    desc.DS = Bytecode(m_Stages[kStageDomain].shader);
    desc.GS = Bytecode(m_Stages[kStageGeometry].shader);
    desc.PS = Bytecode(m_Stages[kStagePixel].shader);
    desc.BlendState.AlphaToCoverageEnable = key.blend.AlphaToCoverageEnable;
    desc.BlendState.IndependentBlendEnable = key.blend.IndependentBlendEnable;
    for (int i = 0; i < 8; ++i)
    {
        const D3D11_RENDER_TARGET_BLEND_DESC1& from = key.blend.RenderTarget[i];
        D3D12_RENDER_TARGET_BLEND_DESC& to = desc.BlendState.RenderTarget[i];
        to.BlendEnable = from.BlendEnable;
        to.LogicOpEnable = FALSE;
        // The casts from here on rely on Direct3D 11 and 12 giving the blend, fill, cull,
        // comparison and stencil enumerations the same values.
        to.SrcBlend = D3D12_BLEND(from.SrcBlend);
        to.DestBlend = D3D12_BLEND(from.DestBlend);
        to.BlendOp = D3D12_BLEND_OP(from.BlendOp);
        to.SrcBlendAlpha = D3D12_BLEND(from.SrcBlendAlpha);
        to.DestBlendAlpha = D3D12_BLEND(from.DestBlendAlpha);
        to.BlendOpAlpha = D3D12_BLEND_OP(from.BlendOpAlpha);
        to.LogicOp = D3D12_LOGIC_OP_NOOP;
        to.RenderTargetWriteMask = from.RenderTargetWriteMask;
    }
    desc.SampleMask = key.sampleMask;
    desc.RasterizerState.FillMode = D3D12_FILL_MODE(key.rasterizer.FillMode);
    desc.RasterizerState.CullMode = D3D12_CULL_MODE(key.rasterizer.CullMode);
    desc.RasterizerState.FrontCounterClockwise = key.rasterizer.FrontCounterClockwise;
    desc.RasterizerState.DepthBias = key.rasterizer.DepthBias;
    desc.RasterizerState.DepthBiasClamp = key.rasterizer.DepthBiasClamp;
    desc.RasterizerState.SlopeScaledDepthBias = key.rasterizer.SlopeScaledDepthBias;
    desc.RasterizerState.DepthClipEnable = key.rasterizer.DepthClipEnable;
    desc.RasterizerState.MultisampleEnable = key.rasterizer.MultisampleEnable;
    // ScissorEnable has no counterpart to set here, as D3D12 applies scissor rectangles at all
    // times; PrepareDraw handles it.
    desc.RasterizerState.AntialiasedLineEnable = key.rasterizer.AntialiasedLineEnable;
    const D3D11_DEPTH_STENCIL_DESC& ds = key.depthStencil;
    // The default state has the depth test on, so without a view to test against it is turned off
    // here, and stencil likewise.
    desc.DepthStencilState.DepthEnable = ds.DepthEnable && m_Depth != nullptr;
    desc.DepthStencilState.DepthWriteMask = D3D12_DEPTH_WRITE_MASK(ds.DepthWriteMask);
    desc.DepthStencilState.DepthFunc = D3D12_COMPARISON_FUNC(ds.DepthFunc);
    desc.DepthStencilState.StencilEnable = ds.StencilEnable && m_Depth != nullptr;
    desc.DepthStencilState.StencilReadMask = ds.StencilReadMask;
    desc.DepthStencilState.StencilWriteMask = ds.StencilWriteMask;
    desc.DepthStencilState.FrontFace = {D3D12_STENCIL_OP(ds.FrontFace.StencilFailOp), D3D12_STENCIL_OP(ds.FrontFace.StencilDepthFailOp),
                                        D3D12_STENCIL_OP(ds.FrontFace.StencilPassOp), D3D12_COMPARISON_FUNC(ds.FrontFace.StencilFunc)};
    desc.DepthStencilState.BackFace = {D3D12_STENCIL_OP(ds.BackFace.StencilFailOp), D3D12_STENCIL_OP(ds.BackFace.StencilDepthFailOp),
                                       D3D12_STENCIL_OP(ds.BackFace.StencilPassOp), D3D12_COMPARISON_FUNC(ds.BackFace.StencilFunc)};
    if (m_Layout != nullptr)
        desc.InputLayout = {m_Layout->elements.data(), UINT(m_Layout->elements.size())};
    // Declared outside the branch, because desc.StreamOutput points into it until the pipeline is
    // made.
    std::vector<D3D12_SO_DECLARATION_ENTRY> streamEntries;
    if (m_StreamOutput != nullptr)
    {
        const StreamOutputDeclaration& declaration = *m_StreamOutput->streamOutput;
        streamEntries = declaration.entries;
        // The copied entries get their name pointers here, from strings the shader keeps. An empty
        // name becomes null, which marks a gap.
        for (size_t i = 0; i < streamEntries.size(); ++i)
            streamEntries[i].SemanticName = declaration.names[i].empty() ? nullptr : declaration.names[i].c_str();
        desc.StreamOutput = {streamEntries.data(), UINT(streamEntries.size()), declaration.strides.data(), UINT(declaration.strides.size()),
                             declaration.rasterizedStream};
    }
    desc.PrimitiveTopologyType = key.topologyType;
    desc.NumRenderTargets = key.targetCount;
    std::copy(std::begin(key.targets), std::end(key.targets), desc.RTVFormats);
    desc.DSVFormat = key.depth;
    desc.SampleDesc.Count = key.samples;
    ID3D12PipelineState* pipeline = nullptr;
    if (FAILED(m_Device->D3D12()->CreateGraphicsPipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void**>(&pipeline))))
        return nullptr;
    // Only a finished pipeline is cached; after a failure the next draw tries again.
    m_Pipelines.emplace(bytes, pipeline);
    return pipeline;
}

// The compute counterpart of GetGraphicsPipeline. A program must be bound, which PrepareDispatch
// has tested. The program and its root layout are all that shapes the pipeline.
ID3D12PipelineState* Context::GetComputePipeline(const RootLayout& root)
{
    const ShaderCode* code = m_Stages[kStageCompute].shader;
    struct
    {
        uint64_t shader;
        const void* root;
    } key = {code->id, &root};
    std::string bytes = KeyBytes(key);
    // Graphics pipelines live in the same map; the added byte, with the different key size, keeps
    // the two kinds apart.
    bytes.push_back('c');
    auto found = m_Pipelines.find(bytes);
    if (found != m_Pipelines.end())
        return found->second;
    D3D12_COMPUTE_PIPELINE_STATE_DESC desc = {};
    desc.pRootSignature = root.signature;
    desc.CS = Bytecode(code);
    ID3D12PipelineState* pipeline = nullptr;
    if (FAILED(m_Device->D3D12()->CreateComputePipelineState(&desc, IID_ID3D12PipelineState, reinterpret_cast<void**>(&pipeline))))
        return nullptr;
    m_Pipelines.emplace(bytes, pipeline);
    return pipeline;
}

// ---- Context: draws ----

// The descriptors of each stage's tables, written into this list's
// shader-visible heaps; unbound slots read zero.
void Context::WriteTables(const RootLayout& root, const Stage* stages, int count, bool compute)
{
    // Each call takes new slots after those already used, since draws recorded earlier in the list
    // still read theirs when the GPU runs it. The heaps' room is not tested here: PrepareDraw or
    // PrepareDispatch must have done it, and the matching root signature must already be set on
    // the list.
    ID3D12Device* device = m_Device->D3D12();
    const UINT viewSize = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    const UINT samplerSize = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    D3D12_CPU_DESCRIPTOR_HANDLE viewCpu;
    D3D12_GPU_DESCRIPTOR_HANDLE viewGpu;
    D3D12_CPU_DESCRIPTOR_HANDLE samplerCpu;
    D3D12_GPU_DESCRIPTOR_HANDLE samplerGpu;
    m_Heaps.views->GetCPUDescriptorHandleForHeapStart(&viewCpu);
    m_Heaps.views->GetGPUDescriptorHandleForHeapStart(&viewGpu);
    m_Heaps.samplers->GetCPUDescriptorHandleForHeapStart(&samplerCpu);
    m_Heaps.samplers->GetGPUDescriptorHandleForHeapStart(&samplerGpu);
    auto setTable = [&](int parameter, D3D12_GPU_DESCRIPTOR_HANDLE handle) {
        if (compute)
            m_List->SetComputeRootDescriptorTable(UINT(parameter), handle);
        else
            m_List->SetGraphicsRootDescriptorTable(UINT(parameter), handle);
    };
    for (int s = 0; s < count; ++s)
    {
        const Stage stage = stages[s];
        StageBindings& bound = m_Stages[stage];
        const D3D12ShaderRegisterCounts& c = root.counts[stage];
        if (root.cbv[stage] >= 0)
        {
            // The table starts at the next unused slot. With descriptors of 32 bytes and 10 slots
            // used, its first one is at viewCpu.ptr + 320, and the GPU handle lies at the same
            // distance from viewGpu.
            const UINT first = m_Heaps.usedViews;
            for (UINT i = 0; i < c.cbvs; ++i)
            {
                D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {m_NullConstants->GetGPUVirtualAddress(), UINT(kNullConstantBytes)};
                // Registers past the API's last slot count as unbound and keep the view on
                // m_NullConstants.
                Buffer* buffer = i < D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT ? bound.constantBuffers[i] : nullptr;
                if (buffer != nullptr)
                {
                    ResourceCore& core = buffer->core;
                    // A dynamic buffer's current memory is asked for at each draw, as it may
                    // differ from one draw to the next.
                    cbv.BufferLocation = core.usage == D3D11_USAGE_DYNAMIC ? core.current.gpu : core.resource->GetGPUVirtualAddress();
                    // D3D12 wants the size in multiples of 256: a width of 100 gives 355 & ~255 =
                    // 256, and a width of 256 stays 256.
                    cbv.SizeInBytes = UINT((core.width + 255) & ~UINT64(255));
                    if (core.usage == D3D11_USAGE_DYNAMIC)
                        Use(core);
                    else
                        Transition(core, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
                }
                device->CreateConstantBufferView(&cbv, {viewCpu.ptr + SIZE_T(m_Heaps.usedViews++) * viewSize});
            }
            setTable(root.cbv[stage], {viewGpu.ptr + UINT64(first) * viewSize});
        }
        if (root.srv[stage] >= 0)
        {
            const UINT first = m_Heaps.usedViews;
            for (UINT i = 0; i < c.srvs; ++i)
            {
                D3D12_CPU_DESCRIPTOR_HANDLE to = {viewCpu.ptr + SIZE_T(m_Heaps.usedViews++) * viewSize};
                ShaderResourceView* view = i < D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT ? bound.views[i] : nullptr;
                ResourceCore* core = view != nullptr ? CoreOf(view->Resource()) : nullptr;
                D3D12_SHADER_RESOURCE_VIEW_DESC dynamicView = {};
                if (core != nullptr && core->usage == D3D11_USAGE_DYNAMIC)
                {
                    // The view follows the buffer's memory of this moment.
                    D3D11_SHADER_RESOURCE_VIEW_DESC desc = {};
                    view->GetDesc(&desc);
                    Use(*core);
                    // When no view can be described, `view` is cleared so that the null descriptor
                    // below fills the slot; it must not be left with what an earlier use of the
                    // heap wrote.
                    if (MakeDynamicBufferViewDesc(*core, desc, dynamicView))
                        device->CreateShaderResourceView(core->current.buffer, &dynamicView, to);
                    else
                        view = nullptr;
                }
                else if (view != nullptr)
                {
                    // Both read states at once, so a resource bound to the pixel stage and to
                    // another stage needs no transition between them.
                    Transition(*core, D3D12_RESOURCE_STATES(D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                                                            D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE));
                    device->CopyDescriptorsSimple(1, to, view->Handle(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                }
                if (view == nullptr)
                {
                    D3D12_SHADER_RESOURCE_VIEW_DESC null = {};
                    // With no resource to take them from, format and dimension have to be stated.
                    null.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
                    null.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                    null.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
                    null.Texture2D.MipLevels = 1;
                    device->CreateShaderResourceView(nullptr, &null, to);
                }
            }
            setTable(root.srv[stage], {viewGpu.ptr + UINT64(first) * viewSize});
        }
        if (root.sampler[stage] >= 0)
        {
            const UINT first = m_Heaps.usedSamplers;
            for (UINT i = 0; i < c.samplers; ++i)
            {
                D3D12_CPU_DESCRIPTOR_HANDLE to = {samplerCpu.ptr + SIZE_T(m_Heaps.usedSamplers++) * samplerSize};
                SamplerState* sampler = i < D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT ? bound.samplers[i] : nullptr;
                if (sampler != nullptr)
                    device->CopyDescriptorsSimple(1, to, sampler->descriptor.handle, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
                else
                {
                    // Direct3D 11's default sampler.
                    D3D12_SAMPLER_DESC linear = {D3D12_FILTER_MIN_MAG_MIP_LINEAR,
                                                 D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                                                 D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                                                 D3D12_TEXTURE_ADDRESS_MODE_CLAMP,
                                                 0.0f,
                                                 1,
                                                 D3D12_COMPARISON_FUNC_NEVER,
                                                 {1, 1, 1, 1},
                                                 -3.402823466e+38f,
                                                 3.402823466e+38f};
                    device->CreateSampler(&linear, to);
                }
            }
            setTable(root.sampler[stage], {samplerGpu.ptr + UINT64(first) * samplerSize});
        }
        if (root.uav[stage] >= 0)
        {
            const UINT first = m_Heaps.usedViews;
            for (UINT i = 0; i < c.uavs; ++i)
            {
                D3D12_CPU_DESCRIPTOR_HANDLE to = {viewCpu.ptr + SIZE_T(m_Heaps.usedViews++) * viewSize};
                UnorderedAccessView* view = i < D3D11_PS_CS_UAV_REGISTER_COUNT ? bound.uavs[i] : nullptr;
                if (view != nullptr)
                {
                    Transition(*CoreOf(view->Resource()), D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
                    device->CopyDescriptorsSimple(1, to, view->Handle(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
                }
                else
                {
                    D3D12_UNORDERED_ACCESS_VIEW_DESC null = {};
                    null.Format = DXGI_FORMAT_R32_UINT;
                    null.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
                    device->CreateUnorderedAccessView(nullptr, nullptr, &null, to);
                }
            }
            setTable(root.uav[stage], {viewGpu.ptr + UINT64(first) * viewSize});
            // Direct3D 11 orders the writes of one draw or dispatch before
            // the next one's accesses.
            D3D12_RESOURCE_BARRIER barrier = {};
            // No resource is named, so the barrier covers all unordered access. It is recorded
            // ahead of the draw or dispatch that this call prepares, which puts it between that
            // one and those before.
            barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
            m_List->ResourceBarrier(1, &barrier);
        }
    }
}

// Brings the list up to date with the bindings ahead of one draw; false means the draw must be
// dropped. m_Applied holds what the list already has, so unchanged state costs no call. Room in
// the heaps is settled first, as that may end the list; then come the pipeline, the list state
// and, last, the tables. Called with m_Mutex held.
bool Context::PrepareDraw()
{
    if (m_Stages[kStageVertex].shader == nullptr || m_Heaps.views == nullptr)
        return false;
    static const Stage kGraphics[] = {kStageVertex, kStageHull, kStageDomain, kStageGeometry, kStagePixel};
    UINT viewsNeeded = 0;
    UINT samplersNeeded = 0;
    for (Stage stage : kGraphics)
        if (const ShaderCode* code = m_Stages[stage].shader)
        {
            // Counted by what the programs use, not by what is bound, as WriteTables fills unbound
            // slots too. A vertex program with 1 constant buffer and a pixel program with 2 and 4
            // textures need 7.
            viewsNeeded += code->counts.cbvs + code->counts.srvs + code->counts.uavs;
            samplersNeeded += code->counts.samplers;
        }
    if (m_Heaps.usedViews + viewsNeeded > kGpuViewDescriptors || m_Heaps.usedSamplers + samplersNeeded > kGpuSamplerDescriptors)
    {
        // A list that filled its heaps goes; the next takes fresh ones.
        m_HeapsFull = true;
        if (FAILED(Submit()) || m_Heaps.views == nullptr)
            return false;
    }
    if (m_PipelineDirty)
    {
        m_DrawRoot = GetRootLayout(kGraphics, 5);
        m_DrawPipeline = m_DrawRoot != nullptr ? GetGraphicsPipeline(*m_DrawRoot) : nullptr;
        if (m_DrawPipeline == nullptr)
            return false;
        // Cleared only after both lookups worked, so a failed draw leaves it set and the next one
        // tries again.
        m_PipelineDirty = false;
    }
    const RootLayout* root = m_DrawRoot;
    ID3D12PipelineState* pipeline = m_DrawPipeline;

    D3D12_CPU_DESCRIPTOR_HANDLE targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    UINT targetCount = 0;
    for (UINT i = 0; i < m_TargetCount; ++i)
        if (m_Targets[i] != nullptr)
        {
            Transition(*CoreOf(m_Targets[i]->Resource()), D3D12_RESOURCE_STATE_RENDER_TARGET);
            targets[targetCount++] = m_Targets[i]->Handle();
        }
    D3D12_CPU_DESCRIPTOR_HANDLE depth = {};
    if (m_Depth != nullptr)
    {
        Transition(*CoreOf(m_Depth->Resource()), D3D12_RESOURCE_STATE_DEPTH_WRITE);
        depth = m_Depth->Handle();
    }
    Applied& applied = m_Applied;
    if (applied.targetCount != targetCount || applied.depth.ptr != depth.ptr ||
        std::memcmp(applied.targets, targets, sizeof(targets[0]) * targetCount) != 0)
    {
        m_List->OMSetRenderTargets(targetCount, targets, FALSE, m_Depth != nullptr ? &depth : nullptr);
        applied.targetCount = targetCount;
        applied.depth = depth;
        std::copy(targets, targets + targetCount, applied.targets);
    }
    if (applied.root != root->signature)
    {
        // A new root signature takes new tables, which each draw writes.
        m_List->SetGraphicsRootSignature(root->signature);
        applied.root = root->signature;
    }
    // The list has one pipeline slot for draws and dispatches alike, so PrepareDispatch clears
    // applied.pipeline to make this test fail at the next draw.
    if (applied.pipeline != pipeline)
    {
        m_List->SetPipelineState(pipeline);
        applied.pipeline = pipeline;
    }
    if (applied.topology != int(m_Topology))
    {
        m_List->IASetPrimitiveTopology(m_Topology);
        applied.topology = int(m_Topology);
    }
    if (m_StreamOutput != nullptr)
        BindStreamOutput();
    D3D12_VERTEX_BUFFER_VIEW vertexViews[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    UINT vertexCount = 0;
    // The views run up to the highest bound slot: with slots 0 and 3 bound, vertexCount is 4 and
    // slots 1 and 2 keep empty views.
    for (UINT i = 0; i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i)
    {
        Buffer* buffer = m_VertexBuffers[i];
        if (buffer == nullptr)
            continue;
        ResourceCore& core = buffer->core;
        // This runs even when the views have not changed, because the buffer's state may have: it
        // could have been a stream or copy target since the last draw.
        if (core.usage == D3D11_USAGE_DYNAMIC)
            Use(core);
        else
            Transition(core, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
        const D3D12_GPU_VIRTUAL_ADDRESS base = core.usage == D3D11_USAGE_DYNAMIC ? core.current.gpu : core.resource->GetGPUVirtualAddress();
        // An offset past the end is held at the width, so that the size left is 0 instead of
        // wrapping: offset 300 in a 256-byte buffer gives base + 256 and size 0.
        const UINT offset = std::min<UINT>(m_Offsets[i], UINT(core.width));
        vertexViews[i] = {base + offset, UINT(core.width) - offset, m_Strides[i]};
        vertexCount = i + 1;
    }
    if (vertexCount > 0 &&
        (applied.vertexCount != vertexCount || std::memcmp(applied.vertexViews, vertexViews, sizeof(vertexViews[0]) * vertexCount) != 0))
    {
        m_List->IASetVertexBuffers(0, vertexCount, vertexViews);
        applied.vertexCount = vertexCount;
        std::copy(vertexViews, vertexViews + vertexCount, applied.vertexViews);
    }
    if (m_IndexBuffer != nullptr)
    {
        ResourceCore& core = m_IndexBuffer->core;
        if (core.usage == D3D11_USAGE_DYNAMIC)
            Use(core);
        else
            Transition(core, D3D12_RESOURCE_STATE_INDEX_BUFFER);
        const D3D12_GPU_VIRTUAL_ADDRESS base = core.usage == D3D11_USAGE_DYNAMIC ? core.current.gpu : core.resource->GetGPUVirtualAddress();
        const UINT offset = std::min<UINT>(m_IndexOffset, UINT(core.width));
        D3D12_INDEX_BUFFER_VIEW view = {base + offset, UINT(core.width) - offset, m_IndexFormat};
        if (!applied.hasIndex || std::memcmp(&applied.index, &view, sizeof(view)) != 0)
        {
            m_List->IASetIndexBuffer(&view);
            applied.hasIndex = true;
            applied.index = view;
        }
    }
    D3D12_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    // Both structs are six floats in the same order, so the bytes can be copied.
    static_assert(sizeof(D3D12_VIEWPORT) == sizeof(D3D11_VIEWPORT));
    std::memcpy(viewports, m_Viewports, sizeof(D3D11_VIEWPORT) * m_ViewportCount);
    if (m_ViewportCount > 0 && (applied.viewportCount != m_ViewportCount ||
                                std::memcmp(applied.viewports, viewports, sizeof(viewports[0]) * m_ViewportCount) != 0))
    {
        m_List->RSSetViewports(m_ViewportCount, viewports);
        applied.viewportCount = m_ViewportCount;
        std::copy(viewports, viewports + m_ViewportCount, applied.viewports);
    }
    // Without the rasterizer's scissor test the whole target is drawn.
    const bool scissor = m_Rasterizer != nullptr && m_Rasterizer->desc.ScissorEnable;
    D3D12_RECT rects[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE];
    // D3D12 clips to the scissor rectangles at all times, so with the test off each viewport gets
    // a rectangle of the largest texture size, 16384 by 16384, and at least one is set.
    const UINT rectCount = scissor ? m_ScissorCount : std::max<UINT>(m_ViewportCount, 1);
    for (UINT i = 0; i < rectCount; ++i)
        rects[i] = scissor ? D3D12_RECT{m_Scissors[i].left, m_Scissors[i].top, m_Scissors[i].right, m_Scissors[i].bottom}
                           : D3D12_RECT{0, 0, LONG(D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION), LONG(D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION)};
    if (rectCount > 0 && (applied.rectCount != rectCount || std::memcmp(applied.rects, rects, sizeof(rects[0]) * rectCount) != 0))
    {
        m_List->RSSetScissorRects(rectCount, rects);
        applied.rectCount = rectCount;
        std::copy(rects, rects + rectCount, applied.rects);
    }
    if (!applied.hasFactors || std::memcmp(applied.blendFactor, m_BlendFactor, sizeof(m_BlendFactor)) != 0 ||
        applied.stencilRef != m_StencilRef)
    {
        m_List->OMSetBlendFactor(m_BlendFactor);
        m_List->OMSetStencilRef(m_StencilRef);
        applied.hasFactors = true;
        std::copy(m_BlendFactor, m_BlendFactor + 4, applied.blendFactor);
        applied.stencilRef = m_StencilRef;
    }
    // Last of all, as it needs the root signature in place, and done without comparison because
    // each draw takes its own descriptors.
    WriteTables(*root, kGraphics, 5, false);
    m_Recorded = true;
    return true;
}

// Like PrepareDraw, but for the one compute stage and without m_Applied to save calls: layout and
// pipeline are looked up and set for each dispatch. The caller holds m_Mutex and dispatches only
// on true.
bool Context::PrepareDispatch()
{
    const ShaderCode* code = m_Stages[kStageCompute].shader;
    if (code == nullptr || m_Heaps.views == nullptr)
        return false;
    if (m_Heaps.usedViews + code->counts.cbvs + code->counts.srvs + code->counts.uavs > kGpuViewDescriptors ||
        m_Heaps.usedSamplers + code->counts.samplers > kGpuSamplerDescriptors)
    {
        m_HeapsFull = true;
        if (FAILED(Submit()) || m_Heaps.views == nullptr)
            return false;
    }
    static const Stage kCompute[] = {kStageCompute};
    const RootLayout* root = GetRootLayout(kCompute, 1);
    if (root == nullptr)
        return false;
    ID3D12PipelineState* pipeline = GetComputePipeline(*root);
    if (pipeline == nullptr)
        return false;
    // Compute and graphics root signatures are separate slots of the list, so applied.root stays
    // right. The pipeline slot is shared, which is why m_Applied.pipeline is cleared below.
    m_List->SetComputeRootSignature(root->signature);
    m_List->SetPipelineState(pipeline);
    m_Applied.pipeline = nullptr;
    WriteTables(*root, kCompute, 1, true);
    m_Recorded = true;
    return true;
}

void Context::Draw(UINT vertexCount, UINT startVertex) { DrawInstanced(vertexCount, 1, startVertex, 0); }

void Context::DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex)
{
    DrawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
}

void Context::DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance)
{
    std::lock_guard lock(m_Mutex);
    // When PrepareDraw fails the draw is left out without a word to the caller, since Direct3D 11
    // draws return nothing.
    if (PrepareDraw())
        m_List->DrawInstanced(vertexCountPerInstance, instanceCount, startVertex, startInstance);
}

void Context::DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex, UINT startInstance)
{
    std::lock_guard lock(m_Mutex);
    // The index buffer is tested first, so a draw without one changes nothing on the list.
    if (m_IndexBuffer != nullptr && PrepareDraw())
        m_List->DrawIndexedInstanced(indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance);
}

void Context::DrawInstancedIndirect(ID3D11Buffer* arguments, UINT offset)
{
    std::lock_guard lock(m_Mutex);
    Buffer* buffer = static_cast<Buffer*>(arguments);
    if (buffer == nullptr)
        return;
    D3D11_BUFFER_DESC desc = {};
    // The command reads 16 bytes, four 32-bit values, so in a 32-byte buffer offset 16 is the last
    // that fits. The sum below is made in 64 bits, as an offset of 0xfffffff8 would otherwise wrap
    // to 8 and pass.
    buffer->GetDesc(&desc);
    // Arguments past the buffer's end are never read.
    if ((desc.MiscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) == 0 || buffer->core.resource == nullptr ||
        uint64_t(offset) + 16 > desc.ByteWidth || offset % 4 != 0)
        return;
    // Made at the first indirect draw and kept for later ones. It is created without a root
    // signature, as the command changes no root arguments.
    if (m_DrawIndirectSignature == nullptr)
    {
        D3D12_INDIRECT_ARGUMENT_DESC argument = {};
        argument.Type = D3D12_INDIRECT_ARGUMENT_TYPE_DRAW;
        D3D12_COMMAND_SIGNATURE_DESC signature = {};
        signature.ByteStride = sizeof(D3D12_DRAW_ARGUMENTS);
        signature.NumArgumentDescs = 1;
        signature.pArgumentDescs = &argument;
        if (FAILED(m_Device->D3D12()->CreateCommandSignature(&signature, nullptr, IID_ID3D12CommandSignature,
                                                             reinterpret_cast<void**>(&m_DrawIndirectSignature))))
        {
            m_DrawIndirectSignature = nullptr;
            return;
        }
    }
    // PrepareDraw comes before the transition: it may submit the list, and it may itself move the
    // buffer to another state if it is also bound, so the argument state has to be asked for last.
    if (!PrepareDraw())
        return;
    Transition(buffer->core, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
    m_List->ExecuteIndirect(m_DrawIndirectSignature, 1, buffer->core.resource, offset, nullptr, 0);
}

void Context::Dispatch(UINT x, UINT y, UINT z)
{
    std::lock_guard lock(m_Mutex);
    // Nothing is dispatched when no compute program is bound or when heaps, layout or pipeline
    // cannot be had.
    if (PrepareDispatch())
        m_List->Dispatch(x, y, z);
}
} // namespace d3d11layer

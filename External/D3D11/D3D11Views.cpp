// Direct3D 11 layer: views of buffers and textures, each one CPU descriptor
// of the device's heaps (see D3D11.h).
#include "External/D3D11/D3D11Internal.h"

namespace d3d11layer
{
// ---- Views ----

template<class Interface, class Desc>
View<Interface, Desc>::View(Device* device, ID3D11Resource* resource, const Desc& desc, const CpuDescriptor& descriptor, const IID& iid)
    : DeviceChild<Interface>(device), m_Resource(resource), m_Desc(desc), m_Descriptor(descriptor), m_Iid(&iid)
{
    // Kept as a binding: a bound view must not keep the device alive
    // through its resource.
    RefsOf(m_Resource)->BindAddRef();
}

// Undoes what the view took on: the descriptor that FinishView allocated goes back to its heap,
// and the binding count taken in the constructor is dropped. Both steps sit in the destructor
// body, where the DeviceChild base is still alive and can still name its device.
template<class Interface, class Desc>
View<Interface, Desc>::~View()
{
    // The "this->" is required: OwnerDevice comes from a base class that depends on a template
    // parameter, so an unqualified call would not look there.
    this->OwnerDevice()->FreeDescriptor(m_Descriptor);
    // Must stay the counterpart of BindAddRef in the constructor; an ordinary Release here would
    // unbalance both counts.
    RefsOf(m_Resource)->BindRelease();
}

// The constructor and destructor are defined in this source file, so code that sees only the class
// declaration links against these instantiations. A further kind of view needs a line of its own
// here before other files can use it.
template class View<ID3D11ShaderResourceView, D3D11_SHADER_RESOURCE_VIEW_DESC>;
template class View<ID3D11RenderTargetView, D3D11_RENDER_TARGET_VIEW_DESC>;
template class View<ID3D11DepthStencilView, D3D11_DEPTH_STENCIL_VIEW_DESC>;
template class View<ID3D11UnorderedAccessView, D3D11_UNORDERED_ACCESS_VIEW_DESC>;

namespace
{
// Accepts the fully typed depth formats alone. A typeless format such as R24G8_TYPELESS gives
// false, so a texture created with one needs an explicit description that names a depth format.
bool IsDepthFormat(DXGI_FORMAT format)
{
    return format == DXGI_FORMAT_D16_UNORM || format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D32_FLOAT ||
           format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
}

// A view's resource must be a texture of the layer (not staging), bound for
// the view's use.
ResourceCore* ViewableTexture(ID3D11Resource* resource, UINT bindFlag)
{
    ResourceCore* core = CoreOf(resource);
    // The null test has to come first, as the other tests read through the pointer. Buffers are
    // turned away here because they take separate paths: CreateBufferShaderResourceView for shader
    // resources and a branch of its own in CreateUnorderedAccessView.
    if (core == nullptr || core->dimension == D3D11_RESOURCE_DIMENSION_BUFFER || (core->bindFlags & bindFlag) == 0 ||
        core->resource == nullptr)
        return nullptr;
    return core;
}

// The layer's view descriptions and the D3D12 ones name their ranges alike.
template<class To, class From>
void CopyMips(To& to, const From& from)
{
    to.MostDetailedMip = from.MostDetailedMip;
    to.MipLevels = from.MipLevels;
}

// For views that address a single mip: render target, depth and unordered access. Shader resource
// views cover a range of mips instead and have no MipSlice, so their arrays use CopyMips and set
// the slices separately. D3D12 fields without a D3D11 counterpart, such as PlaneSlice, keep the
// zero the caller initialised them with.
template<class To, class From>
void CopySlices(To& to, const From& from)
{
    to.MipSlice = from.MipSlice;
    to.FirstArraySlice = from.FirstArraySlice;
    to.ArraySize = from.ArraySize;
}

// The counterpart of CopySlices for 3D textures, where the range counts depth slices of the chosen
// mip rather than array layers.
template<class To, class From>
void CopyDepthSlices(To& to, const From& from)
{
    to.MipSlice = from.MipSlice;
    to.FirstWSlice = from.FirstWSlice;
    to.WSize = from.WSize;
}

// Every view ends alike: without an out-pointer the description is only
// checked; otherwise one descriptor of the heap is written and the view owns it.
template<class Interface, class Desc, class Write>
HRESULT FinishView(Device* device, ID3D11Resource* resource, const Desc& viewDesc, D3D12_DESCRIPTOR_HEAP_TYPE heap, const IID& iid,
                   Interface** view, Write write)
{
    // Callers reach this point after their own checks, so S_FALSE means the description passed
    // them. Nothing has been allocated yet, so there is nothing to give back.
    if (view == nullptr)
        return S_FALSE;
    CpuDescriptor descriptor;
    HRESULT hr = device->AllocateDescriptor(heap, descriptor);
    // On failure no view exists and the caller's out-pointer is left unwritten.
    if (FAILED(hr))
        return hr;
    // The callback runs before FinishView returns, which is why the callers' lambdas may capture
    // their local descriptions by reference. Storing it for later would leave those references
    // dangling.
    write(descriptor.handle);
    *view = new View<Interface, Desc>(device, resource, viewDesc, descriptor, iid);
    return S_OK;
}
} // namespace

namespace
{
// Bytes per element of the formats a dynamic buffer may be viewed with; 0 means the format is
// refused. Each size is a power of two no larger than 16, so an offset that is a multiple of 16
// suits all of them. A format added here becomes accepted both in the offset calculation and in
// the size check at creation.
UINT DynamicBufferElementBytes(DXGI_FORMAT format)
{
    switch (format)
    {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
    case DXGI_FORMAT_R32G32B32A32_UINT:
    case DXGI_FORMAT_R32G32B32A32_SINT: return 16;
    case DXGI_FORMAT_R32G32_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_FLOAT: return 8;
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_R32_UINT:
    case DXGI_FORMAT_R32_SINT:
    case DXGI_FORMAT_R8G8B8A8_UNORM: return 4;
    default: return 0;
    }
}
} // namespace

// Translates a view of a dynamic buffer into a D3D12 description over the memory the buffer has
// right now. The result is valid only until core.current changes. It reads viewDesc.Buffer without
// looking at ViewDimension, so the caller must have checked that first. On false, out is
// untouched.
bool MakeDynamicBufferViewDesc(const ResourceCore& core, const D3D11_SHADER_RESOURCE_VIEW_DESC& viewDesc,
                               D3D12_SHADER_RESOURCE_VIEW_DESC& out)
{
    const UINT elementBytes = DynamicBufferElementBytes(viewDesc.Format);
    // The zero test guards the remainder from a division by zero. The offset must be a whole
    // number of elements because D3D12 places a typed buffer view by element index, not by byte:
    // offset 256 works with 16-byte elements, offset 8 does not.
    if (elementBytes == 0 || core.current.buffer == nullptr || core.current.offset % elementBytes != 0)
        return false;
    out = {};
    out.Format = viewDesc.Format;
    out.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    out.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // The view's own first element is relative to the buffer, so the buffer's place in its memory
    // is added in elements. With offset 512, a 16-byte format and FirstElement 4, this gives 512 /
    // 16 + 4 = 36.
    out.Buffer.FirstElement = core.current.offset / elementBytes + viewDesc.Buffer.FirstElement;
    out.Buffer.NumElements = viewDesc.Buffer.NumElements;
    return true;
}

// Views of default and immutable buffers: typed, structured or raw. A
// dynamic buffer's memory moves at each discard: its typed views (of
// formats whose elements divide the upload alignment) are made again over
// the current memory each time they are bound; other views of it are
// refused.
HRESULT Device::CreateBufferShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                               ID3D11ShaderResourceView** view)
{
    // No null test is needed: CreateShaderResourceView calls this only after finding a core whose
    // dimension is buffer.
    ResourceCore* core = CoreOf(resource);
    if ((core->bindFlags & D3D11_BIND_SHADER_RESOURCE) == 0)
        return E_INVALIDARG;
    if (core->usage == D3D11_USAGE_DYNAMIC)
    {
        D3D12_SHADER_RESOURCE_VIEW_DESC d3d12 = {};
        // The order matters: desc is tested for null before it is read, and its dimension before
        // MakeDynamicBufferViewDesc reads the Buffer member of the union.
        if (desc == nullptr || desc->ViewDimension != D3D11_SRV_DIMENSION_BUFFER || !MakeDynamicBufferViewDesc(*core, *desc, d3d12) ||
            uint64_t(desc->Buffer.FirstElement + desc->Buffer.NumElements) * DynamicBufferElementBytes(desc->Format) > core->width)
            return E_INVALIDARG;
        ID3D12Resource* memory = core->current.buffer;
        // The view keeps the caller's description, not the shifted one in d3d12. Its first element
        // thus stays relative to the buffer and can be combined with a new offset when the memory
        // moves.
        return FinishView(this, resource, *desc, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, IID_ID3D11ShaderResourceView, view,
                          [&](D3D12_CPU_DESCRIPTOR_HANDLE handle) { m_D3D12->CreateShaderResourceView(memory, &d3d12, handle); });
    }
    // Dynamic buffers have already returned above, so the usage test turns away staging buffers.
    if (core->resource == nullptr || (core->usage != D3D11_USAGE_DEFAULT && core->usage != D3D11_USAGE_IMMUTABLE))
        return E_INVALIDARG;
    D3D11_BUFFER_DESC bufferDesc;
    // The downcast relies on the dimension having been checked as buffer before this method was
    // called.
    static_cast<Buffer*>(static_cast<ID3D11Buffer*>(resource))->GetDesc(&bufferDesc);
    // Requiring a stride other than zero also protects the division that computes the default
    // element count below.
    const bool structured = (bufferDesc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0 && bufferDesc.StructureByteStride != 0;
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
    if (desc != nullptr)
        viewDesc = *desc;
    else if (structured)
    {
        viewDesc.Format = DXGI_FORMAT_UNKNOWN;
        viewDesc.ViewDimension = D3D11_SRV_DIMENSION_BUFFER;
        // The default view spans the whole buffer: 1024 bytes with a stride of 16 give 64
        // elements. A buffer that is not structured has no element size to derive this from, so it
        // must come with a description.
        viewDesc.Buffer = {0, bufferDesc.ByteWidth / bufferDesc.StructureByteStride};
    }
    else
        return E_INVALIDARG;
    D3D12_SHADER_RESOURCE_VIEW_DESC d3d12 = {};
    d3d12.Format = viewDesc.Format;
    d3d12.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    d3d12.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    if (viewDesc.ViewDimension == D3D11_SRV_DIMENSION_BUFFER)
    {
        d3d12.Buffer.FirstElement = viewDesc.Buffer.FirstElement;
        d3d12.Buffer.NumElements = viewDesc.Buffer.NumElements;
    }
    else if (viewDesc.ViewDimension == D3D11_SRV_DIMENSION_BUFFEREX)
    {
        d3d12.Buffer.FirstElement = viewDesc.BufferEx.FirstElement;
        d3d12.Buffer.NumElements = viewDesc.BufferEx.NumElements;
        if (viewDesc.BufferEx.Flags & D3D11_BUFFEREX_SRV_FLAG_RAW)
        {
            if (!(bufferDesc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS))
                return E_INVALIDARG;
            // D3D12 raw views use this format, so FirstElement and NumElements count 4-byte units.
            // Only the D3D12 description changes; the view still reports the caller's format. For
            // a buffer that is not structured, this also satisfies the check for an unknown format
            // below.
            d3d12.Format = DXGI_FORMAT_R32_TYPELESS;
            d3d12.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
        }
    }
    else
        return E_INVALIDARG;
    if (structured)
    {
        // A structured view takes its layout from the stride, so a format in the description
        // contradicts it. D3D11 descriptions carry no stride, which is why it is fetched from the
        // buffer.
        if (viewDesc.Format != DXGI_FORMAT_UNKNOWN)
            return E_INVALIDARG;
        d3d12.Buffer.StructureByteStride = bufferDesc.StructureByteStride;
    }
    else if (d3d12.Format == DXGI_FORMAT_UNKNOWN)
        return E_INVALIDARG;
    return FinishView(this, resource, viewDesc, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, IID_ID3D11ShaderResourceView, view,
                      [&](D3D12_CPU_DESCRIPTOR_HANDLE handle) { m_D3D12->CreateShaderResourceView(core->resource, &d3d12, handle); });
}

// Works in three steps: settle on a D3D11 description (the caller's, or one covering the whole
// texture), translate it while checking it against the texture's real dimension, then let
// FinishView write the descriptor. Buffers branch off at the start.
HRESULT Device::CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                         ID3D11ShaderResourceView** view)
{
    // A null core falls through to ViewableTexture, which rejects it, so both cases end in
    // E_INVALIDARG.
    if (ResourceCore* buffer = CoreOf(resource); buffer != nullptr && buffer->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        return CreateBufferShaderResourceView(resource, desc, view);
    ResourceCore* core = ViewableTexture(resource, D3D11_BIND_SHADER_RESOURCE);
    if (core == nullptr)
        return E_INVALIDARG;
    const D3D12_RESOURCE_DESC& r = core->desc12;
    // D3D12 shares one field for both meanings: for a 3D texture this is the depth, otherwise the
    // number of array layers, with a cube counting as six.
    const UINT slices = r.DepthOrArraySize;
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
    if (desc != nullptr)
        viewDesc = *desc;
    else
    {
        viewDesc.Format = r.Format;
        switch (core->dimension)
        {
        case D3D11_RESOURCE_DIMENSION_TEXTURE1D:
            viewDesc.ViewDimension = slices > 1 ? D3D11_SRV_DIMENSION_TEXTURE1DARRAY : D3D11_SRV_DIMENSION_TEXTURE1D;
            // The description members form a union whose mip fields come first in both the plain
            // and the array form. Filling the array form therefore serves either dimension; the
            // plain form ignores the slice fields. The 2D and cube defaults below rely on the same
            // layout.
            viewDesc.Texture1DArray = {0, r.MipLevels, 0, slices};
            break;
        case D3D11_RESOURCE_DIMENSION_TEXTURE3D:
            viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            viewDesc.Texture3D = {0, r.MipLevels};
            break;
        default:
            if (core->miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE)
            {
                // Six layers make one cube, more make a cube array: 12 layers give
                // TEXTURECUBEARRAY with 12 / 6 = 2 cubes.
                viewDesc.ViewDimension = slices > 6 ? D3D11_SRV_DIMENSION_TEXTURECUBEARRAY : D3D11_SRV_DIMENSION_TEXTURECUBE;
                viewDesc.TextureCubeArray = {0, r.MipLevels, 0, slices / 6};
            }
            else if (r.SampleDesc.Count > 1)
                viewDesc.ViewDimension = slices > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY : D3D11_SRV_DIMENSION_TEXTURE2DMS;
            else
            {
                viewDesc.ViewDimension = slices > 1 ? D3D11_SRV_DIMENSION_TEXTURE2DARRAY : D3D11_SRV_DIMENSION_TEXTURE2D;
                viewDesc.Texture2DArray = {0, r.MipLevels, 0, slices};
            }
            break;
        }
    }
    D3D12_SHADER_RESOURCE_VIEW_DESC d3d12 = {};
    d3d12.Format = viewDesc.Format;
    // A zeroed mapping would not route each channel to its own component, so the identity mapping
    // has to be set explicitly.
    d3d12.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // These come from the resource, not from the description, so a caller's ViewDimension that
    // does not fit the texture is refused in the switch.
    const bool is1D = core->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D;
    const bool is3D = core->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    const bool isCube = (core->miscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    switch (viewDesc.ViewDimension)
    {
    case D3D11_SRV_DIMENSION_TEXTURE1D:
        if (!is1D)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
        CopyMips(d3d12.Texture1D, viewDesc.Texture1D);
        break;
    // vkd3d 1.2 writes no descriptor for views of 1D arrays: refused
    // rather than read as nothing.
    case D3D11_SRV_DIMENSION_TEXTURE2D:
        // Cube textures pass this test on purpose of the rule itself: they are 2D textures with
        // six layers per cube, so their faces can also be viewed as 2D or as a 2D array.
        if (is1D || is3D)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        CopyMips(d3d12.Texture2D, viewDesc.Texture2D);
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
        if (is1D || is3D)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        CopyMips(d3d12.Texture2DArray, viewDesc.Texture2DArray);
        d3d12.Texture2DArray.FirstArraySlice = viewDesc.Texture2DArray.FirstArraySlice;
        d3d12.Texture2DArray.ArraySize = viewDesc.Texture2DArray.ArraySize;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
        if (is1D || is3D)
            return E_INVALIDARG;
        // Multisampled textures have a single mip, so the D3D12 description has no range to fill
        // in.
        d3d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
        break;
    case D3D11_SRV_DIMENSION_TEXTURE3D:
        if (!is3D)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
        CopyMips(d3d12.Texture3D, viewDesc.Texture3D);
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBE:
        if (!isCube)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
        CopyMips(d3d12.TextureCube, viewDesc.TextureCube);
        break;
    case D3D11_SRV_DIMENSION_TEXTURECUBEARRAY:
        if (!isCube)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
        CopyMips(d3d12.TextureCubeArray, viewDesc.TextureCubeArray);
        // The units differ: the start counts 2D faces while the length counts whole cubes, so the
        // second cube alone is First2DArrayFace 6 with NumCubes 1.
        d3d12.TextureCubeArray.First2DArrayFace = viewDesc.TextureCubeArray.First2DArrayFace;
        d3d12.TextureCubeArray.NumCubes = viewDesc.TextureCubeArray.NumCubes;
        break;
    // Default descriptions can end here too: a 1D array or a multisampled array gets a dimension
    // above that has no case in this switch.
    default: return E_INVALIDARG;
    }
    return FinishView(this, resource, viewDesc, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, IID_ID3D11ShaderResourceView, view,
                      [&](D3D12_CPU_DESCRIPTOR_HANDLE handle) { m_D3D12->CreateShaderResourceView(core->resource, &d3d12, handle); });
}

HRESULT Device::CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC* desc, ID3D11RenderTargetView** view)
{
    ResourceCore* core = ViewableTexture(resource, D3D11_BIND_RENDER_TARGET);
    // With 1D textures out, anything that is not 3D is a 2D texture, so the cases below need only
    // test is3D.
    if (core == nullptr || core->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
        return E_INVALIDARG;
    const D3D12_RESOURCE_DESC& r = core->desc12;
    const bool is3D = core->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
    D3D11_RENDER_TARGET_VIEW_DESC viewDesc = {};
    if (desc != nullptr)
        viewDesc = *desc;
    else
    {
        viewDesc.Format = r.Format;
        if (is3D)
        {
            viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE3D;
            // Mip 0 with its full depth, in the order MipSlice, FirstWSlice, WSize.
            viewDesc.Texture3D = {0, 0, r.DepthOrArraySize};
        }
        else
        {
            viewDesc.ViewDimension = r.SampleDesc.Count > 1   ? D3D11_RTV_DIMENSION_TEXTURE2DMS
                                     : r.DepthOrArraySize > 1 ? D3D11_RTV_DIMENSION_TEXTURE2DARRAY
                                                              : D3D11_RTV_DIMENSION_TEXTURE2D;
            // MipSlice is the first field in both the plain and the array form, so this also sets
            // mip 0 for TEXTURE2D. The multisampled case reads none of it.
            viewDesc.Texture2DArray = {0, 0, r.DepthOrArraySize};
        }
    }
    D3D12_RENDER_TARGET_VIEW_DESC d3d12 = {};
    d3d12.Format = viewDesc.Format;
    switch (viewDesc.ViewDimension)
    {
    case D3D11_RTV_DIMENSION_TEXTURE2D:
        if (is3D)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        d3d12.Texture2D.MipSlice = viewDesc.Texture2D.MipSlice;
        break;
    case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
        if (is3D)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
        CopySlices(d3d12.Texture2DArray, viewDesc.Texture2DArray);
        break;
    case D3D11_RTV_DIMENSION_TEXTURE2DMS:
        if (is3D)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS;
        break;
    case D3D11_RTV_DIMENSION_TEXTURE3D:
        if (!is3D)
            return E_INVALIDARG;
        d3d12.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
        CopyDepthSlices(d3d12.Texture3D, viewDesc.Texture3D);
        break;
    default: return E_INVALIDARG;
    }
    return FinishView(this, resource, viewDesc, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, IID_ID3D11RenderTargetView, view,
                      [&](D3D12_CPU_DESCRIPTOR_HANDLE handle) { m_D3D12->CreateRenderTargetView(core->resource, &d3d12, handle); });
}

HRESULT Device::CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC* desc, ID3D11DepthStencilView** view)
{
    ResourceCore* core = ViewableTexture(resource, D3D11_BIND_DEPTH_STENCIL);
    // Also makes the downcast to Texture2D below valid.
    if (core == nullptr || core->dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D)
        return E_INVALIDARG;
    D3D11_TEXTURE2D_DESC textureDesc;
    static_cast<Texture2D*>(static_cast<ID3D11Texture2D*>(resource))->GetDesc(&textureDesc);
    D3D11_DEPTH_STENCIL_VIEW_DESC viewDesc = {};
    if (desc != nullptr)
        viewDesc = *desc;
    else
    {
        viewDesc.Format = textureDesc.Format;
        viewDesc.ViewDimension = textureDesc.SampleDesc.Count > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS
                                 : textureDesc.ArraySize > 1      ? D3D11_DSV_DIMENSION_TEXTURE2DARRAY
                                                                  : D3D11_DSV_DIMENSION_TEXTURE2D;
        viewDesc.Texture2DArray = {0, 0, textureDesc.ArraySize};
    }
    // Applied after the description is settled, so it covers a format taken from the texture as
    // well as one given by the caller.
    if (!IsDepthFormat(viewDesc.Format))
        return E_INVALIDARG;
    D3D12_DEPTH_STENCIL_VIEW_DESC d3d12 = {};
    d3d12.Format = viewDesc.Format;
    // The flags are translated one by one, since D3D11 and D3D12 define them as separate
    // enumerations. The view's own description keeps the original bits.
    if (viewDesc.Flags & D3D11_DSV_READ_ONLY_DEPTH)
        d3d12.Flags |= D3D12_DSV_FLAG_READ_ONLY_DEPTH;
    if (viewDesc.Flags & D3D11_DSV_READ_ONLY_STENCIL)
        d3d12.Flags |= D3D12_DSV_FLAG_READ_ONLY_STENCIL;
    switch (viewDesc.ViewDimension)
    {
    case D3D11_DSV_DIMENSION_TEXTURE2D:
        d3d12.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
        d3d12.Texture2D.MipSlice = viewDesc.Texture2D.MipSlice;
        break;
    case D3D11_DSV_DIMENSION_TEXTURE2DARRAY:
        d3d12.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
        CopySlices(d3d12.Texture2DArray, viewDesc.Texture2DArray);
        break;
    case D3D11_DSV_DIMENSION_TEXTURE2DMS: d3d12.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMS; break;
    default: return E_INVALIDARG;
    }
    return FinishView(this, resource, viewDesc, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, IID_ID3D11DepthStencilView, view,
                      [&](D3D12_CPU_DESCRIPTOR_HANDLE handle) { m_D3D12->CreateDepthStencilView(core->resource, &d3d12, handle); });
}

// Views of default buffers (typed, raw or structured) and of 2D textures.
HRESULT Device::CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                          ID3D11UnorderedAccessView** view)
{
    ResourceCore* core = CoreOf(resource);
    // ViewableTexture cannot be used here because it refuses buffers, so its remaining tests are
    // repeated for both kinds of resource.
    if (core == nullptr || (core->bindFlags & D3D11_BIND_UNORDERED_ACCESS) == 0 || core->resource == nullptr)
        return E_INVALIDARG;
    D3D11_UNORDERED_ACCESS_VIEW_DESC viewDesc = {};
    D3D12_UNORDERED_ACCESS_VIEW_DESC d3d12 = {};
    // Stays 0 unless the buffer is structured; D3D12 takes a zero stride to mean a typed or raw
    // view.
    UINT structureStride = 0;
    if (core->dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        D3D11_BUFFER_DESC bufferDesc;
        static_cast<Buffer*>(static_cast<ID3D11Buffer*>(resource))->GetDesc(&bufferDesc);
        if (desc == nullptr)
        {
            // Without a stride there is no element count to derive. Otherwise the default covers
            // all elements: 4096 bytes with a stride of 64 give 64.
            if (!(bufferDesc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) || bufferDesc.StructureByteStride == 0)
                return E_INVALIDARG;
            viewDesc.Format = DXGI_FORMAT_UNKNOWN;
            viewDesc.ViewDimension = D3D11_UAV_DIMENSION_BUFFER;
            viewDesc.Buffer = {0, bufferDesc.ByteWidth / bufferDesc.StructureByteStride, 0};
        }
        else
            viewDesc = *desc;
        // Checked after either source of the description, before the Buffer member of the union is
        // read for the translation.
        if (viewDesc.ViewDimension != D3D11_UAV_DIMENSION_BUFFER)
            return E_INVALIDARG;
        if (bufferDesc.MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED)
            structureStride = bufferDesc.StructureByteStride;
        d3d12.Format = viewDesc.Format;
        d3d12.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
        d3d12.Buffer.FirstElement = viewDesc.Buffer.FirstElement;
        d3d12.Buffer.NumElements = viewDesc.Buffer.NumElements;
        d3d12.Buffer.StructureByteStride = structureStride;
        if (viewDesc.Buffer.Flags & D3D11_BUFFER_UAV_FLAG_RAW)
            d3d12.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
    }
    else
    {
        const D3D12_RESOURCE_DESC& r = core->desc12;
        const bool is3D = core->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D;
        // Refused whether or not a description was given, which leaves 2D and 3D for the code
        // below.
        if (core->dimension == D3D11_RESOURCE_DIMENSION_TEXTURE1D)
            return E_INVALIDARG;
        if (desc != nullptr)
            viewDesc = *desc;
        else if (is3D)
        {
            viewDesc.Format = r.Format;
            viewDesc.ViewDimension = D3D11_UAV_DIMENSION_TEXTURE3D;
            viewDesc.Texture3D = {0, 0, r.DepthOrArraySize};
        }
        else
        {
            viewDesc.Format = r.Format;
            viewDesc.ViewDimension = r.DepthOrArraySize > 1 ? D3D11_UAV_DIMENSION_TEXTURE2DARRAY : D3D11_UAV_DIMENSION_TEXTURE2D;
            viewDesc.Texture2DArray = {0, 0, r.DepthOrArraySize};
        }
        d3d12.Format = viewDesc.Format;
        // A 3D texture accepts the 3D dimension alone; the next branch rejects any other for it.
        // The branches after that can therefore assume a 2D texture, and a 3D dimension asked of
        // one falls to the final refusal.
        if (viewDesc.ViewDimension == D3D11_UAV_DIMENSION_TEXTURE3D && is3D)
        {
            d3d12.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
            CopyDepthSlices(d3d12.Texture3D, viewDesc.Texture3D);
        }
        else if (is3D)
            return E_INVALIDARG;
        else if (viewDesc.ViewDimension == D3D11_UAV_DIMENSION_TEXTURE2D)
        {
            d3d12.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
            d3d12.Texture2D.MipSlice = viewDesc.Texture2D.MipSlice;
        }
        else if (viewDesc.ViewDimension == D3D11_UAV_DIMENSION_TEXTURE2DARRAY)
        {
            d3d12.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
            CopySlices(d3d12.Texture2DArray, viewDesc.Texture2DArray);
        }
        else
            return E_INVALIDARG;
    }
    // The null argument is D3D12's counter resource: views made here have no hidden counter
    // attached.
    return FinishView(
        this, resource, viewDesc, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, IID_ID3D11UnorderedAccessView, view,
        [&](D3D12_CPU_DESCRIPTOR_HANDLE handle) { m_D3D12->CreateUnorderedAccessView(core->resource, nullptr, &d3d12, handle); });
}

} // namespace d3d11layer

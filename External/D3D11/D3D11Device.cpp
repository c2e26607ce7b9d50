// Direct3D 11 layer: "d3d11.dll", device creation and the device's objects
// (see D3D11.h).
#include <algorithm>
#include <cstring>
#include <new>

#include "External/D3D11/D3D11Internal.h"
#include "External/D3D12/D3D12.h"
#include "External/D3D12/D3D12Descs.h"
#include "External/Win32/Modules.h"

namespace d3d11layer
{
namespace
{
// Builds Direct3D 11 devices, buffers and textures on top of Direct3D 12 objects. Creation picks a
// feature level and an adapter, makes a Direct3D 12 device and a direct queue, and hands them to a
// Device, which makes the one immediate context. Buffers and textures are constructed from a
// description, then initialised; both keep their Direct3D 12 side in a ResourceCore that the
// context works on, and uploads and transitions run under the context's lock. A child object holds
// a reference on its device while it has references of its own, so the device's context is still
// there when the child lets go of its resource.
std::atomic<int> g_RefusedCreations{0};

constexpr UINT kDescriptorsPerHeap = 256;

// Staging memory: read-back when the CPU reads it, upload otherwise.
HRESULT CreateStagingBuffer(ID3D12Device* device, UINT64 size, UINT cpuAccess, ResourceCore& core)
{
    // Read access decides alone: a buffer with both read and write access goes to read-back
    // memory.
    const bool readable = (cpuAccess & D3D11_CPU_ACCESS_READ) != 0;
    D3D12_HEAP_PROPERTIES heap = D3D12HeapProperties(readable ? D3D12_HEAP_TYPE_READBACK : D3D12_HEAP_TYPE_UPLOAD);
    // Direct3D 12 refuses a buffer of zero bytes, so the size is at least 1.
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(std::max<UINT64>(size, 1));
    // Direct3D 12 ties these states to the heap type: read-back memory stays a copy destination
    // and upload memory stays generic read. fixedState records that the resource must not be
    // transitioned.
    core.state = readable ? D3D12_RESOURCE_STATE_COPY_DEST : D3D12_RESOURCE_STATE_GENERIC_READ;
    core.fixedState = true;
    return device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, core.state, nullptr, IID_ID3D12Resource,
                                           reinterpret_cast<void**>(&core.resource));
}


// The levels the layer serves: 9_1 to 11_0.
bool CanServe(D3D_FEATURE_LEVEL level)
{
    // A level above 11_0 gives false, which makes device creation move on to the next level in the
    // caller's list.
    switch (level)
    {
    case D3D_FEATURE_LEVEL_9_1:
    case D3D_FEATURE_LEVEL_9_2:
    case D3D_FEATURE_LEVEL_9_3:
    case D3D_FEATURE_LEVEL_10_0:
    case D3D_FEATURE_LEVEL_10_1:
    case D3D_FEATURE_LEVEL_11_0: return true;
    default: return false;
    }
}

// The adapter a device is made on: the given one, WARP's, or none (the
// Direct3D 12 layer's default). Null with S_OK for the default.
HRESULT ChooseAdapter(IDXGIAdapter* given, D3D_DRIVER_TYPE type, IDXGIAdapter** chosen)
{
    *chosen = nullptr;
    // A given adapter goes only with the type UNKNOWN, and UNKNOWN only with a given adapter; the
    // other pairings are invalid arguments. The caller of this function owns one reference on
    // whatever comes back in chosen.
    if (given != nullptr)
    {
        if (type != D3D_DRIVER_TYPE_UNKNOWN)
            return E_INVALIDARG;
        given->AddRef();
        *chosen = given;
        return S_OK;
    }
    switch (type)
    {
    case D3D_DRIVER_TYPE_HARDWARE: return S_OK;
    case D3D_DRIVER_TYPE_WARP:
    {
        IDXGIFactory4* factory = nullptr;
        HRESULT hr = DXGILayerCreateFactory(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory));
        if (FAILED(hr))
            return hr;
        hr = factory->EnumWarpAdapter(IID_IDXGIAdapter, reinterpret_cast<void**>(chosen));
        factory->Release();
        // A failed search for the WARP adapter is reported as an unsupported driver type, while a
        // failure to make the factory is passed on unchanged.
        return FAILED(hr) ? DXGI_ERROR_UNSUPPORTED : S_OK;
    }
    case D3D_DRIVER_TYPE_UNKNOWN: return E_INVALIDARG;
    default: return DXGI_ERROR_UNSUPPORTED;
    }
}

HRESULT CreateDeviceExport(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                           const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion, ID3D11Device** device,
                           D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext) noexcept
{
    return D3D11LayerCreateDevice(adapter, driverType, software, flags, featureLevels, featureLevelCount, sdkVersion, device, featureLevel,
                                  immediateContext);
}

// The cast to FARPROC drops the function's type, so the compiler cannot check it:
// CreateDeviceExport must keep the exact signature that callers of D3D11CreateDevice expect.
const Win32ModuleExport kExports[] = {{"D3D11CreateDevice", reinterpret_cast<FARPROC>(CreateDeviceExport)}};
} // namespace

bool SameIid(REFIID a, REFIID b) { return IsEqualGUID(a, b); }

// A child starts out with one reference on its device. After that the device reference follows the
// child's own count as it leaves or reaches zero, in AddReference and ReleaseReference.
ChildRefs::ChildRefs(Device* device) : m_Device(device) { static_cast<ID3D11Device*>(m_Device)->AddRef(); }

ULONG ChildRefs::AddReference()
{
    // A count of 1 after the increment means the child was at zero and lived on through its
    // bindings. Its device reference was given back at that point, so it is taken again.
    ULONG count = ++m_References;
    if (count == 1)
        static_cast<ID3D11Device*>(m_Device)->AddRef();
    return count;
}

// Deletes the child at zero references only if nothing has it bound; a bound child stays in memory
// without references and without its hold on the device.
ULONG ChildRefs::ReleaseReference()
{
    ULONG left = --m_References;
    if (left == 0)
    {
        // The pointer is copied first because m_Device is gone after delete this. The device is
        // released last because the child's destructor still uses the device's context, and this
        // release may destroy the device.
        Device* device = m_Device;
        if (m_Bindings == 0)
            delete this;
        static_cast<ID3D11Device*>(device)->Release();
    }
    return left;
}

HRESULT PrivateData::Set(REFGUID guid, UINT size, const void* data)
{
    std::lock_guard lock(m_Mutex);
    // The key is the 16 raw bytes of the GUID; the explicit length keeps zero bytes inside it from
    // ending the string. Null data or a size of zero removes the entry, and removing one that does
    // not exist also succeeds.
    std::string key(reinterpret_cast<const char*>(&guid), sizeof(GUID));
    if (data == nullptr || size == 0)
        m_Entries.erase(key);
    else
        m_Entries[key].assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return S_OK;
}

// Copies out a stored entry. On entry size is the capacity of data, on return the entry's length:
// with 10 bytes stored, a null data gives S_OK and 10, a capacity of 4 gives DXGI_ERROR_MORE_DATA
// and 10 with nothing copied, and a capacity of 16 copies 10 bytes and sets 10.
HRESULT PrivateData::Get(REFGUID guid, UINT* size, void* data)
{
    if (size == nullptr)
        return E_INVALIDARG;
    std::lock_guard lock(m_Mutex);
    auto it = m_Entries.find(std::string(reinterpret_cast<const char*>(&guid), sizeof(GUID)));
    if (it == m_Entries.end())
    {
        *size = 0;
        return DXGI_ERROR_NOT_FOUND;
    }
    UINT stored = UINT(it->second.size());
    if (data == nullptr)
    {
        *size = stored;
        return S_OK;
    }
    if (*size < stored)
    {
        *size = stored;
        return DXGI_ERROR_MORE_DATA;
    }
    std::copy(it->second.begin(), it->second.end(), static_cast<uint8_t*>(data));
    *size = stored;
    return S_OK;
}

void SetD3D12Name(ID3D12Object* object, const std::string& name)
{
    if (object == nullptr)
        return;
    // Debug names are plain ASCII by custom; other bytes pass as they are.
    std::u16string wide(name.begin(), name.end());
    D3D12SetName(object, wide.c_str());
}

// Finds the shared state behind an interface pointer by asking the object for its dimension and
// casting to the matching class. The resource must be one of this layer's own objects. Null or an
// unknown dimension gives null.
ResourceCore* CoreOf(ID3D11Resource* resource)
{
    if (resource == nullptr)
        return nullptr;
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&dimension);
    switch (dimension)
    {
    // The cast goes down in two steps, first to the interface the dimension promises and then to
    // the class that implements it.
    case D3D11_RESOURCE_DIMENSION_BUFFER: return &static_cast<Buffer*>(static_cast<ID3D11Buffer*>(resource))->core;
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D: return &static_cast<Texture1D*>(static_cast<ID3D11Texture1D*>(resource))->core;
    case D3D11_RESOURCE_DIMENSION_TEXTURE2D: return &static_cast<Texture2D*>(static_cast<ID3D11Texture2D*>(resource))->core;
    case D3D11_RESOURCE_DIMENSION_TEXTURE3D: return &static_cast<Texture3D*>(static_cast<ID3D11Texture3D*>(resource))->core;
    default: return nullptr;
    }
}

// Works like CoreOf but returns the reference counts. It calls the resource at once, so the
// pointer must not be null, and a dimension that is not buffer, 1D or 2D is taken as 3D.
ChildRefs* RefsOf(ID3D11Resource* resource)
{
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    resource->GetType(&dimension);
    switch (dimension)
    {
    case D3D11_RESOURCE_DIMENSION_BUFFER: return static_cast<Buffer*>(static_cast<ID3D11Buffer*>(resource));
    case D3D11_RESOURCE_DIMENSION_TEXTURE1D: return static_cast<Texture1D*>(static_cast<ID3D11Texture1D*>(resource));
    case D3D11_RESOURCE_DIMENSION_TEXTURE2D: return static_cast<Texture2D*>(static_cast<ID3D11Texture2D*>(resource));
    default: return static_cast<Texture3D*>(static_cast<ID3D11Texture3D*>(resource));
    }
}

// ---- Buffers ----

Buffer::Buffer(Device* device, const D3D11_BUFFER_DESC& desc) : DeviceChild(device), m_Desc(desc)
{
    core.dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    core.usage = desc.Usage;
    core.bindFlags = desc.BindFlags;
    core.cpuAccess = desc.CPUAccessFlags;
    core.width = desc.ByteWidth;
}

Buffer::~Buffer()
{
    {
        // The context has to drop what it knows of this core before the resource is released and
        // the core's memory goes away. The lock covers only that step.
        std::lock_guard lock(OwnerDevice()->ImmediateContext().Lock());
        OwnerDevice()->ImmediateContext().Forget(core);
    }
    if (core.resource != nullptr)
        core.resource->Release();
    // Null for a buffer that is not a tile pool, where delete does nothing.
    delete core.tilePool;
}

HRESULT Buffer::Initialise(const D3D11_SUBRESOURCE_DATA* data)
{
    Device* device = OwnerDevice();
    Context& context = device->ImmediateContext();
    if (m_Desc.MiscFlags & D3D11_RESOURCE_MISC_TILE_POOL)
    {
        // Its tiles are copied into the textures that map them: they live
        // where the CPU writes them.
        if (m_Desc.Usage != D3D11_USAGE_DEFAULT || m_Desc.BindFlags != 0 || data != nullptr ||
            m_Desc.ByteWidth % D3D11_2_TILED_RESOURCE_TILE_SIZE_IN_BYTES != 0)
            return E_INVALIDARG;
        core.tilePool = new (std::nothrow) TilePool;
        if (core.tilePool == nullptr)
            return E_OUTOFMEMORY;
        // The bytes start at zero, and writes has one entry per 64 KB tile: a pool of 131072 bytes
        // gets 2 entries.
        core.tilePool->bytes.assign(m_Desc.ByteWidth, 0);
        core.tilePool->writes.assign(m_Desc.ByteWidth / D3D11_2_TILED_RESOURCE_TILE_SIZE_IN_BYTES, 0);
        return S_OK;
    }
    if (core.usage == D3D11_USAGE_DYNAMIC)
    {
        // Its contents are upload memory from the start; a discard map
        // renames them.
        std::lock_guard lock(context.Lock());
        // The alignment is that of constant buffer data, so the block can serve as a constant
        // buffer whatever the bind flags are. Allocation, pinning and the first copy share one
        // hold of the lock, so other users of the context cannot come in between.
        HRESULT hr = context.AllocateUpload(m_Desc.ByteWidth, D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT, core.current);
        if (FAILED(hr))
            return hr;
        context.Pin(core.current);
        // A buffer has no rows, so the pitches are ignored: pSysMem must point to at least
        // ByteWidth bytes.
        if (data != nullptr)
            std::memcpy(core.current.cpu, data->pSysMem, m_Desc.ByteWidth);
        core.state = D3D12_RESOURCE_STATE_GENERIC_READ;
        core.fixedState = true;
        return S_OK;
    }
    if (core.usage == D3D11_USAGE_STAGING)
    {
        // Sets the state and fixedState on the core as well as the resource.
        HRESULT hr = CreateStagingBuffer(device->D3D12(), m_Desc.ByteWidth, core.cpuAccess, core);
        if (FAILED(hr))
            return hr;
        if (data != nullptr)
        {
            void* mapped = nullptr;
            if (FAILED(hr = core.resource->Map(0, nullptr, &mapped)))
                return hr;
            std::memcpy(mapped, data->pSysMem, m_Desc.ByteWidth);
            core.resource->Unmap(0, nullptr);
        }
        return S_OK;
    }
    // Constant buffers are read in 256-byte steps.
    UINT64 size = m_Desc.ByteWidth;
    // Rounds up to a multiple of 256: 100 becomes 256, and 256 stays. The sum is done in 64 bits,
    // so a ByteWidth close to the 32-bit limit does not wrap.
    if (m_Desc.BindFlags & D3D11_BIND_CONSTANT_BUFFER)
        size = (size + 255) & ~UINT64(255);
    // Stream output counts the bytes it wrote in the buffer's own memory,
    // after the contents and 16 bytes of slack: vkd3d writes a streamed
    // output of fewer than four components whole, so the last vertex may
    // reach up to 16 bytes past its stride.
    if (m_Desc.BindFlags & D3D11_BIND_STREAM_OUTPUT)
    {
        // For 100 bytes of contents the rounding gives 112, the slack puts the counter at 128, and
        // the buffer becomes 144 bytes long.
        core.filledSizeOffset = ((size + 15) & ~UINT64(15)) + 16;
        size = core.filledSizeOffset + 16;
    }
    D3D12_HEAP_PROPERTIES heap = D3D12HeapProperties(D3D12_HEAP_TYPE_DEFAULT);
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(size);
    // Direct3D 12 fixes the resource flags at creation, so unordered access has to be asked for
    // here; it cannot be added when a view is made.
    if (m_Desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS)
        desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    core.state = D3D12_RESOURCE_STATE_COMMON;
    HRESULT hr = device->D3D12()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, core.state, nullptr, IID_ID3D12Resource,
                                                          reinterpret_cast<void**>(&core.resource));
    if (FAILED(hr))
        return hr;
    if (data != nullptr)
    {
        // Default-heap memory cannot be mapped by the CPU here, so the first contents go through
        // the context's upload path, which needs the lock.
        std::lock_guard lock(context.Lock());
        return context.Upload(core, 0, nullptr, data->pSysMem, data->SysMemPitch, data->SysMemSlicePitch);
    }
    return S_OK;
}

void Buffer::NameChanged(const std::string& name) { SetD3D12Name(core.resource, name); }

// ---- Textures ----

namespace
{
// Counts the halvings of the largest side down to 1. For 300 by 200 the sizes are 300, 150, 75,
// 37, 18, 9, 4, 2 and 1, which makes 9 levels.
UINT FullMipCount(UINT64 width, UINT height, UINT depth)
{
    UINT levels = 1;
    for (UINT64 size = std::max<UINT64>({width, height, depth}); size > 1; size /= 2)
        ++levels;
    return levels;
}

// Asks Direct3D 12 how count subresources would lie one after another in a single buffer, and
// stores offsets, row counts, row sizes and the total. The arrays are sized first because the call
// writes count entries into each. A description it cannot lay out gives a total of all one bits.
void ComputeFootprints(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc, UINT count, ResourceCore& core)
{
    core.footprints.resize(count);
    core.rowCounts.resize(count);
    core.rowSizes.resize(count);
    device->GetCopyableFootprints(&desc, 0, count, 0, core.footprints.data(), core.rowCounts.data(),
                                  reinterpret_cast<UINT64*>(core.rowSizes.data()), &core.totalBytes);
}

// The Direct3D 12 description of each kind of texture.
D3D12_RESOURCE_DESC ResourceDescOf(const D3D11_TEXTURE1D_DESC& desc)
{
    // The fields not set below stay zero, which means no flags and a layout left to the driver.
    // Texture::Initialise adds the flags later.
    D3D12_RESOURCE_DESC d = {};
    d.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE1D;
    d.Width = desc.Width;
    d.Height = 1;
    // The cut to 16 bits loses nothing in Texture::Initialise, because ShapeIsValid has limited
    // the count to 2048 before this is called.
    d.DepthOrArraySize = UINT16(desc.ArraySize);
    d.MipLevels = UINT16(desc.MipLevels);
    d.Format = desc.Format;
    d.SampleDesc.Count = 1;
    return d;
}
D3D12_RESOURCE_DESC ResourceDescOf(const D3D11_TEXTURE2D_DESC& desc)
{
    D3D12_RESOURCE_DESC d = {};
    d.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    d.Width = desc.Width;
    d.Height = desc.Height;
    d.DepthOrArraySize = UINT16(desc.ArraySize);
    d.MipLevels = UINT16(desc.MipLevels);
    d.Format = desc.Format;
    d.SampleDesc = desc.SampleDesc;
    return d;
}
D3D12_RESOURCE_DESC ResourceDescOf(const D3D11_TEXTURE3D_DESC& desc)
{
    D3D12_RESOURCE_DESC d = {};
    d.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    d.Width = desc.Width;
    d.Height = desc.Height;
    // A 3D texture's depth shares the field that holds the slice count of the other kinds, so code
    // that reads it back must check the dimension first.
    d.DepthOrArraySize = UINT16(desc.Depth);
    d.MipLevels = UINT16(desc.MipLevels);
    d.Format = desc.Format;
    d.SampleDesc.Count = 1;
    return d;
}
// These overloads let the Texture template read and change the level count without knowing which
// description it has.
UINT& MipLevelsOf(D3D11_TEXTURE1D_DESC& desc) { return desc.MipLevels; }
UINT& MipLevelsOf(D3D11_TEXTURE2D_DESC& desc) { return desc.MipLevels; }
UINT& MipLevelsOf(D3D11_TEXTURE3D_DESC& desc) { return desc.MipLevels; }
// Overload resolution prefers this to the template below, so 2D textures report their real sample
// count and the other kinds report 1.
UINT SamplesOf(const D3D11_TEXTURE2D_DESC& desc) { return desc.SampleDesc.Count; }
template<class Desc>
UINT SamplesOf(const Desc&)
{
    return 1;
}
bool ShapeIsValid(const D3D11_TEXTURE1D_DESC& d) { return d.Width != 0 && d.Width <= 16384 && d.ArraySize != 0 && d.ArraySize <= 2048; }
bool ShapeIsValid(const D3D11_TEXTURE2D_DESC& d)
{
    // A cube texture needs square faces, one sample and a multiple of 6 slices: 12 slices are two
    // cubes, while 8 are refused.
    const bool cube = (d.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) != 0;
    return d.Width != 0 && d.Height != 0 && d.Width <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION &&
           d.Height <= D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION && d.ArraySize != 0 && d.ArraySize <= 2048 && d.SampleDesc.Count != 0 &&
           (!cube || (d.ArraySize % 6 == 0 && d.Width == d.Height && d.SampleDesc.Count == 1));
}
bool ShapeIsValid(const D3D11_TEXTURE3D_DESC& d)
{
    return d.Width != 0 && d.Height != 0 && d.Depth != 0 && d.Width <= 2048 && d.Height <= 2048 && d.Depth <= 2048;
}
} // namespace

template<class Interface, class Desc>
Texture<Interface, Desc>::Texture(Device* device, const Desc& desc, D3D11_RESOURCE_DIMENSION dimension, const IID& iid)
    : DeviceChild<Interface>(device), m_Desc(desc), m_Iid(&iid)
{
    // The members are copied into the core so that the context can work on any resource without
    // knowing its class. The interface ID is kept by address, so it must outlive the texture; the
    // callers here pass the global IID constants.
    core.dimension = dimension;
    core.usage = desc.Usage;
    core.bindFlags = desc.BindFlags;
    core.cpuAccess = desc.CPUAccessFlags;
    core.miscFlags = desc.MiscFlags;
    core.format = desc.Format;
}

template<class Interface, class Desc>
Texture<Interface, Desc>::~Texture()
{
    {
        // Tiles are given back before the context forgets the core, in one hold of the lock, and
        // both happen while the resource still exists.
        std::lock_guard lock(this->OwnerDevice()->ImmediateContext().Lock());
        if (core.tiled != nullptr)
            this->OwnerDevice()->ImmediateContext().ReleaseTiles(core);
        this->OwnerDevice()->ImmediateContext().Forget(core);
    }
    if (core.resource != nullptr)
        core.resource->Release();
}

template<class Interface, class Desc>
HRESULT Texture<Interface, Desc>::Initialise(const D3D11_SUBRESOURCE_DATA* data)
{
    Device* device = this->OwnerDevice();
    // This check comes before the description is built, since the conversion narrows array size
    // and depth to 16 bits and would hide values that are too large.
    if (!ShapeIsValid(m_Desc))
        return E_INVALIDARG;
    D3D12_RESOURCE_DESC desc = ResourceDescOf(m_Desc);
    // Only a 3D texture's depth shrinks from level to level. For the other kinds the field holds
    // the slice count, which must not add levels, so 1 is passed.
    const UINT fullMips =
        FullMipCount(desc.Width, desc.Height, core.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? desc.DepthOrArraySize : 1);
    // Zero asks for the full chain, or for one level if the texture is multisampled. The answer is
    // written back to m_Desc, which then holds the real count.
    if (MipLevelsOf(m_Desc) == 0)
        MipLevelsOf(m_Desc) = SamplesOf(m_Desc) > 1 ? 1 : fullMips;
    if (MipLevelsOf(m_Desc) > fullMips)
        return E_INVALIDARG;
    // Set again because desc was built before a zero was resolved and the count was checked.
    desc.MipLevels = UINT16(MipLevelsOf(m_Desc));
    if (m_Desc.Usage == D3D11_USAGE_IMMUTABLE && data == nullptr)
        return E_INVALIDARG;
    if (m_Desc.Usage == D3D11_USAGE_STAGING && (m_Desc.BindFlags != 0 || m_Desc.CPUAccessFlags == 0))
        return E_INVALIDARG;
    if ((m_Desc.Usage == D3D11_USAGE_DEFAULT || m_Desc.Usage == D3D11_USAGE_IMMUTABLE) && m_Desc.CPUAccessFlags != 0)
        return E_INVALIDARG;
    if (m_Desc.Usage == D3D11_USAGE_DYNAMIC && m_Desc.CPUAccessFlags != D3D11_CPU_ACCESS_WRITE)
        return E_INVALIDARG;
    // Tiled textures: 2D, one slice, one sample, default usage, no initial
    // data, and a colour format.
    const bool tiled = (m_Desc.MiscFlags & D3D11_RESOURCE_MISC_TILED) != 0;
    if (tiled && (core.dimension != D3D11_RESOURCE_DIMENSION_TEXTURE2D || desc.DepthOrArraySize != 1 || SamplesOf(m_Desc) != 1 ||
                  m_Desc.Usage != D3D11_USAGE_DEFAULT || data != nullptr || (m_Desc.BindFlags & D3D11_BIND_DEPTH_STENCIL) != 0))
        return E_INVALIDARG;
    if (m_Desc.BindFlags & D3D11_BIND_RENDER_TARGET)
        desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (m_Desc.BindFlags & D3D11_BIND_DEPTH_STENCIL)
        desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    if (m_Desc.BindFlags & D3D11_BIND_UNORDERED_ACCESS)
        desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    // Stored only now, when the level count and the flags are final.
    core.desc12 = desc;
    core.width = desc.Width;
    // All depth slices of a 3D level belong to one subresource, while each array slice has its
    // own. A 2D array of 6 slices with 9 levels has 54 subresources; a 3D texture with 9 levels
    // has 9.
    const UINT subresources = desc.MipLevels * (core.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 1u : desc.DepthOrArraySize);
    ComputeFootprints(device->D3D12(), desc, subresources, core);
    // All one bits is how GetCopyableFootprints reports an invalid description, so bad
    // combinations of format and size end here, before anything is allocated.
    if (core.totalBytes == ~UINT64(0))
        return E_INVALIDARG;

    HRESULT hr = S_OK;
    if (m_Desc.Usage == D3D11_USAGE_STAGING)
    {
        // A staging texture is a plain buffer that holds all subresources at the offsets in
        // core.footprints. This is why the footprints are computed before the memory is made.
        if (FAILED(hr = CreateStagingBuffer(device->D3D12(), core.totalBytes, core.cpuAccess, core)))
            return hr;
    }
    else
    {
        D3D12_HEAP_PROPERTIES heap = D3D12HeapProperties(D3D12_HEAP_TYPE_DEFAULT);
        core.state = D3D12_RESOURCE_STATE_COMMON;
        if (FAILED(hr = device->D3D12()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, core.state, nullptr,
                                                                 IID_ID3D12Resource, reinterpret_cast<void**>(&core.resource))))
            return hr;
    }
    Context& context = device->ImmediateContext();
    // Initial data was refused for tiled textures above, so there is nothing to upload after the
    // tiles are set up.
    if (tiled)
    {
        std::lock_guard lock(context.Lock());
        return context.InitialiseTiles(core);
    }
    if (data == nullptr)
        return S_OK;
    std::lock_guard lock(context.Lock());
    // The caller's array needs one entry per subresource, with all levels of the first slice
    // before those of the next. With 3 levels, entry 4 is level 1 of slice 1. A failure part way
    // leaves the earlier uploads done, and the caller then releases the texture.
    for (UINT i = 0; i < subresources; ++i)
    {
        if (data[i].pSysMem == nullptr)
            return E_INVALIDARG;
        if (FAILED(hr = context.Upload(core, i, nullptr, data[i].pSysMem, data[i].SysMemPitch, data[i].SysMemSlicePitch)))
            return hr;
    }
    return S_OK;
}

// Takes the place of Initialise for a texture whose memory already exists. It allocates nothing
// and always returns S_OK.
template<class Interface, class Desc>
HRESULT Texture<Interface, Desc>::InitialiseOver(ID3D12Resource* buffer)
{
    D3D12_RESOURCE_DESC desc;
    buffer->GetDesc(&desc);
    // The texture's destructor releases core.resource, so it needs a reference of its own here.
    buffer->AddRef();
    core.resource = buffer;
    // Tracking starts from the present state, so the buffer must be in that state when it is
    // wrapped. PrepareBackBufferForPresent brings it back there.
    core.state = D3D12_RESOURCE_STATE_PRESENT;
    core.desc12 = desc;
    core.width = desc.Width;
    ComputeFootprints(this->OwnerDevice()->D3D12(), desc, 1, core);
    return S_OK;
}

template<class Interface, class Desc>
void Texture<Interface, Desc>::NameChanged(const std::string& name)
{
    SetD3D12Name(core.resource, name);
}

// The template's members are defined in this source, so code elsewhere links against these three
// instances. Another kind of texture would need its own line here.
template class Texture<ID3D11Texture1D, D3D11_TEXTURE1D_DESC>;
template class Texture<ID3D11Texture2D, D3D11_TEXTURE2D_DESC>;
template class Texture<ID3D11Texture3D, D3D11_TEXTURE3D_DESC>;

// ---- The device ----

Device::Device(ID3D12Device* device, ID3D12CommandQueue* queue, IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level, UINT flags)
    : m_D3D12(device), m_Queue(queue), m_Adapter(adapter), m_Level(level), m_Flags(flags)
{
}

Device::~Device()
{
    // Clearing bindings may end objects that only a binding kept alive, and their destructors lock
    // and call the context, so this must come before the context is deleted.
    if (m_Context != nullptr)
    {
        m_Context->ClearBindings();
        m_Context->ReleaseLists();
    }
    // Null if the context could not be allocated, where delete does nothing. The descriptor heaps,
    // the adapter, the queue and finally the Direct3D 12 device follow, so each goes after what
    // was built on it.
    delete m_Context;
    for (auto& heaps : m_Heaps)
        for (DescriptorHeap& heap : heaps)
            heap.heap->Release();
    if (m_Adapter != nullptr)
        m_Adapter->Release();
    m_Queue->Release();
    m_D3D12->Release();
}

HRESULT Device::Initialise()
{
    // AllocateDescriptor multiplies slot numbers by these sizes, so they are read before the
    // context is made and given this device.
    for (UINT type = 0; type < D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES; ++type)
        m_DescriptorSize[type] = m_D3D12->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE(type));
    m_Context = new (std::nothrow) Context(this);
    if (m_Context == nullptr)
        return E_OUTOFMEMORY;
    // If this fails, the context stays in m_Context, and the release by the caller drains and
    // deletes it.
    return m_Context->Initialise();
}

ULONG Device::Release()
{
    ULONG left = --m_References;
    if (left == 0)
    {
        // The GPU may still read what the objects released last held.
        if (m_Context != nullptr)
        {
            // The inner block ends the lock before delete this, because the lock belongs to the
            // context that the destructor deletes.
            std::lock_guard lock(m_Context->Lock());
            m_Context->Drain();
        }
        delete this;
    }
    return left;
}

HRESULT Device::QueryInterface(REFIID iid, void** out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    // The device has several interface bases, and each cast picks the one whose pointer the caller
    // expects. IUnknown has to give the same pointer each time, since COM compares objects by it.
    if (SameIid(iid, IID_IUnknown) || SameIid(iid, IID_ID3D11Device) || SameIid(iid, IID_ID3D11Device1) || SameIid(iid, IID_ID3D11Device2))
        *out = static_cast<ID3D11Device2*>(this);
    else if (SameIid(iid, IID_IDXGIDevice) || SameIid(iid, IID_IDXGIObject))
        *out = static_cast<IDXGIDevice*>(this);
    else if (SameIid(iid, IID_IVelkaDXGISwapChainDevice))
        *out = static_cast<IVelkaDXGISwapChainDevice*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT Device::SetPrivateData(REFGUID guid, UINT size, const void* data)
{
    HRESULT hr = m_Private.Set(guid, size, data);
    // A debug name is also passed to the Direct3D 12 device. The string is built from the size, so
    // the data needs no terminator; removing the entry sets an empty name.
    if (SUCCEEDED(hr) && IsEqualGUID(guid, WKPDID_D3DDebugObjectName))
        SetD3D12Name(m_D3D12, data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string());
    return hr;
}

void Device::GetImmediateContext(ID3D11DeviceContext** context)
{
    // The reference handed out is counted on the device, because the device owns the context and
    // deletes it in its destructor. Holding the context therefore keeps the device alive.
    AddRef();
    *context = m_Context;
}

void Device::GetImmediateContext1(ID3D11DeviceContext1** context)
{
    AddRef();
    *context = m_Context;
}

void Device::GetImmediateContext2(ID3D11DeviceContext2** context)
{
    AddRef();
    *context = m_Context;
}

// Only the immediate context is offered, and no shared resources.
HRESULT Device::CreateDeferredContext1(UINT, ID3D11DeviceContext1** context)
{
    if (context != nullptr)
        *context = nullptr;
    return E_NOTIMPL;
}
HRESULT Device::CreateDeferredContext2(UINT, ID3D11DeviceContext2** context)
{
    if (context != nullptr)
        *context = nullptr;
    return E_NOTIMPL;
}
HRESULT Device::OpenSharedResource1(HANDLE, REFIID, void** out)
{
    if (out != nullptr)
        *out = nullptr;
    return E_NOTIMPL;
}

HRESULT Device::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size)
{
    if (data == nullptr)
        return E_INVALIDARG;
    // The caller's size must match the structure exactly, not just be large enough: a threading
    // query needs 8 bytes for its two BOOLs, and 4 or 12 gives E_INVALIDARG with nothing written.
    auto answer = [&](const auto& value) {
        if (size != sizeof(value))
            return E_INVALIDARG;
        std::memcpy(data, &value, sizeof(value));
        return S_OK;
    };
    switch (feature)
    {
    case D3D11_FEATURE_THREADING:
        // Creation is safe from any thread; command lists are not offered.
        return answer(D3D11_FEATURE_DATA_THREADING{TRUE, FALSE});
    case D3D11_FEATURE_DOUBLES: return answer(D3D11_FEATURE_DATA_DOUBLES{FALSE});
    case D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS:
        return answer(D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS{m_Level >= D3D_FEATURE_LEVEL_11_0 ? TRUE : FALSE});
    case D3D11_FEATURE_D3D11_OPTIONS:
    {
        // 11.0's limits: vkd3d 1.2 ignores logic operations, so none.
        return answer(D3D11_FEATURE_DATA_D3D11_OPTIONS{});
    }
    // Only tiled resources of tier 1 are offered. The last FALSE, for mapping default buffers,
    // agrees with CreateBuffer, which refuses CPU access for default usage.
    case D3D11_FEATURE_D3D11_OPTIONS1: return answer(D3D11_FEATURE_DATA_D3D11_OPTIONS1{D3D11_TILED_RESOURCES_TIER_1, FALSE, FALSE, FALSE});
    default: return E_INVALIDARG;
    }
}

HRESULT Device::CheckMultisampleQualityLevels1(DXGI_FORMAT format, UINT sampleCount, UINT flags, UINT* levels)
{
    if (levels == nullptr)
        return E_INVALIDARG;
    // Tiled textures are never multisampled here.
    if (flags & D3D11_CHECK_MULTISAMPLE_QUALITY_LEVELS_TILED_RESOURCE)
    {
        *levels = 0;
        // A count from 1 to 32 is a valid question whose answer is zero levels; other counts are
        // an error. This agrees with Texture::Initialise, which refuses tiled textures with more
        // than one sample.
        return sampleCount >= 1 && sampleCount <= 32 ? S_OK : E_FAIL;
    }
    return CheckMultisampleQualityLevels(format, sampleCount, levels);
}

HRESULT Device::GetParent(REFIID iid, void** parent)
{
    if (parent == nullptr)
        return E_INVALIDARG;
    IDXGIAdapter* adapter = nullptr;
    HRESULT hr = GetAdapter(&adapter);
    if (FAILED(hr))
        return hr;
    // The parent is the adapter, asked for the interface the caller wants. The result carries its
    // own reference, so the one from GetAdapter is dropped whether or not the query succeeded.
    hr = adapter->QueryInterface(iid, parent);
    adapter->Release();
    return hr;
}

HRESULT Device::GetAdapter(IDXGIAdapter** adapter)
{
    if (adapter == nullptr)
        return E_INVALIDARG;
    *adapter = nullptr;
    // The search runs on the first call only. The adapter found is kept in m_Adapter with the
    // reference from the search, which the destructor releases, and the caller gets a second one.
    if (m_Adapter == nullptr)
    {
        // Made on the default device: the factory's adapter with its LUID.
        IDXGIFactory4* factory = nullptr;
        HRESULT hr = DXGILayerCreateFactory(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory));
        if (FAILED(hr))
            return hr;
        LUID luid;
        m_D3D12->GetAdapterLuid(&luid);
        hr = factory->EnumAdapterByLuid(luid, IID_IDXGIAdapter, reinterpret_cast<void**>(&m_Adapter));
        factory->Release();
        if (FAILED(hr))
            return hr;
    }
    m_Adapter->AddRef();
    *adapter = m_Adapter;
    return S_OK;
}

HRESULT Device::SetGPUThreadPriority(int priority)
{
    // Both ends of the range are allowed. A refused value leaves the earlier priority in place.
    if (priority < -7 || priority > 7)
        return E_INVALIDARG;
    m_GpuThreadPriority = priority;
    return S_OK;
}

HRESULT Device::GetGPUThreadPriority(int* priority)
{
    if (priority == nullptr)
        return E_POINTER;
    *priority = m_GpuThreadPriority;
    return S_OK;
}

// Makes a Direct3D 11 texture over a swap chain buffer, with a description derived from the
// buffer's own. The caller gets the texture's first reference, and the texture holds one on the
// buffer.
HRESULT Device::WrapBackBuffer(ID3D12Resource* buffer, IUnknown** texture)
{
    D3D12_RESOURCE_DESC desc;
    buffer->GetDesc(&desc);
    D3D11_TEXTURE2D_DESC textureDesc = {};
    textureDesc.Width = UINT(desc.Width);
    textureDesc.Height = desc.Height;
    textureDesc.MipLevels = 1;
    textureDesc.ArraySize = 1;
    textureDesc.Format = desc.Format;
    textureDesc.SampleDesc = desc.SampleDesc;
    textureDesc.Usage = D3D11_USAGE_DEFAULT;
    textureDesc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    // An unordered access view is offered only if the buffer was created with the flag for it.
    if (desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS)
        textureDesc.BindFlags |= D3D11_BIND_UNORDERED_ACCESS;
    auto* created = new (std::nothrow) Texture2D(this, textureDesc, D3D11_RESOURCE_DIMENSION_TEXTURE2D, IID_ID3D11Texture2D);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    // The result needs no check, since InitialiseOver has no way to fail.
    created->InitialiseOver(buffer);
    *texture = static_cast<ID3D11Texture2D*>(created);
    return S_OK;
}

HRESULT Device::PrepareBackBufferForPresent(IUnknown* texture)
{
    // The pointer must be the one WrapBackBuffer returned, which was converted through
    // ID3D11Texture2D. The casts go back the same way, so an IUnknown taken from another base
    // would give a wrong address.
    ResourceCore* core = CoreOf(static_cast<ID3D11Texture2D*>(static_cast<Texture2D*>(static_cast<ID3D11Texture2D*>(texture))));
    std::lock_guard lock(m_Context->Lock());
    // The transition and the submission share one hold of the lock, so the change to the present
    // state is submitted before this returns and no other thread's work comes between them.
    m_Context->Transition(*core, D3D12_RESOURCE_STATE_PRESENT);
    return m_Context->Submit();
}

// Hands out a slot from the first heap of the type that has one free, and adds a heap when all are
// full. Heaps are only appended, and released only with the device, so the heap number stored in a
// descriptor stays valid.
HRESULT Device::AllocateDescriptor(D3D12_DESCRIPTOR_HEAP_TYPE type, CpuDescriptor& descriptor)
{
    std::lock_guard lock(m_DescriptorMutex);
    std::vector<DescriptorHeap>& heaps = m_Heaps[type];
    UINT heapIndex = 0;
    while (heapIndex < heaps.size() && heaps[heapIndex].freeSlots.empty())
        ++heapIndex;
    if (heapIndex == heaps.size())
    {
        D3D12_DESCRIPTOR_HEAP_DESC desc = {type, kDescriptorsPerHeap, D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        DescriptorHeap heap = {};
        HRESULT hr = m_D3D12->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, reinterpret_cast<void**>(&heap.heap));
        if (FAILED(hr))
            return hr;
        heap.heap->GetCPUDescriptorHandleForHeapStart(&heap.start);
        // Slots are pushed from the highest to the lowest because they are taken from the back. A
        // new heap thus gives 0, 1, 2 and so on; with 256 slots and nothing freed, the 257th
        // descriptor is slot 0 of heap 1.
        for (UINT i = kDescriptorsPerHeap; i > 0; --i)
            heap.freeSlots.push_back(i - 1);
        heaps.push_back(std::move(heap));
    }
    DescriptorHeap& heap = heaps[heapIndex];
    descriptor.type = type;
    descriptor.heap = heapIndex;
    descriptor.index = heap.freeSlots.back();
    heap.freeSlots.pop_back();
    // With a descriptor size of 32, slot 3 lies 96 bytes after the start of the heap.
    descriptor.handle.ptr = heap.start.ptr + SIZE_T(descriptor.index) * m_DescriptorSize[type];
    return S_OK;
}

void Device::FreeDescriptor(const CpuDescriptor& descriptor)
{
    std::lock_guard lock(m_DescriptorMutex);
    // The freed slot is the next one handed out from this heap. A descriptor must be freed only
    // once, or two owners would later get the same slot.
    m_Heaps[descriptor.type][descriptor.heap].freeSlots.push_back(descriptor.index);
}

HRESULT Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer)
{
    if (desc == nullptr || desc->ByteWidth == 0)
        return E_INVALIDARG;
    if (desc->Usage == D3D11_USAGE_IMMUTABLE && (data == nullptr || desc->CPUAccessFlags != 0))
        return E_INVALIDARG;
    if (desc->Usage == D3D11_USAGE_DYNAMIC && desc->CPUAccessFlags != D3D11_CPU_ACCESS_WRITE)
        return E_INVALIDARG;
    if (desc->Usage == D3D11_USAGE_STAGING && (desc->BindFlags != 0 || desc->CPUAccessFlags == 0))
        return E_INVALIDARG;
    if ((desc->Usage == D3D11_USAGE_DEFAULT || desc->Usage == D3D11_USAGE_IMMUTABLE) && desc->CPUAccessFlags != 0)
        return E_INVALIDARG;
    if (data != nullptr && data->pSysMem == nullptr)
        return E_INVALIDARG;
    // With nowhere to put the buffer the call only checks the arguments: S_FALSE says they passed,
    // and nothing is created.
    if (buffer == nullptr)
        return S_FALSE;
    *buffer = nullptr;
    auto* created = new (std::nothrow) Buffer(this, *desc);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = created->Initialise(data);
    if (FAILED(hr))
    {
        // Drops the only reference, which deletes the buffer together with whatever Initialise had
        // made and gives back its device reference.
        created->Release();
        return hr;
    }
    *buffer = created;
    return S_OK;
}

namespace
{
// The three texture calls share this. TextureClass is named by the caller, while the description
// and interface types follow from the arguments.
template<class TextureClass, class Desc, class Interface>
HRESULT CreateTextureOf(Device* device, const Desc* desc, const D3D11_SUBRESOURCE_DATA* data, D3D11_RESOURCE_DIMENSION dimension,
                        const IID& iid, Interface** texture)
{
    if (desc == nullptr)
        return E_INVALIDARG;
    if (texture != nullptr)
        *texture = nullptr;
    auto* created = new (std::nothrow) TextureClass(device, *desc, dimension, iid);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = created->Initialise(data);
    // Most texture checks live in Initialise, so a call without an output pointer still makes the
    // texture, then releases it and answers S_FALSE if that worked.
    if (FAILED(hr) || texture == nullptr)
    {
        created->Release();
        return FAILED(hr) ? hr : S_FALSE;
    }
    *texture = created;
    return S_OK;
}
} // namespace

HRESULT Device::CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture1D** texture)
{
    return CreateTextureOf<Texture1D>(this, desc, data, D3D11_RESOURCE_DIMENSION_TEXTURE1D, IID_ID3D11Texture1D, texture);
}
HRESULT Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture)
{
    return CreateTextureOf<Texture2D>(this, desc, data, D3D11_RESOURCE_DIMENSION_TEXTURE2D, IID_ID3D11Texture2D, texture);
}
HRESULT Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture3D** texture)
{
    return CreateTextureOf<Texture3D>(this, desc, data, D3D11_RESOURCE_DIMENSION_TEXTURE3D, IID_ID3D11Texture3D, texture);
}

HRESULT Device::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels)
{
    if (levels == nullptr)
        return E_INVALIDARG;
    *levels = 0;
    // Direct3D 12 reads the format and sample count from this structure and writes the number of
    // levels into it. If the query fails, the caller's value stays zero.
    D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS data = {};
    data.Format = format;
    data.SampleCount = sampleCount;
    if (FAILED(m_D3D12->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &data, sizeof(data))))
        return E_INVALIDARG;
    *levels = data.NumQualityLevels;
    return S_OK;
}
} // namespace d3d11layer

// The 1 is the length of kExports and must grow with it, or a new entry would not be registered.
void InstallD3D11Modules() noexcept { Win32RegisterModule("d3d11.dll", d3d11layer::kExports, 1); }

// Makes the next count device creations fail with E_FAIL. Each refusal takes one off, so after 2
// the third call goes through; zero turns it off.
void D3D11LayerTestRefuseCreations(int count) noexcept { d3d11layer::g_RefusedCreations = count; }

HRESULT D3D11LayerCreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT flags,
                               const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion, ID3D11Device** device,
                               D3D_FEATURE_LEVEL* featureLevel, ID3D11DeviceContext** immediateContext) noexcept
{
    using namespace d3d11layer;
    // The outputs are cleared before any check, so a failing call leaves null pointers behind.
    if (device != nullptr)
        *device = nullptr;
    if (immediateContext != nullptr)
        *immediateContext = nullptr;
    if (sdkVersion != D3D11_SDK_VERSION)
        return E_INVALIDARG;
    static const D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                                       D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
    // Without a list, the levels are tried from 11_0 down to 9_1. A count of zero is an error only
    // when the caller passed a list of its own.
    if (featureLevels == nullptr)
    {
        featureLevels = kDefaultLevels;
        featureLevelCount = UINT(std::size(kDefaultLevels));
    }
    if (featureLevelCount == 0)
        return E_INVALIDARG;
    // The exchange takes one refusal off only if the counter still holds the value just read, so
    // two threads cannot use up the same one. Calls turned away by the checks above do not count.
    if (int refused = g_RefusedCreations.load(); refused > 0 && g_RefusedCreations.compare_exchange_strong(refused, refused - 1))
        return E_FAIL;
    // Zero stands for nothing found yet and ends the loop once replaced. The caller's order
    // decides: for 11_1, 10_1, 11_0 the result is 10_1.
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    for (UINT i = 0; i < featureLevelCount && level == 0; ++i)
        if (CanServe(featureLevels[i]))
            level = featureLevels[i];
    if (level == 0)
        return E_INVALIDARG;

    IDXGIAdapter* chosen = nullptr;
    HRESULT hr = ChooseAdapter(adapter, driverType, &chosen);
    if (FAILED(hr))
        return hr;
    ID3D12Device* d3d12 = nullptr;
    // The Direct3D 12 device is asked for at 11_0 whatever level was chosen. The chosen level is
    // only recorded in the Device and reported to the caller.
    hr = D3D12LayerCreateDevice(chosen, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&d3d12));
    if (FAILED(hr))
    {
        if (chosen != nullptr)
            chosen->Release();
        return hr;
    }
    D3D12_COMMAND_QUEUE_DESC queueDesc = {};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    ID3D12CommandQueue* queue = nullptr;
    if (FAILED(hr = d3d12->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void**>(&queue))))
    {
        d3d12->Release();
        if (chosen != nullptr)
            chosen->Release();
        return hr;
    }
    // From here the device owns the Direct3D 12 objects and the adapter.
    auto* created = new (std::nothrow) Device(d3d12, queue, chosen, level, flags);
    if (created == nullptr)
    {
        // No Device exists to own them, so the three references are released by hand. Once it is
        // constructed, its own Release does this, as in the next failure path.
        queue->Release();
        d3d12->Release();
        if (chosen != nullptr)
            chosen->Release();
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr = created->Initialise()))
    {
        static_cast<ID3D11Device*>(created)->Release();
        return hr;
    }
    if (featureLevel != nullptr)
        *featureLevel = level;
    // This takes its own reference on the device. If the caller wants only the context, the
    // release below drops the creation reference and the context keeps the device alive; if the
    // caller wants neither, that release destroys the device again.
    if (immediateContext != nullptr)
        created->GetImmediateContext(immediateContext);
    if (device != nullptr)
        *device = created;
    else
        static_cast<ID3D11Device*>(created)->Release();
    return device != nullptr ? S_OK : S_FALSE;
}

// DXGI layer: factories, adapters over the Vulkan physical devices, and
// outputs from the output source (see DXGI.h).
#include <algorithm>
#include <cstring>
#include <mutex>

#include "External/D3D12/D3D12.h"
#include "External/D3D12/D3D12Vulkan.h"
#include "External/DXGI/DXGI.h"
#include "External/DXGI/DXGIInternal.h"
#include "External/Win32/Modules.h"
#include "External/Win32/X11Backend.h"

namespace dxgilayer
{
namespace
{
constexpr UINT kWarpVendor = 0x1414;
constexpr UINT kWarpDevice = 0x8C;

// The installed source, not owned. It is atomic so that a thread enumerating outputs reads either
// the old or the new pointer whole; keeping the object alive is up to whoever installed it.
std::atomic<IDXGIOutputSource*> g_OutputSource{nullptr};

// XRandR's monitors; the primary output's modes go to the primary monitor.
std::vector<DXGIOutputRecord> X11Outputs()
{
    std::vector<DXGIOutputRecord> outputs;
    // With no X display the list stays empty, and EnumOutputs then answers DXGI_ERROR_NOT_FOUND at
    // index 0.
    if (Win32X11Display() == nullptr)
        return outputs;
    std::vector<DXGIOutputMode> modes;
    for (const Win32X11DisplayMode& mode : Win32X11DisplayModes())
        modes.push_back({mode.width, mode.height, mode.refreshRate});
    for (const Win32X11Monitor& monitor : Win32X11Monitors())
    {
        DXGIOutputRecord record;
        record.name = monitor.name;
        record.left = monitor.left;
        record.top = monitor.top;
        record.width = monitor.width;
        record.height = monitor.height;
        record.primary = monitor.primary;
        // The other monitors keep an empty mode list, which Output::Modes turns into a single mode
        // of the monitor's own size.
        if (monitor.primary)
            record.modes = modes;
        outputs.push_back(record);
    }
    if (outputs.empty())
    {
        // No XRandR 1.5 monitors: the screen as one output.
        DXGIOutputRecord record;
        record.name = "screen";
        // Fills the record's rectangle in place. The primary flag and the mode list are set by
        // hand, so this record looks like a primary monitor to the code that follows.
        Win32X11VirtualScreen(record.left, record.top, record.width, record.height);
        record.primary = true;
        record.modes = modes;
        outputs.push_back(record);
    }
    return outputs;
}

// Widens a byte string into a fixed array, cutting it to fit. Capacity counts the terminator and
// must be at least 1: with 32, at most 31 characters are copied and the zero goes to index 31 or
// earlier. The cast through unsigned char keeps a byte such as 0xE9 at 0xE9, where a signed char
// would turn it into a negative number first.
void CopyName(const char* name, WCHAR* out, size_t capacity)
{
    // Device names are ASCII in practice; other bytes pass as themselves.
    size_t i = 0;
    for (; name[i] != '\0' && i + 1 < capacity; ++i)
        out[i] = WCHAR(static_cast<unsigned char>(name[i]));
    out[i] = 0;
}

// Shared body of the QueryInterface methods. It stores the T pointer itself for whichever id
// matches, so the list may name only T and the interfaces T derives from in a single chain, which
// share one address. A match adds a reference that the caller must release.
template<class T>
HRESULT Answer(T* object, REFIID iid, void** out, std::initializer_list<const IID*> iids)
{
    if (out == nullptr)
        return E_POINTER;
    for (const IID* known : iids)
        if (SameIid(iid, *known))
        {
            // The reference is taken before the pointer is handed out, so the caller never holds
            // one that isn't counted.
            object->AddRef();
            *out = object;
            return S_OK;
        }
    *out = nullptr;
    // Reached with the out pointer already cleared, so a caller that ignores the result finds null
    // and not a stale pointer.
    return E_NOINTERFACE;
}

// One monitor as seen at the moment of enumeration. It answers from its copied record, so later
// changes to the monitors show up only in newly enumerated outputs.
class Output final : public ObjectBase<IDXGIOutput>
{
public:
    Output(IDXGIAdapter* adapter, const DXGIOutputRecord& record) : ObjectBase(adapter), m_Record(record) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(static_cast<IDXGIOutput*>(this), iid, out, {&IID_IUnknown, &IID_IDXGIObject, &IID_IDXGIOutput});
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        *desc = {};
        CopyName(m_Record.name.c_str(), desc->DeviceName, 32);
        // Converts position and size into edges: a monitor at left 1920 with width 1280 gets a
        // right edge of 3200.
        desc->DesktopCoordinates = {m_Record.left, m_Record.top, m_Record.left + m_Record.width, m_Record.top + m_Record.height};
        desc->AttachedToDesktop = TRUE;
        desc->Rotation = DXGI_MODE_ROTATION_IDENTITY;
        // Uses this object's address as the handle, so it identifies this Output object and not
        // the monitor across several enumerations.
        desc->Monitor = reinterpret_cast<HMONITOR>(this);
        return S_OK;
    }
    // Follows the two-call pattern: without an array it reports how many modes exist, and with one
    // it fills at most *count entries. The flags argument is ignored. An unsupported format gives
    // a count of 0 and S_OK.
    HRESULT STDMETHODCALLTYPE GetDisplayModeList(DXGI_FORMAT format, UINT, UINT* count, DXGI_MODE_DESC* modes) override
    {
        if (count == nullptr)
            return E_INVALIDARG;
        std::vector<DXGI_MODE_DESC> list = Modes(format);
        if (modes == nullptr)
        {
            *count = UINT(list.size());
            return S_OK;
        }
        // Limits the copy to the caller's array. With room for 10 and 25 modes known, 10 are
        // written, *count becomes 10 and the answer is DXGI_ERROR_MORE_DATA.
        UINT written = std::min<UINT>(*count, UINT(list.size()));
        std::copy(list.begin(), list.begin() + written, modes);
        *count = written;
        return written < list.size() ? DXGI_ERROR_MORE_DATA : S_OK;
    }
    // Picks the listed mode with the smallest distance from the request. Scan-line order, scaling
    // and the device argument play no part.
    HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(const DXGI_MODE_DESC* mode, DXGI_MODE_DESC* closest, IUnknown*) override
    {
        if (mode == nullptr || closest == nullptr)
            return E_INVALIDARG;
        // Modes returns nothing for an unknown format, so a request without a format is matched as
        // 8-bit RGBA.
        DXGI_FORMAT format = mode->Format == DXGI_FORMAT_UNKNOWN ? DXGI_FORMAT_R8G8B8A8_UNORM : mode->Format;
        std::vector<DXGI_MODE_DESC> list = Modes(format);
        if (list.empty())
            return DXGI_ERROR_NOT_FOUND;
        // Measures how far a mode is from the request. A zero width or height adds nothing, so
        // only the parts the caller filled in count.
        auto distance = [mode](const DXGI_MODE_DESC& m) {
            int64_t size = 0;
            if (mode->Width != 0)
                size += std::abs(int64_t(m.Width) - int64_t(mode->Width));
            if (mode->Height != 0)
                size += std::abs(int64_t(m.Height) - int64_t(mode->Height));
            int64_t refresh = 0;
            // Both parts must be nonzero: the denominator to avoid dividing by zero, the numerator
            // because zero means no preference. The division drops the fraction, so 59940 / 1000
            // becomes 59 and lies 1 away from a 60 Hz mode.
            if (mode->RefreshRate.Denominator != 0 && mode->RefreshRate.Numerator != 0)
                refresh = std::abs(int64_t(m.RefreshRate.Numerator) - int64_t(mode->RefreshRate.Numerator / mode->RefreshRate.Denominator));
            // Weighs one pixel of size as much as 1000 Hz, so refresh in practice only decides
            // between equally close sizes. For 1900x1080 at 60 Hz, 1920x1080 at 60 scores 20 *
            // 1000 + 0 = 20000 and the same size at 144 scores 20084. On a tie min_element keeps
            // the first, which is the smaller mode because the list is sorted.
            return size * 1000 + refresh;
        };
        *closest = *std::min_element(list.begin(), list.end(),
                                     [&](const DXGI_MODE_DESC& a, const DXGI_MODE_DESC& b) { return distance(a) < distance(b); });
        return S_OK;
    }
    // Returns at once with success, so it can't be used to pace a loop.
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown*, BOOL) override { return DXGI_ERROR_UNSUPPORTED; }
    void STDMETHODCALLTYPE ReleaseOwnership() override {}
    HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS*) override { return DXGI_ERROR_UNSUPPORTED; }

private:
    // The monitor's modes (its own size when the source has none) in the
    // four 8-bit colour formats, by width, height and refresh rate.
    std::vector<DXGI_MODE_DESC> Modes(DXGI_FORMAT format) const
    {
        std::vector<DXGI_MODE_DESC> list;
        // Any other format yields an empty list, which is how the two callers learn that it isn't
        // supported.
        if (format != DXGI_FORMAT_R8G8B8A8_UNORM && format != DXGI_FORMAT_R8G8B8A8_UNORM_SRGB && format != DXGI_FORMAT_B8G8R8A8_UNORM &&
            format != DXGI_FORMAT_B8G8R8A8_UNORM_SRGB)
            return list;
        std::vector<DXGIOutputMode> modes = m_Record.modes;
        if (modes.empty())
            modes.push_back({m_Record.width, m_Record.height, 0});
        for (const DXGIOutputMode& mode : modes)
        {
            // Drops sizes that aren't positive before the casts below, where a width of -1 would
            // become 4294967295.
            if (mode.width <= 0 || mode.height <= 0)
                continue;
            DXGI_MODE_DESC desc = {};
            desc.Width = UINT(mode.width);
            desc.Height = UINT(mode.height);
            // A rate over a denominator of 1. An unknown rate stays 0/1, and a negative one is
            // raised to 0 so the cast can't wrap.
            desc.RefreshRate = {UINT(std::max(mode.refreshRate, 0)), 1};
            desc.Format = format;
            desc.ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE;
            desc.Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
            list.push_back(desc);
        }
        // The order is needed twice: std::unique removes only neighbouring duplicates, and callers
        // get the modes from smallest to largest.
        std::sort(list.begin(), list.end(), [](const DXGI_MODE_DESC& a, const DXGI_MODE_DESC& b) {
            if (a.Width != b.Width)
                return a.Width < b.Width;
            if (a.Height != b.Height)
                return a.Height < b.Height;
            return a.RefreshRate.Numerator < b.RefreshRate.Numerator;
        });
        list.erase(std::unique(list.begin(), list.end(),
                               [](const DXGI_MODE_DESC& a, const DXGI_MODE_DESC& b) {
                                   // Comparing numerators is enough because every entry has a
                                   // denominator of 1, and the format is the same throughout the
                                   // list.
                                   return a.Width == b.Width && a.Height == b.Height && a.RefreshRate.Numerator == b.RefreshRate.Numerator;
                               }),
                   list.end());
        return list;
    }

    // A copy, since the record passed in belongs to a list that lives only for the duration of
    // EnumOutputs.
    DXGIOutputRecord m_Record;
};

// An adapter over one Vulkan physical device. The second base lets other layers ask for the Vulkan
// handle behind it; its pointer differs from the IDXGIAdapter1 one, so QueryInterface has to treat
// it separately.
class Adapter final : public ObjectBase<IDXGIAdapter1>, public IVelkaVulkanAdapter
{
public:
    Adapter(IDXGIFactory* factory, vkd3d_instance* instance, VkPhysicalDevice device, const DXGI_ADAPTER_DESC1& desc, bool hasOutputs)
        : ObjectBase(factory), m_Instance(instance), m_Device(device), m_Desc(desc), m_HasOutputs(hasOutputs)
    {
        // Takes the adapter's own reference, paired with the destructor's. Physical-device handles
        // belong to their Vulkan instance, so m_Device is usable only while that instance lives.
        vkd3d_instance_incref(m_Instance);
    }
    ~Adapter() override { vkd3d_instance_decref(m_Instance); }

    // Both bases declare AddRef and Release. These overrides send calls through either one to the
    // single count in ObjectBase.
    ULONG STDMETHODCALLTYPE AddRef() override { return ObjectBase::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ObjectBase::Release(); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        // Handled before Answer because Answer would store the IDXGIAdapter1 address, and a caller
        // would then use the wrong virtual table. A null out falls through to Answer, which
        // refuses it. IID_IUnknown is left to Answer, so it gives the same pointer from either
        // base, as COM identity requires.
        if (out != nullptr && SameIid(iid, IID_IVelkaVulkanAdapter))
        {
            AddRef();
            *out = static_cast<IVelkaVulkanAdapter*>(this);
            return S_OK;
        }
        return Answer(static_cast<IDXGIAdapter1*>(this), iid, out,
                      {&IID_IUnknown, &IID_IDXGIObject, &IID_IDXGIAdapter, &IID_IDXGIAdapter1});
    }
    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT index, IDXGIOutput** output) override
    {
        if (output == nullptr)
            return E_INVALIDARG;
        *output = nullptr;
        if (!m_HasOutputs)
            return DXGI_ERROR_NOT_FOUND;
        // Reads the monitors afresh on every call. Callers step through the indices until
        // DXGI_ERROR_NOT_FOUND, and a monitor plugged in between two calls can shift them.
        std::vector<DXGIOutputRecord> outputs = CurrentOutputs();
        if (index >= outputs.size())
            return DXGI_ERROR_NOT_FOUND;
        *output = CreateOutput(this, outputs[index]);
        return *output != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        static_assert(sizeof(DXGI_ADAPTER_DESC) <= sizeof(DXGI_ADAPTER_DESC1));
        // Copies the leading part of the longer description, which leaves out only Flags. The
        // layout check beside the structures keeps this valid.
        std::memcpy(desc, &m_Desc, sizeof(DXGI_ADAPTER_DESC));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_ADAPTER_DESC1* desc) override
    {
        if (desc == nullptr)
            return E_INVALIDARG;
        *desc = m_Desc;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID, LARGE_INTEGER*) override { return DXGI_ERROR_UNSUPPORTED; }
    void* STDMETHODCALLTYPE GetVulkanPhysicalDevice() override { return m_Device; }
    LUID STDMETHODCALLTYPE GetAdapterLuid() override { return m_Desc.AdapterLuid; }

private:
    vkd3d_instance* m_Instance;
    VkPhysicalDevice m_Device;
    DXGI_ADAPTER_DESC1 m_Desc;
    bool m_HasOutputs;
};

// What the pick functions and Describe need to know about a device, gathered once for each
// enumeration. Both memory sizes are in bytes.
struct PhysicalDevice
{
    VkPhysicalDevice device;
    VkPhysicalDeviceProperties properties;
    SIZE_T deviceLocal;
    SIZE_T shared;
};

// The physical devices, hardware before software, each in Vulkan's order.
std::vector<PhysicalDevice> PhysicalDevices(vkd3d_instance* instance)
{
    std::vector<PhysicalDevice> found;
    VkInstance vkInstance = vkd3d_instance_get_vk_instance(instance);
    uint32_t count = 0;
    // The first call only asks for the count. With no devices or a failure the list is empty, and
    // MakeAdapter answers DXGI_ERROR_NOT_FOUND.
    if (vkEnumeratePhysicalDevices(vkInstance, &count, nullptr) != VK_SUCCESS || count == 0)
        return found;
    std::vector<VkPhysicalDevice> devices(count);
    // Tests for less than VK_SUCCESS because errors are negative, while VK_INCOMPLETE is positive
    // and still delivers usable handles.
    if (vkEnumeratePhysicalDevices(vkInstance, &count, devices.data()) < VK_SUCCESS)
        return found;
    // The second call may deliver fewer devices than the first announced; without the resize the
    // loop would query null handles.
    devices.resize(count);
    for (VkPhysicalDevice device : devices)
    {
        PhysicalDevice entry = {device, {}, 0, 0};
        vkGetPhysicalDeviceProperties(device, &entry.properties);
        VkPhysicalDeviceMemoryProperties memory = {};
        vkGetPhysicalDeviceMemoryProperties(device, &memory);
        for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
        {
            // Takes the largest device-local heap but adds up the others. Device-local heaps of 8
            // GiB and 256 MiB beside a 16 GiB host heap give 8 GiB dedicated and 16 GiB shared.
            if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
                entry.deviceLocal = std::max<SIZE_T>(entry.deviceLocal, SIZE_T(memory.memoryHeaps[i].size));
            else
                entry.shared += SIZE_T(memory.memoryHeaps[i].size);
        }
        found.push_back(entry);
    }
    // Has to be stable to keep Vulkan's order within each group. The position in this list is the
    // adapter index, which also feeds the LUID and decides which adapter owns the outputs.
    std::stable_partition(found.begin(), found.end(),
                          [](const PhysicalDevice& d) { return d.properties.deviceType != VK_PHYSICAL_DEVICE_TYPE_CPU; });
    return found;
}

// Builds the description from the Vulkan properties and the adapter's index. Fields not set here,
// such as SubSysId and Revision, stay zero.
DXGI_ADAPTER_DESC1 Describe(const PhysicalDevice& device, UINT index)
{
    DXGI_ADAPTER_DESC1 desc = {};
    CopyName(device.properties.deviceName, desc.Description, 128);
    desc.VendorId = device.properties.vendorID;
    desc.DeviceId = device.properties.deviceID;
    desc.DedicatedVideoMemory = device.deviceLocal;
    desc.SharedSystemMemory = device.shared;
    // Unique within the process, which is all a LUID promises.
    desc.AdapterLuid = {0x5600 + index, 0};
    // The software flag follows the device type alone, so a CPU device carries it whether it is
    // reached by index or as the WARP adapter.
    desc.Flags = device.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU ? DXGI_ADAPTER_FLAG_SOFTWARE : DXGI_ADAPTER_FLAG_NONE;
    return desc;
}

// Stands in for the list position when the WARP adapter is described. Its LUID is 0x5600 + 0xFF =
// 0x56FF, apart from the enumerated ones as long as there are fewer than 256 devices.
constexpr UINT kWarpIndex = 0xFF;

// The root object: it has no parent and creates adapters and swap chains on request. It keeps no
// list of adapters, so each enumeration builds a new object from Vulkan's current answer.
class Factory final : public ObjectBase<IDXGIFactory4>
{
public:
    explicit Factory(UINT flags) : ObjectBase(nullptr), m_Flags(flags) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        return Answer(static_cast<IDXGIFactory4*>(this), iid, out,
                      {&IID_IUnknown, &IID_IDXGIObject, &IID_IDXGIFactory, &IID_IDXGIFactory1, &IID_IDXGIFactory2, &IID_IDXGIFactory3,
                       &IID_IDXGIFactory4});
    }
    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT index, IDXGIAdapter** adapter) override
    {
        // The cast works because IDXGIAdapter1 derives singly from IDXGIAdapter, so both pointers
        // hold the same address.
        return EnumAdapters1(index, reinterpret_cast<IDXGIAdapter1**>(adapter));
    }
    HRESULT STDMETHODCALLTYPE EnumAdapters1(UINT index, IDXGIAdapter1** adapter) override
    {
        if (adapter == nullptr)
            return E_INVALIDARG;
        *adapter = nullptr;
        // Turns the index into a pick function; -1 for an index past the end becomes
        // DXGI_ERROR_NOT_FOUND, which ends the caller's loop.
        return MakeAdapter([index](const std::vector<PhysicalDevice>& devices) { return index < devices.size() ? int(index) : -1; }, false,
                           IID_IDXGIAdapter1, reinterpret_cast<void**>(adapter));
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterByLuid(LUID luid, REFIID iid, void** adapter) override
    {
        if (adapter == nullptr)
            return E_INVALIDARG;
        *adapter = nullptr;
        return MakeAdapter(
            [luid](const std::vector<PhysicalDevice>& devices) {
                for (size_t i = 0; i < devices.size(); ++i)
                {
                    // Asks Describe for the LUID, so the numbering rule stays in one place. A LUID
                    // with low part 0x5602 and high part 0 finds the device at index 2.
                    LUID own = Describe(devices[i], UINT(i)).AdapterLuid;
                    if (own.LowPart == luid.LowPart && own.HighPart == luid.HighPart)
                        return int(i);
                }
                return -1;
            },
            false, iid, adapter);
    }
    HRESULT STDMETHODCALLTYPE EnumWarpAdapter(REFIID iid, void** adapter) override
    {
        if (adapter == nullptr)
            return E_INVALIDARG;
        *adapter = nullptr;
        return MakeAdapter(
            [](const std::vector<PhysicalDevice>& devices) {
                // Finds the first CPU device. The same device can also be reached through
                // EnumAdapters1, where it keeps the ids and index that belong to its list
                // position.
                for (size_t i = 0; i < devices.size(); ++i)
                    if (devices[i].properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU)
                        return int(i);
                return -1;
            },
            true, iid, adapter);
    }
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND window, UINT flags) override
    {
        if ((flags & ~DXGI_MWA_VALID) != 0)
            return DXGI_ERROR_INVALID_CALL;
        // A factory may be used from several threads, so the window is written and read under the
        // mutex.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Window = window;
        m_WindowFlags = flags;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* window) override
    {
        // Before any association the window is null, and that is returned with S_OK.
        if (window == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        std::lock_guard<std::mutex> lock(m_Mutex);
        *window = m_Window;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) override
    {
        if (desc == nullptr || swapChain == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        *swapChain = nullptr;
        // Translates the older description into the newer pair, so both creation methods share one
        // implementation. The older structure has no scaling or alpha choice, so stretching and an
        // unspecified alpha mode are filled in.
        DXGI_SWAP_CHAIN_DESC1 desc1 = {};
        desc1.Width = desc->BufferDesc.Width;
        desc1.Height = desc->BufferDesc.Height;
        desc1.Format = desc->BufferDesc.Format;
        desc1.SampleDesc = desc->SampleDesc;
        desc1.BufferUsage = desc->BufferUsage;
        desc1.BufferCount = desc->BufferCount;
        desc1.Scaling = DXGI_SCALING_STRETCH;
        desc1.SwapEffect = desc->SwapEffect;
        desc1.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
        desc1.Flags = desc->Flags;
        DXGI_SWAP_CHAIN_FULLSCREEN_DESC fullscreen = {desc->BufferDesc.RefreshRate, desc->BufferDesc.ScanlineOrdering,
                                                      desc->BufferDesc.Scaling, desc->Windowed};
        IDXGISwapChain1* created = nullptr;
        // The namespace is spelled out because the plain name would find this member function
        // first. The null argument means no output restriction.
        HRESULT hr = dxgilayer::CreateSwapChain(this, device, desc->OutputWindow, desc1, &fullscreen, nullptr, &created);
        *swapChain = created;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE, IDXGIAdapter**) override { return DXGI_ERROR_UNSUPPORTED; }
    BOOL STDMETHODCALLTYPE IsCurrent() override { return TRUE; }
    BOOL STDMETHODCALLTYPE IsWindowedStereoEnabled() override { return FALSE; }
    HRESULT STDMETHODCALLTYPE CreateSwapChainForHwnd(IUnknown* device, HWND window, const DXGI_SWAP_CHAIN_DESC1* desc,
                                                     const DXGI_SWAP_CHAIN_FULLSCREEN_DESC* fullscreen, IDXGIOutput* restrictToOutput,
                                                     IDXGISwapChain1** swapChain) override
    {
        if (desc == nullptr || swapChain == nullptr)
            return DXGI_ERROR_INVALID_CALL;
        *swapChain = nullptr;
        return dxgilayer::CreateSwapChain(this, device, window, *desc, fullscreen, restrictToOutput, swapChain);
    }
    HRESULT STDMETHODCALLTYPE CreateSwapChainForCoreWindow(IUnknown*, IUnknown*, const DXGI_SWAP_CHAIN_DESC1*, IDXGIOutput*,
                                                           IDXGISwapChain1**) override
    {
        return DXGI_ERROR_INVALID_CALL;
    }
    HRESULT STDMETHODCALLTYPE GetSharedResourceAdapterLuid(HANDLE, LUID*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE RegisterStereoStatusWindow(HWND, UINT, DWORD*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE RegisterStereoStatusEvent(HANDLE, DWORD*) override { return DXGI_ERROR_UNSUPPORTED; }
    void STDMETHODCALLTYPE UnregisterStereoStatus(DWORD) override {}
    HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusWindow(HWND, UINT, DWORD*) override { return DXGI_ERROR_UNSUPPORTED; }
    HRESULT STDMETHODCALLTYPE RegisterOcclusionStatusEvent(HANDLE, DWORD*) override { return DXGI_ERROR_UNSUPPORTED; }
    void STDMETHODCALLTYPE UnregisterOcclusionStatus(DWORD) override {}
    HRESULT STDMETHODCALLTYPE CreateSwapChainForComposition(IUnknown*, const DXGI_SWAP_CHAIN_DESC1*, IDXGIOutput*,
                                                            IDXGISwapChain1**) override
    {
        return DXGI_ERROR_INVALID_CALL;
    }
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return m_Flags; }

private:
    // Common path of the three adapter lookups. It lists the devices, lets pick choose an index
    // (negative for none) and wraps the choice in an Adapter. The caller has already checked and
    // cleared out, so every failure leaves it null.
    template<class Pick>
    HRESULT MakeAdapter(Pick pick, bool warp, REFIID iid, void** out)
    {
        // Comes with a reference that this function gives back before returning; a created adapter
        // holds one of its own.
        vkd3d_instance* instance = D3D12LayerAcquireInstance();
        if (instance == nullptr)
            return DXGI_ERROR_NOT_FOUND;
        std::vector<PhysicalDevice> devices = PhysicalDevices(instance);
        int index = pick(devices);
        HRESULT hr = DXGI_ERROR_NOT_FOUND;
        if (index >= 0)
        {
            DXGI_ADAPTER_DESC1 desc = Describe(devices[size_t(index)], warp ? kWarpIndex : UINT(index));
            if (warp)
            {
                // Replaces the ids Vulkan reported, so programs that recognise the WARP adapter by
                // vendor and device find it.
                desc.VendorId = kWarpVendor;
                desc.DeviceId = kWarpDevice;
            }
            Adapter* adapter = nullptr;
            try
            {
                // Outputs belong to the first adapter; the WARP adapter has none.
                adapter = new Adapter(this, instance, devices[size_t(index)].device, desc, !warp && index == 0);
            }
            catch (...)
            {
                // A failed allocation means the constructor's body never ran, so only this
                // function's own reference has to be given back.
                vkd3d_instance_decref(instance);
                return E_OUTOFMEMORY;
            }
            // A new object starts with one reference. QueryInterface adds the caller's and Release
            // drops the first, so with an unknown interface id the Release destroys the adapter
            // and the error is returned.
            hr = adapter->QueryInterface(iid, out);
            adapter->Release();
        }
        vkd3d_instance_decref(instance);
        return hr;
    }

    UINT m_Flags;
    std::mutex m_Mutex;
    HWND m_Window = nullptr;
    UINT m_WindowFlags = 0;
};

// The two older entry points take no flags and pass 0, so GetCreationFlags answers 0 for their
// factories.
HRESULT CreateFactoryExport(REFIID iid, void** factory) noexcept { return DXGILayerCreateFactory(0, iid, factory); }
HRESULT CreateFactory2Export(UINT flags, REFIID iid, void** factory) noexcept { return DXGILayerCreateFactory(flags, iid, factory); }

// The entry count is passed as a literal in InstallDXGIModules, so adding or removing a line here
// means changing it there.
const Win32ModuleExport kExports[] = {
    {"CreateDXGIFactory", reinterpret_cast<FARPROC>(CreateFactoryExport)},
    {"CreateDXGIFactory1", reinterpret_cast<FARPROC>(CreateFactoryExport)},
    {"CreateDXGIFactory2", reinterpret_cast<FARPROC>(CreateFactory2Export)},
};
} // namespace

// Compares all 16 bytes of the two identifiers, which works because a GUID has no padding.
bool SameIid(REFIID a, REFIID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

std::vector<DXGIOutputRecord> CurrentOutputs()
{
    IDXGIOutputSource* source = g_OutputSource.load();
    std::vector<DXGIOutputRecord> outputs = source != nullptr ? source->EnumerateOutputs() : X11Outputs();
    // Moves the primary monitor to index 0, where programs expect it, and keeps the source's order
    // otherwise.
    std::stable_partition(outputs.begin(), outputs.end(), [](const DXGIOutputRecord& o) { return o.primary; });
    return outputs;
}

IDXGIOutput* CreateOutput(IDXGIAdapter* adapter, const DXGIOutputRecord& record)
{
    try
    {
        // The new object's first reference passes to the caller. Allocation failures, including
        // those while copying the record, come back as null, which EnumOutputs reports as
        // E_OUTOFMEMORY.
        return new Output(adapter, record);
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace dxgilayer

void InstallDXGIModules() noexcept { Win32RegisterModule("dxgi.dll", dxgilayer::kExports, 3); }

HRESULT DXGILayerCreateFactory(UINT flags, REFIID iid, void** factory) noexcept
{
    if (factory == nullptr)
        return E_INVALIDARG;
    *factory = nullptr;
    // Runs after the out pointer is cleared, so a refused call leaves null behind. Flags of 0x2 or
    // 0x3 are refused because of the bit outside the debug flag.
    if ((flags & ~DXGI_CREATE_FACTORY_DEBUG) != 0)
        return DXGI_ERROR_INVALID_CALL;
    try
    {
        auto* object = new dxgilayer::Factory(flags);
        // The same hand-over as for adapters: an unknown interface id leaves no reference, and the
        // Release below deletes the factory.
        HRESULT hr = object->QueryInterface(iid, factory);
        object->Release();
        return hr;
    }
    catch (...)
    {
        // The function is noexcept, so an exception that got out would end the program; it is
        // turned into an error code here.
        return E_OUTOFMEMORY;
    }
}

// Takes effect at the next EnumOutputs call. Outputs already handed out keep the records they
// copied.
void SetDXGIOutputSource(IDXGIOutputSource* source) noexcept { dxgilayer::g_OutputSource.store(source); }

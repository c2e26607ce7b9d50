// Direct3D 12 layer: the "d3d12.dll" entry points over vkd3d (see D3D12.h).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "External/D3D12/ComObject.h"
#include "External/D3D12/D3D12.h"
#include "External/D3D12/D3D12Internal.h"
#include "External/D3D12/D3D12Vulkan.h"
#include "External/Win32/Modules.h"

namespace d3d12layer
{
namespace
{
constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Holds the one vkd3d instance that the process shares. The mutex covers both the null check and
// the creation, so two first callers cannot each make an instance. The pointer keeps a reference
// of its own, which is not given back, so the instance outlives its callers' references.
struct InstanceState
{
    std::mutex mutex;
    vkd3d_instance* instance = nullptr;
};

InstanceState& Instance()
{
    static InstanceState state;
    return state;
}

// Asks Vulkan twice: first for the number of layers, then for their properties. The second call
// may lower count, so the loop runs to count and not to the vector's size. A list that grew in
// between gives VK_INCOMPLETE, which answers false like any other failure.
bool HasInstanceLayer(const char* name)
{
    uint32_t count = 0;
    if (vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS || count == 0)
        return false;
    std::vector<VkLayerProperties> layers(count);
    if (vkEnumerateInstanceLayerProperties(&count, layers.data()) != VK_SUCCESS)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(layers[i].layerName, name) == 0)
            return true;
    return false;
}

// The debug layer: vkd3d's warnings, and Vulkan's validation where it is
// installed. Both are read when the instance is made, so they apply to
// devices made on an instance created afterwards (the usual order: the debug
// layer is enabled before the first device).
void EnableDebugOutput()
{
    // The final 0 leaves a VKD3D_DEBUG that the user has already set as it is.
    setenv("VKD3D_DEBUG", "warn", 0);
    if (!HasInstanceLayer(kValidationLayer))
        return;
    std::string layers = kValidationLayer;
    if (const char* current = getenv("VK_INSTANCE_LAYERS"); current != nullptr && *current != '\0')
    {
        // Already listed, for instance by an earlier EnableDebugLayer: adding it again would
        // repeat the name.
        if (std::strstr(current, kValidationLayer) != nullptr)
            return;
        // The user's own layers stay in front: "A" becomes "A:VK_LAYER_KHRONOS_validation". The
        // variable exists in that case, so the setenv below has to overwrite it.
        layers = std::string(current) + ":" + layers;
    }
    setenv("VK_INSTANCE_LAYERS", layers.c_str(), 1);
}

// Carries no state: enabling changes the process's environment, so the effect stays after the
// object is released.
class DebugInterface final : public ComObject<DebugInterface, ID3D12Debug>
{
public:
    DebugInterface() : ComObject(IID_ID3D12Debug) {}
    void STDMETHODCALLTYPE EnableDebugLayer() override { EnableDebugOutput(); }
};

HRESULT CreateDeviceExport(IUnknown* adapter, D3D_FEATURE_LEVEL level, REFIID iid, void** device) noexcept
{
    return D3D12LayerCreateDevice(adapter, level, iid, device);
}
HRESULT GetDebugInterfaceExport(REFIID iid, void** debug) noexcept { return D3D12LayerGetDebugInterface(iid, debug); }
HRESULT SerializeRootSignatureExport(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob** blob,
                                     ID3DBlob** errorBlob) noexcept
{
    return D3D12LayerSerializeRootSignature(desc, version, blob, errorBlob);
}

// The casts drop the signatures, so whoever looks up an entry must cast it back to the exact
// function type before calling it.
const Win32ModuleExport kExports[] = {
    {"D3D12CreateDevice", reinterpret_cast<FARPROC>(CreateDeviceExport)},
    {"D3D12GetDebugInterface", reinterpret_cast<FARPROC>(GetDebugInterfaceExport)},
    {"D3D12SerializeRootSignature", reinterpret_cast<FARPROC>(SerializeRootSignatureExport)},
};
} // namespace
} // namespace d3d12layer

// The 3 is the number of entries in kExports and has to change together with the table.
void InstallD3D12Modules() noexcept { Win32RegisterModule("d3d12.dll", d3d12layer::kExports, 3); }

// Creates the instance on the first call and returns the same one afterwards. A failed creation
// stores nothing, so the next call tries again. Each non-null result carries a reference that the
// caller gives back with vkd3d_instance_decref.
vkd3d_instance* D3D12LayerAcquireInstance() noexcept
{
    d3d12layer::InstanceState& state = d3d12layer::Instance();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.instance == nullptr)
    {
        vkd3d_instance_create_info info = {};
        info.type = VKD3D_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pfn_signal_event = d3d12layer::SignalEvent;
        // Two bytes, as WCHAR is char16_t; vkd3d reads the names given to SetName at this width.
        info.wchar_size = sizeof(WCHAR);
        info.pfn_vkGetInstanceProcAddr = vkGetInstanceProcAddr;
        vkd3d_instance* instance = nullptr;
        if (FAILED(vkd3d_create_instance(&info, &instance)))
            return nullptr;
        state.instance = instance;
    }
    vkd3d_instance_incref(state.instance);
    return state.instance;
}

// A non-null adapter must answer IVelkaVulkanAdapter, otherwise the call fails with E_INVALIDARG
// before an instance is acquired. Its physical device must come from the instance that
// D3D12LayerAcquireInstance returns, because Vulkan handles are not valid across instances.
HRESULT D3D12LayerCreateDevice(IUnknown* adapter, D3D_FEATURE_LEVEL minimumLevel, REFIID iid, void** device) noexcept
{
    if (device != nullptr)
        *device = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    LUID luid = {};
    if (adapter != nullptr)
    {
        IVelkaVulkanAdapter* vulkanAdapter = nullptr;
        if (FAILED(adapter->QueryInterface(IID_IVelkaVulkanAdapter, reinterpret_cast<void**>(&vulkanAdapter))))
            return E_INVALIDARG;
        physicalDevice = static_cast<VkPhysicalDevice>(vulkanAdapter->GetVulkanPhysicalDevice());
        luid = vulkanAdapter->GetAdapterLuid();
        vulkanAdapter->Release();
    }
    vkd3d_instance* instance = D3D12LayerAcquireInstance();
    if (instance == nullptr)
        return DXGI_ERROR_UNSUPPORTED;
    if (physicalDevice == VK_NULL_HANDLE)
    {
        // No adapter: the default one, Vulkan's first physical device.
        VkInstance vkInstance = vkd3d_instance_get_vk_instance(instance);
        uint32_t count = 1;
        VkResult result = vkEnumeratePhysicalDevices(vkInstance, &count, &physicalDevice);
        // With room for one handle, a machine with two devices fills it and answers VK_INCOMPLETE,
        // which is therefore accepted. A count of 0 means that there is no device at all.
        if ((result != VK_SUCCESS && result != VK_INCOMPLETE) || count == 0)
        {
            vkd3d_instance_decref(instance);
            return DXGI_ERROR_UNSUPPORTED;
        }
    }
    vkd3d_device_create_info info = {};
    info.type = VKD3D_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.minimum_feature_level = minimumLevel;
    info.instance = instance;
    info.vk_physical_device = physicalDevice;
    info.parent = adapter;
    info.adapter_luid = luid;
    void* created = nullptr;
    HRESULT hr = vkd3d_create_device(&info, device != nullptr ? iid : IID_ID3D12Device, &created);
    // Given back on success and failure alike; InstanceState's own reference keeps the instance
    // alive.
    vkd3d_instance_decref(instance);
    if (FAILED(hr))
        return hr;
    if (device == nullptr)
    {
        // Asked only whether a device could be made.
        static_cast<IUnknown*>(created)->Release();
        // Still a success to SUCCEEDED, but distinct from S_OK, as no object is handed out.
        return S_FALSE;
    }
    *device = created;
    return hr;
}

HRESULT D3D12LayerGetDebugInterface(REFIID iid, void** debug) noexcept
{
    if (debug == nullptr)
        return E_POINTER;
    *debug = nullptr;
    try
    {
        auto* object = new d3d12layer::DebugInterface;
        HRESULT hr = object->QueryInterface(iid, debug);
        // Drops the creating reference. After a successful query the caller's reference keeps the
        // object; for an unknown iid this destroys it.
        object->Release();
        return hr;
    }
    catch (...)
    {
        // The function is noexcept, so a failed allocation that escaped would end the process.
        return E_OUTOFMEMORY;
    }
}

HRESULT D3D12LayerSerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* desc, D3D_ROOT_SIGNATURE_VERSION version, ID3DBlob** blob,
                                         ID3DBlob** errorBlob) noexcept
{
    if (blob == nullptr)
        return E_INVALIDARG;
    // vkd3d keeps its error text when given nowhere to put it: take it here.
    ID3DBlob* errors = nullptr;
    HRESULT hr = vkd3d_serialize_root_signature(desc, version, blob, &errors);
    // Written whatever hr is: null when there is no text, otherwise a blob that the caller
    // releases.
    if (errorBlob != nullptr)
        *errorBlob = errors;
    else if (errors != nullptr)
        errors->Release();
    return hr;
}

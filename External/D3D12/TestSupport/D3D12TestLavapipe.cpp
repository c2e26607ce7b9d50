/*
 * Creates Direct3D 12 devices on Vulkan's software driver by searching the layer's shared instance
 * for a physical device with the right name and wrapping it in a small adapter.
 * D3D12LayerCreateDevice then unwraps the handle through IVelkaVulkanAdapter. Search and creation
 * both use the instance from D3D12LayerAcquireInstance, which keeps the handle valid between them.
 * When nothing matches, the adapter is null and device creation ends in E_FAIL.
 */
#include "External/D3D12/TestSupport/D3D12TestLavapipe.h"

#include <cstring>
#include <vector>

#include "External/D3D12/ComObject.h"
#include "External/D3D12/D3D12.h"
#include "External/D3D12/D3D12Vulkan.h"

namespace
{
// lavapipe names its device "llvmpipe (LLVM …)".
constexpr const char kLavapipeName[] = "llvmpipe";

VkPhysicalDevice FindLavapipe()
{
    vkd3d_instance* instance = D3D12LayerAcquireInstance();
    if (instance == nullptr)
        return VK_NULL_HANDLE;
    VkInstance vkInstance = vkd3d_instance_get_vk_instance(instance);
    VkPhysicalDevice found = VK_NULL_HANDLE;
    uint32_t count = 0;
    if (vkEnumeratePhysicalDevices(vkInstance, &count, nullptr) == VK_SUCCESS && count != 0)
    {
        std::vector<VkPhysicalDevice> devices(count);
        // Vulkan's errors are negative, so this also accepts VK_INCOMPLETE; count then holds the
        // number of handles written.
        if (vkEnumeratePhysicalDevices(vkInstance, &count, devices.data()) >= VK_SUCCESS)
            for (uint32_t i = 0; i < count && found == VK_NULL_HANDLE; ++i)
            {
                VkPhysicalDeviceProperties properties = {};
                vkGetPhysicalDeviceProperties(devices[i], &properties);
                // Compares the 8 letters without the terminating zero, so the version text after
                // them may vary.
                if (std::strncmp(properties.deviceName, kLavapipeName, sizeof(kLavapipeName) - 1) == 0)
                    found = devices[i];
            }
    }
    // The layer keeps the instance (and so its physical devices) for the
    // process.
    vkd3d_instance_decref(instance);
    return found;
}

class LavapipeAdapter final : public ComObject<LavapipeAdapter, IVelkaVulkanAdapter>
{
public:
    explicit LavapipeAdapter(VkPhysicalDevice device) : ComObject(IID_IVelkaVulkanAdapter), m_Device(device) {}

    void* STDMETHODCALLTYPE GetVulkanPhysicalDevice() override { return m_Device; }
    LUID STDMETHODCALLTYPE GetAdapterLuid() override { return {0x7e57, 0}; }

private:
    VkPhysicalDevice m_Device;
};
} // namespace

IUnknown* AcquireLavapipeTestAdapter()
{
    VkPhysicalDevice device = FindLavapipe();
    return device == VK_NULL_HANDLE ? nullptr : new LavapipeAdapter(device);
}

HRESULT CreateLavapipeTestDevice(D3D_FEATURE_LEVEL minimumLevel, REFIID iid, void** device)
{
    // Cleared before the search, so that the E_FAIL return leaves null as well.
    if (device != nullptr)
        *device = nullptr;
    IUnknown* adapter = AcquireLavapipeTestAdapter();
    if (adapter == nullptr)
        return E_FAIL;
    HRESULT hr = D3D12LayerCreateDevice(adapter, minimumLevel, iid, device);
    adapter->Release();
    return hr;
}

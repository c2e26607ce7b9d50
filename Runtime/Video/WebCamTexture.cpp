#include "Runtime/Video/WebCamTexture.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/Video/WebCamCapture.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(WebCamTexture, &WebCamTexture::InitializeClass, nullptr, &WebCamTexture::CleanupClass)

namespace
{
int gCachedDeviceCount = 0;

struct NamedProvider
{
    std::string name;
    WebCamTexture::DeviceProvider create;
};
std::vector<NamedProvider>& DeviceProviders()
{
    static std::vector<NamedProvider> providers;
    return providers;
}
} // namespace

void WebCamTexture::SetDeviceProvider(const std::string& name, DeviceProvider create)
{
    std::vector<NamedProvider>& providers = DeviceProviders();
    providers.erase(std::remove_if(providers.begin(), providers.end(), [&](const NamedProvider& p) { return p.name == name; }),
                    providers.end());
    if (create != nullptr)
        providers.push_back({name, create});
}

WebCamTexture::DeviceProvider WebCamTexture::FindDeviceProvider(const std::string& name)
{
    for (const NamedProvider& provider : DeviceProviders())
        if (provider.name == name)
            return provider.create;
    return nullptr;
}

// A texture destroyed while capturing lets its device go.
WebCamTexture::~WebCamTexture()
{
    if (m_IsCreated && m_DeviceIndex != -1)
        GetWebCamCapture().StopDevice(m_DeviceIndex);
}

void WebCamTexture::InitializeClass() { GetWebCamCapture(); }

void WebCamTexture::CleanupClass()
{
    DestroyWebCamCapture();
    gCachedDeviceCount = 0;
}


void WebCamTexture::MakeUniqueDeviceName(WebCamDevice& device, const std::vector<WebCamDevice>& devices)
{
    for (int attempt = 1;; ++attempt)
    {
        const bool taken = std::any_of(devices.begin(), devices.end(), [&](const WebCamDevice& d) { return d.name == device.name; });
        if (!taken)
            return;
        char suffix[16];
        std::snprintf(suffix, sizeof(suffix), " %d", attempt);
        device.name += suffix;
    }
}

void WebCamTexture::GetWebCamDeviceList(std::vector<WebCamDevice>& devices, bool refresh)
{
    WebCamCapture& capture = GetWebCamCapture();
    if (gCachedDeviceCount == 0 || refresh)
        gCachedDeviceCount = capture.ListDevices();
    devices.clear();
    for (int i = 0; i < std::min(gCachedDeviceCount, kMaxWebCamDevices); ++i)
    {
        WebCamDevice device{capture.GetDeviceName(i), true};
        MakeUniqueDeviceName(device, devices);
        devices.push_back(device);
    }
}

std::string WebCamTexture::GetDeviceName() const
{
    if (!m_DeviceName.empty())
        return m_DeviceName;
    std::vector<WebCamDevice> devices;
    GetWebCamDeviceList(devices, false);
    return devices.empty() ? std::string("no camera available.") : devices[0].name;
}

int WebCamTexture::FindDevice(const std::string& name)
{
    std::vector<WebCamDevice> devices;
    GetWebCamDeviceList(devices, false);
    if (name.empty())
    {
        if (!devices.empty())
            return 0;
        ErrorString("No available webcams are found. Either there is no webcam connected, or they are all in use by other applications "
                    "(like Skype).");
        return -1;
    }
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].name == name)
            return int(i);
    const std::string message = "Cannot find webcam device " + name + ".";
    ErrorString(message.c_str());
    return -1;
}

void WebCamTexture::Open()
{
    if (!GetUserAuthorizationManager().HasUserAuthorization(kUserAuthorizationWebCam))
        VELKA_ERROR_OBJECT_RETURN("Cannot use web cam, since the user has not authorized this!", GetInstanceID(), );
    m_DeviceIndex = FindDevice(m_DeviceName);
    if (m_DeviceIndex == -1)
        return;
    m_IsCreated = false;
    WebCamCapture& capture = GetWebCamCapture();
    if (m_RequestedFPS > 0.0f)
        capture.SetIdealFramerate(m_DeviceIndex, int(m_RequestedFPS));
    if (capture.SetupDevice(m_DeviceIndex, m_RequestedWidth, m_RequestedHeight))
    {
        m_IsCreated = true;
        InitVideoMemory(capture.GetWidth(m_DeviceIndex), capture.GetHeight(m_DeviceIndex));
    }
    else
    {
        m_IsCreated = false;
        m_DeviceIndex = -1;
    }
}

void WebCamTexture::Play()
{
    if (!m_IsCreated)
        Open();
    if (!m_IsCreated)
        return;
    m_IsPlaying = true;
}

void WebCamTexture::Update()
{
    if (!m_IsCreated)
        return;
    WebCamCapture& capture = GetWebCamCapture();
    const int result = capture.IsFrameNew(m_DeviceIndex);
    if (result == 0)
        return;
    if (result == -1)
    {
        ErrorStringObject("Error capturing camera feed. Maybe the camera has been disconnected?", GetInstanceID());
        Stop();
        return;
    }
    if (m_ImageBuffer != nullptr && capture.GetPixels(m_DeviceIndex, reinterpret_cast<uint8_t*>(m_ImageBuffer), GetDataWidth() * 4))
        UploadTextureData();
}

void WebCamTexture::Stop()
{
    if (m_DeviceIndex != -1)
    {
        GetWebCamCapture().StopDevice(m_DeviceIndex);
        m_IsCreated = false;
        ReleaseVideoMemory();
        m_DeviceIndex = -1;
    }
    m_IsPlaying = false;
}

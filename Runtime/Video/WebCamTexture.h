#pragma once
// WebCamTexture (class 158, registered under Texture, built on the video
// texture base): the live picture of a capture device. Play opens the device
// named (or the first one) at the size and rate closest to those requested;
// each frame the newest picture is copied into the image buffer and
// uploaded; a device that stops delivering is restarted, and one that
// cannot be restarted stops the texture with an error.
// With no capture device the device list is empty and Play logs "No
// available webcams are found. ..." once per call.
// Threading: main thread only.
#include <string>
#include <vector>

#include "Runtime/Video/BaseVideoTexture.h"

struct WebCamDevice
{
    std::string name;
    bool isFrontFacing = true;
};

class WebCamTexture : public BaseVideoTexture
{
    REGISTER_DERIVED_CLASS(WebCamTexture, Texture)
public:
    WebCamTexture(MemLabelId label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    ~WebCamTexture() override;

    void Update() override;
    void Play() override;
    void Stop() override;
    virtual bool IsCreated() const { return m_IsCreated; }

    void SetRequestedWidth(int width) { m_RequestedWidth = width; }
    void SetRequestedHeight(int height) { m_RequestedHeight = height; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    int GetRequestedWidth() const { return m_RequestedWidth; }
    int GetRequestedHeight() const { return m_RequestedHeight; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetDevice(const std::string& name) { m_DeviceName = name; }
    // The device named, else the first listed, else "no camera available.".
    std::string GetDeviceName() const;
    int GetDeviceIndex() const { return m_DeviceIndex; }

    // The devices, names made unique (" 1", " 2", ... appended); listed
    // again when refresh is asked or none was found before.
    static void GetWebCamDeviceList(std::vector<WebCamDevice>& devices, bool refresh);
    static void MakeUniqueDeviceName(WebCamDevice& device, const std::vector<WebCamDevice>& devices);
    // Named device providers: a texture made for a device of a provider's
    // name comes from its creation function (which returns a new, not yet
    // woken texture, or null to leave it to the capture devices). Adding a
    // name again replaces its function; null removes it.
    using DeviceProvider = WebCamTexture* (*)();
    static void SetDeviceProvider(const std::string& name, DeviceProvider create);
    static DeviceProvider FindDeviceProvider(const std::string& name);

    static void InitializeClass();
    static void CleanupClass();

private:
    void Open();
    static int FindDevice(const std::string& name);

    int m_RequestedWidth = 0;
    int m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    std::string m_DeviceName;
    bool m_IsCreated = false;
    int m_DeviceIndex = -1;
};

void RegisterClass_WebCamTexture();

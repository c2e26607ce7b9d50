#pragma once
// A capture source whose devices a test lists: names, capabilities, and a
// stream that delivers frames of a known pattern every interval on its own
// thread until the test stalls it or takes the device away (a gone device
// delivers nothing and cannot be opened again). Install it with
// SetCaptureSource; devices are set up before streams open.
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "External/DirectShow/CaptureDevices.h"

class ScriptedCaptureSource final : public CaptureSource
{
public:
    struct Device
    {
        std::string name;
        std::vector<CaptureCapability> capabilities;
    };

    explicit ScriptedCaptureSource(std::vector<Device> devices) : m_Devices(std::move(devices)) {}

    // Pixel (x, y) of frame n in the delivered order (row 0 first, the
    // bottom row of the picture): blue, green, red, unused.
    static uint32_t PatternPixel(int x, int y, int n)
    {
        return uint32_t((x * 7 + n) & 255) | uint32_t((y * 5) & 255) << 8 | uint32_t(n & 255) << 16;
    }

    int CountDevices() override { return int(m_Devices.size()); }
    std::string GetDeviceName(int index) override;
    std::vector<CaptureCapability> GetCapabilities(int index) override;
    std::unique_ptr<CaptureStream> Open(int index, const CaptureFormat& format, CaptureFrameCallback callback, void* user) override;

    std::atomic<bool> stalled{false};
    std::atomic<bool> gone{false};
    std::atomic<bool> wrongSize{false}; // frames one row short
    std::atomic<int> framesDelivered{0};
    std::atomic<int> opens{0};
    int intervalMicroseconds = 2000;
    CaptureFormat lastFormat;

private:
    std::vector<Device> m_Devices;
};

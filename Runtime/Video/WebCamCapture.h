#pragma once
// The capture manager of the webcam textures: 20 device slots over the
// capture layer's devices. A slot negotiates its size from the device's
// capabilities, runs the device's stream and keeps the newest frame, which
// the stream's thread hands over under the slot's lock and an event; the
// main thread polls for new frames, copies them out and restarts a device
// that stops delivering.
// Threading: main thread, except the frame hand-over (the stream's thread).
// Errors: set-up failures log their text and leave the slot fresh.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "External/DirectShow/CaptureDevices.h"

inline constexpr int kMaxWebCamDevices = 20;

struct WebCamFormatChoice
{
    int width = -1, height = -1;
    uint32_t subtype = 0;
    int64_t frameInterval = -1;
};
// The capability closest to w x h by the sum of absolute differences (the
// earlier wins ties; 0 x 0 takes the first capability's largest size), and
// the ideal interval (-1: none) clamped to its frame intervals.
WebCamFormatChoice FindClosestFormat(const std::vector<CaptureCapability>& capabilities, int w, int h, int64_t idealFrameInterval);

// What the stream's thread shares with the main thread.
struct WebCamSampleCallback
{
    std::mutex mutex;
    int framesSinceNew = 0;
    bool newFrame = false;
    bool bufferReady = false;
    size_t bufferSize = 0;
    std::vector<uint8_t> buffer;
    // Signalled while an unread frame waits (manual reset).
    std::mutex eventMutex;
    std::condition_variable eventChanged;
    bool eventSignalled = false;

    static void SampleCB(void* self, const uint8_t* pixels, size_t size);
};

class WebCamCapture
{
public:
    WebCamCapture();
    ~WebCamCapture();

    int ListDevices();
    const char* GetDeviceName(int index) const;
    void SetIdealFramerate(int index, int fps);
    bool SetupDevice(int index, int width, int height);
    int GetWidth(int index) const;
    int GetHeight(int index) const;
    // 1 new frame, 0 none, -1 the device stalled and could not be restarted.
    int IsFrameNew(int index);
    bool GetPixels(int index, uint8_t* destination, int rowBytes);
    void StopDevice(int index);
    bool RestartDevice(int index);
    bool IsSetUp(int index) const;

    static constexpr int kMaxPollsWithoutFrame = 60;
    static constexpr int kPollsBeforeStallCheck = 400;

private:
    struct Slot
    {
        int width = 0, height = 0, videoSize = 0;
        int requestedWidth = 0, requestedHeight = 0;
        bool sizeRequested = false;
        int idealFrameInterval = -1;
        bool isSetUp = false;
        bool buffersAllocated = false;
        bool readyToCapture = false;
        int deviceID = -1;
        int pollCount = 0;
        int maxPollsWithoutFrame = kMaxPollsWithoutFrame;
        bool autoReconnect = true;
        std::unique_ptr<CaptureStream> stream;
        std::unique_ptr<WebCamSampleCallback> callback = std::make_unique<WebCamSampleCallback>();
    };
    bool ValidIndex(int index) const { return index >= 0 && index < kMaxWebCamDevices; }
    bool FoundIndex(int index) const { return ValidIndex(index) && index < m_DevicesFound; }
    bool SetupSlot(int index);
    bool BuildGraph(int index);
    void SetupBuffers(Slot& slot, int width, int height);
    void DestroySlot(Slot& slot);

    int m_DevicesFound = 0;
    Slot m_Slots[kMaxWebCamDevices];
    std::string m_Names[kMaxWebCamDevices];
};

// Made on first use (the webcam texture's class set-up), destroyed by its clean-up.
WebCamCapture& GetWebCamCapture();
void DestroyWebCamCapture();

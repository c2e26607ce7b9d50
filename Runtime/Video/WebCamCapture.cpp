#include "Runtime/Video/WebCamCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"

namespace
{
int64_t ClampInterval(int64_t interval, const CaptureCapability& c)
{
    if (interval < c.minFrameInterval)
        return c.minFrameInterval;
    if (interval > c.maxFrameInterval)
        return c.maxFrameInterval;
    return interval;
}

// The value of min..max in steps of step equal to target, else the first
// strictly closer than any before it.
int Closest(int target, int min, int max, int step, bool& exact)
{
    exact = false;
    int best = 999999;
    for (int v = min; v <= max; v += step)
    {
        if (v == target)
        {
            exact = true;
            return v;
        }
        if (std::abs(target - v) < std::abs(target - best))
            best = v;
        if (max - v < step)
            break;
    }
    return best;
}

WebCamCapture* gCapture = nullptr;
} // namespace

WebCamFormatChoice FindClosestFormat(const std::vector<CaptureCapability>& capabilities, int w, int h, int64_t idealFrameInterval)
{
    WebCamFormatChoice result;
    int resultW = 9999999, resultH = 9999999;
    for (const CaptureCapability& c : capabilities)
    {
        if (w == 0 && h == 0)
        {
            result = {c.maxWidth, c.maxHeight, c.subtype, ClampInterval(idealFrameInterval, c)};
            return result;
        }
        if (c.granularityX < 1 || c.granularityY < 1)
            continue;
        bool exactW, exactH;
        const int bestW = Closest(w, c.minWidth, c.maxWidth, c.granularityX, exactW);
        const int bestH = Closest(h, c.minHeight, c.maxHeight, c.granularityY, exactH);
        if (exactW && exactH)
            return {w, h, c.subtype, ClampInterval(idealFrameInterval, c)};
        if (int64_t(std::abs(h - bestH)) + std::abs(w - bestW) < int64_t(std::abs(h - resultH)) + std::abs(w - resultW))
        {
            result = {bestW, bestH, c.subtype, ClampInterval(idealFrameInterval, c)};
            resultW = bestW;
            resultH = bestH;
        }
    }
    return result;
}

void WebCamSampleCallback::SampleCB(void* user, const uint8_t* pixels, size_t size)
{
    WebCamSampleCallback& self = *static_cast<WebCamSampleCallback*>(user);
    {
        // The previous frame was not read yet: at most one waits.
        std::lock_guard<std::mutex> event(self.eventMutex);
        if (self.eventSignalled)
            return;
    }
    {
        std::lock_guard<std::mutex> lock(self.mutex);
        // A frame before the buffers are set up has nowhere to go.
        if (!self.bufferReady)
            return;
        if (size != self.bufferSize)
        {
            ErrorString("SampleCB() - buffer sizes do not match");
            return;
        }
        std::memcpy(self.buffer.data(), pixels, size);
        self.newFrame = true;
        self.framesSinceNew = 1;
    }
    std::lock_guard<std::mutex> event(self.eventMutex);
    self.eventSignalled = true;
    self.eventChanged.notify_all();
}

WebCamCapture::WebCamCapture() = default;

WebCamCapture::~WebCamCapture()
{
    for (Slot& slot : m_Slots)
        DestroySlot(slot);
}

int WebCamCapture::ListDevices()
{
    CaptureSource& source = GetCaptureSource();
    m_DevicesFound = source.CountDevices();
    for (int i = 0; i < std::min(m_DevicesFound, kMaxWebCamDevices); ++i)
        m_Names[i] = source.GetDeviceName(i).substr(0, 253);
    return m_DevicesFound;
}

const char* WebCamCapture::GetDeviceName(int index) const { return ValidIndex(index) ? m_Names[index].c_str() : nullptr; }

void WebCamCapture::SetIdealFramerate(int index, int fps)
{
    if (ValidIndex(index) && !m_Slots[index].isSetUp && fps > 0)
        m_Slots[index].idealFrameInterval = 10000000 / fps;
}

bool WebCamCapture::SetupDevice(int index, int width, int height)
{
    if (!ValidIndex(index) || m_Slots[index].isSetUp)
        return false;
    m_Slots[index].requestedWidth = width;
    m_Slots[index].requestedHeight = height;
    m_Slots[index].sizeRequested = true;
    return SetupSlot(index);
}

bool WebCamCapture::SetupSlot(int index)
{
    const int found = GetCaptureSource().CountDevices();
    if (index > found - 1)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, "Device %d not found - you have %d devices available", index, found);
        return false;
    }
    if (m_Slots[index].isSetUp)
    {
        DebugStringToFileFormatted(__FILE__, __LINE__, kError, 0, "Can't setup, device %d is currently being used",
                                   m_Slots[index].deviceID);
        return false;
    }
    return BuildGraph(index);
}

bool WebCamCapture::BuildGraph(int index)
{
    Slot& slot = m_Slots[index];
    slot.deviceID = index;
    slot.readyToCapture = true;
    CaptureSource& source = GetCaptureSource();
    const std::vector<CaptureCapability> capabilities = source.GetCapabilities(index);
    if (capabilities.empty())
    {
        ErrorString("Couldn't config the stream!");
        StopDevice(index);
        return false;
    }
    // The device's current format stands for the first capability's largest size.
    CaptureFormat format{capabilities[0].maxWidth, capabilities[0].maxHeight, capabilities[0].subtype, 0};
    if (slot.idealFrameInterval > 0)
        format.frameInterval = slot.idealFrameInterval;
    if (slot.sizeRequested)
    {
        const WebCamFormatChoice choice =
            FindClosestFormat(capabilities, slot.requestedWidth, slot.requestedHeight, slot.idealFrameInterval);
        if (slot.idealFrameInterval > 0)
            slot.idealFrameInterval = int(choice.frameInterval);
        if (choice.width > 0 && choice.height > 0)
            format = {choice.width, choice.height, choice.subtype, slot.idealFrameInterval > 0 ? slot.idealFrameInterval : 0};
    }
    slot.callback->bufferReady = false;
    slot.stream = source.Open(index, format, &WebCamSampleCallback::SampleCB, slot.callback.get());
    if (slot.stream == nullptr)
    {
        ErrorString("ERROR - Could not find specified video device");
        StopDevice(index);
        return false;
    }
    // The size the stream runs at (a driver may adjust the one asked for).
    const CaptureFormat running = slot.stream->GetFormat();
    SetupBuffers(slot, running.width, running.height);
    slot.isSetUp = true;
    return true;
}

void WebCamCapture::SetupBuffers(Slot& slot, int width, int height)
{
    if (slot.buffersAllocated)
    {
        ErrorString("Error camera size should not be set more than once");
        return;
    }
    slot.width = width;
    slot.height = height;
    slot.videoSize = width * height * 4;
    slot.buffersAllocated = true;
    std::lock_guard<std::mutex> lock(slot.callback->mutex);
    if (!slot.callback->bufferReady)
    {
        slot.callback->buffer.assign(size_t(slot.videoSize), 0);
        slot.callback->bufferSize = size_t(slot.videoSize);
        slot.callback->newFrame = false;
        slot.callback->bufferReady = true;
    }
}

int WebCamCapture::GetWidth(int index) const { return FoundIndex(index) && m_Slots[index].isSetUp ? m_Slots[index].width : 0; }
int WebCamCapture::GetHeight(int index) const { return FoundIndex(index) && m_Slots[index].isSetUp ? m_Slots[index].height : 0; }
bool WebCamCapture::IsSetUp(int index) const { return ValidIndex(index) && m_Slots[index].isSetUp; }

int WebCamCapture::IsFrameNew(int index)
{
    if (!FoundIndex(index))
        return 0;
    Slot& slot = m_Slots[index];
    bool fresh, stalled;
    {
        std::lock_guard<std::mutex> lock(slot.callback->mutex);
        fresh = slot.callback->newFrame;
        stalled = slot.pollCount > kPollsBeforeStallCheck && slot.callback->framesSinceNew > slot.maxPollsWithoutFrame;
        ++slot.callback->framesSinceNew;
    }
    ++slot.pollCount;
    if (stalled && slot.autoReconnect && !RestartDevice(slot.deviceID))
        return -1;
    return fresh ? 1 : 0;
}

bool WebCamCapture::GetPixels(int index, uint8_t* destination, int rowBytes)
{
    if (!FoundIndex(index) || destination == nullptr || !m_Slots[index].isSetUp)
        return false;
    Slot& slot = m_Slots[index];
    WebCamSampleCallback& callback = *slot.callback;
    {
        std::unique_lock<std::mutex> event(callback.eventMutex);
        if (!callback.eventChanged.wait_for(event, std::chrono::milliseconds(1000), [&] { return callback.eventSignalled; }))
            return false;
    }
    {
        std::lock_guard<std::mutex> lock(callback.mutex);
        const uint8_t* in = callback.buffer.data();
        for (int y = 0; y < slot.height; ++y)
        {
            uint8_t* out = destination + ptrdiff_t(y) * rowBytes;
            for (int x = 0; x < slot.width; ++x, in += 4)
            {
                out[x * 4 + 1] = in[2];
                out[x * 4 + 2] = in[1];
                out[x * 4 + 3] = in[0];
            }
        }
        callback.newFrame = false;
    }
    std::lock_guard<std::mutex> event(callback.eventMutex);
    callback.eventSignalled = false;
    return true;
}

void WebCamCapture::DestroySlot(Slot& slot)
{
    if (slot.stream != nullptr)
        slot.stream->Stop();
    slot.stream.reset();
}

void WebCamCapture::StopDevice(int index)
{
    if (!ValidIndex(index))
        return;
    DestroySlot(m_Slots[index]);
    m_Slots[index] = Slot();
}

bool WebCamCapture::RestartDevice(int index)
{
    if (!FoundIndex(index))
        return false;
    const Slot& old = m_Slots[index];
    const int width = old.width, height = old.height, interval = old.idealFrameInterval;
    const bool autoReconnect = old.autoReconnect;
    const int maxPolls = old.maxPollsWithoutFrame;
    StopDevice(index);
    m_Slots[index].idealFrameInterval = interval;
    if (!SetupDevice(index, width, height))
        return false;
    m_Slots[index].autoReconnect = autoReconnect;
    m_Slots[index].maxPollsWithoutFrame = maxPolls;
    return true;
}

WebCamCapture& GetWebCamCapture()
{
    if (gCapture == nullptr)
        gCapture = new WebCamCapture();
    return *gCapture;
}

void DestroyWebCamCapture()
{
    delete gCapture;
    gCapture = nullptr;
}

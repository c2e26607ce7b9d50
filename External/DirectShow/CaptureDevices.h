#pragma once
// The video-capture side of the layer standing where the capture graph of
// the webcam textures would be: a source of capture devices, each with a
// name, its stream capabilities (sizes in a range with a granularity, frame
// intervals in 100 ns units, a subtype) and a stream that hands every frame,
// as 32-bit pixels (blue, green, red, unused) with the rows bottom-up, to a
// callback on the stream's own thread.
// Real: V4L2 devices (/dev/video*, named by their card names), captured by
// mmap streaming and converted with libv4lconvert; each format size the
// driver lists is one capability of granularity 1, its frame intervals the
// driver's. Scripted (tests): devices, capabilities, frames of a known
// pattern at a set rate, stalls and disappearance, from the test.
// Threading: the source and its streams are driven from the main thread;
// the frame callback runs on the stream's thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The subtypes a capability can carry (the converted output is always RGB32).
enum CaptureSubtype : uint32_t
{
    kCaptureSubtypeRGB32 = 0x52474233, // 'RGB3'
    kCaptureSubtypeYUY2 = 0x59555932,  // 'YUY2'
};

struct CaptureCapability
{
    int minWidth = 0, minHeight = 0;
    int maxWidth = 0, maxHeight = 0;
    int granularityX = 1, granularityY = 1;
    int64_t minFrameInterval = 0, maxFrameInterval = 0; // 100 ns units
    uint32_t subtype = kCaptureSubtypeRGB32;
};

struct CaptureFormat
{
    int width = 0, height = 0;
    uint32_t subtype = kCaptureSubtypeRGB32;
    int64_t frameInterval = 0; // 0: the device's own
};

// Called on the stream's thread with one frame of width x height x 4 bytes.
using CaptureFrameCallback = void (*)(void* user, const uint8_t* pixels, size_t size);

class CaptureStream
{
public:
    virtual ~CaptureStream() = default;
    // Stops the thread; no callback runs after it returns.
    virtual void Stop() = 0;
    virtual CaptureFormat GetFormat() const = 0;
};

class CaptureSource
{
public:
    virtual ~CaptureSource() = default;
    virtual int CountDevices() = 0;
    virtual std::string GetDeviceName(int index) = 0;
    virtual std::vector<CaptureCapability> GetCapabilities(int index) = 0;
    // The device's stream at that format, running; null when the device is
    // gone or in use.
    virtual std::unique_ptr<CaptureStream> Open(int index, const CaptureFormat& format, CaptureFrameCallback callback, void* user) = 0;
};

// The source the engine asks: the V4L2 one unless a test put another.
CaptureSource& GetCaptureSource();
// null: back to the V4L2 source. The source must outlive its use.
void SetCaptureSource(CaptureSource* source);
CaptureSource& GetV4L2CaptureSource();

/*
 * A capture source for tests, whose faults can be switched while a stream runs. Open starts a
 * thread that sleeps one interval, fills a frame with the pattern for its number and hands it to
 * the callback. The thread reads the flags and counts deliveries in the source itself, which must
 * therefore outlive its streams.
 */
#include "External/DirectShow/TestSupport/ScriptedCaptureSource.h"

#include <chrono>
#include <thread>

namespace
{
class ScriptedStream final : public CaptureStream
{
public:
    ScriptedStream(ScriptedCaptureSource& source, const CaptureFormat& format, CaptureFrameCallback callback, void* user)
        : m_Source(source), m_Format(format)
    {
        m_Thread = std::thread([this, callback, user] {
            const size_t w = size_t(m_Format.width), h = size_t(m_Format.height);
            std::vector<uint32_t> frame(w * h);
            // n moves on only after a delivery, so a stall leaves no gap in the pattern: if frame
            // 7 came before it, frame 8 comes after.
            for (int n = 0; !m_Stop.load();)
            {
                std::this_thread::sleep_for(std::chrono::microseconds(m_Source.intervalMicroseconds));
                if (m_Source.stalled.load() || m_Source.gone.load())
                    continue;
                for (size_t y = 0; y < h; ++y)
                    for (size_t x = 0; x < w; ++x)
                        frame[y * w + x] = ScriptedCaptureSource::PatternPixel(int(x), int(y), n);
                // A wrong size is made by leaving out the last row: 4 x 3 pixels then give 32
                // bytes in place of 48.
                const size_t rows = m_Source.wrongSize.load() ? h - 1 : h;
                callback(user, reinterpret_cast<const uint8_t*>(frame.data()), rows * w * 4);
                m_Source.framesDelivered.fetch_add(1);
                ++n;
            }
        });
    }
    ~ScriptedStream() override { Stop(); }
    void Stop() override
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
    }
    CaptureFormat GetFormat() const override { return m_Format; }

private:
    ScriptedCaptureSource& m_Source;
    CaptureFormat m_Format;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};
} // namespace

std::string ScriptedCaptureSource::GetDeviceName(int index)
{
    return index >= 0 && index < int(m_Devices.size()) ? m_Devices[size_t(index)].name : std::string();
}

std::vector<CaptureCapability> ScriptedCaptureSource::GetCapabilities(int index)
{
    return index >= 0 && index < int(m_Devices.size()) ? m_Devices[size_t(index)].capabilities : std::vector<CaptureCapability>{};
}

std::unique_ptr<CaptureStream> ScriptedCaptureSource::Open(int index, const CaptureFormat& format, CaptureFrameCallback callback,
                                                           void* user)
{
    // A device that is gone cannot be opened again, while a stream already open keeps its thread
    // but delivers nothing.
    if (gone.load() || index < 0 || index >= int(m_Devices.size()) || format.width <= 0 || format.height <= 0)
        return nullptr;
    opens.fetch_add(1);
    lastFormat = format;
    return std::make_unique<ScriptedStream>(*this, format, callback, user);
}

// V4L2 capture devices. Real: enumeration of /dev/video0..63 that capture
// and stream, their formats, sizes and frame intervals, and mmap streaming
// converted to BGR by libv4lconvert, then widened to 32-bit bottom-up rows.
// Not done: read()-only devices and multi-planar formats are not offered.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include "External/DirectShow/CaptureDevices.h"

namespace
{
// Repeats a request that a signal interrupted, so a caller sees -1 only for a real failure, with
// errno from the last try.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do
        r = ioctl(fd, request, arg);
    while (r == -1 && errno == EINTR);
    return r;
}

bool IsCaptureDevice(int fd, std::string* name)
{
    v4l2_capability caps{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) != 0)
        return false;
    // capabilities covers the whole physical device, device_caps just the node that was opened.
    // One webcam may have several nodes, and reading the wider set would also list those that
    // cannot capture.
    const uint32_t flags = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(flags & V4L2_CAP_VIDEO_CAPTURE) || !(flags & V4L2_CAP_STREAMING))
        return false;
    if (name != nullptr)
        *name = reinterpret_cast<const char*>(caps.card);
    return true;
}

// One open device being streamed. Start takes over the descriptor and begins the thread that
// executes Run, Stop ends both thread and streaming, and the destructor releases what Start got,
// however far it came.
class V4L2Stream final : public CaptureStream
{
public:
    ~V4L2Stream() override
    {
        // The thread reads the mappings and the converter, so it must have ended before either is
        // released; the file is closed last because both were made from it.
        Stop();
        for (Buffer& b : m_Buffers)
            if (b.start != MAP_FAILED && b.start != nullptr)
                munmap(b.start, b.length);
        if (m_Convert != nullptr)
            v4lconvert_destroy(m_Convert);
        if (m_File >= 0)
            close(m_File);
    }
    bool Start(int fd, const CaptureFormat& format, CaptureFrameCallback callback, void* user)
    {
        // Stored before anything can fail: from here the destructor closes fd, so a caller that
        // gets false just drops the stream.
        m_File = fd;
        m_Callback = callback;
        m_User = user;
        m_Convert = v4lconvert_create(fd);
        if (m_Convert == nullptr)
            return false;
        v4l2_format wanted{};
        wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        wanted.fmt.pix.width = uint32_t(format.width);
        wanted.fmt.pix.height = uint32_t(format.height);
        wanted.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        wanted.fmt.pix.field = V4L2_FIELD_ANY;
        // The converter picks a native format it can turn into the wanted one and writes it to
        // m_Source, which is then set on the device. wanted may come back with another size, so
        // the sizes that count are those after the call.
        if (v4lconvert_try_format(m_Convert, &wanted, &m_Source) != 0 || Ioctl(fd, VIDIOC_S_FMT, &m_Source) != 0)
            return false;
        m_Destination = wanted;
        // GetFormat reports the size obtained and not the one asked for, and Run sizes its frames
        // from it. Subtype and interval stay as requested, even if the driver keeps another rate.
        m_Format = format;
        m_Format.width = int(m_Destination.fmt.pix.width);
        m_Format.height = int(m_Destination.fmt.pix.height);
        if (format.frameInterval > 0)
        {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // An interval in 100 ns units is a fraction over 10000000: 333333 means
            // 333333/10000000 s, about 30 frames a second.
            parm.parm.capture.timeperframe.numerator = uint32_t(format.frameInterval);
            parm.parm.capture.timeperframe.denominator = 10000000;
            Ioctl(fd, VIDIOC_S_PARM, &parm); // the driver may keep its own rate
        }
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        // The driver may grant another number than the four asked for, so the count is read back.
        // With two or more, one can be filled while another is being converted.
        if (Ioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count < 2)
            return false;
        m_Buffers.resize(request.count);
        for (uint32_t i = 0; i < request.count; ++i)
        {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = i;
            if (Ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0)
                return false;
            m_Buffers[i].length = buffer.length;
            m_Buffers[i].start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
            if (m_Buffers[i].start == MAP_FAILED || Ioctl(fd, VIDIOC_QBUF, &buffer) != 0)
                return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_STREAMON, &type) != 0)
            return false;
        m_Streaming = true;
        m_Thread = std::thread([this] { Run(); });
        return true;
    }
    // Can be called again, as the destructor does: by then the thread is no longer joinable and
    // m_Streaming is false. It must not be called from the frame callback, where the thread would
    // have to join itself.
    void Stop() override
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Streaming)
        {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Ioctl(m_File, VIDIOC_STREAMOFF, &type);
            m_Streaming = false;
        }
    }
    CaptureFormat GetFormat() const override { return m_Format; }

private:
    struct Buffer
    {
        void* start = nullptr;
        size_t length = 0;
    };

    void Run()
    {
        const size_t w = size_t(m_Format.width), h = size_t(m_Format.height);
        std::vector<uint8_t> bgr(m_Destination.fmt.pix.sizeimage != 0 ? m_Destination.fmt.pix.sizeimage : w * h * 3);
        std::vector<uint8_t> frame(w * h * 4, 0);
        const size_t rowBytes = m_Destination.fmt.pix.bytesperline != 0 ? m_Destination.fmt.pix.bytesperline : w * 3;
        while (!m_Stop.load())
        {
            pollfd p{m_File, POLLIN, 0};
            // The 100 ms limit lets the loop see m_Stop when no frames come, so Stop does not hang
            // on a silent device.
            const int ready = poll(&p, 1, 100);
            if (ready <= 0)
            {
                if (ready < 0 && errno != EINTR)
                    return;
                continue;
            }
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            if (Ioctl(m_File, VIDIOC_DQBUF, &buffer) != 0)
            {
                if (errno == EAGAIN)
                    continue;
                return; // the device went away: frames stop, the engine notices
            }
            const int converted =
                v4lconvert_convert(m_Convert, &m_Source, &m_Destination, static_cast<uint8_t*>(m_Buffers[buffer.index].start),
                                   int(buffer.bytesused), bgr.data(), int(bgr.size()));
            // Given back as soon as the pixels are in bgr, whether or not the conversion worked; a
            // buffer kept here would be lost to the driver.
            Ioctl(m_File, VIDIOC_QBUF, &buffer);
            // The last row needs its pixels but not its padding. At 640 x 480 with rows of 1920
            // bytes the least is 1920 * 479 + 1920 = 921600 bytes; a shorter result is dropped, as
            // part of bgr would still hold older data.
            if (converted < 0 || size_t(converted) < rowBytes * (h - 1) + w * 3)
                continue;
            for (size_t y = 0; y < h; ++y)
            {
                const uint8_t* in = bgr.data() + y * rowBytes;
                // Turns the picture over: with h = 480, input row 0 lands in row 479 and input row
                // 479 in row 0.
                uint8_t* out = frame.data() + (h - 1 - y) * w * 4;
                for (size_t x = 0; x < w; ++x)
                {
                    out[x * 4 + 0] = in[x * 3 + 0];
                    out[x * 4 + 1] = in[x * 3 + 1];
                    out[x * 4 + 2] = in[x * 3 + 2];
                }
            }
            // The same memory is filled again for the next picture, so a callback that needs the
            // pixels later has to copy them.
            m_Callback(m_User, frame.data(), frame.size());
        }
    }

    int m_File = -1;
    v4lconvert_data* m_Convert = nullptr;
    v4l2_format m_Source{};
    v4l2_format m_Destination{};
    CaptureFormat m_Format;
    std::vector<Buffer> m_Buffers;
    CaptureFrameCallback m_Callback = nullptr;
    void* m_User = nullptr;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    bool m_Streaming = false;
};

// Indices refer to the lists made by the last CountDevices; before the first call both are empty
// and every index is out of range.
class V4L2Source final : public CaptureSource
{
public:
    int CountDevices() override
    {
        m_Paths.clear();
        m_Names.clear();
        for (int i = 0; i < 64; ++i)
        {
            const std::string path = "/dev/video" + std::to_string(i);
            const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            std::string name;
            if (IsCaptureDevice(fd, &name))
            {
                // The index is the place in this list, not the node number: if only video0 and
                // video2 qualify, index 1 is /dev/video2. A new count can therefore give the same
                // index to another device.
                m_Paths.push_back(path);
                m_Names.push_back(name);
            }
            close(fd);
        }
        return int(m_Paths.size());
    }
    std::string GetDeviceName(int index) override
    {
        return index >= 0 && index < int(m_Names.size()) ? m_Names[size_t(index)] : std::string();
    }
    std::vector<CaptureCapability> GetCapabilities(int index) override
    {
        std::vector<CaptureCapability> caps;
        const int fd = OpenDevice(index);
        if (fd < 0)
            return caps;
        v4l2_fmtdesc desc{};
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        for (desc.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index)
        {
            // Everything but YUYV is listed as RGB32, the format of the converted frames, whatever
            // the device itself sends.
            const uint32_t subtype = desc.pixelformat == V4L2_PIX_FMT_YUYV ? kCaptureSubtypeYUY2 : kCaptureSubtypeRGB32;
            v4l2_frmsizeenum size{};
            size.pixel_format = desc.pixelformat;
            for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index)
            {
                CaptureCapability c;
                c.subtype = subtype;
                if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE)
                {
                    c.minWidth = c.maxWidth = int(size.discrete.width);
                    c.minHeight = c.maxHeight = int(size.discrete.height);
                }
                else
                {
                    c.minWidth = int(size.stepwise.min_width);
                    c.maxWidth = int(size.stepwise.max_width);
                    c.minHeight = int(size.stepwise.min_height);
                    c.maxHeight = int(size.stepwise.max_height);
                    c.granularityX = int(size.stepwise.step_width);
                    c.granularityY = int(size.stepwise.step_height);
                }
                FrameIntervals(fd, desc.pixelformat, uint32_t(c.maxWidth), uint32_t(c.maxHeight), c);
                caps.push_back(c);
                if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                    break;
            }
        }
        close(fd);
        return caps;
    }
    std::unique_ptr<CaptureStream> Open(int index, const CaptureFormat& format, CaptureFrameCallback callback, void* user) override
    {
        const int fd = OpenDevice(index);
        if (fd < 0)
            return nullptr;
        auto stream = std::make_unique<V4L2Stream>();
        // On failure the unique_ptr destroys the partly started stream, which closes fd too.
        if (!stream->Start(fd, format, callback, user))
            return nullptr;
        return stream;
    }

private:
    int OpenDevice(int index)
    {
        if (index < 0 || index >= int(m_Paths.size()))
            return -1;
        return open(m_Paths[size_t(index)].c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    // Widens the range in c over the intervals the driver lists. 1/30 s gives 1 * 10000000 / 30 =
    // 333333; with 1/15 s listed as well the range becomes 333333 to 666666. If none is listed,
    // both ends stay 0.
    static void FrameIntervals(int fd, uint32_t pixelFormat, uint32_t w, uint32_t h, CaptureCapability& c)
    {
        v4l2_frmivalenum interval{};
        interval.pixel_format = pixelFormat;
        interval.width = w;
        interval.height = h;
        for (interval.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0; ++interval.index)
        {
            const v4l2_fract& lo = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
            const v4l2_fract& hi = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.max;
            if (lo.denominator == 0 || hi.denominator == 0)
                break;
            const int64_t min = int64_t(lo.numerator) * 10000000 / lo.denominator;
            const int64_t max = int64_t(hi.numerator) * 10000000 / hi.denominator;
            c.minFrameInterval = c.minFrameInterval == 0 ? min : std::min(c.minFrameInterval, min);
            c.maxFrameInterval = std::max(c.maxFrameInterval, max);
            if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE)
                break;
        }
    }

    std::vector<std::string> m_Paths;
    std::vector<std::string> m_Names;
};

CaptureSource* gSource = nullptr;
} // namespace

CaptureSource& GetV4L2CaptureSource()
{
    static V4L2Source source;
    return source;
}

CaptureSource& GetCaptureSource() { return gSource != nullptr ? *gSource : GetV4L2CaptureSource(); }

void SetCaptureSource(CaptureSource* source) { gSource = source; }

// The evdev device source: event nodes of /dev/input, described by the
// EVIOCG* queries and read as struct input_event records. Arrivals and
// removals come from inotify on the folder (a node appearing, or its
// permissions changing, counts as an arrival).
// Not modelled: force feedback, more than one hat, nodes the user may not
// read (they are not listed and never announced).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "External/HID/HidSource.h"

namespace hid
{
namespace
{
int EvdevOpen(const char* path, int flags) { return ::open(path, flags); }
int EvdevIoctl(int descriptor, unsigned long request, void* argument) { return ::ioctl(descriptor, request, argument); }
long EvdevRead(int descriptor, void* buffer, unsigned long size) { return long(::read(descriptor, buffer, size)); }
int EvdevClose(int descriptor) { return ::close(descriptor); }

bool EvdevListFolder(const char* path, std::vector<std::string>& names)
{
    DIR* folder = opendir(path);
    if (folder == nullptr)
        return false;
    while (dirent* entry = readdir(folder))
        names.emplace_back(entry->d_name);
    closedir(folder);
    return true;
}

const EvdevSystemCalls kDefaultCalls = {EvdevOpen, EvdevIoctl, EvdevRead, EvdevClose, EvdevListFolder};

DWORD ErrnoToWin32(int error)
{
    switch (error)
    {
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return ERROR_DEVICE_NOT_CONNECTED;
        default:
            return ERROR_READ_FAULT;
    }
}

bool TestBit(const unsigned char* bits, size_t bit) { return (bits[bit / 8] >> (bit % 8)) & 1; }

bool IsEventNode(const std::string& name)
{
    if (name.size() <= 5 || name.compare(0, 5, "event") != 0)
        return false;
    return std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class EvdevStream : public HidEventStream
{
public:
    EvdevStream(const EvdevSystemCalls& calls, int descriptor, std::string node)
        : m_Calls(calls), m_Descriptor(descriptor), m_Node(std::move(node))
    {
    }
    ~EvdevStream() override { m_Calls.close(m_Descriptor); }

    bool Describe(HidSourceDescription& description, DWORD& error) override
    {
        description = {};
        description.node = m_Node;
        input_id id = {};
        if (m_Calls.ioctl(m_Descriptor, EVIOCGID, &id) < 0)
        {
            error = ErrnoToWin32(errno);
            return false;
        }
        description.vendor = id.vendor;
        description.product = id.product;
        char name[256] = {};
        if (m_Calls.ioctl(m_Descriptor, EVIOCGNAME(sizeof(name) - 1), name) >= 0)
            description.name.assign(name, strnlen(name, sizeof(name) - 1));
        unsigned char types[(EV_MAX + 8) / 8] = {};
        unsigned char keys[(KEY_MAX + 8) / 8] = {};
        unsigned char abs[(ABS_MAX + 8) / 8] = {};
        if (m_Calls.ioctl(m_Descriptor, EVIOCGBIT(0, sizeof(types)), types) < 0)
        {
            error = ErrnoToWin32(errno);
            return false;
        }
        if (TestBit(types, EV_KEY) && m_Calls.ioctl(m_Descriptor, EVIOCGBIT(EV_KEY, sizeof(keys)), keys) >= 0)
            for (size_t code = 0; code <= KEY_MAX; ++code)
                if (TestBit(keys, code))
                    description.keys.push_back(uint16_t(code));
        if (TestBit(types, EV_ABS) && m_Calls.ioctl(m_Descriptor, EVIOCGBIT(EV_ABS, sizeof(abs)), abs) >= 0)
            for (size_t code = 0; code <= ABS_MAX; ++code)
            {
                input_absinfo info = {};
                if (!TestBit(abs, code) || m_Calls.ioctl(m_Descriptor, EVIOCGABS(code), &info) < 0)
                    continue;
                description.axes.push_back({uint16_t(code), info.minimum, info.maximum, info.value});
            }
        return true;
    }

    int Read(HidSourceEvent* events, int max, DWORD& error) override
    {
        input_event records[64];
        const int count = std::min(max, 64);
        long bytes;
        do
            bytes = m_Calls.read(m_Descriptor, records, sizeof(input_event) * size_t(count));
        while (bytes < 0 && errno == EINTR);
        if (bytes < 0)
        {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return 0;
            error = ErrnoToWin32(errno);
            return -1;
        }
        if (bytes == 0)
        {
            // End of file: the node went away (or the pipe a test feeds closed).
            error = ERROR_DEVICE_NOT_CONNECTED;
            return -1;
        }
        const int whole = int(bytes / long(sizeof(input_event)));
        for (int i = 0; i < whole; ++i)
            events[i] = {records[i].type, records[i].code, records[i].value};
        return whole;
    }

private:
    const EvdevSystemCalls& m_Calls;
    int m_Descriptor;
    std::string m_Node;
};

class EvdevSource : public HidDeviceSource
{
public:
    EvdevSource(const EvdevSystemCalls& calls, std::string folder) : m_Calls(calls), m_Folder(std::move(folder)) {}
    ~EvdevSource() override
    {
        if (m_Watch >= 0)
            ::close(m_Watch);
    }

    bool List(std::vector<HidSourceDescription>& devices, DWORD& error) override
    {
        devices.clear();
        std::vector<std::string> names;
        if (!m_Calls.listFolder(m_Folder.c_str(), names))
            return true; // no input folder: no devices
        std::erase_if(names, [](const std::string& n) { return !IsEventNode(n); });
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return std::atoi(a.c_str() + 5) < std::atoi(b.c_str() + 5);
        });
        for (const std::string& name : names)
        {
            DWORD openError = 0;
            std::unique_ptr<HidEventStream> stream = Open(name, openError);
            HidSourceDescription description;
            if (stream != nullptr && stream->Describe(description, openError))
                devices.push_back(std::move(description));
        }
        (void)error;
        return true;
    }

    std::unique_ptr<HidEventStream> Open(const std::string& node, DWORD& error) override
    {
        if (!IsEventNode(node))
        {
            error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        const std::string path = m_Folder + "/" + node;
        const int descriptor = m_Calls.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
        {
            error = ErrnoToWin32(errno);
            return nullptr;
        }
        return std::make_unique<EvdevStream>(m_Calls, descriptor, node);
    }

    void TakeChanges(std::vector<std::pair<std::string, bool>>& changes) override
    {
        changes.clear();
        if (ChangeDescriptor() < 0)
            return;
        alignas(inotify_event) char buffer[4096];
        for (;;)
        {
            const ssize_t bytes = ::read(m_Watch, buffer, sizeof(buffer));
            if (bytes <= 0)
                return;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= bytes;)
            {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && IsEventNode(event->name))
                    changes.emplace_back(event->name, (event->mask & IN_DELETE) == 0);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    int ChangeDescriptor() override
    {
        if (m_Watch < 0 && !m_WatchTried)
        {
            m_WatchTried = true;
            m_Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_Watch >= 0 && inotify_add_watch(m_Watch, m_Folder.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB) < 0)
            {
                ::close(m_Watch);
                m_Watch = -1;
            }
        }
        return m_Watch;
    }

private:
    const EvdevSystemCalls& m_Calls;
    std::string m_Folder;
    int m_Watch = -1;
    bool m_WatchTried = false;
};
} // namespace
} // namespace hid

const EvdevSystemCalls& GetDefaultEvdevSystemCalls() noexcept { return hid::kDefaultCalls; }

std::unique_ptr<HidDeviceSource> CreateEvdevSource(const EvdevSystemCalls* calls, const char* folder)
{
    return std::make_unique<hid::EvdevSource>(calls != nullptr ? *calls : hid::kDefaultCalls, folder);
}

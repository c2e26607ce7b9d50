// The evdev device source: event nodes of /dev/input, described by the
// EVIOCG* queries and read as struct input_event records. Nodes are found
// and watched through libudev: its "add" comes after the rules have set the
// node's permissions, which a watch on the folder cannot know. Without udev
// (no sysfs or netlink, as in some containers) the folder is scanned and
// nothing is announced; another folder (a test's) is always scanned.
// Not modelled: force feedback, more than one hat, nodes the user may not
// read (they are not listed and never announced).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libudev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "External/HID/HidSource.h"

namespace hid
{
namespace
{
// These wrappers give each call one fixed signature, because open and ioctl are variadic and would
// not match the pointer types of the call table. The code below reaches the device through that
// table, so another set of calls can take their place.
int EvdevOpen(const char* path, int flags) { return ::open(path, flags); }
int EvdevIoctl(int descriptor, unsigned long request, void* argument) { return ::ioctl(descriptor, request, argument); }
long EvdevRead(int descriptor, void* buffer, unsigned long size) { return long(::read(descriptor, buffer, size)); }
int EvdevClose(int descriptor) { return ::close(descriptor); }

// Appends every entry name, "." and ".." included, so callers have to filter the result. False
// means that the folder could not be opened.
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

// Must be given errno before another call can overwrite it. A node that vanished (ENODEV) becomes
// ERROR_DEVICE_NOT_CONNECTED, and whatever has no case of its own becomes a read fault.
DWORD ErrnoToWin32(int error)
{
    switch (error)
    {
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENODEV:
    case ENXIO: return ERROR_DEVICE_NOT_CONNECTED;
    default: return ERROR_READ_FAULT;
    }
}

// Bit 10 is found in byte 1 at shift 2. The caller keeps the bit inside the array; nothing is
// checked here.
bool TestBit(const unsigned char* bits, size_t bit) { return (bits[bit / 8] >> (bit % 8)) & 1; }

// Accepts "event" followed by at least one digit: "event12" passes, "event" and "event1x" do not.
// List relies on this when it parses the number at offset 5, and Open relies on it to keep
// separators out of the path.
bool IsEventNode(const std::string& name)
{
    if (name.size() <= 5 || name.compare(0, 5, "event") != 0)
        return false;
    return std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr char kDeviceFolder[] = "/dev/input";

// One deleter with an overload per libudev type, so that UdevPtr serves them all. These objects
// are reference counted and have to be given back with their own unref call, not with delete.
struct UdevDeleter
{
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_enumerate* enumeration) const { udev_enumerate_unref(enumeration); }
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
template<class T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// Owns the descriptor from construction to destruction and turns kernel records into
// HidSourceEvent values. The call table is held by reference and must outlive the stream.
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
        // Cleared first so that nothing from an earlier use of the object remains. The identity
        // and event type queries are required; a failed name, key or axis query only leaves its
        // part empty.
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
        // One byte less than the buffer is offered, so the zero fill leaves a terminator even when
        // the name is cut.
        char name[256] = {};
        if (m_Calls.ioctl(m_Descriptor, EVIOCGNAME(sizeof(name) - 1), name) >= 0)
            description.name.assign(name, strnlen(name, sizeof(name) - 1));
        // The highest code plus 8, divided by 8, rounds the bit count up to whole bytes: EV_MAX is
        // 31, and 39 / 8 gives 4 bytes for the 32 bits 0 to 31.
        unsigned char types[(EV_MAX + 8) / 8] = {};
        unsigned char keys[(KEY_MAX + 8) / 8] = {};
        unsigned char abs[(ABS_MAX + 8) / 8] = {};
        if (m_Calls.ioctl(m_Descriptor, EVIOCGBIT(0, sizeof(types)), types) < 0)
        {
            error = ErrnoToWin32(errno);
            return false;
        }
        // Keys are collected in ascending code order, and only when the device reports the key
        // type at all.
        if (TestBit(types, EV_KEY) && m_Calls.ioctl(m_Descriptor, EVIOCGBIT(EV_KEY, sizeof(keys)), keys) >= 0)
            for (size_t code = 0; code <= KEY_MAX; ++code)
                if (TestBit(keys, code))
                    description.keys.push_back(uint16_t(code));
        if (TestBit(types, EV_ABS) && m_Calls.ioctl(m_Descriptor, EVIOCGBIT(EV_ABS, sizeof(abs)), abs) >= 0)
            for (size_t code = 0; code <= ABS_MAX; ++code)
            {
                // An axis whose range cannot be read is skipped. The current value is taken along
                // because evdev reports changes only, so an axis at rest would otherwise stay
                // unknown.
                input_absinfo info = {};
                if (!TestBit(abs, code) || m_Calls.ioctl(m_Descriptor, EVIOCGABS(code), &info) < 0)
                    continue;
                description.axes.push_back({uint16_t(code), info.minimum, info.maximum, info.value});
            }
        return true;
    }

    // Returns the number of events stored, 0 when none is waiting, or -1 with the error set. One
    // call delivers at most 64 events, even if max is larger.
    int Read(HidSourceEvent* events, int max, DWORD& error) override
    {
        input_event records[64];
        const int count = std::min(max, 64);
        long bytes;
        // A signal can interrupt the read before any data arrives; that is no device error, so the
        // read is repeated.
        do
            bytes = m_Calls.read(m_Descriptor, records, sizeof(input_event) * size_t(count));
        while (bytes < 0 && errno == EINTR);
        if (bytes < 0)
        {
            // The descriptor is non-blocking, so an empty queue arrives here as an error and must
            // not be taken for a lost device.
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
        // Only whole records count: with 24-byte records, 72 bytes give 3 events. The time stamps
        // are not passed on.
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

// Finds nodes through udev or the folder, opens streams on them and reports arrivals and removals.
// The udev context and the monitor are created on first need and tried once; after a failure the
// source goes on without them.
class EvdevSource : public HidDeviceSource
{
public:
    // The udev choice compares m_Folder, not the parameter, which has been moved from by then.
    // This needs m_Folder to be declared before m_UseUdev, since members are initialized in
    // declaration order.
    EvdevSource(const EvdevSystemCalls& calls, std::string folder)
        : m_Calls(calls), m_Folder(std::move(folder)), m_UseUdev(m_Folder == kDeviceFolder)
    {
    }

    bool List(std::vector<HidSourceDescription>& devices, DWORD& error) override
    {
        devices.clear();
        std::vector<std::string> names;
        if (!ListWithUdev(names) && !ListFolder(names))
            return true; // no input folder: no devices
        // Sorts by number, so event2 comes before event10, which a text sort would reverse.
        // Sorting also brings equal names together, which std::unique needs.
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return std::atoi(a.c_str() + 5) < std::atoi(b.c_str() + 5); });
        names.erase(std::unique(names.begin(), names.end()), names.end());
        for (const std::string& name : names)
        {
            DWORD openError = 0;
            std::unique_ptr<HidEventStream> stream = Open(name, openError);
            // A node that cannot be opened or described is left out and does not fail the list.
            // The stream lives for one iteration, so only one node is open at a time here.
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
        // Read depends on O_NONBLOCK to return 0 instead of waiting. O_CLOEXEC keeps the
        // descriptor from programs started by this process.
        const int descriptor = m_Calls.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
        {
            error = ErrnoToWin32(errno);
            return nullptr;
        }
        return std::make_unique<EvdevStream>(m_Calls, descriptor, node);
    }

    // Each entry pairs a node name with true for an arrival and false for a removal.
    // ChangeDescriptor starts the monitor if needed, so changes from before that moment are not
    // seen.
    void TakeChanges(std::vector<std::pair<std::string, bool>>& changes) override
    {
        changes.clear();
        if (ChangeDescriptor() < 0)
            return;
        // The socket is non-blocking: null once the queue is drained.
        while (UdevPtr<udev_device> device{udev_monitor_receive_device(m_Monitor.get())})
        {
            const char* action = udev_device_get_action(device.get());
            // The input subsystem also announces devices without an event node, whose device node
            // may be null; they are dropped here. Actions other than "add" and "remove" are
            // ignored below.
            if (action == nullptr || !IsAcceptedEvdevNode(udev_device_get_devnode(device.get()), udev_device_get_sysname(device.get())))
                continue;
            if (std::strcmp(action, "add") == 0)
                changes.emplace_back(udev_device_get_sysname(device.get()), true);
            else if (std::strcmp(action, "remove") == 0)
                changes.emplace_back(udev_device_get_sysname(device.get()), false);
        }
    }

    // Gives the descriptor to wait on, or -1 when changes cannot be watched.
    int ChangeDescriptor() override
    {
        if (m_Monitor == nullptr && !m_MonitorTried && Context() != nullptr)
        {
            m_MonitorTried = true;
            // The monitor stays local until the filter is set and receiving is enabled, so a
            // non-null m_Monitor is one that can deliver events.
            UdevPtr<udev_monitor> monitor{udev_monitor_new_from_netlink(m_Udev.get(), "udev")};
            if (monitor != nullptr && udev_monitor_filter_add_match_subsystem_devtype(monitor.get(), "input", nullptr) >= 0 &&
                udev_monitor_enable_receiving(monitor.get()) >= 0)
                m_Monitor = std::move(monitor);
        }
        return m_Monitor != nullptr ? udev_monitor_get_fd(m_Monitor.get()) : -1;
    }

private:
    // Null for a folder other than kDeviceFolder or when udev_new failed; callers then take the
    // path without udev.
    udev* Context()
    {
        if (m_UseUdev && m_Udev == nullptr && !m_UdevTried)
        {
            m_UdevTried = true;
            m_Udev.reset(udev_new());
        }
        return m_Udev.get();
    }

    // False when udev cannot enumerate at all, so the folder is scanned.
    bool ListWithUdev(std::vector<std::string>& names)
    {
        if (Context() == nullptr)
            return false;
        UdevPtr<udev_enumerate> enumeration{udev_enumerate_new(m_Udev.get())};
        // The "event*" pattern only narrows the scan; IsAcceptedEvdevNode still checks the digits
        // and the node's place.
        if (enumeration == nullptr || udev_enumerate_add_match_subsystem(enumeration.get(), "input") < 0 ||
            udev_enumerate_add_match_sysname(enumeration.get(), "event*") < 0 || udev_enumerate_scan_devices(enumeration.get()) < 0)
            return false;
        udev_list_entry* entry;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get()))
        {
            // The device may have gone since the scan, in which case there is no object for its
            // path and it is skipped.
            UdevPtr<udev_device> device{udev_device_new_from_syspath(m_Udev.get(), udev_list_entry_get_name(entry))};
            if (device != nullptr && IsAcceptedEvdevNode(udev_device_get_devnode(device.get()), udev_device_get_sysname(device.get())))
                names.emplace_back(udev_device_get_sysname(device.get()));
        }
        return true;
    }

    bool ListFolder(std::vector<std::string>& names)
    {
        if (!m_Calls.listFolder(m_Folder.c_str(), names))
            return false;
        std::erase_if(names, [](const std::string& n) { return !IsEventNode(n); });
        return true;
    }

    const EvdevSystemCalls& m_Calls;
    std::string m_Folder;
    bool m_UseUdev;
    // Declared before m_Monitor, so the monitor is released first and the context after it.
    UdevPtr<udev> m_Udev;
    bool m_UdevTried = false;
    UdevPtr<udev_monitor> m_Monitor;
    bool m_MonitorTried = false;
};
} // namespace
} // namespace hid

// Accepts a node only if its path is exactly the device folder, a slash and the sysname:
// "/dev/input/event3" with "event3" passes, the same name in a subfolder does not. Open builds its
// path from the name alone, so the two must agree.
bool IsAcceptedEvdevNode(const char* devnode, const char* sysname) noexcept
{
    if (devnode == nullptr || sysname == nullptr || !hid::IsEventNode(sysname))
        return false;
    const size_t folder = sizeof(hid::kDeviceFolder) - 1;
    // The order matters: once the first 10 characters match, index 10 is at worst the terminator,
    // and the text after it is read only if a slash stands there.
    return std::strncmp(devnode, hid::kDeviceFolder, folder) == 0 && devnode[folder] == '/' &&
           std::strcmp(devnode + folder + 1, sysname) == 0;
}

const EvdevSystemCalls& GetDefaultEvdevSystemCalls() noexcept { return hid::kDefaultCalls; }

// A null table selects the default calls. A table passed in is kept by reference and must outlive
// the source and its streams; the folder is copied into a string and must not be null.
std::unique_ptr<HidDeviceSource> CreateEvdevSource(const EvdevSystemCalls* calls, const char* folder)
{
    return std::make_unique<hid::EvdevSource>(calls != nullptr ? *calls : hid::kDefaultCalls, folder);
}

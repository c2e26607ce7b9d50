#pragma once
// HID layer: where its devices come from. One source serves the whole
// process: the evdev source over /dev/input in the player, a scripted one
// that a test installs. Devices are described in evdev terms (key and
// absolute-axis codes); the HID view is made from that description.
// Threading: the thread that runs the message loop. Errors: Win32 codes
// (ERROR_ACCESS_DENIED, ERROR_DEVICE_NOT_CONNECTED, ...).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "External/Win32/WinTypes.h"

#ifndef ERROR_DEVICE_NOT_CONNECTED
#define ERROR_DEVICE_NOT_CONNECTED 1167L
#endif

struct HidSourceAxis
{
    uint16_t code = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t value = 0;
};

struct HidSourceDescription
{
    // The event node's name below /dev/input ("event3").
    std::string node;
    uint16_t vendor = 0;
    uint16_t product = 0;
    std::string name;
    // Key codes in ascending order.
    std::vector<uint16_t> keys;
    // Absolute axes in ascending code order, with their state at opening.
    std::vector<HidSourceAxis> axes;
};

// One event as the kernel gives it (type EV_KEY, EV_ABS or EV_SYN).
struct HidSourceEvent
{
    uint16_t type = 0;
    uint16_t code = 0;
    int32_t value = 0;
};

class HidEventStream
{
public:
    virtual ~HidEventStream() = default;
    // The device as seen through this opening.
    virtual bool Describe(HidSourceDescription& description, DWORD& error) = 0;
    // Up to max events: the count, 0 when none waits, -1 with error set.
    virtual int Read(HidSourceEvent* events, int max, DWORD& error) = 0;
};

class HidDeviceSource
{
public:
    virtual ~HidDeviceSource() = default;
    // Every device node the process may know of, in discovery order.
    virtual bool List(std::vector<HidSourceDescription>& devices, DWORD& error) = 0;
    virtual std::unique_ptr<HidEventStream> Open(const std::string& node, DWORD& error) = 0;
    // Arrivals and removals since the last call, as (node, arrived).
    virtual void TakeChanges(std::vector<std::pair<std::string, bool>>& changes) = 0;
    // A descriptor readable when changes wait, or -1.
    virtual int ChangeDescriptor() = 0;
};

// Null puts the evdev source back. The source must outlive its use.
void SetHidDeviceSource(HidDeviceSource* source) noexcept;
HidDeviceSource& GetHidDeviceSource() noexcept;

// The evdev source; its system calls can be replaced (tests feed a pipe).
struct EvdevSystemCalls
{
    int (*open)(const char* path, int flags);
    int (*ioctl)(int descriptor, unsigned long request, void* argument);
    long (*read)(int descriptor, void* buffer, unsigned long size);
    int (*close)(int descriptor);
    // Names of the entries of a folder.
    bool (*listFolder)(const char* path, std::vector<std::string>& names);
};
std::unique_ptr<HidDeviceSource> CreateEvdevSource(const EvdevSystemCalls* calls, const char* folder);
const EvdevSystemCalls& GetDefaultEvdevSystemCalls() noexcept;
// Whether a udev input device is an event node the source may open: the
// node /dev/input/event<N> whose name is its sysname.
bool IsAcceptedEvdevNode(const char* devnode, const char* sysname) noexcept;

// The HID layer: the raw-input list and HID view over the scripted source,
// and the evdev source over a pipe standing in for an event node (its
// queries answered by a fake ioctl).
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "External/HID/Hid.h"
#include "External/HID/TestSupport/ScriptedHidSource.h"
#include "External/Win32/TextUnits.h"

namespace
{
// A pad with four consecutive key codes from BTN_A and four axes. The two hat axes become one HID
// value, so tests see three values. The name holds a two-byte UTF-8 character to exercise the
// conversion to UTF-16.
HidSourceDescription HidPad(const std::string& node)
{
    HidSourceDescription d;
    d.node = node;
    d.vendor = 0x45E;
    d.product = 0x28E;
    d.name = "Pad \xC3\xA9";
    for (uint16_t k = BTN_A; k <= BTN_A + 3; ++k)
        d.keys.push_back(k);
    d.axes = {{ABS_X, -100, 100, 0}, {ABS_THROTTLE, 0, 10, 0}, {ABS_HAT0X, -1, 1, 0}, {ABS_HAT0Y, -1, 1, 0}};
    return d;
}

// Installs the scripted source for one test and checks that the test closed every handle it
// opened. The count is compared with the one taken in SetUp, not with zero.
class HidLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetHidDeviceSource(&m_Source);
        HidTestReset();
        m_Base = HidTestOpenHandles();
    }
    void TearDown() override
    {
        EXPECT_EQ(HidTestOpenHandles(), m_Base);
        // Uninstalled here because m_Source dies with the fixture, and the layer must not be left
        // pointing at it.
        SetHidDeviceSource(nullptr);
        HidTestReset();
    }
    // Asks twice, as callers of this API do: a null list yields only the count, then a list of
    // that size is filled and the return value must equal the count.
    std::vector<RAWINPUTDEVICELIST> List()
    {
        UINT count = 0;
        EXPECT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0u);
        std::vector<RAWINPUTDEVICELIST> list(count);
        EXPECT_EQ(GetRawInputDeviceList(list.data(), &count, sizeof(RAWINPUTDEVICELIST)), count);
        return list;
    }
    std::u16string Name(HANDLE device)
    {
        char16_t name[1024] = {};
        UINT size = 1024;
        EXPECT_NE(GetRawInputDeviceInfoW(device, RIDI_DEVICENAME, name, &size), UINT(-1));
        return name;
    }
    ScriptedHidSource m_Source;
    int m_Base = 0;
};
} // namespace

TEST_F(HidLayerTest, DeviceListGrowsAndDescribesUsages)
{
    struct Case
    {
        std::vector<uint16_t> keys;
        USHORT usage;
    };
    // The first key decides the usage reported on page 1: a gamepad button gives 5, a joystick
    // trigger 4, a keyboard letter 6, and no keys 0. The axes are the same in all four cases, so
    // they play no part in the difference.
    const Case cases[] = {{{BTN_A}, 5}, {{BTN_TRIGGER}, 4}, {{KEY_A}, 6}, {{}, 0}};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        HidSourceDescription d = HidPad("event" + std::to_string(i));
        d.keys = cases[i].keys;
        m_Source.Plug(d, false);
    }
    // Room for one entry with four devices present: the call must fail and still write the needed
    // count, 4, back into the variable.
    UINT count = 1;
    RAWINPUTDEVICELIST one[1];
    EXPECT_EQ(GetRawInputDeviceList(one, &count, sizeof(RAWINPUTDEVICELIST)), UINT(-1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(count, 4u);
    const std::vector<RAWINPUTDEVICELIST> list = List();
    ASSERT_EQ(list.size(), 4u);
    // Compares by index, which relies on the list keeping the order in which the devices were
    // plugged.
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ(list[i].dwType, DWORD(RIM_TYPEHID));
        RID_DEVICE_INFO info = {};
        UINT size = sizeof(info);
        ASSERT_EQ(GetRawInputDeviceInfoW(list[i].hDevice, RIDI_DEVICEINFO, &info, &size), UINT(sizeof(info)));
        EXPECT_EQ(info.hid.usUsagePage, 1);
        EXPECT_EQ(info.hid.usUsage, cases[i].usage) << i;
        EXPECT_EQ(info.hid.dwVendorId, 0x45Eu);
    }
    EXPECT_EQ(Name(list[0].hDevice), u"\\\\?\\HID#VID_045E&PID_028E#event0#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    char16_t small[8];
    UINT size = 8;
    EXPECT_EQ(GetRawInputDeviceInfoW(list[0].hDevice, RIDI_DEVICENAME, small, &size), UINT(-1));
    // Counted in characters, not bytes: 26 up to and including the # after the product id, 6 for
    // event0, 1 for the next #, 38 for the braced GUID and 1 for the terminator make 72.
    EXPECT_EQ(size, 72u); // the path and its terminator
}

// Follows one device from path to parsed report: open, read the capabilities, start an overlapped
// read, complete it with events, then decode the bytes.
TEST_F(HidLayerTest, ReportsCarryButtonsValuesAndTheHat)
{
    m_Source.Plug(HidPad("event0"), false);
    const std::vector<RAWINPUTDEVICELIST> list = List();
    const std::u16string path = Name(list[0].hDevice);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    PHIDP_PREPARSED_DATA data = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(file, &data));
    char16_t product[256];
    // The size is passed in bytes, so sizeof is right here, unlike the device name query, which
    // counts characters.
    ASSERT_TRUE(HidD_GetProductString(file, product, sizeof(product)));
    EXPECT_EQ(std::u16string(product), u"Pad \u00E9");
    HIDP_CAPS caps = {};
    ASSERT_EQ(HidP_GetCaps(data, &caps), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(caps.UsagePage, 1);
    EXPECT_EQ(caps.Usage, 5);
    // One leading byte, one byte that is enough for four button bits, and four bytes for each of
    // the three values: 14 in all.
    EXPECT_EQ(caps.InputReportByteLength, 1 + 1 + 3 * 4);
    HIDP_BUTTON_CAPS buttons[1];
    USHORT n = 1;
    ASSERT_EQ(HidP_GetButtonCaps(HidP_Input, buttons, &n, data), HIDP_STATUS_SUCCESS);
    // Data indices run through the buttons first, 0 to 3, and the values take the following ones,
    // which is why HidP_GetData below reports BTN_B as index 1.
    EXPECT_EQ(buttons[0].Range.DataIndexMin, 0);
    EXPECT_EQ(buttons[0].Range.DataIndexMax, 3);
    HIDP_VALUE_CAPS values[3];
    n = 3;
    ASSERT_EQ(HidP_GetValueCaps(HidP_Input, values, &n, data), HIDP_STATUS_SUCCESS);
    ASSERT_EQ(n, 3);
    // X (0..200), throttle on page 2, the hat 0..7.
    EXPECT_EQ(values[0].NotRange.Usage, 0x30);
    // Logical ranges are shifted to start at zero: -100..100 becomes 0..200, so a raw axis
    // position of 100 reads as 200.
    EXPECT_EQ(values[0].LogicalMax, 200);
    EXPECT_EQ(values[1].UsagePage, 2);
    EXPECT_EQ(values[1].NotRange.Usage, 0xBB);
    EXPECT_EQ(values[2].NotRange.Usage, 0x39);
    EXPECT_EQ(values[2].LogicalMax, 7);
    // The most entries one report can yield: four buttons plus three values.
    EXPECT_EQ(HidP_MaxDataListLength(HidP_Input, data), 7u);

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event;
    std::vector<char> report(caps.InputReportByteLength);
    // Nothing is queued yet, so the read stays pending. The report buffer and the OVERLAPPED must
    // both outlive it, as the later calls complete into them.
    EXPECT_FALSE(ReadFile(file, report.data(), DWORD(report.size()), nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    DWORD bytes = 0;
    // The last argument is FALSE, so this polls instead of waiting; waiting would hang, since the
    // events come from this same thread.
    EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_INCOMPLETE));
    // Half a report is not a report.
    m_Source.Push("event0", {{EV_KEY, BTN_B, 1}, {EV_ABS, ABS_X, 100}});
    // The button and axis changes are queued, but without SYN_REPORT the pending read must not
    // complete.
    EXPECT_FALSE(GetOverlappedResult(file, &overlapped, &bytes, FALSE));
    // Hat x of -1 is left and y of 1 is down. Counting clockwise from up as 0, down is 4 and
    // down-left is 5. The final SYN_REPORT closes the report, including the two events pushed
    // earlier.
    m_Source.Push("event0", {{EV_ABS, ABS_HAT0X, -1}, {EV_ABS, ABS_HAT0Y, 1}, {EV_SYN, SYN_REPORT, 0}});
    ASSERT_TRUE(GetOverlappedResult(file, &overlapped, &bytes, FALSE));
    EXPECT_EQ(bytes, DWORD(report.size()));
    HIDP_DATA items[7];
    ULONG count = 7;
    ASSERT_EQ(HidP_GetData(HidP_Input, items, &count, data, report.data(), ULONG(report.size())), HIDP_STATUS_SUCCESS);
    // Capacity 7 goes in and 4 comes out: the pressed button and the three values. Buttons that
    // are up are left out.
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(items[0].DataIndex, 1);   // BTN_B, on
    EXPECT_EQ(items[1].RawValue, 200u); // X at its maximum
    EXPECT_EQ(items[2].RawValue, 0u);
    EXPECT_EQ(items[3].RawValue, 5u); // down-left
    // Reading on after the node went away.
    m_Source.Unplug("event0", false);
    // With the node gone and no events left, the read must fail at once rather than stay pending
    // forever.
    EXPECT_FALSE(ReadFile(file, report.data(), DWORD(report.size()), nullptr, &overlapped));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_TRUE(CancelIo(file));
    EXPECT_TRUE(HidD_FreePreparsedData(data));
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_TRUE(CloseHandle(file));
    // A second close of the same handle must fail, which shows that the first one really released
    // it.
    EXPECT_FALSE(CloseHandle(file));
}

// The node name inside a device path comes from the caller, so it must not lead out of the device
// folder. The refused forms are parent steps in the node field, a path that is no HID path, and
// one without the closing braced field.
TEST_F(HidLayerTest, PathsOutsideTheDeviceFolderAreRefused)
{
    m_Source.Plug(HidPad("event0"), false);
    for (const char16_t* path : {u"\\\\?\\HID#VID_1&PID_2#../../etc/passwd#{x}", u"\\\\?\\HID#VID_1&PID_2#event0/..#{x}", u"C:\\event0",
                                 u"\\\\?\\HID#VID_1#event0"})
    {
        EXPECT_EQ(CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    }
    // A well-formed path does reach the source, whose own error then comes through unchanged. The
    // ids in this path differ from the pad's, so it is the node field that selects the device.
    m_Source.SetOpenError("event0", ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateFileW(u"\\\\?\\HID#VID_1&PID_2#event0#{x}", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(HidLayerTest, AbsurdCapabilitiesAreBounded)
{
    HidSourceDescription d = HidPad("event0");
    d.keys.clear();
    // Codes 0x100 to 0x2fe make 511 keys, far above the 128 buttons a view may hold.
    for (uint16_t k = BTN_MISC; k < 0x2ff; ++k)
        d.keys.push_back(k);
    // X has its minimum above its maximum. Y spans INT32_MIN to INT32_MAX, a width of 4294967295
    // that overflows if subtracted as signed 32-bit numbers.
    d.axes = {{ABS_X, 100, -100, 0}, {ABS_Y, INT32_MIN, INT32_MAX, 0}};
    m_Source.Plug(d, false);
    HANDLE file = CreateFileW(Name(List()[0].hDevice).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    PHIDP_PREPARSED_DATA data = nullptr;
    ASSERT_TRUE(HidD_GetPreparsedData(file, &data));
    HIDP_CAPS caps = {};
    ASSERT_EQ(HidP_GetCaps(data, &caps), HIDP_STATUS_SUCCESS);
    // 128 buttons at most; the inverted X is dropped; Y's full range fits unsigned.
    EXPECT_EQ(caps.NumberInputDataIndices, 128 + 1);
    HIDP_VALUE_CAPS values[1];
    USHORT n = 1;
    ASSERT_EQ(HidP_GetValueCaps(HidP_Input, values, &n, data), HIDP_STATUS_SUCCESS);
    // LogicalMax is a signed LONG, so the full width is stored as -1; the cast compares the bits
    // as unsigned.
    EXPECT_EQ(ULONG(values[0].LogicalMax), 0xFFFFFFFFu);
    HidD_FreePreparsedData(data);
    CloseHandle(file);
}

namespace
{
// The fake node: reads come from a pipe, queries from a table.
int g_PipeRead = -1;
// When not zero, FakeOpen fails with this errno. It is shared by the tests in the process, so a
// test that sets it puts it back to 0.
int g_OpenErrno = 0;

int FakeOpen(const char* path, int)
{
    if (g_OpenErrno != 0)
    {
        errno = g_OpenErrno;
        return -1;
    }
    // A duplicate is handed out so that closing a stream leaves the test's own read end open for
    // the next opening. It shares the pipe's O_NONBLOCK flag. For other paths the comma expression
    // sets errno and yields -1.
    return std::strstr(path, "/fake/event7") != nullptr ? dup(g_PipeRead) : (errno = ENOENT, -1);
}

// Answers the evdev queries by request number, since several of them encode an axis, an event type
// or a buffer length in the request itself.
int FakeIoctl(int, unsigned long request, void* argument)
{
    const unsigned long type = _IOC_TYPE(request), nr = _IOC_NR(request);
    if (type != 'E')
        return errno = EINVAL, -1;
    if (request == EVIOCGID)
    {
        auto* id = static_cast<input_id*>(argument);
        id->vendor = 0x0A0B;
        id->product = 0x0C0D;
        return 0;
    }
    // Only the number is compared: the full request also carries the caller's buffer length, which
    // the fake cannot know.
    if (nr == _IOC_NR(EVIOCGNAME(0)))
    {
        std::strcpy(static_cast<char*>(argument), "Fake Pad");
        return 8;
    }
    // The axis code is added to 0x40, so this range covers every axis; each gets the same range
    // and value.
    if (nr >= 0x40 && nr < 0x40 + ABS_CNT) // EVIOCGABS
    {
        auto* info = static_cast<input_absinfo*>(argument);
        *info = {};
        info->minimum = 0;
        info->maximum = 255;
        info->value = 128;
        return 0;
    }
    if (nr >= 0x20 && nr < 0x20 + EV_CNT) // EVIOCGBIT
    {
        unsigned char* bits = static_cast<unsigned char*>(argument);
        // The buffer length is taken from the request. Clearing it first means that event types
        // not handled below report no capabilities, yet still succeed.
        std::memset(bits, 0, _IOC_SIZE(request));
        // Bit n sits in byte n / 8 at position n % 8: BTN_A, 0x130 or 304, is bit 0 of byte 38.
        auto set = [&](unsigned bit) { bits[bit / 8] |= 1 << (bit % 8); };
        // Number 0x20 asks which event types exist; 0x20 plus a type asks for the codes of that
        // type.
        if (nr == 0x20)
        {
            set(EV_KEY);
            set(EV_ABS);
        }
        else if (nr == 0x20 + EV_KEY)
        {
            set(BTN_A);
            set(BTN_B);
        }
        else if (nr == 0x20 + EV_ABS)
            set(ABS_X);
        return 0;
    }
    return errno = EINVAL, -1;
}

long FakeRead(int descriptor, void* buffer, unsigned long size) { return long(read(descriptor, buffer, size)); }
int FakeClose(int descriptor) { return close(descriptor); }
bool FakeList(const char*, std::vector<std::string>& names)
{
    // Only event7 is an event node. The bare "event" has no number and must be skipped like the
    // rest.
    names = {".", "..", "event7", "js0", "mouse0", "event"};
    return true;
}

const EvdevSystemCalls kFakeCalls = {FakeOpen, FakeIoctl, FakeRead, FakeClose, FakeList};

// Writes whole kernel records with a zero timestamp. It returns void because the ASSERT macros
// need that; a failed one leaves only this helper, not the calling test.
void WriteEvents(int descriptor, std::initializer_list<HidSourceEvent> events)
{
    for (const HidSourceEvent& e : events)
    {
        input_event record = {};
        record.type = e.type;
        record.code = e.code;
        record.value = e.value;
        ASSERT_EQ(write(descriptor, &record, sizeof(record)), ssize_t(sizeof(record)));
    }
}
} // namespace

TEST(HidEvdevSource, ReadsAFakeNodeThroughItsSystemCalls)
{
    int fds[2];
    // Non-blocking, because the source is expected to read an idle node as "no events"; a blocking
    // pipe would hang the first Read below.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    g_PipeRead = fds[0];
    g_OpenErrno = 0;
    std::unique_ptr<HidDeviceSource> source = CreateEvdevSource(&kFakeCalls, "/fake");
    std::vector<HidSourceDescription> devices;
    DWORD error = 0;
    ASSERT_TRUE(source->List(devices, error));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].node, "event7");
    EXPECT_EQ(devices[0].name, "Fake Pad");
    EXPECT_EQ(devices[0].vendor, 0x0A0B);
    EXPECT_EQ(devices[0].keys, (std::vector<uint16_t>{BTN_A, BTN_B}));
    ASSERT_EQ(devices[0].axes.size(), 1u);
    EXPECT_EQ(devices[0].axes[0].maximum, 255);
    EXPECT_EQ(devices[0].axes[0].value, 128);

    std::unique_ptr<HidEventStream> stream = source->Open("event7", error);
    ASSERT_NE(stream, nullptr);
    HidSourceEvent events[8];
    // The pipe is empty but its writer is open: zero events, not an error.
    EXPECT_EQ(stream->Read(events, 8, error), 0);
    WriteEvents(fds[1], {{EV_KEY, BTN_B, 1}, {EV_ABS, ABS_X, 7}, {EV_SYN, SYN_REPORT, 0}});
    ASSERT_EQ(stream->Read(events, 8, error), 3);
    EXPECT_EQ(events[0].code, BTN_B);
    EXPECT_EQ(events[1].value, 7);
    EXPECT_EQ(events[2].type, EV_SYN);
    // The writer gone: the device is gone.
    close(fds[1]);
    // With the only write end closed, the pipe reports end of file, which the stream must turn
    // into a lost device instead of zero events.
    EXPECT_EQ(stream->Read(events, 8, error), -1);
    EXPECT_EQ(error, DWORD(ERROR_DEVICE_NOT_CONNECTED));
    stream.reset();

    // Names that are not event nodes never reach open.
    EXPECT_EQ(source->Open("../event7", error), nullptr);
    // Two errno values share one result: a node that never existed and one that has vanished both
    // count as not connected.
    const std::pair<int, DWORD> errors[] = {
        {EACCES, ERROR_ACCESS_DENIED}, {ENOENT, ERROR_DEVICE_NOT_CONNECTED}, {ENODEV, ERROR_DEVICE_NOT_CONNECTED}};
    for (const auto& [code, expected] : errors)
    {
        g_OpenErrno = code;
        EXPECT_EQ(source->Open("event7", error), nullptr);
        EXPECT_EQ(error, expected) << code;
        // An unreadable node is not listed.
        ASSERT_TRUE(source->List(devices, error));
        // The vector still held event7 from the first List on the first pass, so an empty result
        // also shows that List replaces its contents.
        EXPECT_TRUE(devices.empty());
    }
    g_OpenErrno = 0;
    close(fds[0]);
}

// A node passes only if its name is "event" plus digits and its path is exactly that name directly
// under /dev/input. Both are checked together: event8 with the name event7 is refused though each
// is valid alone.
TEST(HidEvdevSource, AcceptsOnlyEventNodesOfTheDeviceFolder)
{
    struct Case
    {
        const char* devnode;
        const char* sysname;
        bool accepted;
    };
    const Case cases[] = {
        {"/dev/input/event7", "event7", true},    {"/dev/input/event12", "event12", true},
        {"/dev/input/js0", "js0", false},         {"/dev/input/mouse0", "mouse0", false},
        {"/dev/input/event", "event", false},     {"/dev/input/../event7", "../event7", false},
        {"/dev/input/event7x", "event7x", false}, {"/tmp/input/event7", "event7", false},
        {"/dev/inputs/event7", "event7", false},  {"/dev/input/sub/event7", "event7", false},
        {"/dev/input/event8", "event7", false},   {nullptr, "event7", false}, // an input device without a node
        {"/dev/input/event7", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptedEvdevNode(c.devnode, c.sysname), c.accepted)
            << (c.devnode ? c.devnode : "(null)") << " " << (c.sysname ? c.sysname : "(null)");
}

// The machine may lack /dev/input, sysfs or a udev daemon: the source still
// lists without error, keeps one change descriptor and invents no changes.
TEST(HidEvdevSource, TheSystemSourceStartsQuietlyWithoutDevices)
{
    std::unique_ptr<HidDeviceSource> source = CreateEvdevSource(nullptr, "/dev/input");
    // Starts with one blank entry, which List must replace; left in place, its empty node name
    // would fail the check below.
    std::vector<HidSourceDescription> devices(1);
    DWORD error = 0;
    ASSERT_TRUE(source->List(devices, error));
    for (const HidSourceDescription& device : devices)
        EXPECT_TRUE(IsAcceptedEvdevNode(("/dev/input/" + device.node).c_str(), device.node.c_str())) << device.node;
    // Real devices may be present where the tests run, so an empty list is demanded only when the
    // folder does not exist.
    if (access("/dev/input", F_OK) != 0)
    {
        EXPECT_TRUE(devices.empty());
    }
    // A negative descriptor is accepted, for machines that cannot report changes, but repeated
    // calls must give the same answer.
    const int descriptor = source->ChangeDescriptor();
    EXPECT_EQ(source->ChangeDescriptor(), descriptor);
    if (descriptor >= 0)
    {
        EXPECT_EQ(fcntl(descriptor, F_GETFL) & O_NONBLOCK, O_NONBLOCK); // the loop drains it without blocking
    }
    // Seeded with a name that is not acceptable, so the loop fails if TakeChanges appends or
    // leaves the vector untouched.
    std::vector<std::pair<std::string, bool>> changes = {{"js0", true}};
    source->TakeChanges(changes);
    for (const auto& [node, arrived] : changes)
        EXPECT_TRUE(IsAcceptedEvdevNode(("/dev/input/" + node).c_str(), node.c_str())) << node << arrived;
}

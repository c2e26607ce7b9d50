// Runs a fuzzed device description and event sequence through the HID
// layer over the scripted source: opening, capabilities, overlapped reads
// and HidP_GetData. The input is: a button count byte, a flags byte (bit 0:
// the buttons start at BTN_GAMEPAD, else BTN_MISC), an axis count byte (low
// 5 bits), per axis a code byte and minimum, maximum and value (int32, little
// endian), then events of 7 bytes each (type byte: 0 SYN, 1 KEY, else ABS;
// code u16; value int32). Checks that every report is the report length,
// that HidP_GetData succeeds within the maximum data list length, and that
// every value lies in its capability's logical range (a hat's null state
// just past it). Built with
// VELKA_HID_REPORT_SEEDS it is instead the seed writer:  VelkaHidReportSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <linux/input.h>
#include <string>
#include <vector>

#include "External/HID/HidSource.h"
#include "Fuzz/SeedFiles.h"

#ifdef VELKA_HID_REPORT_SEEDS
namespace
{
void PutInt32(std::string& out, int32_t value)
{
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.append(bytes, 4);
}

std::string EncodeDevice(uint8_t buttons, bool gamepad, const std::vector<HidSourceAxis>& axes, const std::vector<HidSourceEvent>& events)
{
    std::string out;
    out += char(buttons);
    out += char(gamepad ? 1 : 0);
    out += char(axes.size());
    for (const HidSourceAxis& axis : axes)
    {
        out += char(axis.code);
        PutInt32(out, axis.minimum);
        PutInt32(out, axis.maximum);
        PutInt32(out, axis.value);
    }
    for (const HidSourceEvent& e : events)
    {
        out += char(e.type == EV_SYN ? 0 : e.type == EV_KEY ? 1 : 2);
        out += char(e.code & 0xFF);
        out += char(e.code >> 8);
        PutInt32(out, e.value);
    }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::vector<HidSourceAxis> stick = {
        {ABS_X, -32768, 32767, 0}, {ABS_Y, -32768, 32767, 0}, {ABS_HAT0X, -1, 1, 0}, {ABS_HAT0Y, -1, 1, 0}};
    const std::vector<HidSourceAxis> console = {
        {ABS_X, -32768, 32767, 0}, {ABS_Z, 0, 255, 0}, {ABS_RZ, 0, 255, 0}, {ABS_HAT0X, -1, 1, 0}, {ABS_HAT0Y, -1, 1, 0}};
    const std::vector<HidSourceAxis> odd = {
        {ABS_X, 100, -100, 0}, {ABS_Y, INT32_MIN, INT32_MAX, 0}, {ABS_RX, 5, 5, 5}, {ABS_THROTTLE, 0, 65536, 0}};
    const std::vector<HidSourceEvent> report = {{EV_KEY, BTN_A, 1},      {EV_ABS, ABS_X, 32767}, {EV_ABS, ABS_HAT0X, -1},
                                                {EV_SYN, SYN_REPORT, 0}, {EV_KEY, BTN_A, 0},     {EV_SYN, SYN_REPORT, 0}};
    bool ok = true;
    ok &= WriteSeedFile(argv[1], "stick", EncodeDevice(12, true, stick, report));
    ok &= WriteSeedFile(argv[1], "console", EncodeDevice(11, true, console, report));
    ok &= WriteSeedFile(argv[1], "odd", EncodeDevice(255, false, odd, {{EV_ABS, ABS_Y, INT32_MIN}, {EV_SYN, SYN_REPORT, 0}}));
    ok &= WriteSeedFile(argv[1], "keyboard", EncodeDevice(0, false, {}, {{EV_KEY, KEY_A, 1}, {EV_SYN, SYN_REPORT, 0}}));
    return ok ? 0 : 1;
}
#else
#include <cstdlib>

#include "External/HID/Hid.h"
#include "External/HID/TestSupport/ScriptedHidSource.h"

namespace
{
int32_t TakeInt32(const uint8_t*& data, size_t& size)
{
    int32_t value = 0;
    if (size >= 4)
    {
        std::memcpy(&value, data, 4);
        data += 4;
        size -= 4;
    }
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    HidSourceDescription device;
    device.node = "event0";
    device.name = "Fuzz";
    const uint16_t first = (data[1] & 1) ? BTN_GAMEPAD : BTN_MISC;
    for (int b = 0; b < data[0]; ++b)
        device.keys.push_back(uint16_t(first + b));
    const int axes = data[2] & 31;
    data += 3;
    size -= 3;
    for (int a = 0; a < axes && size >= 13; ++a)
    {
        HidSourceAxis axis;
        axis.code = uint16_t(data[0] & 0x3F);
        ++data;
        --size;
        axis.minimum = TakeInt32(data, size);
        axis.maximum = TakeInt32(data, size);
        axis.value = TakeInt32(data, size);
        device.axes.push_back(axis);
    }
    std::vector<HidSourceEvent> events;
    while (size >= 7)
    {
        const uint16_t type = data[0] == 0 ? EV_SYN : data[0] == 1 ? EV_KEY : EV_ABS;
        const uint16_t code = uint16_t(data[1] | (data[2] << 8));
        data += 3;
        size -= 3;
        events.push_back({type, code, TakeInt32(data, size)});
    }

    ScriptedHidSource source;
    source.Plug(device, false);
    SetHidDeviceSource(&source);
    HANDLE file = CreateFileW(u"\\\\?\\HID#VID_0000&PID_0000#event0#{4d1e55b2-f16f-11cf-88cb-001111000030}", GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        abort();
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    HIDP_CAPS caps = {};
    if (!HidD_GetPreparsedData(file, &preparsed) || HidP_GetCaps(preparsed, &caps) != HIDP_STATUS_SUCCESS)
        abort();
    std::vector<HIDP_VALUE_CAPS> values(caps.NumberInputValueCaps);
    USHORT valueCount = caps.NumberInputValueCaps;
    if (HidP_GetValueCaps(HidP_Input, values.data(), &valueCount, preparsed) != HIDP_STATUS_SUCCESS)
        abort();
    const ULONG maximum = HidP_MaxDataListLength(HidP_Input, preparsed);
    std::vector<HIDP_DATA> list(maximum + 1);
    std::vector<char> report(caps.InputReportByteLength);
    source.Push("event0", events);
    OVERLAPPED overlapped = {};
    for (size_t guard = 0; guard <= events.size() + 1; ++guard)
    {
        DWORD bytes = 0;
        if (!ReadFile(file, report.data(), DWORD(report.size()), &bytes, &overlapped))
            break;
        if (bytes != report.size())
            abort();
        ULONG count = maximum;
        if (HidP_GetData(HidP_Input, list.data(), &count, preparsed, report.data(), ULONG(report.size())) != HIDP_STATUS_SUCCESS ||
            count > maximum)
            abort();
        for (ULONG i = 0; i < count; ++i)
        {
            const int v = int(list[i].DataIndex) - int(caps.NumberInputDataIndices - caps.NumberInputValueCaps);
            if (v < 0)
                continue;
            if (v >= int(values.size()))
                abort();
            // A hat's null state (centred) is the value past its range.
            const HIDP_VALUE_CAPS& cap = values[size_t(v)];
            const ULONG limit = ULONG(cap.LogicalMax) + (cap.NotRange.Usage == 0x39 ? 1 : 0);
            if (list[i].RawValue > limit)
                abort();
        }
    }
    CancelIo(file);
    HidD_FreePreparsedData(preparsed);
    CloseHandle(file);
    SetHidDeviceSource(nullptr);
    return 0;
}
#endif

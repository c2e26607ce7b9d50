// HID layer: the HID view of an evdev device and its input reports.
// Real: usages from the evdev codes, reports of the whole state at each
// SYN_REPORT, HidP_GetData's item lists. Fake: the report layout is the
// layer's own (an id byte, the button bits, 32-bit values), not a
// descriptor the device sent; one hat from HAT0X/HAT0Y.
#include "External/HID/HidView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <linux/input.h>

namespace hid
{
namespace
{
bool HasKeyIn(const HidSourceDescription& description, uint16_t first, uint16_t last)
{
    for (uint16_t key : description.keys)
        if (key >= first && key <= last)
            return true;
    return false;
}

// The result points into description.axes, so it holds only while that vector is unchanged; null
// means the device lacks the axis.
const HidSourceAxis* FindAxis(const HidSourceDescription& description, uint16_t code)
{
    for (const HidSourceAxis& axis : description.axes)
        if (axis.code == code)
            return &axis;
    return nullptr;
}

struct AxisUsage
{
    uint16_t code;
    USHORT page;
    USHORT usage;
};

// Table order is the order in which BuildHidView appends values, so moving a row shifts the data
// indices and report offsets of the axes after it.
constexpr AxisUsage kAxisUsages[] = {
    {ABS_X, 1, 0x30},  {ABS_Y, 1, 0x31},        {ABS_Z, 1, 0x32},      {ABS_RX, 1, 0x33},    {ABS_RY, 1, 0x34},
    {ABS_RZ, 1, 0x35}, {ABS_THROTTLE, 2, 0xBB}, {ABS_RUDDER, 2, 0xBA}, {ABS_WHEEL, 1, 0x38},
};

// Maps a trigger's own range onto 0..32767, rounding down: 128 in 0..255 gives 16447. The early
// return keeps an empty or inverted range away from the division and from std::clamp, which needs
// ordered bounds.
uint32_t ScaledTrigger(int32_t value, int32_t minimum, int32_t maximum)
{
    if (maximum <= minimum)
        return 0;
    const int64_t clamped = std::clamp<int64_t>(value, minimum, maximum);
    return uint32_t((clamped - minimum) * 32767 / (int64_t(maximum) - minimum));
}

uint32_t RawOf(const HidValue& value, const HidViewState& state)
{
    switch (value.source)
    {
    case ValueSource::Axis:
    {
        // State holds values as the device sent them, possibly out of range. Without the clamp, a
        // value below the minimum would wrap to a huge unsigned number.
        const int64_t clamped = std::clamp<int64_t>(state.abs[value.code], value.minimum, value.maximum);
        return uint32_t(clamped - value.minimum);
    }
    case ValueSource::Hat: return uint32_t(HatFromAxes(state.abs[ABS_HAT0X], state.abs[ABS_HAT0Y]));
    case ValueSource::Triggers:
        // Both released gives 32767, left fully pressed 0, right fully pressed 65534. Equal pulls
        // cancel out, so both fully pressed reads 32767 again.
        return uint32_t(32767 + int32_t(ScaledTrigger(state.abs[value.code2], value.minimum2, value.maximum2)) -
                        int32_t(ScaledTrigger(state.abs[value.code], value.minimum, value.maximum)));
    }
    return 0;
}
} // namespace

int HatFromAxes(int32_t x, int32_t y)
{
    // Only the sign counts, so hats reporting -1..1 or wider ranges behave alike. Example: x = 1,
    // y = -1 picks row 0, column 2, which is 1 (up and right).
    const int sx = x < 0 ? -1 : x > 0 ? 1 : 0;
    const int sy = y < 0 ? -1 : y > 0 ? 1 : 0;
    // Rows by y (up, centre, down), columns by x (left, centre, right).
    static const int kHats[3][3] = {{7, 0, 1}, {6, 8, 2}, {5, 4, 3}};
    return kHats[sy + 1][sx + 1];
}

// left and right are written only when the result is true; BuildHidView passes them in as 0 and
// reads them only for an XInput pad.
bool IsXInputPad(const HidSourceDescription& description, uint16_t& left, uint16_t& right)
{
    if (!HasKeyIn(description, BTN_GAMEPAD, BTN_GAMEPAD + 0xF))
        return false;
    // With BRAKE and GAS, Z and RZ are the right stick.
    if (FindAxis(description, ABS_BRAKE) != nullptr && FindAxis(description, ABS_GAS) != nullptr)
    {
        left = ABS_BRAKE;
        right = ABS_GAS;
        return true;
    }
    if (FindAxis(description, ABS_Z) != nullptr && FindAxis(description, ABS_RZ) != nullptr)
    {
        left = ABS_Z;
        right = ABS_RZ;
        return true;
    }
    return false;
}

// The order built here is a contract: a button's place in buttonKeys is its report bit and data
// index, and values follow in the order they are pushed. WriteHidReport and ReadHidReport both
// depend on it, so they must be given the same view.
void BuildHidView(const HidSourceDescription& description, HidView& view)
{
    view = {};
    view.productName = description.name;
    if (HasKeyIn(description, BTN_GAMEPAD, BTN_GAMEPAD + 0xF))
        view.usage = 5;
    else if (HasKeyIn(description, BTN_JOYSTICK, BTN_JOYSTICK + 0xF))
        view.usage = 4;
    else if (!description.keys.empty())
        view.usage = 6;
    // Keyboards' letters are not buttons; controllers' buttons start at BTN_MISC.
    for (uint16_t key : description.keys)
        if (key >= BTN_MISC && key < kKeyCodes && view.buttonKeys.size() < kMaxButtons)
            view.buttonKeys.push_back(key);
    uint16_t left = 0, right = 0;
    view.xinput = IsXInputPad(description, left, right);
    for (const AxisUsage& usage : kAxisUsages)
    {
        // The two trigger axes are left out here because they appear once, as the combined value
        // added after this loop.
        if (view.xinput && (usage.code == left || usage.code == right))
            continue;
        const HidSourceAxis* axis = FindAxis(description, usage.code);
        // An inverted range has no sensible reading.
        if (axis == nullptr || axis->maximum < axis->minimum)
            continue;
        HidValue value;
        value.usagePage = usage.page;
        value.usage = usage.usage;
        // A console pad's right stick is Rx and Ry whichever codes carry it.
        if (view.xinput && left == ABS_BRAKE && (usage.code == ABS_Z || usage.code == ABS_RZ))
            value.usage = usage.code == ABS_Z ? 0x33 : 0x34;
        value.logicalMin = 0;
        // Raw values count from zero, matching the subtraction in RawOf: an axis of -128..127 is
        // announced as 0..255.
        value.logicalMax = LONG(uint32_t(int64_t(axis->maximum) - axis->minimum));
        value.code = usage.code;
        value.minimum = axis->minimum;
        value.maximum = axis->maximum;
        view.values.push_back(value);
    }
    if (view.xinput)
    {
        // Neither pointer can be null, since IsXInputPad returned true only after finding both
        // axes.
        const HidSourceAxis* l = FindAxis(description, left);
        const HidSourceAxis* r = FindAxis(description, right);
        HidValue value;
        value.usage = 0x32;
        value.logicalMin = 0;
        value.logicalMax = 65534;
        value.source = ValueSource::Triggers;
        value.code = left;
        value.minimum = l->minimum;
        value.maximum = l->maximum;
        value.code2 = right;
        value.minimum2 = r->minimum;
        value.maximum2 = r->maximum;
        view.values.push_back(value);
    }
    if (FindAxis(description, ABS_HAT0X) != nullptr && FindAxis(description, ABS_HAT0Y) != nullptr)
    {
        HidValue value;
        value.usage = 0x39;
        value.logicalMin = 0;
        // The centred hat reports 8, deliberately outside 0..7, so a reader can tell it from a
        // direction.
        value.logicalMax = 7;
        value.source = ValueSource::Hat;
        view.values.push_back(value);
    }
    // Id byte, button bits rounded up to whole bytes, four bytes per value: 11 buttons and 6
    // values make 1 + 2 + 24 = 27.
    view.reportLength = USHORT(1 + (view.buttonKeys.size() + 7) / 8 + 4 * view.values.size());
}

void InitializeHidViewState(const HidView&, const HidSourceDescription& description, HidViewState& state)
{
    state = {};
    // Evdev sends an axis only when it changes, so without these starting values an untouched
    // stick would read as 0 rather than its real position.
    for (const HidSourceAxis& axis : description.axes)
        if (axis.code < kAbsCodes)
            state.abs[axis.code] = axis.value;
}

// Returns true only at SYN_REPORT, when the state is consistent and a report can be written;
// earlier events just accumulate. Key repeats (value 2) count as pressed.
bool ApplyHidEvent(const HidView&, HidViewState& state, const HidSourceEvent& event)
{
    if (event.type == EV_KEY && event.code < kKeyCodes)
        state.keys[event.code] = event.value != 0;
    else if (event.type == EV_ABS && event.code < kAbsCodes)
        state.abs[event.code] = event.value;
    return event.type == EV_SYN && event.code == SYN_REPORT;
}

// The buffer must hold view.reportLength bytes. Button 10 lands in bit 2 of the second button
// byte; the id byte stays 0.
void WriteHidReport(const HidView& view, const HidViewState& state, char* report)
{
    std::memset(report, 0, view.reportLength);
    char* bits = report + 1;
    for (size_t b = 0; b < view.buttonKeys.size(); ++b)
        if (state.keys[view.buttonKeys[b]])
            bits[b / 8] = char(bits[b / 8] | (1 << (b % 8)));
    char* values = bits + (view.buttonKeys.size() + 7) / 8;
    for (size_t i = 0; i < view.values.size(); ++i)
    {
        const uint32_t raw = RawOf(view.values[i], state);
        // Copied bytewise because the offset is rarely a multiple of four; ReadHidReport copies
        // back the same way, in host byte order.
        std::memcpy(values + 4 * i, &raw, 4);
    }
}

NTSTATUS ReadHidReport(const HidView& view, const char* report, HIDP_DATA* list, ULONG& length)
{
    const unsigned char* bits = reinterpret_cast<const unsigned char*>(report + 1);
    const size_t buttonBytes = (view.buttonKeys.size() + 7) / 8;
    // Each value takes an entry, whereas a button takes one only while pressed.
    ULONG needed = ULONG(view.values.size());
    // Bits past the last button do not count, whoever made the report.
    const unsigned lastMask = view.buttonKeys.size() % 8 == 0 ? 0xFFu : (1u << (view.buttonKeys.size() % 8)) - 1;
    for (size_t i = 0; i < buttonBytes; ++i)
        needed += ULONG(__builtin_popcount(i + 1 == buttonBytes ? bits[i] & lastMask : bits[i]));
    // Nothing is written to the list on this path; a null list thus serves as a size query.
    if (list == nullptr || length < needed)
    {
        length = needed;
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    ULONG n = 0;
    // Clearing the lowest set bit each round yields ascending indices: 0x05 gives buttons 0 and 2.
    for (size_t i = 0; i < buttonBytes; ++i)
        for (unsigned byte = bits[i]; byte != 0; byte &= byte - 1)
        {
            const size_t b = i * 8 + size_t(__builtin_ctz(byte));
            // Matches lastMask in the count, so the list never gets more entries than were checked
            // for. Later bits in this byte are higher still, hence break.
            if (b >= view.buttonKeys.size())
                break;
            // On covers one byte of the union, so the entry is zeroed first to keep stale bytes
            // out of RawValue.
            list[n] = {};
            list[n].DataIndex = USHORT(b);
            list[n].On = TRUE;
            ++n;
        }
    const char* values = report + 1 + (view.buttonKeys.size() + 7) / 8;
    for (size_t i = 0; i < view.values.size(); ++i)
    {
        list[n] = {};
        list[n].DataIndex = USHORT(view.buttonKeys.size() + i);
        std::memcpy(&list[n].RawValue, values + 4 * i, 4);
        ++n;
    }
    length = n;
    return HIDP_STATUS_SUCCESS;
}

// The node name keeps two identical devices apart. Ids are padded to four hex digits (0x12 becomes
// 0012), and snprintf cuts the path at 255 characters.
std::string MakeHidDevicePath(const HidSourceDescription& description, bool xinput)
{
    char path[256];
    std::snprintf(path, sizeof(path), "\\\\?\\HID#VID_%04X&PID_%04X%s#%s#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  unsigned(description.vendor), unsigned(description.product), xinput ? "&IG_00" : "", description.node.c_str());
    return path;
}
} // namespace hid

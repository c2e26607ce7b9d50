#pragma once
// HID layer, inside: the HID view of an evdev device (usages, the report
// layout) and the assembly of its input reports from events. Any thread
// that owns the objects; no allocation after BuildHidView.
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "External/HID/Hid.h"

namespace hid
{
constexpr size_t kMaxButtons = 128;
constexpr size_t kKeyCodes = 0x300;
constexpr size_t kAbsCodes = 0x40;

enum class ValueSource : uint8_t
{
    Axis,
    Hat,
    Triggers
};

struct HidValue
{
    USHORT usagePage = 1;
    USHORT usage = 0;
    LONG logicalMin = 0;
    LONG logicalMax = 0;
    ValueSource source = ValueSource::Axis;
    // Axis: the code and its range. Triggers: left (code, min, max) and
    // right (code2, min2, max2).
    uint16_t code = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    uint16_t code2 = 0;
    int32_t minimum2 = 0;
    int32_t maximum2 = 0;
};

struct HidView
{
    USHORT usagePage = 1;
    USHORT usage = 0;
    bool xinput = false;
    std::string productName;
    std::vector<uint16_t> buttonKeys;
    std::vector<HidValue> values;
    USHORT reportLength = 1;
};

struct HidViewState
{
    std::bitset<kKeyCodes> keys;
    int32_t abs[kAbsCodes] = {};
};

// A pad of the console kind: BTN_GAMEPAD and two analogue triggers.
bool IsXInputPad(const HidSourceDescription& description, uint16_t& left, uint16_t& right);
void BuildHidView(const HidSourceDescription& description, HidView& view);
void InitializeHidViewState(const HidView& view, const HidSourceDescription& description, HidViewState& state);
// True when the event completes a report (SYN_REPORT).
bool ApplyHidEvent(const HidView& view, HidViewState& state, const HidSourceEvent& event);
void WriteHidReport(const HidView& view, const HidViewState& state, char* report);
NTSTATUS ReadHidReport(const HidView& view, const char* report, HIDP_DATA* list, ULONG& length);
std::string MakeHidDevicePath(const HidSourceDescription& description, bool xinput);
// 0 up, clockwise to 7; 8 centred.
int HatFromAxes(int32_t x, int32_t y);
} // namespace hid

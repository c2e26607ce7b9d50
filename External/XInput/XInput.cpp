// XInput layer: XInputGetState and the two module entries (see XInput.h
// for what is real; no vibration or capabilities).
#include "External/XInput/XInput.h"

#include <algorithm>
#include <array>
#include <linux/input.h>
#include <memory>
#include <string>
#include <vector>

#include "External/HID/HidSource.h"
#include "External/HID/HidView.h"
#include "External/Win32/Modules.h"

namespace xinput
{
namespace
{
// Turns evdev pad events into XInput state, polled from the caller's thread with no thread of its
// own. XInputGetState drains the pending events of the pad at the asked index, searches for
// devices if that index is empty, and then computes buttons, triggers and sticks from the stored
// raw values. The pads sit in one static array whose position is the user index, so a pad keeps
// its index until its stream fails or the layer is reset.
constexpr DWORD kUsers = 4;

// One connected device. The raw key and axis values are kept in state and scaled only when asked
// for.
struct Pad
{
    std::string node;
    std::unique_ptr<HidEventStream> stream;
    HidSourceDescription description;
    hid::HidViewState state;
    // Axis codes of the two triggers, filled in by hid::IsXInputPad. They also tell XInputGetState
    // which axes carry the right stick.
    uint16_t left = 0;
    uint16_t right = 0;
    // Grows by one for each batch read that held a key or axis event, and starts at 0 for a newly
    // found pad.
    DWORD packet = 0;
};

std::array<std::unique_ptr<Pad>, kUsers>& Pads()
{
    static std::array<std::unique_ptr<Pad>, kUsers> pads;
    return pads;
}

const HidSourceAxis* AxisOf(const HidSourceDescription& description, uint16_t code)
{
    for (const HidSourceAxis& axis : description.axes)
        if (axis.code == code)
            return &axis;
    return nullptr;
}

bool Drain(Pad& pad);

// Pads that went away free their index; pads not yet held go to the free
// indices in discovery order.
void RefreshPads()
{
    auto& pads = Pads();
    // Comes before the listing so that the index of a pad that has gone can be given out again in
    // this same pass. It also reads the waiting events of the pads that stay, which can raise
    // their packet numbers.
    for (auto& pad : pads)
        if (pad != nullptr && !Drain(*pad))
            pad.reset();
    std::vector<HidSourceDescription> devices;
    DWORD error = 0;
    if (!GetHidDeviceSource().List(devices, error))
        return;
    for (const HidSourceDescription& device : devices)
    {
        uint16_t left = 0, right = 0;
        if (!hid::IsXInputPad(device, left, right))
            continue;
        // A node already held is skipped; otherwise one device would take a second index.
        if (std::any_of(pads.begin(), pads.end(), [&](const auto& p) { return p != nullptr && p->node == device.node; }))
            continue;
        auto slot = std::find(pads.begin(), pads.end(), nullptr);
        if (slot == pads.end())
            return;
        auto pad = std::make_unique<Pad>();
        pad->stream = GetHidDeviceSource().Open(device.node, error);
        // A device that cannot be opened or described takes no index, and the slot stays free for
        // the next device in the list. It is tried again on a later refresh.
        if (pad->stream == nullptr || !pad->stream->Describe(pad->description, error))
            continue;
        pad->node = device.node;
        pad->left = left;
        pad->right = right;
        hid::HidView view;
        // Built from the description read through the opened stream, not from the listing entry.
        // The view is needed only to initialise the state and is not kept.
        hid::BuildHidView(pad->description, view);
        hid::InitializeHidViewState(view, pad->description, pad->state);
        *slot = std::move(pad);
    }
}

// False when the pad went away.
bool Drain(Pad& pad)
{
    HidSourceEvent events[64];
    // Limits one call to 1024 reads of 64 events, 65536 in all, so a device that keeps sending
    // cannot hold the caller here. What remains is read by the next call.
    for (int guard = 0; guard < 1024; ++guard)
    {
        DWORD error = 0;
        const int count = pad.stream->Read(events, 64, error);
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        bool changed = false;
        // Other types, such as the EV_SYN markers, change no value and do not raise the packet
        // number.
        for (int i = 0; i < count; ++i)
            if (events[i].type == EV_KEY || events[i].type == EV_ABS)
            {
                hid::ApplyHidEvent(hid::HidView(), pad.state, events[i]);
                changed = true;
            }
        if (changed)
            ++pad.packet;
    }
    return true;
}

// Scales an axis linearly from its own range to 0-255, rounding down: 512 in 0..1023 gives 127. An
// axis that is missing or has an empty range reads 0, which also avoids a division by zero.
uint8_t Trigger(const Pad& pad, uint16_t code)
{
    const HidSourceAxis* axis = AxisOf(pad.description, code);
    if (axis == nullptr || axis->maximum <= axis->minimum)
        return 0;
    const int64_t value = std::clamp<int64_t>(pad.state.abs[code], axis->minimum, axis->maximum);
    return uint8_t((value - axis->minimum) * 255 / (int64_t(axis->maximum) - axis->minimum));
}

// Scales an axis linearly from its own range to -32768..32767. For 0 in -512..511 this is 512 *
// 65535 / 1023 - 32768 = 31, so the middle of an even-sized range is not exactly 0. The 64-bit
// arithmetic keeps the product from overflowing.
int16_t Thumb(const Pad& pad, uint16_t code, bool invert)
{
    const HidSourceAxis* axis = AxisOf(pad.description, code);
    if (axis == nullptr || axis->maximum <= axis->minimum)
        return 0;
    const int64_t value = std::clamp<int64_t>(pad.state.abs[code], axis->minimum, axis->maximum);
    int64_t scaled = (value - axis->minimum) * 65535 / (int64_t(axis->maximum) - axis->minimum) - 32768;
    // evdev's Y grows downwards; XInput's upwards.
    if (invert)
        scaled = -1 - scaled;
    return int16_t(std::clamp<int64_t>(scaled, -32768, 32767));
}

uint16_t Buttons(const Pad& pad)
{
    static const std::pair<uint16_t, uint16_t> kButtons[] = {
        {BTN_A, XINPUT_GAMEPAD_A},
        {BTN_B, XINPUT_GAMEPAD_B},
        {BTN_X, XINPUT_GAMEPAD_X},
        {BTN_Y, XINPUT_GAMEPAD_Y},
        {BTN_TL, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {BTN_TR, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {BTN_SELECT, XINPUT_GAMEPAD_BACK},
        {BTN_START, XINPUT_GAMEPAD_START},
        {BTN_THUMBL, XINPUT_GAMEPAD_LEFT_THUMB},
        {BTN_THUMBR, XINPUT_GAMEPAD_RIGHT_THUMB},
    };
    uint16_t bits = 0;
    for (const auto& [code, bit] : kButtons)
        if (pad.state.keys[code])
            bits |= bit;
    // Only the sign of the hat axes counts, and negative y is up. One axis cannot set two opposite
    // directions, but both axes together give a diagonal.
    const int32_t x = pad.state.abs[ABS_HAT0X], y = pad.state.abs[ABS_HAT0Y];
    if (y < 0)
        bits |= XINPUT_GAMEPAD_DPAD_UP;
    if (y > 0)
        bits |= XINPUT_GAMEPAD_DPAD_DOWN;
    if (x < 0)
        bits |= XINPUT_GAMEPAD_DPAD_LEFT;
    if (x > 0)
        bits |= XINPUT_GAMEPAD_DPAD_RIGHT;
    return bits;
}

// The registration below passes a count of 1, which has to match the number of entries here.
const Win32ModuleExport kExports[] = {
    {"XInputGetState", reinterpret_cast<FARPROC>(&XInputGetState)},
};
} // namespace
} // namespace xinput

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) noexcept
{
    if (userIndex >= xinput::kUsers || state == nullptr)
        return ERROR_BAD_ARGUMENTS;
    try
    {
        auto& pads = xinput::Pads();
        if (pads[userIndex] != nullptr && !xinput::Drain(*pads[userIndex]))
            pads[userIndex].reset();
        // Also reached right after a lost pad was dropped, so a waiting device can take the index
        // in the same call. Polling an empty index therefore lists the devices every time.
        if (pads[userIndex] == nullptr)
            xinput::RefreshPads();
        xinput::Pad* pad = pads[userIndex].get();
        if (pad == nullptr)
            return ERROR_DEVICE_NOT_CONNECTED;
        state->dwPacketNumber = pad->packet;
        state->Gamepad.wButtons = xinput::Buttons(*pad);
        state->Gamepad.bLeftTrigger = xinput::Trigger(*pad, pad->left);
        state->Gamepad.bRightTrigger = xinput::Trigger(*pad, pad->right);
        state->Gamepad.sThumbLX = xinput::Thumb(*pad, ABS_X, false);
        state->Gamepad.sThumbLY = xinput::Thumb(*pad, ABS_Y, true);
        // Triggers on Z and RZ leave the right stick on RX and RY; with triggers elsewhere the
        // stick is read from Z and RZ.
        const bool zTriggers = pad->left == ABS_Z;
        state->Gamepad.sThumbRX = xinput::Thumb(*pad, zTriggers ? ABS_RX : ABS_Z, false);
        state->Gamepad.sThumbRY = xinput::Thumb(*pad, zTriggers ? ABS_RY : ABS_RZ, true);
        return ERROR_SUCCESS;
    }
    catch (...)
    {
        // The function is noexcept, so an exception leaving it would end the process. Any
        // exception, whatever its cause, is reported with this one code.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

void InstallXInputModules() noexcept
{
    Win32RegisterModule("xinput1_3.dll", xinput::kExports, 1);
    Win32RegisterModule("xinput9_1_0.dll", xinput::kExports, 1);
}

// Destroying the pads closes their streams and frees all indices. The next XInputGetState with a
// valid index then searches the current source afresh, with packet numbers starting at 0.
void XInputTestReset() noexcept
{
    for (auto& pad : xinput::Pads())
        pad.reset();
}

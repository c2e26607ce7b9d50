#pragma once
// XInput layer: XInputGetState over the HID layer's device source, offered
// as the modules "xinput1_3.dll" and "xinput9_1_0.dll" of the Win32 layer.
// Real: user indices 0-3 go to the source's pads of the console kind
// (BTN_GAMEPAD and two analogue triggers) in discovery order, an index
// keeping its pad while it stays connected; triggers scaled to 0-255 from
// their ranges, sticks to -32768..32767, the face, shoulder, thumb, start
// and back buttons and the hat as the d-pad; the packet number grows with
// every change read.
// Fake: no vibration, battery, capabilities or keystroke calls.
//
// Threading: the message loop's thread. Errors: Win32 codes
// (ERROR_DEVICE_NOT_CONNECTED for an index without a pad,
// ERROR_BAD_ARGUMENTS for an index above 3 or no state).
#include <cstdint>

#include "External/Win32/WinTypes.h"

#ifndef ERROR_DEVICE_NOT_CONNECTED
#define ERROR_DEVICE_NOT_CONNECTED 1167L
#endif
#ifndef ERROR_BAD_ARGUMENTS
#define ERROR_BAD_ARGUMENTS 160L
#endif

struct XINPUT_GAMEPAD
{
    uint16_t wButtons;
    uint8_t bLeftTrigger;
    uint8_t bRightTrigger;
    int16_t sThumbLX;
    int16_t sThumbLY;
    int16_t sThumbRX;
    int16_t sThumbRY;
};

struct XINPUT_STATE
{
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};

#define XINPUT_GAMEPAD_DPAD_UP 0x0001
#define XINPUT_GAMEPAD_DPAD_DOWN 0x0002
#define XINPUT_GAMEPAD_DPAD_LEFT 0x0004
#define XINPUT_GAMEPAD_DPAD_RIGHT 0x0008
#define XINPUT_GAMEPAD_START 0x0010
#define XINPUT_GAMEPAD_BACK 0x0020
#define XINPUT_GAMEPAD_LEFT_THUMB 0x0040
#define XINPUT_GAMEPAD_RIGHT_THUMB 0x0080
#define XINPUT_GAMEPAD_LEFT_SHOULDER 0x0100
#define XINPUT_GAMEPAD_RIGHT_SHOULDER 0x0200
#define XINPUT_GAMEPAD_A 0x1000
#define XINPUT_GAMEPAD_B 0x2000
#define XINPUT_GAMEPAD_X 0x4000
#define XINPUT_GAMEPAD_Y 0x8000

typedef DWORD (*XInputGetStateFunction)(DWORD userIndex, XINPUT_STATE* state);

DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state) noexcept;

// Registers the two modules with the Win32 layer (again is harmless).
void InstallXInputModules() noexcept;
// Tests: forget every pad (after the source changed).
void XInputTestReset() noexcept;

#pragma once
// XInput controllers: the run-time link to XInputGetState that gives
// XInput pads their two triggers as separate joystick axes.
// Threading: main thread only. Errors: a missing library or entry point is
// said on the console once per load and only removes the trigger axes.
#include <cstdint>

#include "External/Win32/WinTypes.h"

struct XINPUT_STATE;

bool LoadXInput();
void UnloadXInput();
bool IsXInputLoaded();
// XInputGetState when loaded, else ERROR_DEVICE_NOT_CONNECTED with the
// state untouched.
DWORD GetXInputState(DWORD userIndex, XINPUT_STATE* state);
// The marker the system puts in an XInput pad's HID path: "IG_" or "ig_".
bool IsXInputDevicePath(const char16_t* path);
// The first user index 0-3 not in the claimed bits whose pad answers.
bool FindFreeXInputUserIndex(uint32_t claimed, int& userIndex);

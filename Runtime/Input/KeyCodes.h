#pragma once
// Key codes 0..569 and their fixed names: keyboard keys, mouse buttons
// 0..6 (323..329), buttons of any joystick (330..349) and of joysticks
// 1..11 (350 + 20 (J - 1) + B). Names are exact, case-sensitive strings.
// Threading: main thread; the map lives between InitializeKeyNames and
// CleanupKeyNames (the input manager's class callbacks). Errors: unknown
// names answer 0, unknown codes (negative or above 569) the empty name.
#include "Runtime/Core/Containers/VelkaStr.h"

inline constexpr int kKeyCodeCount = 570;
inline constexpr int kFirstMouseButtonKey = 323;
inline constexpr int kFirstAnyJoystickButtonKey = 330;
inline constexpr int kFirstJoystickButtonKey = 350;

// The table's name of a code, empty for unnamed and out-of-range codes.
const char* KeyCodeName(int code);
int StringToKey(const VelkaStr& name);
VelkaStr KeyToString(int code);

void InitializeKeyNames();
void CleanupKeyNames();

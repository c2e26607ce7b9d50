#pragma once
// What the input layer asks of the player shell above it: the screen
// manager's size, DPI, window and window mapping, and the player's pause
// state. The player's wiring fills every entry.
// Threading: the table is set on the main thread at start-up and shutdown.
// Errors: none; each entry says what a null one answers.
#include "External/Win32/WinTypes.h"
#include "Runtime/Core/Utilities/HookTable.h"

struct InputHooks
{
    // The screen's size in pixels (null: 0 x 0).
    void (*getScreenSize)(int* width, int* height) = nullptr;
    // The screen's DPI (null: 0, and taps then have no radius).
    float (*getScreenDPI)() = nullptr;
    // The screen manager's window (null: none).
    HWND (*getScreenWindow)() = nullptr;
    // Client pixels to screen pixels: offset, then scale (null: 0 and 1).
    void (*getWindowMapping)(float* offsetX, float* offsetY, float* scaleX, float* scaleY) = nullptr;
    // The player's pause state is "paused" (null: never).
    bool (*isPlayerPaused)() = nullptr;
};

inline constexpr HookEntry kInputHookEntries[] = {
    VELKA_HOOK(InputHooks, getScreenSize),    VELKA_HOOK(InputHooks, getScreenDPI),   VELKA_HOOK(InputHooks, getScreenWindow),
    VELKA_HOOK(InputHooks, getWindowMapping), VELKA_HOOK(InputHooks, isPlayerPaused),
};
static_assert(HookEntriesCoverTable(kInputHookEntries, sizeof(InputHooks)));

const InputHooks& GetInputHooks();
void SetInputHooks(const InputHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(InputHooks, GetInputHooks, SetInputHooks);

// The hooks' answers, with the null defaults.
void GetInputScreenSize(int& width, int& height);
float GetInputScreenDPI();
HWND GetInputScreenWindow();
bool IsInputPlayerPaused();

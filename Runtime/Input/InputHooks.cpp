/*
 * Answers the input layer's questions through one process-wide function table, testing the entry
 * for null on each call so that queries also work while the table is empty.
 */
#include "Runtime/Input/InputHooks.h"

namespace
{
InputHooks s_InputHooks;
}

const InputHooks& GetInputHooks() { return s_InputHooks; }
void SetInputHooks(const InputHooks& hooks) { s_InputHooks = hooks; }

void GetInputScreenSize(int& width, int& height)
{
    // Set before the test, so the caller's variables are defined even without a hook.
    width = height = 0;
    if (s_InputHooks.getScreenSize != nullptr)
        s_InputHooks.getScreenSize(&width, &height);
}

float GetInputScreenDPI() { return s_InputHooks.getScreenDPI != nullptr ? s_InputHooks.getScreenDPI() : 0.0f; }
HWND GetInputScreenWindow() { return s_InputHooks.getScreenWindow != nullptr ? s_InputHooks.getScreenWindow() : nullptr; }
bool IsInputPlayerPaused() { return s_InputHooks.isPlayerPaused != nullptr && s_InputHooks.isPlayerPaused(); }

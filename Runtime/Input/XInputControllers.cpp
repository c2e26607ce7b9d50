/*
 * Links to XInputGetState at run time, so the program has no load-time dependency on an XInput
 * DLL. The module handle and the function pointer are shared state: loading sets both or leaves
 * both null, and the functions that call through the pointer test it first. Until a load succeeds,
 * state queries report a disconnected device and the index search finds nothing.
 */
#include "Runtime/Input/XInputControllers.h"

#include <string_view>

#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "External/XInput/XInput.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
HMODULE s_XInputLibrary = nullptr;
XInputGetStateFunction s_XInputGetState = nullptr;
} // namespace

bool LoadXInput()
{
    // A repeated load ends here, so the DLL's reference count rises once and a single UnloadXInput
    // balances it.
    if (s_XInputGetState != nullptr)
        return true;
    s_XInputLibrary = LoadLibraryA("xinput1_3.dll");
    if (s_XInputLibrary == nullptr)
    {
        printf_console("XInput1_3.dll not found. Trying XInput9_1_0.dll instead...\n");
        s_XInputLibrary = LoadLibraryA("xinput9_1_0.dll");
        if (s_XInputLibrary == nullptr)
        {
            printf_console("XInput9_1_0.dll not found either. XInput-based controllers will not have full functionality.\n");
            return false;
        }
    }
    s_XInputGetState = reinterpret_cast<XInputGetStateFunction>(GetProcAddress(s_XInputLibrary, "XInputGetState"));
    if (s_XInputGetState == nullptr)
    {
        printf_console("XInputGetState not found in the XInput DLL.\n");
        // Gives the module back so that a failed load leaves both statics null and a later call
        // starts from the beginning.
        FreeLibrary(s_XInputLibrary);
        s_XInputLibrary = nullptr;
        return false;
    }
    return true;
}

void UnloadXInput()
{
    s_XInputGetState = nullptr;
    if (s_XInputLibrary != nullptr)
        FreeLibrary(s_XInputLibrary);
    s_XInputLibrary = nullptr;
}

bool IsXInputLoaded() { return s_XInputGetState != nullptr; }

DWORD GetXInputState(DWORD userIndex, XINPUT_STATE* state)
{
    if (s_XInputGetState == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    return s_XInputGetState(userIndex, state);
}

bool IsXInputDevicePath(const char16_t* path)
{
    if (path == nullptr)
        return false;
    const std::u16string_view text(path);
    return text.find(u"IG_") != std::u16string_view::npos || text.find(u"ig_") != std::u16string_view::npos;
}

bool FindFreeXInputUserIndex(uint32_t claimed, int& userIndex)
{
    if (s_XInputGetState == nullptr)
        return false;
    for (int index = 0; index < 4; ++index)
    {
        // Bit n stands for user index n: with claimed = 0b0101, indices 0 and 2 are skipped and 1
        // is asked first.
        if (claimed & (1u << index))
            continue;
        XINPUT_STATE state = {};
        if (s_XInputGetState(DWORD(index), &state) == ERROR_SUCCESS)
        {
            // Written only on success; when false is returned, the caller's value is unchanged.
            userIndex = index;
            return true;
        }
    }
    return false;
}

/*
 * Connects the managed Display calls to the shell's display functions. Where a call uses its
 * index, DisplayIndex first turns a value that no int can hold into -1; a plain cast would turn
 * 4294967297 into display 1. One macro list pairs each managed name with its function and expands
 * into kDisplayBindings, which is then added to or removed from the core slot as a whole.
 */
#include "Platform/Windows/PlayerShell/DisplayBindings.h"

#include <cstdint>

#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Runtime/Mono/InternalCalls.h"

namespace
{
// The managed side passes the index as a pointer-sized value; anything
// outside int's range is no display either.
int DisplayIndex(intptr_t display) { return display >= 0 && display <= INT32_MAX ? int(display) : -1; }

// One function answers both the system and the rendering size.
void Display_GetSystemExtImpl(intptr_t display, int* width, int* height) { GetDisplaySystemSize(DisplayIndex(display), width, height); }

void Display_GetRenderingBuffersImpl(intptr_t, void*, void*) {}

void Display_SetRenderingResolutionImpl(intptr_t, int, int) {}

void Display_ActivateDisplayImpl(intptr_t display, int width, int height, int refreshRate)
{
    ActivateDisplay(DisplayIndex(display), width, height, refreshRate);
}

bool Display_SetParamsImpl(intptr_t display, int width, int height, int x, int y)
{
    return SetDisplayParams(DisplayIndex(display), width, height, x, y);
}

// 0 with the outputs as they were when no active display holds the point.
int Display_RelativeMouseAtImpl(int x, int y, int* relativeX, int* relativeY)
{
    // The locals keep a miss from touching the caller's outputs, either of which may be null.
    int atX = x;
    int atY = y;
    const int index = DisplayAtPoint(x, y, &atX, &atY);
    if (index < 0)
        return 0;
    if (relativeX != nullptr)
        *relativeX = atX;
    if (relativeY != nullptr)
        *relativeY = atY;
    return index;
}
} // namespace

// The strings are lookup names and must match the managed methods exactly; the list is undefined
// again after its single expansion.
#define VELKA_DISPLAY_BINDINGS_LIST(X)                                                       \
    X("VelkaEngine.Display::GetSystemExtImpl", Display_GetSystemExtImpl)                     \
    X("VelkaEngine.Display::GetRenderingExtImpl", Display_GetSystemExtImpl)                  \
    X("VelkaEngine.Display::GetRenderingBuffersImpl", Display_GetRenderingBuffersImpl)       \
    X("VelkaEngine.Display::SetRenderingResolutionImpl", Display_SetRenderingResolutionImpl) \
    X("VelkaEngine.Display::ActivateDisplayImpl", Display_ActivateDisplayImpl)               \
    X("VelkaEngine.Display::SetParamsImpl", Display_SetParamsImpl)                           \
    X("VelkaEngine.Display::RelativeMouseAtImpl", Display_RelativeMouseAtImpl)
VELKA_INTERNAL_CALL_TABLE(kDisplayBindings, VELKA_DISPLAY_BINDINGS_LIST)
#undef VELKA_DISPLAY_BINDINGS_LIST

void AddDisplayInternalCalls() { AddCoreInternalCallTable(kDisplayCoreSlot, &kDisplayBindings); }

// Has to name the same slot and table as AddDisplayInternalCalls.
void RemoveDisplayInternalCalls() { RemoveCoreInternalCallTable(kDisplayCoreSlot, &kDisplayBindings); }

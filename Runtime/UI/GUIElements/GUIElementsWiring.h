#pragma once
// The GUI elements' entries in the lower libraries' hook tables: the GUI
// layer step of a camera's render loop.
// Threading: installed on the main thread at start-up.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

std::span<const HookRow> GUIElementsHookRows();

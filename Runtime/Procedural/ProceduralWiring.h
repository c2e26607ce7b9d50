#pragma once
// The entries of lower libraries' hook tables that procedural materials
// answer: a renderer's copy of a procedural material, the texture reloads
// and the loading services (load counter, pending generations and their
// main-thread update). Installing twice is harmless; uninstalling clears what
// installing set. Main thread, at start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

std::span<const HookRow> ProceduralHookRows();

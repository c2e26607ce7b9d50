#pragma once
// The entries of lower libraries' hook tables that procedural materials
// answer: a renderer's copy of a procedural material. Installing twice is
// harmless; uninstalling clears what installing set. Main thread, at
// start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

std::span<const HookRow> ProceduralHookRows();

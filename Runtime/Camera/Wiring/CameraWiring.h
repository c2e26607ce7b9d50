#pragma once
// The camera's installer: the rows of the camera table (CameraHooks.h) that
// the camera libraries answer, the entries of lower libraries' tables they
// answer, and the render loop's player services (RenderLoopPlayerServices.h).
// It sits above every camera library, since its rows name their functions.
// Threading: main thread, at start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

// The camera libraries' rows: the entries of their own table and of lower
// libraries' tables they answer, with the render loop's player services.
std::span<const HookRow> CameraHookRows();

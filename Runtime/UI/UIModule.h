#pragma once
// The "UI" module: its registration function, which the player stores in
// the module manager's table, adds four callbacks: an empty set-up, the
// registration of the canvas classes, the canvas scripts' internal calls
// and an empty clean-up. The canvas manager and its frame hooks come up
// with the Canvas class's initialisation and go with its cleanup.
// Threading: main thread, during start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

void RegisterModule_UI();
// CanvasRenderer, CanvasGroup and Canvas, in that order.
void RegisterUIModuleClasses();
// VelkaEngine.CanvasGroup, .CanvasRenderer, .Canvas and .RectTransformUtility.
void RegisterUIInternalCalls();
// The canvases' steps of a camera rendered on demand, for the camera's
// table, and the managed reapply of a rect transform's driven properties.
std::span<const HookRow> UIHookRows();

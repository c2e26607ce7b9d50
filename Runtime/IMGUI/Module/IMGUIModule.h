#pragma once
// The "IMGUI" module: its registration function adds a set-up that installs
// the IIMGUI object and makes the GUI manager (which writes the GUIRepaint
// and GUIInput loop slots), the GUI's script calls, and a clean-up that
// undoes both. The
// module has no classes.
// Threading: main thread, during start-up and shutdown.
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

void RegisterModule_IMGUI();
void SetupIMGUIModule();
void CleanupIMGUIModule();
// Every table of the module, in order: Event, GUI, GUILayoutUtility,
// GUISettings, then the style, GUIUtility and GUIClip tables.
void RegisterIMGUIInternalCalls();
void RegisterEventBindings();
void RegisterGUIBindings();
void RegisterGUILayoutUtilityBindings();
void RegisterGUISettingsBindings();

#pragma once
// The IMGUI module's script-call tables beyond the GUI's own, each
// registered by the module's register-internal-calls callback in this
// order after the event, GUI, layout and settings tables.
// Threading: main thread, during start-up.

void RegisterGUIStyleStateBindings();
void RegisterRectOffsetBindings();
void RegisterGUIStyleBindings();
void RegisterGUIUtilityBindings();
void RegisterGUIClipBindings();

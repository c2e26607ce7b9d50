#pragma once
// The registrars of the GUI style, style state, rect offset, GUIUtility and
// GUIClip tables, which the IMGUI module's register-internal-calls callback
// runs after its event and GUI tables.
// Threading: main thread, while the internal calls are registered.
void RegisterGUIStyleStateBindings();
void RegisterRectOffsetBindings();
void RegisterGUIStyleBindings();
void RegisterGUIUtilityBindings();
void RegisterGUIClipBindings();

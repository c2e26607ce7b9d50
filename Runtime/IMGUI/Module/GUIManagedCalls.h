#pragma once
// The few managed methods of the engine assembly that the native GUI calls,
// looked up by name in "VelkaEngine.dll" once per loaded engine image. With
// no scripting runtime loaded each call does nothing (false, null).
// Threading: main thread only.
struct MonoObject;

void MakeManagedMasterEventCurrent();
// GUIUtility.BeginGUI(skinMode, instanceID, layoutMode).
void CallManagedBeginGUI(int skinMode, int instanceID, int layoutMode);
// GUIUtility.EndGUI(layoutMode).
void CallManagedEndGUI(int layoutMode);
// GUIUtility.EndGUIFromException(exception): true when it dealt with it.
bool CallManagedEndGUIFromException(MonoObject* exception);
// SendMouseEvents.SetMouseMoved().
void CallManagedSetMouseMoved();
// GUI.CallWindowDelegate(function, id, skin, forceRect, width, height,
// style); a throw goes to EndGUIFromException and is logged unless handled.
void CallManagedWindowDelegate(MonoObject* function, int id, MonoObject* skin, int forceRect, float width, float height, MonoObject* style);

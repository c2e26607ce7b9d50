#pragma once
// Stand-ins for the constructors, finalizers and name of the managed
// GUIStyle and RectOffset, which the IMGUI module registers in the player:
// programs that run the scripting runtime without that module still make
// and read style fields. Registered the same way as the module's, so a
// program that also registers the module's calls sees no difference.
// Threading: main thread, before or while the runtime starts.

void RegisterStyleValueCallsForTests();

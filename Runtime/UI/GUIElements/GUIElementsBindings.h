#pragma once
// The internal calls of VelkaEngine.GUIElement, VelkaEngine.GUILayer and
// VelkaEngine.GUITexture.
// Threading: main thread (the runtime's internal-call registration).
// Errors: null or destroyed objects raise NullReferenceException.

struct InternalCallTable;
// The table of the core registrar list's GUI element slot.
extern const InternalCallTable kGUIElementsBindings;
// Registers that table alone (tests without the scene management library).
void RegisterGUIElementsInternalCalls();

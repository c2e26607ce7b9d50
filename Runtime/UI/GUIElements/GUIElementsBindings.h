#pragma once
// The internal calls of VelkaEngine.GUIElement, VelkaEngine.GUILayer and
// VelkaEngine.GUITexture, and Graphics.DrawTexture, which draws as they do.
// Threading: main thread (the runtime's internal-call registration).
// Errors: null or destroyed objects raise NullReferenceException.

struct InternalCallTable;
// The table of the core registrar list's GUI element slot.
extern const InternalCallTable kGUIElementsBindings;
// Graphics.DrawTexture, in the graphics slot.
extern const InternalCallTable kGUIElementsGraphicsBindings;
// Registers those tables alone (tests without the scene management library).
void RegisterGUIElementsInternalCalls();

#pragma once
// The internal calls of VelkaEngine.GUIElement, VelkaEngine.GUILayer and
// VelkaEngine.GUITexture.
// Threading: main thread (the runtime's internal-call registration).
// Errors: null or destroyed objects raise NullReferenceException.

void RegisterGUIElementsInternalCalls();

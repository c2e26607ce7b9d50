#pragma once
// The player loop's mouse-event step: the managed
// SendMouseEvents.DoSendMouseEvents, which sends the OnMouse* messages to the
// objects under the mouse (GUI elements, 3D and 2D colliders), and the
// internal call through which it casts the mouse ray at the 3D colliders
// (IRaycast).
//
// Threading: main thread only.
// Errors: a throw of the managed step or of a handler is logged and the frame
// goes on; without 3D physics the ray hits nothing.
#include "Runtime/Mono/MonoTypes.h"

class Ray;

// The step: nothing at all while no script component handles a mouse
// message (MonoBehaviour::GetMouseListenerCount), so a game without such
// handlers casts no ray.
void SendMouseEventsToScripts(int skipRenderTextureCameras);

// SendMouseEvents.INTERNAL_CALL_HitGameObject: the wrapper of the game object
// the ray hits first within distance, or null.
MonoObject* SendMouseEvents_HitGameObject(const Ray* ray, float distance, int layerMask);

// Registers that internal call (with the physics module's own).
void RegisterMouseEventInternalCalls();

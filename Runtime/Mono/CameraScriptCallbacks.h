#pragma once
// The scripts' side of a camera's cull and render, as entries of the camera
// library's hooks (rows of MonoHookRows): the managed Camera's static
// "FireOnPreCull", "FireOnPreRender" and "FireOnPostRender" (which call the
// onPreCull, onPreRender and onPostRender delegates with the camera), and a
// script component's "OnRenderObject" from the render manager's list.
// Threading: main thread only.
// Errors: without a scripting runtime nothing is called; a script's throw is
// logged and the frame goes on.
class Camera;
class Object;

void FireCameraOnPreCull(Camera& camera);
void FireCameraOnPreRender(Camera& camera);
void FireCameraOnPostRender(Camera& camera);
// The behaviour is a script component (others are passed over).
void InvokeBehaviourRenderObject(Object& behaviour);

#pragma once
// VelkaEngine.CullingGroup: the script's own spheres culled with a target
// camera, over the camera library's culling groups. The managed object holds
// the native group in m_Ptr until Dispose; the group holds a weak handle to
// the managed object (for its events) and a pinned handle to the sphere
// array. Registered with the engine's own internal calls, which also install
// the culling groups' scripting hooks.
// Threading: main thread (the calls run from managed code on it; events are
// sent on it after the cull).
// Errors: a disposed group (null m_Ptr) raises the null-reference
// exception; the culling group library logs the rest; a group finalized
// without Dispose logs "Culling group was not disposed. ...".
void RegisterCullingGroupInternalCalls();
// The camera library's culling-group table: events to scripts and the
// scripts' pinned sphere arrays (part of InstallMonoHooks).
void InstallCullingGroupScriptingHooks();
void UninstallCullingGroupScriptingHooks();

#pragma once
// VelkaEngine.CullingGroup: the script's own spheres culled with a target
// camera, over the camera library's culling groups. The managed object holds
// the native group in m_Ptr until Dispose; the group holds a weak handle to
// the managed object (for its events) and a pinned handle to the sphere
// array. Registered with the engine's own internal calls; the camera table's
// culling-group entries are filled by the rows below.
// Threading: main thread (the calls run from managed code on it; events are
// sent on it after the cull).
// Errors: a disposed group (null m_Ptr) raises the null-reference
// exception; the culling group library logs the rest; a group finalized
// without Dispose logs "Culling group was not disposed. ...".
#include <span>

#include "Runtime/Core/Utilities/HookTable.h"

struct InternalCallTable;
extern const InternalCallTable kCullingGroupBindings;
// The camera table's culling-group entries: events to scripts and the
// scripts' pinned sphere arrays (installed with the scripting hooks).
std::span<const HookRow> CullingGroupScriptingHookRows();

#pragma once
// Loads by path for scripts (VelkaEngine.Resources.Load and LoadAll) over the
// resource manager's catalogue: each candidate's dependencies are loaded
// first (scripts before the rest), then the object is taken when its managed
// class is the requested one or derives from it; a game object stands in
// for its first component of that type. The player has no procedural
// textures, so a search has no generation to wait for afterwards.
//
// Threading: main thread (the calls run from managed code on it).
// Errors: the internal calls raise ArgumentException "Input path is null."
// (LoadAll) and NullReferenceException "(null)" for a missing type; an entry
// whose object cannot be loaded is skipped; no match is null or an empty
// array. Without a resource manager nothing is found.
#include <string_view>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoTypes.h"

class LoadObjectsOperation;

namespace Resources
{
// The first match among the entries stored under the path (A-Z lowered),
// in their stored order, or null. systemType must not be null.
MonoObject* Load(std::string_view path, MonoObject* systemType);
// Every match at or under the folder path, in key order, as an array of
// VelkaEngine.Object. systemType must not be null.
MonoArray* LoadAll(std::string_view path, MonoObject* systemType);
}

// The resource manager's entries for the path (all of them when empty),
// with their dependencies, loaded on the preload thread. Without entries
// the operation is complete at once and nothing is queued. The caller
// holds one reference.
LoadObjectsOperation* LoadResourceAsync(const VelkaStr& path);
// The built-in resource of that path whose class is the managed type's
// native class, as its managed wrapper, when the wrapper's class is the
// type (a System.Type object) or a subclass of it; null otherwise. An empty
// path raises ArgumentException "Invalid path" (called from managed code).
MonoObject* GetBuiltinResourceForScript(MonoObject* systemType, const VelkaStr& path);

// VelkaEngine.Resources and VelkaEngine.TextAsset (whose text ends at its
// first zero byte, while its bytes are all of it).
struct InternalCallTable;
extern const InternalCallTable kResourcesBindings;
extern const InternalCallTable kTextAssetBindings;

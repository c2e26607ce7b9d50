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

#include "Runtime/Mono/MonoTypes.h"

namespace Resources
{
// The first match among the entries stored under the path (A-Z lowered),
// in their stored order, or null. systemType must not be null.
MonoObject* Load(std::string_view path, MonoObject* systemType);
// Every match at or under the folder path, in key order, as an array of
// VelkaEngine.Object. systemType must not be null.
MonoArray* LoadAll(std::string_view path, MonoObject* systemType);
}

struct InternalCallTable;
extern const InternalCallTable kResourcesBindings;

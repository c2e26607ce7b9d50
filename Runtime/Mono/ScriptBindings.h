#pragma once
// The internal calls of VelkaEngine.ScriptableObject: creation by class
// name, by type and by a script's own new. Registered with the engine's own
// internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: a dead or null object raises NullReferenceException.
struct InternalCallTable;
extern const InternalCallTable kScriptSystemInfoBindings;

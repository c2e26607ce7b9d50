#pragma once
// The internal calls behind the engine assembly's object bindings: Object
// (name, Destroy, DestroyImmediate, FindObjectsOfType, UnloadAsset),
// Component.gameObject, Behaviour.enabled, GameObject.activeSelf and
// SetActive, ScriptableObject creation. Registered with the engine's own
// internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: a dead or null object raises NullReferenceException.
struct InternalCallTable;
extern const InternalCallTable kScriptSystemInfoBindings;
extern const InternalCallTable kScriptResourcesBindings;

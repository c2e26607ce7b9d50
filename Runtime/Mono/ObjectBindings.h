#pragma once
// VelkaEngine.Object, Component, GameObject and Behaviour: names, finding
// and destroying objects, component queries, tags, layers, activation,
// messages by name and the enabled state of behaviours.
// Threading: main thread (the calls run from managed code on it).
// Errors: an instance call on a null or destroyed object raises the bare
// null-reference exception (Destroy, DestroyImmediate and ToString accept
// null); a null tag raises "Tag: tag name is null.", an unknown one the
// engine exception "Tag: %s is not defined."; a detached component's
// transform raises "The component is not attached to any game object!".
struct InternalCallTable;
extern const InternalCallTable kObjectBindings;
extern const InternalCallTable kComponentBindings;
extern const InternalCallTable kGameObjectBindings;
extern const InternalCallTable kBehaviourBindings;

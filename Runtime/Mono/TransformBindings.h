#pragma once
// VelkaEngine.Transform over the scene's Transform: local and world
// placement, the hierarchy (parent, children, sibling order, search by
// path), direction and point conversions, rotations and LookAt.
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed Transform raises the bare null-reference
// exception; a child index out of range raises the engine exception
// "Transform child out of bounds". A setter given a NaN or infinite value
// stores nothing and logs the first time that setter sees one.
struct InternalCallTable;
extern const InternalCallTable kTransformBindings;

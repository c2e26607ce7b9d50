#pragma once
// VelkaEngine.GeometryUtility (frustum planes of a matrix, bounds against
// planes) and the occlusion components' fields. Registered with the core
// internal calls (the graphics slot).
// Threading: main thread (the calls run from managed code on it).
// Errors: a plane array shorter than six, or none, raises the argument
// exception "The planes array must hold at least 6 planes." and nothing is
// written; a null or destroyed component raises the null-reference
// exception.
struct InternalCallTable;
extern const InternalCallTable kGeometryGraphicsBindings;

#pragma once
// VelkaEngine.LayerMask and VelkaEngine.SortingLayer (the tag manager's
// layer and sorting-layer names), VelkaEngine.Gradient (a managed holder of
// a native gradient) and VelkaEngine.Gizmos (no drawing in this player).
// Threading: main thread (the calls run from managed code on it).
// Errors: a gradient without its native value raises NullReferenceException
// "GetRef"; bad key arrays and layer indices are logged and change nothing.
struct InternalCallTable;
extern const InternalCallTable kLayerMaskBindings;
extern const InternalCallTable kSortingLayerBindings;
extern const InternalCallTable kGradientBindings;
extern const InternalCallTable kGizmosBindings;

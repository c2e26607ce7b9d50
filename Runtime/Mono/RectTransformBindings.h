#pragma once
// VelkaEngine.RectTransform: anchors, anchored position, size and pivot of a
// rect transform, and its rect; VelkaEngine.RuntimeUndo, whose calls do
// nothing in a player.
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed rect transform raises NullReferenceException; a
// value within the setters' tolerance of the stored one changes nothing.
struct InternalCallTable;
extern const InternalCallTable kRectTransformBindings;
extern const InternalCallTable kRuntimeUndoBindings;

#pragma once
// VelkaEngine.LODGroup: a script reads and sets the levels of detail of an
// LODGroup component (up to 8 levels, finest first, each a screen-relative
// height, a fade width and its renderers), its reference point, size, fade
// mode and enabled state, forces a level, and sets the global cross-fade
// duration of the LOD group manager.
// Threading: main thread (the calls run from managed code on it).
// Errors: a missing component raises the null-reference exception; a
// duration <= 0 raises "Duration must be positive."; the camera library logs
// the rest (too many levels, heights that grow, a forced level out of range).
struct InternalCallTable;
extern const InternalCallTable kLODGroupBindings;

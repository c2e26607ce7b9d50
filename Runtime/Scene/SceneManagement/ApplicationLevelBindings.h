#pragma once
// The scene-loading half of VelkaEngine.Application: the loaded level, and
// loading and unloading levels of the build (or of a loaded asset bundle)
// by name or build index. Its table joins the core list's Application slot.
// Threading: main thread (the scene manager's).
// Errors: a scene that cannot be resolved is logged by the scene manager
// and answers null or false.
struct InternalCallTable;
extern const InternalCallTable kApplicationLevelBindings;

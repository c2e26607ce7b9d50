#pragma once
// VelkaEngine.DynamicGI over the realtime GI runtime manager and the
// lightmap settings' GI settings. Registered with the core internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: without a manager the manager's calls do nothing and answer false
// (UpdateEnvironment still recomputes the ambient probe); without lightmap
// settings the scale and threshold read 0 and writes are dropped; a null
// renderer for UpdateMaterialsForRenderer raises the null-reference
// exception, one for SetEmissive finds no renderer and changes nothing.
struct InternalCallTable;
extern const InternalCallTable kDynamicGIBindings;
extern const InternalCallTable kGIDebugVisualisationBindings;

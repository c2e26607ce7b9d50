#pragma once
// VelkaEngine.MaterialPropertyBlock and VelkaEngine.GL. A managed block's
// first field holds a reference-counted native block that the bindings
// create, fill, read and release; renderers and command buffers copy what
// it holds. GL draws immediate-mode geometry through the device's immediate
// buffer and keeps three save stacks of the device's matrices (world, view
// and projection, 16 deep).
// Registered with the engine's own internal calls (the graphics table).
// Threading: main thread; a block's release also runs from the finalizer
// thread, hence its atomic count.
// Errors: a block without a native object raises the null-reference
// exception "GetRef"; a missing texture logs "Invalid argument for ..." and
// changes nothing; an unknown GL.Begin mode raises the engine exception
// "Invalid mode for GL.Begin"; the stacks log their overflow and underflow;
// a plug-in event without a callback is logged and not issued.
#include "Runtime/Mono/MonoTypes.h"

class MaterialPropertyBlock;
struct InternalCallTable;
extern const InternalCallTable kImmediateDrawingGraphicsBindings;

// The native block of a managed one; null for a null block or one without.
MaterialPropertyBlock* GetScriptMaterialPropertyBlock(MonoObject* block);

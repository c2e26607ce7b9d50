#pragma once
// VelkaEngine.MaterialPropertyBlock: the managed block's first field holds a
// reference-counted native block that the bindings create, fill, read and
// release; renderers and command buffers copy what it holds.
// Registered with the engine's own internal calls (the graphics table).
// Threading: main thread; the release also runs from the finalizer thread,
// hence the atomic count.
// Errors: a block without a native object raises the null-reference
// exception "GetRef"; a missing texture logs "Invalid argument for ..." and
// changes nothing.
#include "Runtime/Mono/MonoTypes.h"

class MaterialPropertyBlock;
struct InternalCallTable;
extern const InternalCallTable kMaterialPropertyBlockGraphicsBindings;

// The native block of a managed one; null for a null block or one without.
MaterialPropertyBlock* GetScriptMaterialPropertyBlock(MonoObject* block);

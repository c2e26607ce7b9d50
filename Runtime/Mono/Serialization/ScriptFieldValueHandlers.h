#pragma once
// Field handlers for engine value types (vectors, quaternions, rectangles,
// matrices, bounds, colours, layer masks) and for references to engine
// objects, single and as array or list elements; the field selector asks
// here for the rows it does not handle itself.
//
// References: a stored reference is put into a field only when the object's
// wrapper is of the field's (or element's) class or derives from it; any
// other object leaves null there, with a warning naming the field.
// Threading and errors: as for every field handler (the transfer's thread,
// with the runtime attached; bad data gives defaults, never a stop).
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"

// kind is the transfer kind code of TransferCommandKey; array picks the
// element handler. Null when the value class is none of these types;
// references is set for the handlers that the remapping list keeps.
SerializationCommandHandler SelectEngineValueHandler(int kind, bool array, ScriptingFieldDescription& description, bool& references);

// The bytes an engine value field's handler of the native-order streamed
// kinds moves when the value is stored exactly as it lies in memory (every
// type but the matrix); 0 for any other handler.
int EngineValueBlockSize(SerializationCommandHandler handler);

// "PPtr<$Name>" for a class, "PPtr<$>" without one; any name length.
VelkaStr ScriptReferenceTypeName(MonoClass* klass);

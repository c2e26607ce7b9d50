#pragma once
// Field handlers for the wrapper classes RectOffset, Gradient, AnimationCurve
// and GUIStyle, single and as array or list elements. A wrapper object owns a
// native value (see ScriptWrapperBindings.h); the handlers move whole values
// between it and the stream through a temporary, so a read that fails half
// way never leaves a half-filled value in a field.
//
// A null field is written as the type's default value and stays null; a
// read creates the object (running its constructor) only when something
// was read. GUIStyle objects hear "InternalOnAfterDeserialize" after every
// read and every reference remapping.
// Threading and errors: as for every field handler (the transfer's thread,
// with the runtime attached; bad data gives defaults, never a stop).
#include "Runtime/Mono/Serialization/ScriptFieldSerialization.h"

// kind is the transfer kind code of TransferCommandKey; array picks the
// element handler. Null when the value class is no wrapper class;
// references is set for GUIStyle, the only one the remapping list keeps.
SerializationCommandHandler SelectWrapperHandler(int kind, bool array, ScriptingFieldDescription& description, bool& references);

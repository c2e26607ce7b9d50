#pragma once
// VelkaEngine.Shader's property numbers, global keywords and values, LODs
// and Find, over the shader library's name registry, keyword map, default
// pass context and the script mapper.
// Registered with the engine's own internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: none; a null text answers -1 or false and changes nothing.
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

struct InternalCallTable;
extern const InternalCallTable kShaderBindings;

// The device handle of a managed ComputeBuffer; 0 for null or disposed.
uint32_t ScriptComputeBufferHandle(MonoObject* buffer);

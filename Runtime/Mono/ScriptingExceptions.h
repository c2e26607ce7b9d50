#pragma once
// Managed exceptions raised by internal calls. None of these returns: the
// runtime unwinds straight to the managed caller's handler, skipping every
// C++ destructor on the way, so raise only from a frame (and with callers)
// that has nothing left to destroy, and put nothing after the call.
//
// Threading: any thread attached to the runtime that is executing an
// internal call. Messages are formatted into a 5,120-byte buffer on the stack
// and cut to fit.
#include "Runtime/Mono/MonoTypes.h"

namespace Scripting
{
[[noreturn]] void RaiseNullException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An empty message; the object is not used.
[[noreturn]] void RaiseNullExceptionObject(MonoObject* object);
// VelkaEngine.VelkaException from the engine assembly (System.Exception while
// no engine image is set).
[[noreturn]] void RaiseMonoException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raises NullReferenceException "(null)" for a null pointer, else returns.
void RaiseIfNull(const void* pointer);

inline constexpr int kRaiseMessageBufferSize = 5120;
}

/*
 * Creates managed exceptions and throws them out of internal calls. The public functions format
 * their message through RaiseFormatted, or skip it when the text is fixed, and all end in Raise,
 * which hands control to the runtime for good. Frames on this path hold plain data only, since
 * they are abandoned and not returned from.
 */
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstdarg>
#include <cstdio>

#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature, so both are
// tested.
#define VELKA_ASAN_RAISE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELKA_ASAN_RAISE 1
#endif
#endif
#if VELKA_ASAN_RAISE
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Nothing in these frames has a destructor: the runtime's unwinding skips them.
[[noreturn]] void Raise(MonoImage* image, const char* nameSpace, const char* name, const char* message)
{
    MonoException* exception = monoapi::mono_exception_from_name_msg(image, nameSpace, name, message);
#if VELKA_ASAN_RAISE
    // The runtime leaves these frames without a longjmp the sanitizer would see.
    __asan_handle_no_return();
#endif
    monoapi::mono_raise_exception(exception);
    // Tells the compiler that control ends here, as [[noreturn]] promises.
    __builtin_unreachable();
}

// The attribute marks parameter 4 as a printf format; the 0 says that the arguments come as a
// va_list and cannot be checked here.
[[noreturn]] void RaiseFormatted(MonoImage* image, const char* nameSpace, const char* name, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));
[[noreturn]] void RaiseFormatted(MonoImage* image, const char* nameSpace, const char* name, const char* format, va_list args)
{
    // A stack array needs no release, whereas a heap string would leak when the runtime skips this
    // frame.
    char message[Scripting::kRaiseMessageBufferSize];
    // Longer text is cut to 5,119 characters plus the terminator.
    vsnprintf(message, sizeof(message), format, args);
    Raise(image, nameSpace, name, message);
}
}

#define VELKA_RAISE_FROM_CORLIB(function, nameSpace, name)                         \
    void Scripting::function(const char* format, ...)                              \
    {                                                                              \
        va_list args;                                                              \
        va_start(args, format);                                                    \
        RaiseFormatted(monoapi::mono_get_corlib(), nameSpace, name, format, args); \
    }

VELKA_RAISE_FROM_CORLIB(RaiseNullException, "System", "NullReferenceException")
VELKA_RAISE_FROM_CORLIB(RaiseArgumentException, "System", "ArgumentException")
VELKA_RAISE_FROM_CORLIB(RaiseOutOfRangeException, "System", "IndexOutOfRangeException")
VELKA_RAISE_FROM_CORLIB(RaiseInvalidOperationException, "System", "InvalidOperationException")
VELKA_RAISE_FROM_CORLIB(RaiseSecurityException, "System.Security", "SecurityException")
#undef VELKA_RAISE_FROM_CORLIB

void Scripting::RaiseNullExceptionObject(MonoObject*) { Raise(monoapi::mono_get_corlib(), "System", "NullReferenceException", ""); }

void Scripting::RaiseMonoException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (MonoImage* engine = GetScriptingEngineImage())
        RaiseFormatted(engine, "VelkaEngine", "VelkaException", format, args);
    // Reached only without an engine image, because the call above does not return; args is
    // therefore read once.
    RaiseFormatted(monoapi::mono_get_corlib(), "System", "Exception", format, args);
}

void Scripting::RaiseIfNull(const void* pointer)
{
    if (pointer == nullptr)
        Raise(monoapi::mono_get_corlib(), "System", "NullReferenceException", "(null)");
}

#undef VELKA_ASAN_RAISE

/*
 * Runs the methods of a managed array from native code. The array arrives as a GC handle, is
 * resolved and type-checked, and its MethodBase elements are called through reflection's Invoke,
 * so listeners of differing signatures go through one path. The MethodBase lookups are kept in
 * function statics shared by all calls. An exception from one listener is unwrapped and logged
 * before the loop moves on.
 */
#include "Runtime/Mono/WeakListenerBindings.h"

#include <cstdint>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
MonoMethod* MethodBaseInvoke()
{
    static MonoMethod* s_Invoke = nullptr;
    // A failed lookup leaves the static null, so the next call tries again.
    if (s_Invoke == nullptr)
    {
        MonoClass* methodBase = monoapi::mono_class_from_name(monoapi::mono_get_corlib(), "System.Reflection", "MethodBase");
        // The 2 is a parameter count: it picks the overload taking a target and an argument array,
        // the shape InvokeCallbacks packs.
        s_Invoke = methodBase != nullptr ? monoapi::mono_class_get_method_from_name(methodBase, "Invoke", 2) : nullptr;
    }
    return s_Invoke;
}

MonoClass* MethodBaseClass()
{
    static MonoClass* s_Class = nullptr;
    if (s_Class == nullptr)
        s_Class = monoapi::mono_class_from_name(monoapi::mono_get_corlib(), "System.Reflection", "MethodBase");
    return s_Class;
}

// What a listener threw; the reflection call wraps it, the log names the listener's own.
MonoObject* ThrownByListener(MonoObject* exception)
{
    MonoClass* klass = monoapi::mono_object_get_class(exception);
    MonoClass* wrapper = monoapi::mono_class_from_name(monoapi::mono_get_corlib(), "System.Reflection", "TargetInvocationException");
    if (klass != wrapper)
        return exception;
    MonoProperty* inner = monoapi::mono_class_get_property_from_name(klass, "InnerException");
    MonoMethod* getter = inner != nullptr ? monoapi::mono_property_get_get_method(inner) : nullptr;
    MonoObject* thrown = nullptr;
    MonoObject* found = getter != nullptr ? monoapi::mono_runtime_invoke(getter, exception, nullptr, &thrown) : nullptr;
    // Falls back to the wrapper when the getter is missing, throws or yields null, so there is
    // still an exception to log.
    return found != nullptr && thrown == nullptr ? found : exception;
}

// The handle is the managed GCHandle's value: its low 32 bits are the runtime's handle.
void WeakListenerBindings_InvokeCallbacks(MonoObject* target, intptr_t handle, MonoArray* arguments)
{
    if (target == nullptr)
        return;
    MonoObject* held = monoapi::mono_gchandle_get_target(uint32_t(uintptr_t(handle)));
    MonoMethod* invoke = MethodBaseInvoke();
    MonoClass* methodBase = MethodBaseClass();
    // Arrays of references only (any such array is an object[]): never read values as references.
    MonoClass* references = scripting_array_class_get(monoapi::mono_get_object_class(), 1);
    // invoke is found only through the MethodBase class, so methodBase needs no null test of its
    // own here.
    if (held == nullptr || invoke == nullptr || references == nullptr || monoapi::mono_object_isinst(held, references) == nullptr)
        return;
    MonoArray* methods = reinterpret_cast<MonoArray*>(held);
    const int count = scripting_array_length_safe(methods);
    for (int i = 0; i < count; ++i)
    {
        MonoObject* method = scripting_array_get_object(methods, i);
        if (method == nullptr || !monoapi::mono_object_isinst(method, methodBase))
            continue;
        // Reflection checks the argument count against each method's own.
        void* parameters[] = {target, arguments};
        // Fresh for each listener and passed by address: the runtime then stores a throw here and
        // returns, and the loop can go on to the next method.
        MonoObject* exception = nullptr;
        monoapi::mono_runtime_invoke(invoke, method, parameters, &exception);
        if (exception != nullptr)
            Scripting::LogException(ThrownByListener(exception), 0, "Error Invoking VelkaEvent");
    }
}
} // namespace

#define VELKA_WEAK_LISTENER_BINDINGS_LIST(X) X("VelkaEngine.WeakListenerBindings::InvokeCallbacks", WeakListenerBindings_InvokeCallbacks)
VELKA_INTERNAL_CALL_TABLE(kWeakListenerBindings, VELKA_WEAK_LISTENER_BINDINGS_LIST)
#undef VELKA_WEAK_LISTENER_BINDINGS_LIST

#pragma once
// Internal calls: the native functions behind managed methods declared
// "extern" with MethodImplOptions.InternalCall. Subsystems add a registration
// function here; the root-domain set-up runs the engine's own registrations
// and then every added one, in the order added, once the domain exists.
//
// Threading: AddInternalCallRegistration on the main thread before the
// runtime is loaded; the registrations run on the main thread.
// Errors: none; a name registered twice keeps the later function.
#include "Runtime/Mono/MonoTypes.h"

using InternalCallRegistration = void (*)();
// Adding the same function again changes nothing.
void AddInternalCallRegistration(InternalCallRegistration registration);
void RemoveInternalCallRegistration(InternalCallRegistration registration);

// name: "Namespace.Class::Method".
void RegisterInternalCall(const char* name, const void* function);
// The same for a native function of any signature.
template<class Result, class... Arguments>
void RegisterInternalCall(const char* name, Result (*function)(Arguments...))
{
    RegisterInternalCall(name, reinterpret_cast<const void*>(function));
}
void RegisterScriptingInternalCalls();

// The managed string argument of an internal call.
#include "Runtime/Core/Containers/VelkaStr.h"
struct ICallString
{
    MonoString* str = nullptr;

    bool IsNull() const { return str == nullptr; }
    // The string's length word; 0 for null.
    int Length() const;
    VelkaStr AsUTF8() const;
    VelkaStr ToString() const { return AsUTF8(); }
};
static_assert(sizeof(ICallString) == sizeof(MonoString*), "an internal call receives the string as one reference");

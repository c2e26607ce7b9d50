#pragma once
// The internal calls of the 2D components' plain properties: the wrapped
// component's getter or setter, raising the null exception for a null or
// destroyed wrapper.
#include "Runtime/Mono/ScriptingWrapper.h"

namespace physics2dcalls
{
template<class T>
T* Self(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<T>(self);
}
template<class T, class V, V (T::*get)() const>
V Get(MonoObject* self)
{
    return (Self<T>(self)->*get)();
}
template<class T, class V, void (T::*set)(V)>
void Set(MonoObject* self, V value)
{
    (Self<T>(self)->*set)(value);
}
} // namespace physics2dcalls

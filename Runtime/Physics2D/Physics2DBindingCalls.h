#pragma once
// The internal calls of the 2D components' plain properties: the wrapped
// component's getter or setter, raising the null exception for a null or
// destroyed wrapper.
#include <cstdint>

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
// Records and vectors cross by reference.
template<class T, class V, const V& (T::*get)() const>
void GetRecord(MonoObject* self, V* out)
{
    *out = (Self<T>(self)->*get)();
}
template<class T, class V, void (T::*set)(const V&)>
void SetRecord(MonoObject* self, const V* value)
{
    (Self<T>(self)->*set)(*value);
}
template<class T, float (T::*get)(float) const>
float TimedValue(MonoObject* self, float timeStep)
{
    return (Self<T>(self)->*get)(timeStep);
}
// Enumerations cross as 32-bit integers and are stored as their byte.
template<class T, uint8_t (T::*get)() const>
int GetByte(MonoObject* self)
{
    return (Self<T>(self)->*get)();
}
template<class T, void (T::*set)(uint8_t)>
void SetByte(MonoObject* self, int value)
{
    (Self<T>(self)->*set)(uint8_t(value));
}
} // namespace physics2dcalls

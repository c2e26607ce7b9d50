#pragma once
// How the recording GLs' entry points pass a call through one dispatcher:
// each argument widened to a recorded value (pointers and integers as bits,
// floating point as real), and the dispatcher's bits narrowed back to the
// entry point's return type.
#include <cstdint>
#include <type_traits>

#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"

template<typename T>
FakeGL::Arg FakeGLArgOf(T value)
{
    FakeGL::Arg arg{0, 0.0};
    if constexpr (std::is_pointer_v<T>)
        arg.bits = reinterpret_cast<uintptr_t>(value);
    else if constexpr (std::is_floating_point_v<T>)
        arg.real = static_cast<double>(value);
    else if constexpr (std::is_signed_v<T>)
        arg.bits = static_cast<unsigned long long>(static_cast<long long>(value));
    else
        arg.bits = static_cast<unsigned long long>(value);
    return arg;
}

template<typename R>
R FakeGLResultOf(unsigned long long bits)
{
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<uintptr_t>(bits));
    else
        return static_cast<R>(bits);
}

/*
 * Holds the live tuning record with its starting values, and passes solver memory to the engine
 * heap and solver text to standard output.
 */
#include "Runtime/Physics2D/Solver/Common/b2Settings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <cstdarg>
#include <cstdio>

namespace
{
float SquareInDouble(float v)
{
    // A product of two floats is exact in double, so it is rounded only once, on return.
    const double d = v;
    return static_cast<float>(d * d);
}
}

b2RuntimeSettings b2_runtimeSettings = {
    0.01f,
    1.0f,
    0.2f,
    0.139626354f,
    100.0f,
    157.079636f,
    0.2f,
    0.75f,
    0.5f,
    0.01f,
    0.0349065885f,
    SquareInDouble(100.0f),
    SquareInDouble(157.079636f),
};

void b2WriteRuntimeSettings(const b2RuntimeSettings& values)
{
    // Working on a copy leaves the caller's record unchanged.
    b2RuntimeSettings s = values;
    s.maxTranslationSquared = SquareInDouble(s.maxTranslation);
    s.maxRotationSquared = SquareInDouble(s.maxRotation);
    b2_runtimeSettings = s;
}

void* b2Alloc(int32_t size) { return malloc_internal(static_cast<size_t>(size), 16, kMemPhysics2D, 0, "", 32); }

void b2Free(void* mem) { free_alloc_internal(mem, kMemPhysics2D); }

void b2Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

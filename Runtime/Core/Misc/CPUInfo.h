#pragma once
// The processor's instruction-set features. DetectCPUFeatures fills
// CPUFeatures once, before any ordinary static initialiser runs; afterwards
// any thread reads it. Nothing here allocates or logs.
#include <cstdint>

// One byte each, in this order; all 0 until detection ran.
struct CPUFeatureFlags
{
    uint8_t initialized;
    uint8_t sse;
    uint8_t sse2;
    uint8_t sse3;
    uint8_t ssse3;
    uint8_t sse41;
    uint8_t sse42;
    uint8_t avx;
    uint8_t avx2;
    uint8_t avx512f;
    uint8_t f16c;
    uint8_t fma;
};
static_assert(sizeof(CPUFeatureFlags) == 12);

extern CPUFeatureFlags CPUFeatures;

// Where detection gets its register values: the real instructions, or a
// table in tests. Cpuid writes eax, ebx, ecx, edx of (leaf, sub-leaf).
struct CPUIDSource
{
    void (*Cpuid)(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]);
    uint64_t (*Xgetbv)(uint32_t index);
};

// The instructions of this processor.
const CPUIDSource& GetProcessorCPUIDSource();

// Decodes the features that source reports.
void DetectCPUFeatures(const CPUIDSource& source, CPUFeatureFlags& features);
// Fills CPUFeatures from this processor.
void DetectCPUFeatures();

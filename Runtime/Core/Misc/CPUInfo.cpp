/*
 * Turns CPUID register bits into one-byte feature flags. A constructor function runs the detection
 * at load with the real instructions as source and the global flags as target. Leaf 0 comes first,
 * because its answer decides which later leaves are read.
 */
#include "Runtime/Core/Misc/CPUInfo.h"

#include <cpuid.h>

CPUFeatureFlags CPUFeatures = {};

namespace
{
void ProcessorCpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4])
{
    __cpuid_count(leaf, subleaf, registers[0], registers[1], registers[2], registers[3]);
}

uint64_t ProcessorXgetbv(uint32_t index)
{
    uint32_t eax, edx;
    __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(index));
    return (static_cast<uint64_t>(edx) << 32) | eax;
}

// Constant-initialised, so its pointers are in place when the early constructor uses them.
constexpr CPUIDSource kProcessorSource{&ProcessorCpuid, &ProcessorXgetbv};

uint8_t Bit(uint32_t value, int bit) { return static_cast<uint8_t>((value >> bit) & 1u); }

// Before every ordinary static initialiser, so their code may read the flags.
__attribute__((constructor(101))) void DetectCPUFeaturesAtStart() { DetectCPUFeatures(); }
}

const CPUIDSource& GetProcessorCPUIDSource() { return kProcessorSource; }

void DetectCPUFeatures(const CPUIDSource& source, CPUFeatureFlags& features)
{
    features = {};
    uint32_t regs[4] = {};
    source.Cpuid(0, 0, regs);
    const uint32_t highestLeaf = regs[0];

    uint32_t ecx = 0, edx = 0;
    // Without leaf 1, ecx and edx stay 0 and no feature is reported.
    if (highestLeaf != 0)
    {
        source.Cpuid(1, 0, regs);
        ecx = regs[2];
        edx = regs[3];
    }

    features.sse = Bit(edx, 25);
    features.sse2 = Bit(edx, 26);
    features.sse3 = Bit(ecx, 0);
    features.ssse3 = Bit(ecx, 9);
    features.sse41 = Bit(ecx, 19);
    features.sse42 = Bit(ecx, 20);

    // AVX needs the OS to save SSE and AVX state (XCR0 bits 1 and 2); XGETBV
    // itself exists only when OSXSAVE is set.
    const bool avxCpu = Bit(ecx, 28) && Bit(ecx, 27);
    // The mask 6 is bits 1 and 2: an XCR0 of 7 passes, 3 fails for lack of AVX state.
    if (avxCpu && (source.Xgetbv(0) & 6) == 6)
    {
        features.avx = 1;
        // A leaf above the highest can return another leaf's data, which would be misread as
        // features.
        if (highestLeaf > 6)
        {
            source.Cpuid(7, 0, regs);
            features.avx2 = Bit(regs[1], 5);
            features.avx512f = Bit(regs[1], 16);
        }
    }

    features.fma = Bit(ecx, 12);
    features.f16c = Bit(ecx, 29);
    features.initialized = 1;
}

void DetectCPUFeatures() { DetectCPUFeatures(kProcessorSource, CPUFeatures); }

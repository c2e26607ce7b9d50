/*
 * Runs DetectCPUFeatures on made-up CPUID and XGETBV answers and compares the resulting flags byte
 * for byte, then checks the global CPUFeatures against a fresh detection on the real processor.
 * The fakes are plain functions with no context argument, so they take their answers from the
 * shared g_Fake and count their calls there. Each case therefore has to load g_Fake before it
 * calls the detector and read the counters before the next case replaces them.
 */
#include "Runtime/Core/Misc/CPUInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Registers the injected source answers with.
struct FakeProcessor
{
    uint32_t highestLeaf;
    uint32_t leaf1Ecx, leaf1Edx;
    uint64_t xcr0;
    uint32_t leaf7Ebx;
    int xgetbvCalls;
    int leaf7Calls;
};
FakeProcessor g_Fake;

void FakeCpuid(uint32_t leaf, uint32_t, uint32_t regs[4])
{
    // Any leaf or register not set below reads as zero, so a bit can reach the detector only
    // through g_Fake.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0)
        regs[0] = g_Fake.highestLeaf;
    else if (leaf == 1)
    {
        regs[2] = g_Fake.leaf1Ecx;
        regs[3] = g_Fake.leaf1Edx;
    }
    else if (leaf == 7)
    {
        ++g_Fake.leaf7Calls;
        regs[1] = g_Fake.leaf7Ebx;
    }
}

uint64_t FakeXgetbv(uint32_t)
{
    ++g_Fake.xgetbvCalls;
    return g_Fake.xcr0;
}

constexpr uint32_t kEdxSse = 1u << 25, kEdxSse2 = 1u << 26;
constexpr uint32_t kEcxSse3 = 1u << 0, kEcxSsse3 = 1u << 9, kEcxFma = 1u << 12, kEcxSse41 = 1u << 19, kEcxSse42 = 1u << 20,
                   kEcxOsxsave = 1u << 27, kEcxAvx = 1u << 28, kEcxF16c = 1u << 29;
constexpr uint32_t kEbxAvx2 = 1u << 5, kEbxAvx512f = 1u << 16;
constexpr uint32_t kAllEcx = kEcxSse3 | kEcxSsse3 | kEcxFma | kEcxSse41 | kEcxSse42 | kEcxOsxsave | kEcxAvx | kEcxF16c;
}

TEST(CPUInfoDecode, FlagsFromInjectedRegisters)
{
    const struct
    {
        const char* what;
        // In expected, f16c and fma follow their CPUID bits alone: they stay 1 in rows where avx
        // is 0.
        FakeProcessor cpu;
        // initialized, sse, sse2, sse3, ssse3, sse41, sse42, avx, avx2, avx512f, f16c, fma
        CPUFeatureFlags expected;
        bool xgetbvAsked;
    } cases[] = {
        {"everything, OS saves AVX state",
         {13, kAllEcx, kEdxSse | kEdxSse2, 0x7, kEbxAvx2 | kEbxAvx512f, 0, 0},
         {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         true},
        {"OS saves SSE state only: no AVX family",
         {13, kAllEcx, kEdxSse | kEdxSse2, 0x3, kEbxAvx2 | kEbxAvx512f, 0, 0},
         {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1},
         true},
        {"OS saves AVX but not SSE state",
         {13, kAllEcx, kEdxSse | kEdxSse2, 0x5, kEbxAvx2, 0, 0},
         {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1},
         true},
        {"AVX without OSXSAVE: XGETBV not executed",
         {13, kAllEcx & ~kEcxOsxsave, kEdxSse, 0x7, kEbxAvx2, 0, 0},
         {1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 1, 1},
         false},
        {"leaf 7 missing: AVX without AVX2",
         {6, kEcxOsxsave | kEcxAvx, kEdxSse2, 0x7, kEbxAvx2, 0, 0},
         {1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0},
         true},
        {"no standard leaves", {0, kAllEcx, kEdxSse | kEdxSse2, 0x7, kEbxAvx2, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"single bits", {1, kEcxSsse3 | kEcxSse42, kEdxSse, 0, 0, 0, 0}, {1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0}, false},
    };
    const CPUIDSource fake{&FakeCpuid, &FakeXgetbv};
    for (const auto& c : cases)
    {
        // Each row ends in 0, 0, so this copy also resets both call counters.
        g_Fake = c.cpu;
        CPUFeatureFlags flags;
        // A field the detector forgets to write keeps 0xAB and fails the byte comparison, instead
        // of passing as a lucky 0.
        std::memset(&flags, 0xAB, sizeof(flags));
        DetectCPUFeatures(fake, flags);
        EXPECT_EQ(std::memcmp(&flags, &c.expected, sizeof(flags)), 0) << c.what;
        EXPECT_EQ(g_Fake.xgetbvCalls > 0, c.xgetbvAsked) << c.what;
        // Without usable AVX, leaf 7 must not even be queried. With xcr0 0x3, bit 1 (SSE state) is
        // set but bit 2 (AVX state) is not, so avx, avx2 and avx512f all stay 0 although CPUID
        // offers them.
        if (!c.expected.avx)
        {
            EXPECT_EQ(g_Fake.leaf7Calls, 0) << c.what;
        }
    }
}

TEST(CPUInfoDecode, ThisProcessorWasDetectedBeforeStart)
{
    EXPECT_EQ(CPUFeatures.initialized, 1);
    // Every x86-64 processor has SSE and SSE2.
    EXPECT_EQ(CPUFeatures.sse, 1);
    EXPECT_EQ(CPUFeatures.sse2, 1);
    CPUFeatureFlags again{};
    DetectCPUFeatures(GetProcessorCPUIDSource(), again);
    EXPECT_EQ(std::memcmp(&again, &CPUFeatures, sizeof(again)), 0);
}

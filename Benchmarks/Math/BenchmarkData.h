#pragma once
// Operands shared by the math benchmarks: the same seeded, well-conditioned
// matrices for the engine's routines and for the reference.
#include <random>

constexpr int kBenchMatrixCount = 256;

// Fills count matrices of 16 column-major floats.
inline void FillBenchMatrices(float* data, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (int m = 0; m < count; ++m)
        for (int i = 0; i < 16; ++i)
            data[m * 16 + i] = d(rng) + ((i % 5) == 0 ? 4.0f : 0.0f); // dominant diagonal
}

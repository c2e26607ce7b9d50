/*
 * Turns each particle's age into a position in the sprite sheet, written to sheetFrame as a
 * fraction of the whole sheet. Type 0 runs through the full sheet; type 1 stays within one row,
 * either a fixed one or one drawn from the seed. Other types leave sheetFrame as it was.
 */
#include <cmath>

#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
// x - floor(x), kept inside [0, 1): rounding can make the difference 1, and
// a non-finite curve value gives the first frame.
float Frac(float x)
{
    const float f = x - std::floor(x);
    return f >= 0.0f && f < 1.0f ? f : 0.0f;
}
}

void UVModule::Update(const ParticleSystemParticles& ps, float* sheetFrame, size_t fromIndex, size_t toIndex) const
{
    if (fromIndex >= toIndex)
        return;
    const float* age = ps.agePercent.data();
    const uint32_t* seed = ps.randomSeed.data();
    const float cycles = m_Cycles;
    auto frame = [&](size_t i) {
        return Frac(cycles * m_FrameOverTime.Evaluate(age[i] * 0.01f, GenerateRandom(seed[i] + kUVRandomOffset)));
    };
    // In double: tilesX × tilesY can overflow an int.
    const float g = float(1.0 / (double(m_TilesX) * double(m_TilesY))) * float(m_TilesX);
    if (m_AnimationType == 0)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
            sheetFrame[i] = frame(i);
    }
    else if (m_AnimationType == 1 && !m_RandomRow)
    {
        // g is one row's share of the sheet. With 4 rows and row 2, g is 0.25 and a is 0.5, so the
        // frames run from 0.5 towards 0.75.
        const float a = std::floor(float(m_RowIndex) * g * float(m_TilesY)) * g;
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            const float f = frame(i);
            sheetFrame[i] = (1.0f - f) * a + f * (a + g);
        }
    }
    else if (m_AnimationType == 1)
    {
        for (size_t i = fromIndex; i < toIndex; ++i)
        {
            // Age plays no part here, so the row stays put while the animation runs.
            const float q = GenerateRandom(seed[i] + kUVRowRandomOffset);
            const float a = std::floor(q * float(m_TilesY)) * g;
            const float f = frame(i);
            sheetFrame[i] = (a + g) * f + (1.0f - f) * a;
        }
    }
}

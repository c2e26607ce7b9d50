/*
 * Multiplies a gradient colour into each particle's entry of the caller's colour array. Both
 * Update methods pass Tint a small function that turns a particle index into a gradient position,
 * from age in one and from speed in the other, and Tint owns the loops. Because the tint is
 * multiplied into what the array already holds, the colours must be filled in beforehand, and the
 * tints of both modules combine.
 */
#include "Runtime/Particles/Modules/ColorModules.h"

#include <cmath>

#include "Runtime/Particles/ParticleSystemParticles.h"

namespace
{
// t(i) gives the evaluation point of particle i; the mode picks one loop.
template<class TimeOf>
void Tint(const MinMaxGradient& gradient, const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex,
          uint32_t offset, TimeOf timeOf)
{
    if (fromIndex >= toIndex)
        return;
    FastGradient tables[2];
    gradient.InitFastGradients(tables);
    const uint32_t* seed = ps.randomSeed.data();
    switch (gradient.GetMode())
    {
    case kMinMaxGradientGradient:
        for (size_t i = fromIndex; i < toIndex; ++i)
            colors[i] = MultiplyColor32(colors[i], tables[0].Evaluate(timeOf(i)));
        break;
    // The blend byte is derived from the particle's own seed plus the caller's offset, so a
    // particle keeps its place between the two gradients as it ages.
    case kMinMaxGradientRandomGradients:
        for (size_t i = fromIndex; i < toIndex; ++i)
            colors[i] = MultiplyColor32(colors[i], LerpFastGradients(tables, timeOf(i), GenerateRandomByte(seed[i] + offset)));
        break;
    default:
        for (size_t i = fromIndex; i < toIndex; ++i)
            colors[i] = MultiplyColor32(colors[i], gradient.Evaluate(timeOf(i), GenerateRandomByte(seed[i] + offset)));
        break;
    }
}
}

void ColorModule::Update(const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const
{
    const float* age = ps.agePercent.data();
    Tint(m_Gradient, ps, colors, fromIndex, toIndex, kColorRandomOffset, [age](size_t i) { return age[i] * 0.01f; });
}

void ColorBySpeedModule::Update(const ParticleSystemParticles& ps, ColorRGBA32* colors, size_t fromIndex, size_t toIndex) const
{
    const Vector2f so = SpeedRangeToScaleOffset(m_Range);
    const Vector3f* velocity = ps.velocity.data();
    const Vector3f* animated = ps.animatedVelocity.data();
    Tint(m_Gradient, ps, colors, fromIndex, toIndex, kColorBySpeedRandomOffset, [&](size_t i) {
        // The two velocities are added before the length is taken, so (3, 0, 0) and (-3, 0, 0)
        // count as speed 0.
        const float t = Magnitude(velocity[i] + animated[i]) * so.x + so.y;
        // A NaN speed reads as the slow end.
        return t >= 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    });
}

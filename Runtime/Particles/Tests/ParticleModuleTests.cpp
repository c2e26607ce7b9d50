/*
 * Checks the helpers that particle modules share: the matrices between a module's space and the
 * system's space, the random values drawn from a particle's seed, and the scale and offset that
 * map a speed range onto 0 to 1. Expected values are worked out separately, by a general matrix
 * inverse, by a Rand started from the same seed, or by evaluating the mapping at known speeds. The
 * tests share no state beyond one sample transform, so they can run in any order.
 */
#include "Runtime/Particles/Modules/ParticleModule.h"

#include <gtest/gtest.h>

#include "Runtime/Math/Quaternion.h"

namespace
{
Matrix4x4f SampleLocalToWorld()
{
    Matrix4x4f m;
    // A move, a quarter turn about z and a scale of 2 together, so that a matrix used in the wrong
    // direction cannot pass for the right one.
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0, 0, 1.5707964f)), Vector3f(2, 2, 2));
    return m;
}
}

TEST(ParticleModule, ModuleTransformBySpace)
{
    const Matrix4x4f localToWorld = SampleLocalToWorld();
    Matrix4x4f worldToLocal;
    ASSERT_TRUE(InvertMatrix4x4General3D(localToWorld.GetPtr(), worldToLocal.GetPtr()));
    Matrix4x4f identity;
    identity.SetIdentity();
    // The forward matrix leads from the module's space to the system's. When both spaces agree
    // nothing converts, yet the output must still be the identity and not be left unset.
    const struct
    {
        bool systemWorld, moduleWorld;
        bool converts;
        const Matrix4x4f* forward;
        const Matrix4x4f* backward;
    } cases[] = {
        {true, true, false, &identity, &identity},
        {false, false, false, &identity, &identity},
        {true, false, true, &localToWorld, &worldToLocal},
        {false, true, true, &worldToLocal, &localToWorld},
    };
    for (const auto& c : cases)
    {
        Matrix4x4f out;
        EXPECT_EQ(CalculateModuleTransform(out, c.systemWorld, c.moduleWorld, localToWorld), c.converts);
        EXPECT_TRUE(CompareApproximately(out, *c.forward, 1e-5f)) << c.systemWorld << c.moduleWorld;
        Matrix4x4f both, inverse;
        EXPECT_EQ(CalculateModuleTransforms(both, inverse, c.systemWorld, c.moduleWorld, localToWorld), c.converts);
        EXPECT_TRUE(CompareApproximately(both, *c.forward, 1e-5f));
        EXPECT_TRUE(CompareApproximately(inverse, *c.backward, 1e-5f));
    }
    // A world-space direction reaches a local-space system rotated and scaled back.
    Matrix4x4f toLocal;
    CalculateModuleTransform(toLocal, false, true, localToWorld);
    // MultiplyVector3 leaves the translation out. Undoing the quarter turn takes (0, 2, 0) to (2,
    // 0, 0), and undoing the scale of 2 gives (1, 0, 0).
    const Vector3f local = toLocal.MultiplyVector3(Vector3f(0, 2, 0));
    EXPECT_NEAR(local.x, 1.0f, 1e-5f);
    EXPECT_NEAR(local.y, 0.0f, 1e-5f);
}

TEST(ParticleModule, PerParticleRandomValuesFollowTheSeed)
{
    for (uint32_t seed : {0u, 1u, 0x1338u, 0xFFFFFFFFu})
    {
        Rand reference(seed);
        const uint32_t first = reference.Get();
        // The low 23 bits divided by 2^23 - 1 give a value from 0 to 1 with both ends reachable.
        // The byte below takes bits 15 to 22 of the same draw, so the two values are not
        // independent.
        EXPECT_EQ(GenerateRandom(seed), float(double(first & 0x7FFFFF) / 8388607.0));
        EXPECT_EQ(GenerateRandomByte(seed), int((first >> 15) & 0xFF));
        const Vector3f v = GenerateRandom3(seed);
        EXPECT_EQ(v.x, GenerateRandom(seed));
        // The reference has already given its first number, which is x. The next two draws are y
        // and z, so these two lines must stay in this order.
        EXPECT_EQ(v.y, Rand::GetFloatFromInt(reference.Get()));
        EXPECT_EQ(v.z, Rand::GetFloatFromInt(reference.Get()));
        EXPECT_GE(v.y, 0.0f);
        EXPECT_LE(v.y, 1.0f);
    }
    // A module's offset wraps and gives a stream of its own.
    const uint32_t seed = 0x80000000u;
    EXPECT_NE(GenerateRandom(seed + kStartSpeedRandomOffset), GenerateRandom(seed + kColorRandomOffset));
    // The unsigned sum drops its carry out of bit 31, so the seed with the start speed offset
    // added is 0x16AA4DE3.
    EXPECT_EQ(GenerateRandom(seed + kStartSpeedRandomOffset), GenerateRandom(0x16AA4DE3u));
}

TEST(ParticleModule, SpeedRangeMapsOntoTheUnitInterval)
{
    // The scale is 1 / (6 - 2) = 0.25 and the offset -2 * 0.25 = -0.5, so a speed of 4 gives 1 -
    // 0.5 = 0.5.
    const Vector2f so = SpeedRangeToScaleOffset(Vector2f(2, 6));
    EXPECT_FLOAT_EQ(2.0f * so.x + so.y, 0.0f);
    EXPECT_FLOAT_EQ(6.0f * so.x + so.y, 1.0f);
    EXPECT_FLOAT_EQ(4.0f * so.x + so.y, 0.5f);
}

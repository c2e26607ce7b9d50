/*
 * Checks where emission shapes place particles and which way they send them. SampleShape runs a
 * module's Start over 10000 particles, and the tests compare positions and velocities with the
 * geometry of the shape, with a clamped arc and with a rotated emission matrix. The last test
 * checks the random helpers by drawing the same numbers from a second generator with an equal
 * seed, so it also fixes how many draws each helper makes and in which order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Serialize/Misc/RandomGeometry.h"

namespace
{
constexpr size_t kSamples = 10000;

// Each call resets positions and velocities, so the same particle arrays can be sampled again. The
// unit velocity along +z is what Start turns into the shape's direction. The function must keep
// returning void, because ASSERT_TRUE returns from it on failure.
void SampleShape(ShapeModule& m, ParticleSystemParticles& ps, const Matrix4x4f& matrix)
{
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ASSERT_TRUE(ps.Resize(kSamples));
    for (size_t i = 0; i < kSamples; ++i)
    {
        ps.position[i] = Vector3f(0, 0, 0);
        ps.velocity[i] = Vector3f(0, 0, 1);
    }
    m.Start(ro, state, ps, matrix, 0);
}

Matrix4x4f Identity4()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}
}

TEST(ShapeModule, EverySampleLiesOnItsShape)
{
    const float eps = 1e-5f;
    const float r = 2.0f;
    const float coneAngle = 30.0f;
    // The sine of 30 degrees, about 0.5: the largest sideways part a unit velocity may have inside
    // the cone.
    const float s = std::sin(float(30.0 / 360.0 * 2.0 * 3.1415927410125732));
    struct Case
    {
        int type;
        const char* name;
        // The checks capture r, s and eps by reference, which a plain function pointer could not
        // hold.
        std::function<bool(const Vector3f& p, const Vector3f& v)> holds;
    } cases[] = {
        {ShapeModule::kShapeSphere, "inside the sphere", [&](const Vector3f& p, const Vector3f&) { return Magnitude(p) <= r + eps; }},
        {ShapeModule::kShapeSphereShell, "on the sphere",
         [&](const Vector3f& p, const Vector3f& v) { return std::fabs(Magnitude(p) - r) <= eps * r && Magnitude(p / r - v) <= 1e-4f; }},
        {ShapeModule::kShapeHemisphere, "inside the half sphere",
         [&](const Vector3f& p, const Vector3f&) { return Magnitude(p) <= r + eps && p.z >= 0.0f; }},
        {ShapeModule::kShapeHemisphereShell, "on the half sphere",
         [&](const Vector3f& p, const Vector3f&) { return std::fabs(Magnitude(p) - r) <= eps * r && p.z >= 0.0f; }},
        {ShapeModule::kShapeCone, "on the base disc, inside the cone's angle",
         [&](const Vector3f& p, const Vector3f& v) {
             // Positions stay exactly on the base plane, while the direction may lean out by up to
             // 30 degrees.
             return p.z == 0.0f && std::hypot(p.x, p.y) <= r + eps && std::hypot(v.x, v.y) <= s + eps && v.z > 0.0f;
         }},
        {ShapeModule::kShapeConeShell, "on the base rim",
         [&](const Vector3f& p, const Vector3f&) { return p.z == 0.0f && std::fabs(std::hypot(p.x, p.y) - r) <= eps * r; }},
        {ShapeModule::kShapeConeVolume, "inside the cone up to its length",
         [&](const Vector3f& p, const Vector3f&) {
             // The cone widens with height by tan(asin(0.5)), about 0.577 per unit. At its length
             // of 3 the limit is 2 + 1.73, about 3.73.
             return p.z >= 0.0f && p.z <= 3.0f + eps && std::hypot(p.x, p.y) <= r + p.z * std::tan(std::asin(s)) + 1e-4f;
         }},
        {ShapeModule::kShapeBox, "inside the box, leaving along +z",
         [&](const Vector3f& p, const Vector3f& v) {
             // The box (1, 2, 3) gives full side lengths, so the limits are half of each: 0.5, 1
             // and 1.5.
             return std::fabs(p.x) <= 0.5f + eps && std::fabs(p.y) <= 1.0f + eps && std::fabs(p.z) <= 1.5f + eps && v == Vector3f(0, 0, 1);
         }},
        {ShapeModule::kShapeCircle, "inside the half disc",
         [&](const Vector3f& p, const Vector3f&) {
             const float rho = std::hypot(p.x, p.y);
             // The arc of 180 degrees limits samples to y >= 0, with eps for rounding near the far
             // end. The lower bound on rho keeps samples off the centre, which has no outward
             // direction.
             return p.z == 0.0f && rho <= r + eps && rho >= 0.00001f * 0.99f && p.y >= -eps;
         }},
        {ShapeModule::kShapeCircleEdge, "on the half circle",
         [&](const Vector3f& p, const Vector3f&) { return std::fabs(std::hypot(p.x, p.y) - r) <= eps * r && p.y >= -eps; }},
        {ShapeModule::kShapeEdge, "on the edge, leaving along +y",
         [&](const Vector3f& p, const Vector3f& v) {
             return p.y == 0.0f && p.z == 0.0f && std::fabs(p.x) <= r + eps && v == Vector3f(0, 1, 0);
         }},
    };
    for (const Case& c : cases)
    {
        ShapeModule m;
        m.SetShape(c.type, r, coneAngle, 3.0f, Vector3f(1, 2, 3), 180.0f, 0);
        // A fixed seed makes each run draw the same samples.
        m.GetRandom().SetSeed(11);
        ParticleSystemParticles ps;
        SampleShape(m, ps, Identity4());
        // Misses are counted and reported once per shape instead of once per sample. A sample can
        // count twice, for its geometry and for a velocity that is not of unit length.
        size_t bad = 0;
        for (size_t i = 0; i < kSamples; ++i)
        {
            bad += c.holds(ps.position[i], ps.velocity[i]) ? 0 : 1;
            bad += std::fabs(Magnitude(ps.velocity[i]) - 1.0f) <= 1e-4f ? 0 : 1;
        }
        EXPECT_EQ(bad, 0u) << c.name;
    }
}

TEST(ShapeModule, ArcZeroBoxDirectionAndTheEmissionMatrix)
{
    {
        ShapeModule m;
        m.SetShape(ShapeModule::kShapeCircle, 1.0f, 25.0f, 5.0f, Vector3f(1, 1, 1), -10.0f, 0);
        // SetShape is given an arc of -10, and this call clamps it to 0 before sampling.
        m.CheckConsistency();
        EXPECT_EQ(m.GetArc(), 0.0f);
        ParticleSystemParticles ps;
        SampleShape(m, ps, Identity4());
        for (size_t i = 0; i < kSamples; i += 97)
        {
            EXPECT_EQ(ps.position[i].y, 0.0f) << "arc 0 stays on +x";
            EXPECT_GT(ps.position[i].x, 0.0f);
        }
    }
    Matrix4x4f turned;
    // A pure rotation with unit scale, so directions turn but keep their length.
    turned.SetTRS(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.4f, 1.1f, -0.3f)), Vector3f(1, 1, 1));
    ShapeModule box;
    box.SetShape(ShapeModule::kShapeBox, 1.0f, 25.0f, 5.0f, Vector3f(1, 1, 1), 360.0f, 0);
    ParticleSystemParticles ps;
    SampleShape(box, ps, turned);
    const Vector3f expected = turned.MultiplyVector3(Vector3f(0, 0, 1));
    for (size_t i = 0; i < kSamples; i += 97)
        EXPECT_LE(Magnitude(ps.velocity[i] - expected), 1e-5f) << i;

    // A random direction still keeps the velocity's length.
    box.SetRandomDirection(true);
    SampleShape(box, ps, turned);
    for (size_t i = 0; i < kSamples; i += 97)
        EXPECT_NEAR(Magnitude(ps.velocity[i]), 1.0f, 1e-5f);
}

TEST(ShapeModule, RandomHelpersFollowTheirDraws)
{
    Rand a(5), b(5);
    // b mirrors the draws that a makes inside the helpers. One draw more or less in a helper would
    // put the two out of step and upset the later comparisons too.
    const float t1 = b.GetFloat(), t2 = b.GetFloat();
    const Vector3f v = RandomUnitVector(a);
    // z runs evenly from 1 down to -1: a draw of 0.25 gives 0.5. The horizontal radius at that
    // height is sqrt(1 - z * z).
    const float z = 1.0f - 2.0f * t1;
    const float theta = (1.0f - t2) * 6.2831855f;
    EXPECT_NEAR(v.z, z, 1e-6f);
    EXPECT_NEAR(v.x, std::sqrt(1 - z * z) * std::cos(theta), 1e-5f);
    const float t3 = b.GetFloat();
    const Vector2f onCircle = RandomPointOnUnitCircle(a);
    EXPECT_NEAR(onCircle.x, std::cos((1.0f - t3) * 6.2831855f), 1e-5f);
    const float t4 = b.GetFloat(), t5 = b.GetFloat(), t6 = b.GetFloat();
    const Vector3f box = RandomPointInsideBox(a, Vector3f(1, 2, 3));
    // Here the box vector holds half extents: a draw of 0.25 on z gives 3 * 0.75 - 3 * 0.25 = 1.5,
    // within -3 to 3.
    EXPECT_NEAR(box.z, 3 * (1 - t4) - 3 * t4, 1e-5f) << "z is drawn first";
    EXPECT_NEAR(box.y, 2 * (1 - t5) - 2 * t5, 1e-5f);
    EXPECT_NEAR(box.x, (1 - t6) - t6, 1e-5f);
}

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/WindZones.h"

namespace
{
class StandInWindZone : public WindZoneSource
{
public:
    // The settings are stored before the zone registers, so it can answer as soon as it is listed.
    // The destructor takes it out again, so no pointer to a dead zone is left for the next case.
    explicit StandInWindZone(const WindZoneSettings& s) : m_Settings(s) { RegisterWindZone(this); }
    ~StandInWindZone() override { UnregisterWindZone(this); }
    WindZoneSettings GetWindZoneSettings() const override { return m_Settings; }

private:
    WindZoneSettings m_Settings;
};

// Pulse values default to 0 here, unlike in WindZoneSettings, so the strength equals windMain
// unless a test asks for a pulse.
WindZoneSettings Zone(int mode, const Vector3f& position, float radius, float windMain, float pulseMagnitude = 0.0f,
                      float pulseFrequency = 0.0f)
{
    WindZoneSettings s;
    s.mode = mode;
    s.position = position;
    s.forward = Vector3f(0, 0, 1);
    s.radius = radius;
    s.windMain = windMain;
    s.windPulseMagnitude = pulseMagnitude;
    s.windPulseFrequency = pulseFrequency;
    return s;
}

// All particles start at rest, so the velocity after one update is the push alone.
void WindParticles(ParticleSystemParticles& ps, std::initializer_list<Vector3f> positions)
{
    ASSERT_TRUE(ps.Resize(positions.size()));
    size_t i = 0;
    for (const Vector3f& p : positions)
    {
        ps.position[i] = p;
        ps.velocity[i] = Vector3f(0, 0, 0);
        ps.agePercent[i] = 0;
        ps.randomSeed[i] = uint32_t(i);
        ++i;
    }
}
}

// A spherical zone pulls toward its centre and fades with the square of the distance: at 5 of 10
// the factor is 1 - 0.25 = 0.75, and 2 * 0.75 * 0.5 s gives -0.75 on x. At 95 the particle is
// within the zone's radius, but the system bounds are not, so it gets nothing. A directional zone
// ignores position and radius: 2 * 3 * 0.5 = 3 along z.
TEST(ExternalForcesModule, WindZonesPushParticles)
{
    ParticleSystemReadOnlyState ro;
    struct Case
    {
        const char* name;
        WindZoneSettings zone;
        MinMaxAABB bounds;
        float multiplier, dt;
        Vector3f position, expected;
    } cases[] = {
        {"spherical, radius 10 at distance 5", Zone(1, Vector3f(0, 0, 0), 10, 2), MinMaxAABB(Vector3f(-6, -1, -1), Vector3f(6, 1, 1)), 1,
         0.5f, Vector3f(5, 0, 0), Vector3f(-2 * 0.75f * 0.5f, 0, 0)},
        {"spherical, at the centre", Zone(1, Vector3f(1, 2, 3), 10, 2), MinMaxAABB(Vector3f(0, 0, 0), Vector3f(4, 4, 4)), 1, 0.5f,
         Vector3f(1, 2, 3), Vector3f(0, 0, 0)},
        {"spherical, beyond the radius", Zone(1, Vector3f(0, 0, 0), 10, 2), MinMaxAABB(Vector3f(-20, -1, -1), Vector3f(20, 1, 1)), 1, 0.5f,
         Vector3f(15, 0, 0), Vector3f(0, 0, 0)},
        {"spherical, missing the bounds", Zone(1, Vector3f(100, 0, 0), 10, 2), MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), 1, 0.5f,
         Vector3f(95, 0, 0), Vector3f(0, 0, 0)},
        {"spherical, radius 0", Zone(1, Vector3f(0, 0, 0), 0, 2), MinMaxAABB(Vector3f(-1, -1, -1), Vector3f(1, 1, 1)), 1, 0.5f,
         Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0)},
        {"directional with multiplier", Zone(0, Vector3f(50, 0, 0), 1, 2), MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 3, 0.5f,
         Vector3f(7, 7, 7), Vector3f(0, 0, 3)},
        {"unknown mode", Zone(5, Vector3f(0, 0, 0), 10, 2), MinMaxAABB(Vector3f(-6, -1, -1), Vector3f(6, 1, 1)), 1, 0.5f, Vector3f(5, 0, 0),
         Vector3f(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        StandInWindZone zone(c.zone);
        ParticleSystemState state;
        state.bounds = c.bounds;
        ExternalForcesModule m;
        m.SetMultiplier(c.multiplier);
        // These zones have no pulse, so the time passed in does not affect the result.
        ExternalForcesModule::PrepareWindZones(state, 12.0);
        // Zones out of reach or of an unknown mode are listed too; they must show their lack of
        // effect in the velocities.
        ASSERT_EQ(state.windZones.size(), 1u) << c.name;
        ParticleSystemParticles ps;
        WindParticles(ps, {c.position, c.position});
        m.Update(ro, state, ps, 0, 1, c.dt);
        EXPECT_NEAR(ps.velocity[0].x, c.expected.x, 1e-5f) << c.name;
        EXPECT_NEAR(ps.velocity[0].y, c.expected.y, 1e-5f) << c.name;
        EXPECT_NEAR(ps.velocity[0].z, c.expected.z, 1e-5f) << c.name;
        EXPECT_EQ(ps.velocity[1], Vector3f(0, 0, 0)) << "outside the range: " << c.name;
        ExternalForcesModule::ReleaseWindZones(state);
        EXPECT_TRUE(state.windZones.empty());
    }
}

// The list keeps registration order, so entry 0 is the still zone and entry 1 the pulsing one.
TEST(ExternalForcesModule, PulseAndTheEmptyList)
{
    ParticleSystemState state;
    ExternalForcesModule::PrepareWindZones(state, 3.0);
    EXPECT_TRUE(state.windZones.empty()) << "no zones registered, nothing pushes";
    {
        StandInWindZone still(Zone(0, Vector3f(0, 0, 0), 1, 4.0f, 0.0f, 0.7f));
        StandInWindZone pulsing(Zone(0, Vector3f(0, 0, 0), 1, 4.0f, 0.5f, 0.2f));
        for (const double time : {0.0, 3.0, 123.25})
        {
            ExternalForcesModule::PrepareWindZones(state, time);
            // Two entries on each pass show that preparing again replaces the old list instead of
            // adding to it.
            ASSERT_EQ(state.windZones.size(), 2u);
            EXPECT_FLOAT_EQ(state.windZones[0].strength, 4.0f) << "pulse 0 at " << time;
            // The product is rounded to float before it is widened, and the expected value depends
            // on that at larger times.
            const double f = double(float(time) * 3.1415927f) * 0.2;
            // At time 0 the three cosines are 1, so the factor is 3 * 0.333 * 0.5 + 1 = 1.4995 and
            // the strength about 5.998.
            const double expected = ((std::cos(0.05 * f) + std::cos(f) + std::cos(0.375 * f)) * 0.333 * 0.5 + 1.0) * 4.0;
            EXPECT_NEAR(state.windZones[1].strength, expected, 1e-4) << time;
        }
    }
    // The inner scope has ended, so both destructors have run and the global list is empty again.
    ExternalForcesModule::PrepareWindZones(state, 3.0);
    EXPECT_TRUE(state.windZones.empty()) << "unregistered with the stand-ins";
}

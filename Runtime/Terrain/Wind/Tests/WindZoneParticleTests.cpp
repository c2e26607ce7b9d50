// Wind zones on particles: the scene's zones are what the external-forces
// module reads, a directional zone pushes along its forward axis by the
// pulsed strength, and a zone destroyed between or during particle updates
// is never read again.
#include <cmath>

#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/WindZones.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
class WindZoneParticleTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_WindZone});
    }
    WindZone* NewZone(int mode, const Vector3f& position, const Vector3f& eulerRadians, float windMain)
    {
        GameObject* go = NewGameObject("zone", false);
        Add(*go, CLASS_ID(Transform));
        auto* zone = Add<WindZone>(*go, CLASS_ID(WindZone));
        zone->SetMode(mode);
        zone->SetWindMain(windMain);
        Transform* t = go->QueryComponent<Transform>();
        t->SetPosition(position);
        t->SetRotation(EulerToQuaternion(eulerRadians));
        go->Activate();
        return zone;
    }
    // One update of two resting particles inside the bounds.
    static Vector3f Push(ParticleSystemState& state, float dt)
    {
        ParticleSystemReadOnlyState ro;
        ParticleSystemParticles ps;
        EXPECT_TRUE(ps.Resize(2));
        for (size_t i = 0; i < 2; ++i)
        {
            ps.position[i] = Vector3f(1, 1, 1);
            ps.velocity[i] = Vector3f(0, 0, 0);
            ps.agePercent[i] = 0;
            ps.randomSeed[i] = uint32_t(i);
        }
        ExternalForcesModule module;
        module.Update(ro, state, ps, 0, 2, dt);
        return ps.velocity[0];
    }
};
} // namespace

TEST_F(WindZoneParticleTest, ADirectionalZoneDriftsParticlesAlongItsForwardAxis)
{
    ParticleSystemState state;
    state.bounds = MinMaxAABB(Vector3f(-5, -5, -5), Vector3f(5, 5, 5));
    ExternalForcesModule::PrepareWindZones(state, 2.0);
    const Vector3f calm = Push(state, 0.5f);
    EXPECT_EQ(calm, Vector3f(0, 0, 0));
    ExternalForcesModule::ReleaseWindZones(state);

    // Turned a quarter about y: forward is +x.
    WindZone* zone = NewZone(kWindZoneModeDirectional, Vector3f(40, 0, 0), Vector3f(0, 3.14159265f / 2, 0), 3.0f);
    zone->SetWindPulseMagnitude(0.5f);
    zone->SetWindPulseFrequency(0.25f);
    ExternalForcesModule::PrepareWindZones(state, 2.0);
    ASSERT_EQ(state.windZones.size(), 1u);
    const Vector3f pushed = Push(state, 0.5f);
    const float f = float(2.0) * 3.1415927f * 0.25f;
    const float strength = ((std::cos(0.05f * f) + (std::cos(f) + std::cos(0.375f * f))) * 0.333f * 0.5f + 1.0f) * 3.0f;
    EXPECT_NEAR(pushed.x - calm.x, strength * 0.5f, 1e-4f);
    EXPECT_NEAR(pushed.y, 0.0f, 1e-5f);
    EXPECT_NEAR(pushed.z, 0.0f, 1e-5f);
    ExternalForcesModule::ReleaseWindZones(state);

    // Disabled, it no longer reaches the particles.
    zone->SetEnabled(false);
    ExternalForcesModule::PrepareWindZones(state, 2.0);
    EXPECT_TRUE(state.windZones.empty());
    ExternalForcesModule::ReleaseWindZones(state);
}

TEST_F(WindZoneParticleTest, AZoneDestroyedBetweenOrDuringUpdatesIsNotReadAgain)
{
    ParticleSystemState state;
    state.bounds = MinMaxAABB(Vector3f(-5, -5, -5), Vector3f(5, 5, 5));
    for (int round = 0; round < 3; ++round)
    {
        WindZone* a = NewZone(kWindZoneModeDirectional, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f);
        WindZone* b = NewZone(kWindZoneModeSpherical, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2.0f);
        ExternalForcesModule::PrepareWindZones(state, double(round));
        ASSERT_EQ(state.windZones.size(), 2u);
        // During: the update works from the records taken before it.
        DestroyObjectHighLevel(b->GetGameObjectPtr());
        EXPECT_NE(Push(state, 0.1f), Vector3f(0, 0, 0));
        ExternalForcesModule::ReleaseWindZones(state);
        // Between: the next preparation sees only the live zone.
        ExternalForcesModule::PrepareWindZones(state, double(round));
        ASSERT_EQ(state.windZones.size(), 1u);
        EXPECT_EQ(state.windZones[0].mode, kWindZoneModeDirectional);
        ExternalForcesModule::ReleaseWindZones(state);
        DestroyObjectHighLevel(a->GetGameObjectPtr());
        EXPECT_EQ(GetWindZoneCount(), 0u);
        EXPECT_TRUE(GetWindZoneList().empty());
    }
}

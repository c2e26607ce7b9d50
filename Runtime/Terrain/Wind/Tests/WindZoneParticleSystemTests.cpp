// A whole particle system under a scene's wind zone: with external forces
// on, a directional zone turned to +x drifts the particles along +x by the
// zone's strength for as long as each has lived, and the same system
// without the zone does not drift.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
// Runs complete particle updates against a small scene built for each test, with a time manager
// whose step is fixed at 0.02 seconds and a job queue of its own. Make creates a playing system in
// which external forces are the only source of velocity, Frames steps the systems, and AgeSeconds
// turns a particle's stored age into the time the wind has had to act on it. The scene and the
// managers must exist before Make is called, and jobs must be finished before teardown takes the
// queue away.
class WindZoneParticleSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_TimeManager, &RegisterParticleSystemModuleClasses, &RegisterClass_WindZone}, {});
        InitializeManagerContext();
        SetupParticleSystemModule();
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        m_Time->SetFixedDeltaTime(0.02f);
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.02f);
        CreateJobQueue(2);
    }
    void TearDown() override
    {
        // Update jobs may still be using particle data, so they are waited for before the module,
        // the queue and the scene objects go.
        ParticleSystem::SyncJobs();
        CleanupParticleSystemModule();
        DestroyJobQueue();
        ResetScene();
    }

    static ParticleSystem& Make()
    {
        Velka::GameObject* go = CreateGameObject("System", "Transform", nullptr);
        VelkaStr error;
        auto* system = static_cast<ParticleSystem*>(AddComponentWithRequirements(*go, CLASS_ID(ParticleSystem), nullptr, &error));
        EXPECT_NE(system, nullptr) << error;
        system->Stop();
        system->Clear(false);
        system->GetInitialModule().GetLifeTimeCurve().SetScalar(10.0f);
        system->GetInitialModule().GetSpeedCurve().SetScalar(0.0f);
        system->GetInitialModule().SetGravityModifier(0.0f);
        // At 50 per second and 0.02 seconds a frame, about one particle appears per frame. The
        // lifetime of 10 seconds far outlasts the 20 frames of a run, so no particle dies of age.
        system->GetEmissionModule().GetRate().SetScalar(50.0f);
        system->GetEmissionModule().SetBurstCount(0);
        system->GetShapeModule().SetEnabled(false);
        system->GetExternalForcesModule().SetEnabled(true);
        system->Play();
        return *system;
    }
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem::BeginUpdateAll();
            ParticleSystem::EndUpdateAll();
        }
    }
    // The age is a percentage of the lifetime, and the lifetime is stored inverted: 4 percent of
    // 10 seconds is 4 * 0.01 / 0.1 = 0.4 seconds.
    static float AgeSeconds(ParticleSystemParticles& ps, size_t i) { return ps.agePercent[i] * 0.01f / ps.invStartLifetime[i]; }

    TimeManager* m_Time = nullptr;
};
} // namespace

TEST_F(WindZoneParticleSystemTest, ADirectionalZoneDriftsTheParticlesAlongItsForwardAxis)
{
    ParticleSystem& calm = Make();
    Frames(20);
    ParticleSystemParticles& still = calm.GetParticles();
    ASSERT_GT(still.array_size(), 0u);
    for (size_t i = 0; i < still.array_size(); ++i)
        ASSERT_EQ(still.velocity[i], Vector3f(0, 0, 0)) << i;
    // Frames updates all systems, so the calm one is removed before the windy run.
    DestroyObjectHighLevel(calm.GetGameObjectPtr());

    Velka::GameObject* zoneObject = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
    zoneObject->QueryComponentTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 3.14159265f / 2, 0)));
    auto* zone = zoneObject->QueryComponent<WindZone>();
    ASSERT_NE(zone, nullptr);
    zone->SetWindMain(2.0f);
    zone->SetWindPulseMagnitude(0.0f); // a strength of exactly the main wind
    ASSERT_TRUE(zone->IsInZoneList());

    ParticleSystem& windy = Make();
    Frames(20);
    ParticleSystemParticles& ps = windy.GetParticles();
    ASSERT_GT(ps.array_size(), 0u);
    // The tolerance on x is one frame of wind, 0.02 * 2 = 0.04, plus rounding, as a particle's age
    // and the time it was pushed may differ by a frame.
    for (size_t i = 0; i < ps.array_size(); ++i)
    {
        // 2 per second for as long as the particle has lived, along +x.
        EXPECT_NEAR(ps.velocity[i].x, 2.0f * AgeSeconds(ps, i), 0.02f * 2.0f + 1e-4f) << i;
        EXPECT_NEAR(ps.velocity[i].y, 0.0f, 1e-4f) << i;
        EXPECT_NEAR(ps.velocity[i].z, 0.0f, 1e-4f) << i;
    }
    // The oldest has drifted for close to the whole run.
    float oldest = 0.0f;
    for (size_t i = 0; i < ps.array_size(); ++i)
        oldest = std::max(oldest, ps.velocity[i].x);
    // The run lasts 20 * 0.02 = 0.4 seconds, or a speed of about 0.8. Requiring more than 0.6
    // keeps the loop above from passing on very young particles alone.
    EXPECT_GT(oldest, 2.0f * 0.3f);
}

// The wind manager: registration, the frame update of requested winds, the
// global wind, local winds near spherical zones and the renderers' clocks.
#include <cmath>
#include <vector>

#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindAsset.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
// Drives the manager the way renderers and the frame loop do: a test asks for a wind, moves the
// game time on with Update, and then looks at the shared wind, the local slot and the clocks. The
// fixture supplies one registered asset, and tests add zones to decide whether a renderer gets the
// shared wind, a local one or none. The request has to come before the update, because an update
// advances only what was asked for and then clears the request.
class WindManagerTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_WindZone, &RegisterClass_SpeedTreeWindAsset});
        CreateSpeedTreeWindManager();
        m_Manager = GetSpeedTreeWindManager();
        // Needs the manager to exist already, since NewAsset wakes the asset and so registers its
        // wind.
        m_Asset = NewAsset();
    }
    void TearDown() override
    {
        // The asset goes before the manager because its cleanup takes its wind out of the
        // registry.
        DestroySingleObject(m_Asset);
        DestroySpeedTreeWindManager();
        SceneTest::TearDown();
    }
    // Passing false leaves the asset out of the registry, which is how a test gets a renderer
    // whose asset has no shared wind.
    SpeedTreeWindAsset* NewAsset(bool awake = true)
    {
        auto* asset =
            static_cast<SpeedTreeWindAsset*>(Object::Produce(CLASS_ID(SpeedTreeWindAsset), 0, kMemBaseObject, kObjectCreationLocked));
        asset->Reset();
        // Clocks that move, so their sharing shows.
        for (int k = 0; k < kWindOscillationCount; ++k)
            for (float& sample : asset->GetWindForManager().GetParameters().m_sParams.m_afOscillation[k])
                sample = 1.0f + float(k);
        if (awake)
            asset->AwakeFromLoad(kDefaultAwakeFromLoad);
        return asset;
    }
    WindZone* NewZone(int mode, const Vector3f& position, float windMain, float radius = 10.0f)
    {
        // The object is activated only after mode, strength, radius and position are set, so the
        // zone never takes part half configured. Mode 0 is directional, mode 1 spherical.
        GameObject* go = NewGameObject("zone", false);
        Add(*go, CLASS_ID(Transform));
        auto* zone = Add<WindZone>(*go, CLASS_ID(WindZone));
        zone->SetMode(mode);
        zone->SetWindMain(windMain);
        zone->SetRadius(radius);
        go->QueryComponent<Transform>()->SetPosition(position);
        go->Activate();
        return zone;
    }
    const SpeedTreeWind& Shared() const { return m_Asset->GetWind(); }
    // Frames at 0.1 s steps; each asks for the renderer's wind first.
    void RunFrames(int count, const AABB& bounds, SpeedTreeLocalWind*& slot)
    {
        for (int i = 0; i < count; ++i)
        {
            // Without this request the update would only move the wind's last time and no easing
            // would happen. The call may also fill or clear the slot, so callers check it
            // afterwards.
            m_Manager->GetWindForRenderer(bounds, slot, *m_Asset);
            m_Time += 0.1f;
            m_Manager->Update(m_Time);
        }
    }

    SpeedTreeWindManager* m_Manager = nullptr;
    SpeedTreeWindAsset* m_Asset = nullptr;
    float m_Time = 0.0f;
};

const AABB kHere(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
// Lies 1000 units away, far beyond the radius of 10 used for the spherical zones, whereas kHere is
// 5 units from their centre at (0, -5, 0).
const AABB kFarAway(Vector3f(1000, 0, 0), Vector3f(1, 1, 1));
} // namespace

TEST_F(WindManagerTest, RegistrationKeepsOneEntryPerWindAndUnregisteringAStrangerChangesNothing)
{
    SpeedTreeWind stranger;
    // The set-up has already registered this wind through the asset's awake, so the count must
    // stay at 1.
    m_Manager->Register(m_Asset->GetWindForManager());
    EXPECT_EQ(m_Manager->GetRegisteredCount(), 1u);
    m_Manager->Unregister(stranger);
    EXPECT_EQ(m_Manager->GetRegisteredCount(), 1u);
    SpeedTreeWindAsset* second = NewAsset();
    SpeedTreeWindAsset* third = NewAsset();
    m_Manager->Unregister(second->GetWind());
    // The others keep their order: the first is still advanced first.
    EXPECT_TRUE(m_Manager->IsRegistered(Shared()));
    EXPECT_TRUE(m_Manager->IsRegistered(third->GetWind()));
    EXPECT_EQ(m_Manager->GetRegisteredCount(), 2u);
    // Its wind is no longer registered, so the cleanup unregisters a stranger, which has to be
    // harmless.
    DestroySingleObject(second);
    DestroySingleObject(third);
}

TEST_F(WindManagerTest, AWindIsAdvancedOnlyInTheFrameAfterARequestAndIdleWindsFollowTheTime)
{
    NewZone(0, Vector3f(0, 0, 0), 1.0f);
    SpeedTreeLocalWind* slot = nullptr;
    EXPECT_EQ(m_Manager->GetWindForRenderer(kHere, slot, *m_Asset), &Shared());
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(m_Manager->IsRequested(Shared()));
    // Until the update the rest table stands.
    EXPECT_EQ(Shared().GetShaderTable()[3], 0.0f);
    m_Manager->Update(1.0f);
    EXPECT_FALSE(m_Manager->IsRequested(Shared()));
    EXPECT_EQ(Shared().GetTargetDirection(), Vector3f(0, 0, 1));
    // The target takes the zone's full strength in one step, while the current strength only eases
    // towards it. That is why the check further down asks merely for more than 0.
    EXPECT_EQ(Shared().GetTargetStrength(), 1.0f);
    EXPECT_EQ(Shared().GetLastTime(), 1.0);
    EXPECT_EQ(m_Manager->GetGlobalWind(), Vector3f(0, 0, 1));
    const float strength = Shared().GetCurrentStrength();
    EXPECT_GT(strength, 0.0f);
    // No request: only the last time moves.
    m_Manager->Update(2.0f);
    EXPECT_EQ(Shared().GetLastTime(), 2.0);
    // Exact equality is meant: an idle wind must not ease at all, however much time passes.
    EXPECT_EQ(Shared().GetCurrentStrength(), strength);
}

TEST_F(WindManagerTest, WithoutZonesAWindEasesToZeroAndIsThenNoLongerRequested)
{
    WindZone* zone = NewZone(0, Vector3f(0, 0, 0), 1.0f);
    SpeedTreeLocalWind* slot = nullptr;
    // 80 frames of 0.1 s make 8 s, so the strength has arrived at exactly 1 before the zone is
    // removed.
    RunFrames(80, kHere, slot); // past the strength response of 5 s
    EXPECT_EQ(Shared().GetCurrentStrength(), 1.0f);
    DestroyObjectHighLevel(zone->GetGameObjectPtr());
    SpeedTreeWindTimes times;
    int frames = 0;
    // The manager keeps returning the wind while it still has strength, even with no zone left, so
    // it can fade out; null ends the loop. The frame limit keeps a wind that never settles from
    // hanging the test.
    while (m_Manager->GetWindAndTimes(times, slot, kHere, *m_Asset) != nullptr && frames < 1000)
    {
        m_Time += 0.1f;
        m_Manager->Update(m_Time);
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    // More than ten frames, or one second, proves that the wind faded rather than dropping to zero
    // at once.
    EXPECT_GT(frames, 10);
    // The strength eased to 0 while the direction stayed.
    EXPECT_EQ(Shared().GetCurrentStrength(), 0.0f);
    EXPECT_EQ(Shared().GetTargetDirection(), Vector3f(0, 0, 1));
    EXPECT_FALSE(m_Manager->IsRequested(Shared()));
    // No wind: the renderer's record is cleared.
    EXPECT_EQ(times.stamp, 0.0f);
    for (float clock : times.clocks)
        EXPECT_EQ(clock, 0.0f);
}

TEST_F(WindManagerTest, ATinyGlobalWindKeepsTheDirectionAndEasesTheStrengthToZero)
{
    SpeedTreeWind wind;
    wind.SetStrengthAndDirection(Vector4f(0, 1, 0, 1));
    // A length of 1e-7 is under the limit of 1e-6, so dividing by it is avoided: the direction
    // stays the wind's (0, 1, 0) and the strength becomes 0. The vector (0, 0, 3) is long enough
    // and splits into direction (0, 0, 1) and strength 3.
    const Vector4f input = MakeWindInput(Vector3f(1e-7f, 0, 0), wind);
    EXPECT_EQ(input, Vector4f(0, 1, 0, 0));
    EXPECT_EQ(MakeWindInput(Vector3f(0, 0, 3), wind), Vector4f(0, 0, 1, 3));
}

TEST_F(WindManagerTest, ARendererInASphericalZoneGetsALocalWindThatContinuesTheSharedOne)
{
    NewZone(0, Vector3f(0, 0, 0), 1.0f);
    SpeedTreeLocalWind* slot = nullptr;
    // One second is less than the response time of 5 s, so the shared wind is still easing and its
    // clocks have moved. A local wind started afresh could not match it below.
    RunFrames(10, kHere, slot);
    ASSERT_EQ(slot, nullptr);
    WindZone* sphere = NewZone(1, Vector3f(0, -5, 0), 2.0f, 10.0f);

    const SpeedTreeWind* wind = m_Manager->GetWindForRenderer(kHere, slot, *m_Asset);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(wind, &slot->wind);
    EXPECT_EQ(m_Manager->GetLocalWindCount(), 1u);
    // Same clocks and easing as the shared wind, fed with local + global.
    for (int k = 0; k < kWindOscillationCount; ++k)
        EXPECT_EQ(wind->GetClocks()[k], Shared().GetClocks()[k]) << k;
    EXPECT_EQ(wind->GetCurrentStrength(), Shared().GetCurrentStrength());
    EXPECT_EQ(wind->GetLastTime(), Shared().GetLastTime());
    // Spherical outwards (up) × 2 plus directional (0, 0, 1): (0, 2, 1).
    const float length = std::sqrt(5.0f);
    // The inputs are added as vectors, not as strengths: (0, 2, 0) + (0, 0, 1) has length sqrt(5),
    // about 2.236, and not 3. The direction is compared with a tolerance because normalizing
    // rounds.
    EXPECT_EQ(wind->GetTargetStrength(), length);
    EXPECT_NEAR(wind->GetTargetDirection().y, 2.0f / length, 1e-6f);
    EXPECT_NEAR(wind->GetTargetDirection().z, 1.0f / length, 1e-6f);

    // Frames advance the local wind towards local + global.
    RunFrames(100, kHere, slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_NEAR(slot->wind.GetCurrentStrength(), length, 1e-5f);
    EXPECT_EQ(slot->wind.GetLastTime(), double(m_Time));
    EXPECT_EQ(slot->bounds.GetCenter(), kHere.GetCenter());

    // Without the sphere it eases back and is released once settled; the
    // renderer then uses the shared wind again.
    sphere->SetEnabled(false);
    int frames = 0;
    // The manager ends the loop by clearing the slot itself when it releases the local wind, so a
    // renderer must not keep its own copy of that pointer across calls.
    while (slot != nullptr && frames < 1000)
    {
        RunFrames(1, kHere, slot);
        ++frames;
    }
    EXPECT_LT(frames, 1000);
    EXPECT_EQ(m_Manager->GetLocalWindCount(), 0u);
    EXPECT_EQ(m_Manager->GetWindForRenderer(kHere, slot, *m_Asset), &Shared());
    EXPECT_EQ(slot, nullptr);
}

TEST_F(WindManagerTest, AnIdleAssetsLocalWindStartsAtRestWithItsParameters)
{
    NewZone(1, Vector3f(0, -5, 0), 2.0f, 10.0f);
    // No one has asked for a wind yet, so this only moves the time to 3. The local wind made next
    // must start from that time and not from -1.
    m_Manager->Update(3.0f);
    SpeedTreeLocalWind* slot = nullptr;
    // No directional zone and a wind at strength 0: no shared wind.
    const SpeedTreeWind* wind = m_Manager->GetWindForRenderer(kHere, slot, *m_Asset);
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(m_Manager->IsRequested(Shared()));
    EXPECT_EQ(wind->GetLastTime(), 3.0);
    EXPECT_EQ(wind->GetClocks()[0], 0.0f);
    // 5 is the flat value that NewAsset gave curve 4, so the local wind carries the asset's
    // parameters although its clocks start at 0.
    EXPECT_EQ(wind->GetParameters().m_sParams.m_afOscillation[4][0], 5.0f);
    EXPECT_EQ(wind->GetTargetStrength(), 2.0f);
    EXPECT_EQ(wind->GetTargetDirection(), Vector3f(0, 1, 0));

    // An asset that is not registered still gets a local wind near the zone.
    SpeedTreeWindAsset* asleep = NewAsset(false);
    SpeedTreeLocalWind* other = nullptr;
    EXPECT_NE(m_Manager->GetWindForRenderer(kHere, other, *asleep), nullptr);
    EXPECT_NE(other, nullptr);
    SpeedTreeLocalWind* far = nullptr;
    EXPECT_EQ(m_Manager->GetWindForRenderer(kFarAway, far, *asleep), nullptr);
    // Sorted by address, no duplicates; releasing removes exactly one.
    EXPECT_EQ(m_Manager->GetLocalWindCount(), 2u);
    m_Manager->ReleaseLocalWind(other);
    // Releasing null must do nothing, so a renderer that never got a local wind can release
    // without checking.
    m_Manager->ReleaseLocalWind(nullptr);
    EXPECT_EQ(m_Manager->GetLocalWindCount(), 1u);
    DestroySingleObject(asleep);
}

TEST_F(WindManagerTest, TwoRenderersShareTheWindUntilOneIsReached)
{
    NewZone(0, Vector3f(0, 0, 0), 1.0f);
    NewZone(1, Vector3f(0, -5, 0), 2.0f, 10.0f);
    SpeedTreeLocalWind* near = nullptr;
    SpeedTreeLocalWind* far = nullptr;
    // Both renderers use the same asset, but the choice depends on each one's bounds: the far one
    // stays on the shared wind and its slot stays null.
    EXPECT_EQ(m_Manager->GetWindForRenderer(kFarAway, far, *m_Asset), &Shared());
    const SpeedTreeWind* local = m_Manager->GetWindForRenderer(kHere, near, *m_Asset);
    EXPECT_NE(local, &Shared());
    EXPECT_EQ(far, nullptr);
    EXPECT_EQ(m_Manager->GetLocalWindCount(), 1u);
    // The far renderer keeps the shared wind frame after frame.
    RunFrames(5, kHere, near);
    EXPECT_EQ(m_Manager->GetWindForRenderer(kFarAway, far, *m_Asset), &Shared());
    EXPECT_EQ(far, nullptr);
}

TEST_F(WindManagerTest, ClocksAdvanceOncePerManagerTimeAndHandlesStandForSlots)
{
    NewZone(0, Vector3f(0, 0, 0), 1.0f);
    SpeedTreeLocalWind* slot = nullptr;
    SpeedTreeWindTimes times;
    RunFrames(3, kHere, slot);
    // Besides bringing the record up to the present time, this requests the wind, so the update
    // below really advances it.
    m_Manager->GetWindAndTimes(times, slot, kHere, *m_Asset);
    const float before = times.clocks[2];
    m_Time += 0.5f;
    m_Manager->Update(m_Time);
    const float increment = Shared().GetClockIncrements()[2];
    ASSERT_GT(increment, 0.0f);
    m_Manager->GetWindAndTimes(times, slot, kHere, *m_Asset);
    const float once = times.clocks[2];
    // The record's stamp already equals the manager's time, so a second call in the same frame,
    // for example from another pass, must not add the increment again.
    m_Manager->GetWindAndTimes(times, slot, kHere, *m_Asset);
    EXPECT_EQ(times.clocks[2], once);
    EXPECT_EQ(times.stamp, m_Time);
    EXPECT_EQ(once, before + increment);

    // The tree code's handles: 0 until first use, then a slot of their own.
    NewZone(1, Vector3f(0, -5, 0), 2.0f, 10.0f);
    int handle = 0;
    SpeedTreeWindTimes handleTimes;
    const SpeedTreeWind* wind = m_Manager->UpdateWind(handleTimes, handle, kHere, *m_Asset);
    EXPECT_GT(handle, 0);
    EXPECT_NE(wind, &Shared());
    EXPECT_EQ(m_Manager->GetLocalWindCount(), 1u);
    // The handle now names a slot, so the same local wind comes back and no second one is made.
    EXPECT_EQ(m_Manager->UpdateWind(handleTimes, handle, kHere, *m_Asset), wind);
    m_Manager->ReleaseWind(handle);
    // Releasing resets the caller's handle to 0, the value for none. Freed handles are reused, so
    // a kept copy could later name another tree's wind.
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(m_Manager->GetLocalWindCount(), 0u);
}

TEST_F(WindManagerTest, TheFrameHookTakesTheCurrentTimeAndTheForceTheTimeSinceLevelLoad)
{
    AddObjectModelClasses({&RegisterClass_TimeManager});
    auto* time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
    time->Reset();
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    // The level load is marked at 10 and the clock then moved to 12.5, so the current time and the
    // time since the load (2.5) differ and a mix-up of the two is visible.
    TimeManagerTestAccess::SetClocks(*time, 0.0, 10.0, 10.0, 1);
    time->DidFinishLoadingLevel();
    TimeManagerTestAccess::SetClocks(*time, 0.0, 12.5, 12.5, 2);
    ASSERT_EQ(time->GetTimeSinceLevelLoad(), 2.5);

    WindZone* zone = NewZone(0, Vector3f(0, 0, 0), 1.0f);
    // The pulse makes the force depend on time; with a steady zone the two comparisons below could
    // not tell 2.5 from 12.5.
    zone->SetWindPulseFrequency(0.3f);
    EXPECT_EQ(ComputeWindForceAtBounds(kHere), ComputeWindForceAtBounds(kHere, 2.5f));
    EXPECT_NE(ComputeWindForceAtBounds(kHere).z, ComputeWindForceAtBounds(kHere, 12.5f).z);

    SpeedTreeLocalWind* slot = nullptr;
    m_Manager->GetWindForRenderer(kHere, slot, *m_Asset);
    SpeedTreeWindManagerFrameUpdate();
    EXPECT_EQ(m_Manager->GetCurrentTime(), 12.5f);
    EXPECT_EQ(Shared().GetLastTime(), 12.5);
    // The context must drop its pointer before the time manager is destroyed, as the tear-down
    // still runs afterwards.
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
}

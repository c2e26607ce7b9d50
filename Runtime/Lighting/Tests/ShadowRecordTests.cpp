/*
 * Runs light culling followed by shadow caster culling and checks which lights end up with a
 * shadow record, how records and lights refer to each other, and when the memory behind the
 * records is given back. The fixture keeps a quality settings object in the manager slot, and the
 * tests change its current level to switch shadows or pick a resolution. Culling has a fixed
 * order: the light lists are filled first, then the records are scheduled from them, then the jobs
 * are synced before anything is read. Two tests stand apart: one sends shadowed lights through
 * serialization, and one installs a counting occlusion module to follow contexts from creation to
 * destruction.
 */
#include <cmath>
#include <limits>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/ShadowCullContext.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Lighting/Fixtures/LightingFixtures.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
class ShadowRecordTest : public LightingTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes up before the settings object is produced and goes down after it
        // is destroyed, so the object exists only while the base is up.
        LightingTest::SetUp();
        m_Quality = static_cast<QualitySettings*>(Object::Produce(CLASS_ID(QualitySettings), 0, kMemBaseObject, kObjectCreationLocked));
        m_Quality->Reset();
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        // The slot is emptied before the object is destroyed, so the context does not hold a
        // pointer to a dead object.
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(m_Quality);
        LightingTest::TearDown();
    }
    // Turns shadows on for every light it makes. A test that wants a plain light calls
    // SetShadows(0) afterwards, which leaves position, range and intensity alike.
    static Light* Shadowed(int type, const Vector3f& position, float range = 10.0f)
    {
        Light* light = NewLight(type, position);
        light->SetRange(range);
        light->SetIntensity(1.0f);
        light->SetShadows(1);
        return light;
    }
    // Culls the lights into results with a shadow cull context, then makes
    // the records.
    void CullWithRecords(CullResults& results)
    {
        // Has to be set before the scheduling call, since results without a context get no
        // records.
        results.shadowCullContext = VELKA_NEW(ShadowCullContext, kMemTempAlloc)();
        results.sceneCullingParameters.renderPath = 1;
        // Records name their light by an index into these lists, so the lists must be complete
        // before any record is made.
        CullLights(LightCullCameraInputs(), results.activeLights);
        ScheduleCameraShadowCasterCulling(results);
        results.SyncAllJobs();
    }
    // Follows a record to its light through lightIndex, so tests compare Light pointers and need
    // not know where a light sits in the active list.
    static const Light* RecordLight(const CullResults& results, size_t record)
    {
        return results.activeLights.lights[size_t(results.shadowCullData[record].lightIndex)].light;
    }
    QualitySettings* m_Quality = nullptr;
};
} // namespace

// Visible shadowed lights get a record each, in light order, and point at
// it; offscreen shadowed lights follow only with quality shadows on; lights
// without shadows get none.
TEST_F(ShadowRecordTest, ShadowedLightsGetRecordsAndPointAtThem)
{
    Light* sun = Shadowed(kLightDirectional, Vector3f());
    Light* unshadowed = Shadowed(kLightDirectional, Vector3f());
    unshadowed->SetShadows(0);
    Light* point = Shadowed(kLightPoint, Vector3f(0, 0, 20));
    // Just outside the left plane: near the view only.
    Light* offscreen = Shadowed(kLightPoint, Vector3f(-40, 0, 20), 10.0f);
    // Each pass culls into fresh results: with shadows 1 the records are sun, point and offscreen,
    // with 0 only sun and point.
    for (int shadows : {1, 0})
    {
        SCOPED_TRACE(shadows);
        QualitySettingsTestAccess::Current(*m_Quality).shadows = shadows;
        CullResults results;
        CullWithRecords(results);
        // Guards the setup: if the light at x = -40 were dropped entirely or counted as visible,
        // the record counts below would test something else.
        ASSERT_EQ(results.activeLights.offscreenPointCount, 1);
        ASSERT_EQ(results.shadowCullData.size(), shadows != 0 ? 3u : 2u);
        EXPECT_EQ(RecordLight(results, 0), sun);
        EXPECT_EQ(RecordLight(results, 1), point);
        if (shadows != 0)
        {
            EXPECT_EQ(RecordLight(results, 2), offscreen);
        }
        // The reverse direction of the checks above: from each light to its record, and through
        // the record's index back to the same light.
        for (const ActiveLight& a : results.activeLights.lights)
        {
            const bool recorded = a.light != unshadowed && (shadows != 0 || a.light != offscreen);
            // An ASSERT, because the block below dereferences the pointer whenever a record is
            // expected.
            ASSERT_EQ(a.shadowCasterData != nullptr, recorded) << a.light->GetInstanceID();
            if (recorded)
            {
                EXPECT_EQ(results.activeLights.lights[size_t(a.shadowCasterData->lightIndex)].light, a.light);
            }
        }
    }
}

// A light whose direction is not finite still lights (as before) but gets
// no shadow record: its planes would be NaN.
TEST_F(ShadowRecordTest, ALightWithADirectionThatIsNotFiniteGetsNoRecord)
{
    QualitySettingsTestAccess::Current(*m_Quality).shadows = 1;
    Light* sun = Shadowed(kLightDirectional, Vector3f());
    Light* broken = Shadowed(kLightDirectional, Vector3f());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN component is enough: each component of the rotated forward vector has a product with
    // x in it.
    broken->GetGameObject().QueryComponentTransform()->SetLocalRotation(Quaternionf(nan, 0, 0, 1));
    // Makes sure that the NaN got through the setter, so a wrong record count below cannot come
    // from a rotation that was repaired on the way.
    ASSERT_FALSE(std::isfinite(broken->GetWorldForward().y));
    CullResults results;
    CullWithRecords(results);
    // Both lights are still in the directional list, so what the broken one loses is its record
    // and not its place among the lights.
    ASSERT_EQ(results.activeLights.directionalCount, 2);
    ASSERT_EQ(results.shadowCullData.size(), 1u);
    EXPECT_EQ(RecordLight(results, 0), sun);
    for (const ActiveLight& a : results.activeLights.lights)
    {
        if (a.light == broken)
        {
            EXPECT_EQ(a.shadowCasterData, nullptr);
        }
    }
}

// Without a shadow cull context (lighting not asked for) there are no records.
TEST_F(ShadowRecordTest, NoContextNoRecords)
{
    // A visible shadowed light gets a record at either quality setting, so here only the missing
    // context can keep the list empty.
    Shadowed(kLightDirectional, Vector3f());
    CullResults results;
    CullLights(LightCullCameraInputs(), results.activeLights);
    ScheduleCameraShadowCasterCulling(results);
    EXPECT_TRUE(results.shadowCullData.empty());
    EXPECT_EQ(results.activeLights.lights[0].shadowCasterData, nullptr);
}

// Shadowed lights of the fixture at every resolution round-trip in both
// byte orders, with and without type trees; -1 takes the quality level's
// resolution.
TEST_F(ShadowRecordTest, ShadowLightFixturesRoundTripAtEveryResolution)
{
    // Differs from -1 and is the value that -1 must turn into; the explicit resolutions 0 to 3
    // have to come back as they are.
    QualitySettingsTestAccess::Current(*m_Quality).shadowResolution = 2;
    for (int resolution : {-1, 0, 1, 2, 3})
        for (int shadows : {1, 2})
            for (bool swap : {false, true})
                for (bool trees : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << resolution << " " << shadows << " " << swap << " " << trees);
                    Light* source = LooseLight();
                    FillFixtureShadowLight(*source, kLightSpot, shadows, resolution);
                    SerializedFixture fixture;
                    MakeFixture(*source, fixture, swap);
                    Light* target = LooseLight();
                    if (trees)
                        SafeReadFixture(*target, fixture);
                    else
                        ReadFromBytes(*target, fixture.data, swap, swap ? UInt32(kTransferSwapBytes) : 0u);
                    EXPECT_EQ(target->GetType(), kLightSpot);
                    EXPECT_EQ(target->GetShadows(), shadows);
                    // The stored value must still be -1 after reading, while GetShadowResolution
                    // gives 2 for it. A reader that resolved -1 too early would pass the next
                    // check but fail this one.
                    EXPECT_EQ(target->GetShadowSettings().m_Resolution, resolution);
                    EXPECT_EQ(target->GetShadowResolution(), resolution == -1 ? 2 : resolution);
                    EXPECT_EQ(target->GetShadowSettings().m_Strength, source->GetShadowSettings().m_Strength);
                    // The lights are made anew for each of the 5 × 2 × 2 × 2 = 40 combinations and
                    // destroyed by hand here.
                    DestroySingleObject(source);
                    DestroySingleObject(target);
                }
}

namespace
{
// An occlusion module that only counts the shadow contexts it hands out;
// everything else answers "no occlusion".
class ContextCountingUmbra : public IUmbra
{
public:
    virtual ~ContextCountingUmbra() = default;
    const UmbraTome* LoadTome(const uint8_t*, size_t) override { return nullptr; }
    void UnloadTome(const UmbraTome*) override {}
    size_t GetTomeSize(const UmbraTome*) override { return 0; }
    int GetStaticObjectCount(const UmbraTome*) override { return 0; }
    int GetObjectIndex(const UmbraTome*, int i) override { return i; }
    UmbraShadowCullContext* CreateShadowCullContext() override
    {
        ++live;
        // The context type is used purely as a handle, so a heap int serves for it. The destroy
        // method must cast back to int before the delete, to match this new.
        return reinterpret_cast<UmbraShadowCullContext*>(new int(0));
    }
    void DestroyShadowCullContext(UmbraShadowCullContext* context) override
    {
        --live;
        delete reinterpret_cast<int*>(context);
    }
    UmbraOcclusionBuffer* GetOcclusionBuffer(UmbraVisibility*) override { return nullptr; }
    UmbraVisibility* CreateVisibility(const UmbraTome*, int*, MemLabelId) override { return nullptr; }
    void DestroyVisibility(UmbraVisibility*, bool, MemLabelId) override {}
    void SetPortalOpen(const UmbraTome*, UmbraGateState*, int, bool) override {}
    UmbraGateState* CreateGateState(const UmbraTome*) override { return nullptr; }
    void CullLocalLights(const UmbraLocalLightCullInput&, int*, int&) override {}
    // Hands back the count it was given and leaves the index list alone, so no caster is dropped.
    // Answering 0 like the other queries would mean that none are left.
    int CullShadowCasters(const UmbraShadowCullContext*, int, const AABB*, int*, int count, int, int) override { return count; }
    void MergeVisibility(IndexList*, const UmbraTome*, UmbraVisibility* const*, int) override {}
    bool QueryPortalVisibility(UmbraVisibility*, const SceneCullingParameters&, int, int, int) override { return false; }
    int QueryShadowVisibility(UmbraShadowCullContext*, const UmbraVisibility*, const CullingParameters&, const Vector3f&, const AABB*,
                              int) override
    {
        return 0;
    }
    void CullIndexedAABBs(const AABB*, const UmbraOcclusionBuffer*, IndexList&) override {}
    void CullSpheresToBits(const Vector4f*, const UmbraOcclusionBuffer*, int, int, uint8_t*, uint8_t, bool) override {}
    void ReleaseGateState(UmbraGateState*) override {}
    // Contexts created minus contexts destroyed; zero means that as many came back as were handed
    // out.
    int live = 0;
};
} // namespace

// Results culled a second time free the first records' contexts (and
// lists) before making new ones; the results free the rest.
TEST_F(ShadowRecordTest, CullingTheSameResultsAgainFreesTheEarlierRecords)
{
    ContextCountingUmbra umbra;
    SetIUmbra(&umbra);
    Shadowed(kLightDirectional, Vector3f());
    Shadowed(kLightPoint, Vector3f(0, 0, 20));
    // Declared outside the inner scope, because the results point into these arrays and must be
    // gone before they are.
    std::vector<SceneNode> nodes(50);
    std::vector<AABB> bounds(50);
    int visibleStorage[1] = {0};
    {
        // The inner scope destroys the results while the module is still installed, so their
        // destructor can return the contexts to it before the last count.
        CullResults results;
        results.sceneCullingParameters.renderers[kDynamicRenderers] = RendererCullData(bounds.data(), nodes.data(), 50);
        results.sceneCullingOutput.visible[kDynamicRenderers] = IndexList(visibleStorage, 0, 1);
        // Any non-null visibility: the counting module never reads it.
        results.sceneCullingOutput.umbraVisibility = reinterpret_cast<UmbraVisibility*>(&umbra);
        results.sceneCullingOutput.useOcclusion = true;
        CullWithRecords(results);
        // One context for each record, the sun's and the point light's.
        EXPECT_EQ(umbra.live, 2);
        // Only the scheduling is repeated, on the same light lists, so two new records take the
        // place of two old ones.
        ScheduleCameraShadowCasterCulling(results);
        results.SyncAllJobs();
        // A count of 4 here would mean that the first two contexts were kept alongside the new
        // ones.
        EXPECT_EQ(umbra.live, 2);
        ASSERT_EQ(results.shadowCullData.size(), 2u);
        EXPECT_NE(results.shadowCullData[0].visibleCasters[kDynamicRenderers].indices, nullptr);
        // The camera's lists are the test's own storage.
        results.sceneCullingOutput.visible[kDynamicRenderers] = IndexList();
        // This pointer is really the address of the module on the stack, so the results must let
        // go of it before they are destroyed.
        results.sceneCullingOutput.umbraVisibility = nullptr;
    }
    EXPECT_EQ(umbra.live, 0);
    SetIUmbra(nullptr);
}

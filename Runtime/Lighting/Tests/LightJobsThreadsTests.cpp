// The light-culling and light-list jobs on eight workers give what the
// same work gives run inline; the thread sanitizer run covers this suite.
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ForwardLightLists.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"

namespace
{
// Fixture whose teardown undoes the global state the test body sets up, in reverse: the job queue
// first, then the lighting hooks, and the base scene last. No SetUp is needed, since the test
// installs the hooks and picks the moment when the workers appear.
class LightJobsThreadsTest : public LightingTest
{
protected:
    void TearDown() override
    {
        // A failed assertion can end the test before the queue is created, so the pointer is
        // checked first.
        if (GetJobQueue() != nullptr)
            DestroyJobQueue();
        UninstallHookRows(LightingHookRows());
        LightingTest::TearDown();
    }
};

// Plain copies of everything one run produces, so two runs can be compared with == after their
// temporary arrays are gone. Order is part of the result: a light or entry at another index counts
// as a difference.
struct Snapshot
{
    std::vector<Light*> lights;
    std::vector<float> fades;
    std::vector<int> counts;
    std::vector<int> offsets;
    std::vector<std::pair<int, float>> entries;
    std::vector<bool> offscreen;
};

// Runs culling and then list building. Nothing here chooses between inline and threaded work; that
// depends on whether a job queue exists at the time of the call.
Snapshot CullAndList(dynamic_array<VisibleRenderer>& visible)
{
    LightCullInputs in;
    Matrix4x4f projection, flip;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 200.0f);
    // The mirrored z stands in for a view matrix: the camera sits at the origin and faces +z,
    // where most lights and renderers are placed.
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(&projection, &flip, &in.worldToClip);
    ExtractProjectionPlanes(in.worldToClip, in.planes);
    in.planeCount = 6;
    in.farPlane = 200.0f;
    in.shadowDistance = 40.0f;
    ActiveLights lights;
    CullLights(in, lights);
    Snapshot s;
    for (const ActiveLight& r : lights.lights)
    {
        s.lights.push_back(r.light);
        s.fades.push_back(r.visibilityFade);
    }
    // The test reads these by position; index 2 is the visible point count.
    s.counts = {lights.directionalCount, lights.visibleSpotCount, lights.visiblePointCount, lights.offscreenSpotCount,
                lights.offscreenPointCount};
    JobGroupID fence;
    dynamic_array<ForwardLightEntry> entries(kMemTempJobAlloc);
    dynamic_array<int> offsets(kMemTempJobAlloc);
    ScheduleForwardLightLists(fence, 1, visible, lights, entries, offsets);
    // The wait must come before entries, offsets and the renderer flags are read, and before the
    // local lights go out of scope. A null fence leaves nothing to wait for, and without a queue
    // the pointer could not be dereferenced.
    if (!fence.IsNull())
        GetJobQueue()->WaitForJobGroup(fence, true);
    s.offsets.assign(offsets.begin(), offsets.end());
    for (const ForwardLightEntry& e : entries)
        s.entries.push_back({e.lightIndex, e.importance});
    for (const VisibleRenderer& v : visible)
        s.offscreen.push_back(v.hasOffscreenLights);
    return s;
}
} // namespace

TEST_F(LightJobsThreadsTest, EightWorkersMatchTheInlineRun)
{
    InstallHookRows(LightingHookRows());
    // 500 lights in a deterministic spread in front of the camera and around it.
    for (int i = 0; i < 500; ++i)
    {
        const float x = float((i * 37) % 101) - 50.0f;
        const float y = float((i * 53) % 41) - 20.0f;
        const float z = float((i * 29) % 151) - 10.0f;
        // The multiples of 5 give 100 spots, i = 1, 51, ..., 451 give 10 directional lights, and
        // the other 390 are point lights.
        Light* light = NewLight(i % 5 == 0 ? kLightSpot : (i % 50 == 1 ? kLightDirectional : kLightPoint), Vector3f(x, y, z));
        light->SetRange(3.0f + float(i % 7));
        light->SetIntensity(0.5f + float(i % 9));
        light->SetRenderMode(i % 11 == 0 ? kRenderModeImportant : kRenderModeAuto);
        light->SetShadows(i % 13 == 0 ? 1 : 0);
    }
    dynamic_array<VisibleRenderer> visible(kMemTempJobAlloc);
    visible.reserve(10000);
    // The lists read only the renderer's layer and lightmap indices on the forward path: one renderer serves every record.
    BaseRenderer* shared = NewVisibleRenderer(Vector3f(0, 0, 0)).renderer;
    for (int i = 0; i < 10000; ++i)
    {
        VisibleRenderer v;
        v.renderer = shared;
        const Vector3f p(float((i * 7) % 100) - 50.0f, float((i * 11) % 40) - 20.0f, float((i * 13) % 150));
        v.transformInfo.worldMatrix.SetTranslate(p);
        v.transformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        v.transformInfo.worldAABB = AABB(p, Vector3f(0.5f, 0.5f, 0.5f));
        visible.push_back(v);
    }
    // This reference is taken before CreateJobQueue.
    const Snapshot inline_ = CullAndList(visible);
    // These bounds keep the comparison meaningful: a scene with few lights or with empty lists
    // would match trivially. 10000 renderers with more than 10000 entries average above one light
    // each.
    ASSERT_GT(inline_.counts[2], 16);
    ASSERT_GT(inline_.entries.size(), 10000u);
    CreateJobQueue(8);
    ASSERT_NE(GetJobQueue(), nullptr);
    // The second round runs on a queue that has already processed jobs.
    for (int round = 0; round < 2; ++round)
    {
        const Snapshot threaded = CullAndList(visible);
        EXPECT_EQ(threaded.lights, inline_.lights);
        EXPECT_EQ(threaded.fades, inline_.fades);
        EXPECT_EQ(threaded.counts, inline_.counts);
        EXPECT_EQ(threaded.offsets, inline_.offsets);
        EXPECT_EQ(threaded.entries, inline_.entries);
        EXPECT_EQ(threaded.offscreen, inline_.offscreen);
    }
}

/*
 * Drives culling groups through the manager's cull and checks the state byte kept for a sphere:
 * bit 128 means visible and the low seven bits hold the distance band. The fixture swaps the
 * scripting hooks for local ones, so a cull's event calls land in a global list instead of a
 * script. A test points a group at its own sphere array, sets distances and a target camera,
 * culls, then reads the group's states and the recorded calls. The array is borrowed, not copied,
 * so later writes to it count at the next cull. The last two tests bypass the fixture to check the
 * band arithmetic and a run with a job queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/TestSupport/CameraHookGroups.h"
#include "Runtime/Camera/TestSupport/SceneCullingTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/LogCapture.h"

namespace
{
// No Camera object is created for this number. It is stored in a group's target and passed to the
// cull, and a group sends events when the two match.
constexpr int kCamera = 1234;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One entry stands for one call of the hook, even a call without events, so tests can tell an
// empty call from no call.
struct SentEvents
{
    uint32_t handle;
    std::vector<std::string> events; // "index prev>now"
};
std::vector<SentEvents> g_Sent;

// Formats the events into strings during the call, so nothing points into the sender's event array
// afterwards.
void RecordEvents(uint32_t handle, const CullingGroupEvent* events, int count)
{
    SentEvents call{handle, {}};
    for (int i = 0; i < count; ++i)
        call.events.push_back(std::to_string(events[i].index) + " " + std::to_string(events[i].prevState) + ">" +
                              std::to_string(events[i].thisState));
    g_Sent.push_back(call);
}

// The pinned array as the script sees it: the test may shrink it.
std::vector<Vector4f> g_Pinned;
// Reports the array as it is at the moment of the call and ignores the handle. Reassigning
// g_Pinned therefore changes what the group is told at its next cull.
bool ReadPinned(uint32_t, const Vector4f*& data, int& length)
{
    data = g_Pinned.data();
    length = int(g_Pinned.size());
    return true;
}

class CullingGroupTest : public ::testing::Test
{
protected:
    // g_Sent outlives a single test, so it is emptied here; otherwise calls recorded by an earlier
    // test would be counted in the next one.
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        CreateCullingGroupManager();
        g_Sent.clear();
        CameraCullingGroupHooks hooks;
        hooks.sendEvents = &RecordEvents;
        hooks.readPinnedSpheres = &ReadPinned;
        SetCameraHookGroup(&CameraHooks::cullingGroupScripting, hooks);
        SetBoxFrustum(m_Parameters);
    }
    // The list of messages already reported once is process-wide. Without clearing it, a repeated
    // run of the shrunken array test would find no warning.
    void TearDown() override
    {
        SetCameraHookGroup(&CameraHooks::cullingGroupScripting, CameraCullingGroupHooks());
        DestroyCullingGroupManager();
        ClearReportedOnceMessages();
    }
    // States and events are complete when this returns, so tests read them straight away.
    void Cull(int camera = kCamera) { GetCullingGroupManagerPtr()->CullAndSendEvents(m_Parameters, camera, m_Output, JobGroupID()); }

    CullingParameters m_Parameters;
    SceneCullingOutput m_Output;
};
} // namespace

// A band is the number of distances whose square is less than the squared distance to the centre
// minus the squared radius. Sphere 1 gives 144, above 25 and 100, so band 2; that equals the
// number of distances, which clears its visible bit although it lies inside the frustum.
TEST_F(CullingGroupTest, DistanceBandsAndTheClearBeyondTheLastDistance)
{
    // Spheres of radius 0 on the x axis (all inside the frustum box).
    std::vector<Vector4f> spheres = {Vector4f(7, 0, 0, 0), Vector4f(12, 0, 0, 0), Vector4f(1, 0, 0, 0), Vector4f(40, 0, 0, 30)};
    struct Case
    {
        std::vector<float> distances;
        std::vector<int> bands;
        std::vector<bool> visible;
    };
    // An infinite last distance is never exceeded, so it adds no band and hides nothing. With no
    // distances, band 0 also equals their number, yet the spheres stay visible: the clear needs at
    // least one distance.
    const Case cases[] = {
        // The last sphere: 40² − 30² = 700 is beyond both.
        {{5, 10}, {1, 2, 0, 2}, {true, false, true, false}},
        {{5, kInfinity}, {1, 1, 0, 1}, {true, true, true, true}},
        {{}, {0, 0, 0, 0}, {true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        CullingGroup group;
        group.SetBoundingSpheres(spheres.data(), int(spheres.size()), 0);
        group.m_TargetCamera = PPtr<Camera>(kCamera);
        group.SetBoundingDistances(c.distances.data(), int(c.distances.size()));
        Cull();
        for (size_t i = 0; i < spheres.size(); ++i)
        {
            EXPECT_EQ(group.GetDistance(int(i)), c.bands[i]) << i << " with " << c.distances.size() << " distances";
            EXPECT_EQ(group.IsVisible(int(i)), c.visible[i]) << i;
        }
    }
}

TEST_F(CullingGroupTest, OnlyTheTargetCameraSetsVisibleBitsAndSendsEvents)
{
    // With the distance 30 squared to 900, sphere 1 gives 6400 - 1 = 6399, so band 1, and is
    // outside the frustum. Sphere 2 gives 400 - 1 = 399, so band 0, and is inside.
    std::vector<Vector4f> spheres = {Vector4f(0, 0, 0, 1), Vector4f(0, 80, 0, 1), Vector4f(0, 0, 20, 1)};
    CullingGroup group;
    group.SetScriptHandle(77);
    group.SetBoundingSpheres(spheres.data(), 3, 0);
    const float distances[1] = {30};
    group.SetBoundingDistances(distances, 1);

    // No target: distance bands only, no visible bits, no events.
    Cull();
    // Option 2 ignores the band and a null result array only counts, so 0 means that no sphere has
    // its visible bit.
    EXPECT_EQ(group.QueryIndices(true, 0, 2, nullptr, 0, 0), 0);
    EXPECT_EQ(group.GetDistance(1), 1);
    EXPECT_EQ(group.GetDistance(2), 0);
    EXPECT_TRUE(g_Sent.empty());

    group.m_TargetCamera = PPtr<Camera>(kCamera);
    Cull(kCamera + 1);
    EXPECT_TRUE(g_Sent.empty()) << "another camera";
    Cull();
    // 0 and 2 become visible (first call); 1 changes band only (second call).
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_EQ(g_Sent[0].handle, 77u);
    EXPECT_EQ(g_Sent[0].events, (std::vector<std::string>{"0 0>128", "2 0>128"}));
    // The cull without a target already gave sphere 1 band 1, yet the event still starts from 0:
    // culls that send nothing leave the previous states alone.
    EXPECT_EQ(g_Sent[1].events, std::vector<std::string>{"1 0>1"});
    g_Sent.clear();
    Cull();
    EXPECT_EQ(g_Sent.size(), 2u) << "both calls happen every time";
    EXPECT_TRUE(g_Sent[0].events.empty() && g_Sent[1].events.empty());

    // 0 leaves the frustum and its band: reported in the second call.
    g_Sent.clear();
    // Written straight into the borrowed array, without another SetBoundingSpheres. Sphere 0 goes
    // from 128 to band 1 and out of sight, sphere 1 from band 1 to visible in band 0. Only
    // becoming visible belongs to the first call; losing visibility goes into the second with the
    // band changes.
    spheres[0] = Vector4f(0, -90, 0, 1);
    spheres[1] = Vector4f(0, 0, 1, 1);
    Cull();
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_EQ(g_Sent[0].events, std::vector<std::string>{"1 1>128"});
    EXPECT_EQ(g_Sent[1].events, std::vector<std::string>{"0 128>1"});

    // Disabled groups are not culled.
    group.SetEnabled(false);
    g_Sent.clear();
    Cull();
    EXPECT_TRUE(g_Sent.empty());
}

TEST_F(CullingGroupTest, QueriesScanOnlyTheirWindow)
{
    // No distances are set, so all ten are in band 0 and only the frustum tells them apart: 1, 5
    // and 8 are outside.
    std::vector<Vector4f> spheres(10, Vector4f(0, 0, 0, 1));
    for (int i : {1, 5, 8})
        spheres[size_t(i)] = Vector4f(0, 200, 0, 1);
    CullingGroup group;
    group.m_TargetCamera = PPtr<Camera>(kCamera);
    group.SetBoundingSpheres(spheres.data(), 10, 0);
    Cull();
    struct Case
    {
        bool visible;
        int options;
        int first;
        int capacity;
        bool withResult;
        std::vector<int> found;
        int count;
    };
    // The capacity limits the spheres looked at, not the matches. From 4 with capacity 4 the
    // window is 4 to 7, and 5 is not visible, leaving 4, 6 and 7. From 8 with capacity 100 the
    // scan ends at the last sphere, 9.
    const Case cases[] = {
        {false, 0, 0, 4, true, {1}, 1},                                          // only 0-3 are looked at
        {false, 0, 0, 4, false, {}, 3},                                          // no array: every index
        {true, 0, 4, 4, true, {4, 6, 7}, 3}, {true, 1, 8, 100, true, {8, 9}, 2}, // any visibility
        {true, 2, 0, 3, true, {0, 2}, 2},                                        // any band
    };
    for (const Case& c : cases)
    {
        // Filled with -1, which is no index, so a slot counted but not written fails the
        // comparison.
        std::vector<int> result(size_t(std::max(c.capacity, 0)), -1);
        const int count = group.QueryIndices(c.visible, 0, c.options, c.withResult ? result.data() : nullptr, c.first, c.capacity);
        EXPECT_EQ(count, c.count) << c.first << " " << c.capacity;
        if (c.withResult)
        {
            EXPECT_EQ(std::vector<int>(result.begin(), result.begin() + count), c.found);
        }
    }
}

TEST_F(CullingGroupTest, ConfigurationErrorsChangeNothing)
{
    std::vector<Vector4f> spheres(4, Vector4f(0, 0, 0, 1));
    CullingGroup group;
    group.SetBoundingSpheres(spheres.data(), 4, 0);
    const float sorted[2] = {1, 2};
    group.SetBoundingDistances(sorted, 2);
    LogCapture log;
    group.SetBoundingSphereCount(5);
    std::vector<float> many(128, 1.0f);
    // 127 distances give bands 0 to 127, which fit in seven bits. One more would allow band 128,
    // the value of the visible bit.
    group.SetBoundingDistances(many.data(), 128);
    const float unsorted[3] = {1, 3, 2};
    group.SetBoundingDistances(unsorted, 3);
    // The first index past the end and a negative one. Each of the three calls logs one error per
    // index, which makes the six expected below.
    for (int index : {4, -1})
    {
        EXPECT_EQ(group.GetDistance(index), 0);
        EXPECT_FALSE(group.IsVisible(index));
        group.EraseSwapBack(index);
    }
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"Bounding sphere count must be less or equal to the bounding sphere array."});
    std::vector<std::string> errors = {"CullingGroup only supports a maximum of 127 bounding distances.",
                                       "CullingGroup bounding distances must be sorted in ascending order."};
    for (int i = 0; i < 2; ++i)
        errors.insert(errors.end(), 3, "CullingGroup index is out of bounds");
    EXPECT_EQ(log.Messages(LogType_Error), errors);
    EXPECT_EQ(group.GetBoundingSphereCount(), 4);
    EXPECT_EQ(group.GetBoundingDistanceCount(), 2);
    // The largest accepted number; all values are 1, so equal neighbours count as ascending.
    group.SetBoundingDistances(many.data(), 127);
    EXPECT_EQ(group.GetBoundingDistanceCount(), 127);
}

TEST_F(CullingGroupTest, EraseSwapBackMovesTheLastSphereAndItsStates)
{
    // The last sphere's radius of 2 identifies it after the move.
    std::vector<Vector4f> spheres = {Vector4f(0, 0, 0, 1), Vector4f(0, 100, 0, 1), Vector4f(0, 0, 0, 2)};
    CullingGroup group;
    group.m_TargetCamera = PPtr<Camera>(kCamera);
    group.SetBoundingSpheres(spheres.data(), 3, 0);
    Cull();
    // The last sphere is also moved within the caller's own array, and its visible bit is readable
    // at index 1 before another cull.
    group.EraseSwapBack(1);
    EXPECT_EQ(group.GetBoundingSphereCount(), 2);
    EXPECT_TRUE(group.IsVisible(1));
    EXPECT_EQ(spheres[1].w, 2.0f);
    g_Sent.clear();
    // Had the previous state stayed behind, index 1 would still hold 0 from the erased sphere and
    // this cull would report "1 0>128".
    Cull();
    EXPECT_TRUE(g_Sent[0].events.empty()) << "the moved sphere's previous state moved with it";
}

TEST_F(CullingGroupTest, AShrunkenPinnedArrayIsNeverReadPastItsEnd)
{
    g_Pinned.assign(8, Vector4f(0, 0, 0, 1));
    CullingGroup group;
    group.m_TargetCamera = PPtr<Camera>(kCamera);
    group.SetBoundingSpheres(g_Pinned.data(), 8, 42);
    // The script replaced its array by a shorter one behind the group's back.
    g_Pinned.assign(3, Vector4f(0, 0, 0, 1));
    LogCapture log;
    Cull();
    // The second cull meets the same short array but must not repeat the warning.
    Cull();
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{
                  "CullingGroup bounding sphere count exceeds its bounding sphere array; only the spheres of the array are culled."});
    EXPECT_EQ(group.QueryIndices(true, 0, 2, nullptr, 0, 0), 3);
}

TEST(CullingGroupBands, MatchTheScalarFormulaForEveryRemainder)
{
    const float distances[3] = {2, 5, 9};
    // Each squared distance is repeated four times, one copy per lane, so four spheres can be
    // compared at once.
    std::vector<CullingGroupDistance> squared;
    for (float d : distances)
        squared.push_back(CullingGroupDistance{{d * d, d * d, d * d, d * d}});
    const Vector3f reference(1, -2, 0.5f);
    // Covers no spheres at all, and each remainder of a division by four both without and after a
    // full group of four.
    for (int count = 0; count <= 9; ++count)
    {
        std::vector<Vector4f> spheres;
        for (int i = 0; i < count; ++i)
            spheres.push_back(Vector4f(float(i) * 1.7f, 0.5f * float(i), -float(i), 0.3f * float(i % 3)));
        // Starting from 0x80 shows that the function overwrites the byte: a leftover visible bit
        // would make the state differ from the plain band.
        std::vector<uint8_t> states(size_t(count), 0x80);
        CalculateCullingGroupBands(spheres.data(), count, reference, squared.data(), 3, states.data());
        for (int i = 0; i < count; ++i)
        {
            const Vector4f& s = spheres[size_t(i)];
            // For sphere 0, at the origin with radius 0, this is 1 + 4 + 0.25 = 5.25: above 4 but
            // not 25, so band 1.
            const float d2 = SqrMagnitude(Vector3f(s.x, s.y, s.z) - reference) - s.w * s.w;
            int band = 0;
            for (float d : distances)
                band += d * d < d2 ? 1 : 0;
            EXPECT_EQ(int(states[size_t(i)]), band) << count << " spheres, sphere " << i;
        }
    }
}

TEST(CullingGroupBands, JobsOfManySpheresAgreeWithOneThread)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    CreateCullingGroupManager();
    CreateJobQueue(4);
    CullingParameters parameters;
    SetBoxFrustum(parameters);
    std::vector<Vector4f> a(3000), b(700);
    // x runs from -75 to 74 and starts again every 150 spheres, so visible and hidden spheres
    // alternate in runs along the whole array.
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = Vector4f(float(i % 150) - 75, 0, 0, 0.5f);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = Vector4f(0, float(i % 130) - 65, 0, 0.5f);
    CullingGroup first, second;
    first.SetBoundingSpheres(a.data(), int(a.size()), 0);
    second.SetBoundingSpheres(b.data(), int(b.size()), 0);
    first.m_TargetCamera = second.m_TargetCamera = PPtr<Camera>(kCamera);
    const float distances[2] = {10, 40};
    second.SetBoundingDistances(distances, 2);
    SceneCullingOutput output;
    GetCullingGroupManagerPtr()->CullAndSendEvents(parameters, kCamera, output, JobGroupID());
    // The box reaches 50 and the radius adds 0.5. The centres are whole numbers, so 50 is visible,
    // 51 is not, and none falls on the limit.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(first.IsVisible(int(i)), std::fabs(a[i].x) < 50.5f) << i;
    for (size_t i = 0; i < b.size(); ++i)
    {
        const float y = std::fabs(b[i].y);
        // 0.25 is the squared radius. At y = 10 the value is 99.75, still band 0, and at 11 it is
        // 120.75, band 1; 40 gives 1599.75, band 1, and 41 gives 1680.75, band 2.
        const int band = (y * y - 0.25f > 100 ? 1 : 0) + (y * y - 0.25f > 1600 ? 1 : 0);
        ASSERT_EQ(second.GetDistance(int(i)), band) << i;
        // Spheres from 41 to 50 are inside the box but beyond the last distance, so here the
        // distance hides them before the frustum does.
        ASSERT_EQ(second.IsVisible(int(i)), band < 2 && y < 50.5f) << i;
    }
    DestroyJobQueue();
    DestroyCullingGroupManager();
}

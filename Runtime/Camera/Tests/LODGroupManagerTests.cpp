/*
 * Drives a LODGroupManager directly, with null owners and no scene, and checks the level masks and
 * fade values it computes for cameras. A test adds groups, whose records are numbered from 1, and
 * sizes a CameraLODData to the record count; CalculateLODMasks then fills masks[i] and fades[i]
 * for record i. The same data must be passed again for a timed fade to go on, because the fade
 * continues from the previous contents. Two tests use GetCameraLODData instead, where the manager
 * holds the data per camera key and decides whether to evaluate again.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/LODGroupManager.h"
#include "TestSupport/LogCapture.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// Heights must fall from level to level, because a level's end distance is size over height and
// has to rise: 1.667, 3.333 and 10 for size 1.
LODGroupDescription ThreeLevels(int fadeMode = 0, bool animate = false, float width = 0)
{
    LODGroupDescription d;
    d.fadeMode = fadeMode;
    d.animateCrossFading = animate;
    d.lodCount = 3;
    const float heights[3] = {0.6f, 0.3f, 0.1f};
    for (int i = 0; i < 3; ++i)
    {
        d.heights[i] = heights[i];
        d.fadeWidths[i] = width;
    }
    return d;
}

// The camera sits on the negative z axis, so its distance to a group at the origin is the argument
// itself. At 60 degrees that distance is multiplied by k = 2 tan 30° = 1.1547 before it is
// compared with a record's distances.
CullingParameters CameraAt(float distance)
{
    CullingParameters p;
    p.lodPosition = Vector3f(0, 0, -distance);
    p.lodFieldOfView = 60;
    return p;
}

// Call it after the last AddLODGroup, since the arrays get one slot per record existing now, the
// reserved one included. A zero mask means no previous level, so the first evaluation picks its
// level without a fade.
CameraLODData DataFor(const LODGroupManager& manager)
{
    CameraLODData data;
    data.masks.resize_initialized(size_t(manager.GetRecordCount()), 0);
    data.fades.resize_initialized(size_t(manager.GetRecordCount()), 0.0f);
    return data;
}

// The LOD distance of a height for size 1 at 60 degrees: 1 / (h · 2 tan 30°).
float DistanceOf(float height) { return 1.0f / (height * 2.0f * std::tan(kPi / 6)); }
} // namespace

TEST(LODGroupManager, RecordZeroIsReservedAndSelectionFollowsTheScreenHeight)
{
    LODGroupManager manager;
    ASSERT_EQ(manager.GetRecordCount(), 1);
    EXPECT_EQ(manager.AddLODGroup(nullptr, ThreeLevels(), Vector3f(0, 0, 0), 1), 1);
    const LODGroupRecord& record = manager.GetRecord(1);
    EXPECT_EQ(record.lodCount, 3);
    // Record distances leave out the field of view: worldSize / height. The squared maximum is
    // that of the last level, (1 / 0.1)² = 100.
    EXPECT_FLOAT_EQ(record.distances[0], 1 / 0.6f);
    EXPECT_FLOAT_EQ(record.maxDistanceSqr, 100.0f);
    struct Case
    {
        // Levels finer than this are passed over: with 1, a distance of 0.5 gives LOD 1 (mask 2)
        // instead of LOD 0. With 3 no level is left, so the mask is 0 up to 8.660 and 8 beyond it.
        int maximumLOD;
        float distance;
        uint8_t mask;
    };
    // LOD 0 to 1.443, LOD 1 to 2.887, LOD 2 to 8.660, then a bit no renderer has.
    const Case cases[] = {
        {0, 0.5f, 1},  {0, 1.44f, 1}, {0, 1.45f, 2}, {0, 2.88f, 2}, {0, 2.89f, 4}, {0, 8.65f, 4},
        {0, 8.67f, 8}, {0, 100, 8},   {1, 0.5f, 2},  {1, 2.89f, 4}, {3, 0.5f, 0},  {3, 8.67f, 8},
    };
    EXPECT_NEAR(DistanceOf(0.6f), 1.443f, 0.001f);
    EXPECT_NEAR(DistanceOf(0.1f), 8.660f, 0.001f);
    for (const Case& c : cases)
    {
        manager.SetMaximumLODLevel(c.maximumLOD);
        CameraLODData data = DataFor(manager);
        // A marker that an evaluation writing to slot 0 would overwrite.
        data.masks[0] = 0xFF;
        manager.CalculateLODMasks(data, CameraAt(c.distance), 0);
        EXPECT_EQ(int(data.masks[1]), int(c.mask)) << "maximum " << c.maximumLOD << " at " << c.distance;
        EXPECT_EQ(data.fades[1], 0.0f);
        EXPECT_EQ(int(data.masks[0]), 0xFF) << "record 0 is never evaluated";
    }
}

TEST(LODGroupManager, ForcedMasksBiasAndOrthographicCameras)
{
    LODGroupManager manager;
    manager.AddLODGroup(nullptr, ThreeLevels(), Vector3f(0, 0, 0), 1);
    CameraLODData data = DataFor(manager);
    // A nonzero forced mask replaces the selection, even at 50, far past the last level's end at
    // 8.660. Setting it to 0 brings the selection back.
    manager.SetForcedMask(1, 1u << 1);
    for (float distance : {0.1f, 2.0f, 50.0f})
    {
        manager.CalculateLODMasks(data, CameraAt(distance), 0);
        EXPECT_EQ(int(data.masks[1]), 2) << distance;
    }
    manager.SetForcedMask(1, 0);
    // Twice the bias: twice the distance for the same level.
    manager.SetLODBias(2);
    // At bias 1 a distance of 2.8 falls in LOD 1; bias 2 halves it to 1.4, which is below 1.443
    // and so LOD 0.
    manager.CalculateLODMasks(data, CameraAt(2.8f), 0);
    EXPECT_EQ(int(data.masks[1]), 1);
    manager.SetLODBias(1);
    // Orthographic: k = 2 × size compared with the distances themselves.
    CullingParameters ortho;
    ortho.isOrthographic = true;
    struct Case
    {
        // Traced against the ends 1.667, 3.333 and 10: size 0.5 gives k = 1 (LOD 0), 1 gives 2
        // (LOD 1), 2 gives 4 (LOD 2), and 6 gives 12, past the last level.
        float orthoSize;
        uint8_t mask;
    };
    for (const Case& c : {Case{0.5f, 1}, Case{1.0f, 2}, Case{2.0f, 4}, Case{6.0f, 8}})
    {
        ortho.orthoSize = c.orthoSize;
        manager.CalculateLODMasks(data, ortho, 0);
        EXPECT_EQ(int(data.masks[1]), int(c.mask)) << c.orthoSize;
    }
}

TEST(LODGroupManager, FadeParametersCarryTheirKind)
{
    LODGroupManager manager;
    manager.AddLODGroup(nullptr, ThreeLevels(1, false, 0.5f), Vector3f(0, 0, 0), 1);
    manager.AddLODGroup(nullptr, ThreeLevels(2), Vector3f(0, 0, 0), 1);
    manager.AddLODGroup(nullptr, ThreeLevels(1, true), Vector3f(0, 0, 0), 1);
    manager.AddLODGroup(nullptr, ThreeLevels(2, true), Vector3f(0, 0, 0), 0);
    const LODGroupRecord& band = manager.GetRecord(1);
    // Width 0.5 reaches halfway from a level's height to the next finer one, with 1 standing above
    // LOD 0: 0.6 + 0.5 · 0.4 = 0.8 and 0.3 + 0.5 · 0.3 = 0.45. The parameter is the band's length
    // in record distance, about 0.417 and 1.111.
    EXPECT_NEAR(band.fadeParameters[0], 1 / 0.6f - 1 / 0.8f, 1e-5f);
    EXPECT_NEAR(band.fadeParameters[1], 1 / 0.3f - 1 / 0.45f, 1e-5f);
    const LODGroupRecord& position = manager.GetRecord(2);
    // This pattern is -0.0f, which compares equal to 0.0f as a float; only its bits tell a
    // position fade from no fade.
    EXPECT_EQ(std::bit_cast<uint32_t>(position.fadeParameters[0]), 0x80000000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(position.fadeParameters[1]), 0x80000000u);
    EXPECT_EQ(std::bit_cast<uint32_t>(position.fadeParameters[2]), 0u) << "the last level has no width";
    const LODGroupRecord& timed = manager.GetRecord(3);
    // Timed fades store a tag in the float field instead of a length, so it too has to be compared
    // as bits.
    EXPECT_EQ(std::bit_cast<uint32_t>(timed.fadeParameters[0]), kLODFadeTimeFromCoarser);
    EXPECT_EQ(std::bit_cast<uint32_t>(timed.fadeParameters[1]), kLODFadeTimeBothWays);
    for (float parameter : manager.GetRecord(4).fadeParameters)
        EXPECT_EQ(std::bit_cast<uint32_t>(parameter), 0u) << "a size of 0 never fades";

    // Inside LOD 0's band both levels draw, weighted by the distance left.
    const float k = 2.0f * std::tan(kPi / 6);
    CameraLODData data = DataFor(manager);
    // This point lies 0.1 before LOD 0's end, so the weight is 0.1 / 0.417 = 0.24. Dividing by k
    // below turns a record distance into a camera distance.
    const float d = 1 / 0.6f - 0.1f;
    manager.CalculateLODMasks(data, CameraAt(d / k), 0);
    EXPECT_EQ(int(data.masks[1]), 3);
    EXPECT_NEAR(data.fades[1], 0.1f / band.fadeParameters[0], 1e-4f);
    // Position fade: LOD 1 at 1/4 of its range.
    const float d1 = 1 / 0.6f + 0.25f * (1 / 0.3f - 1 / 0.6f);
    manager.CalculateLODMasks(data, CameraAt(d1 / k), 0);
    EXPECT_EQ(int(data.masks[2]), 2);
    EXPECT_NEAR(data.fades[2], 0.25f, 1e-4f);
}

TEST(LODGroupManager, TimeCrossFadesStepTowardsTheNewLevel)
{
    LODGroupManager manager;
    manager.AddLODGroup(nullptr, ThreeLevels(1, true), Vector3f(0, 0, 0), 1);
    const float delta = 0.125f; // 0.25 of the 0.5 s duration
    struct Case
    {
        float from;
        float to;
        // The evaluation that detects the switch shows the fade's start value; later ones move φ
        // by 0.25. When the fade ends, the old level's bit goes and φ returns to 0, hence five
        // entries.
        std::vector<std::pair<int, float>> steps; // mask and φ after each evaluation
    };
    const Case cases[] = {
        // Coarser (LOD 1) into finer (LOD 0): φ is the finer level's weight.
        {2.0f, 1.0f, {{3, 0.0f}, {3, 0.25f}, {3, 0.5f}, {3, 0.75f}, {1, 0.0f}}},
        // Finer (LOD 1) into coarser (LOD 2) under the both-ways tag.
        {2.0f, 4.0f, {{6, 1.0f}, {6, 0.75f}, {6, 0.5f}, {6, 0.25f}, {4, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        // Fresh data for each case, so no fade left from the previous one carries over.
        CameraLODData data = DataFor(manager);
        manager.CalculateLODMasks(data, CameraAt(c.from), delta);
        ASSERT_EQ(int(data.masks[1]), 2) << "starts on LOD 1 alone";
        std::vector<std::pair<int, float>> seen;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            manager.CalculateLODMasks(data, CameraAt(c.to), delta);
            seen.emplace_back(int(data.masks[1]), data.fades[1]);
        }
        // Exact comparison works because multiples of 0.25 have exact float values.
        EXPECT_EQ(seen, c.steps) << c.from << " to " << c.to;
    }
    // Without a time step the switch is instant.
    CameraLODData data = DataFor(manager);
    manager.CalculateLODMasks(data, CameraAt(2.0f), 0);
    manager.CalculateLODMasks(data, CameraAt(1.0f), 0);
    EXPECT_EQ(int(data.masks[1]), 1);
}

TEST(LODGroupManager, CamerasAreEvaluatedAtMostEveryMillisecondAndDroppedWhenIdle)
{
    LODGroupManager manager;
    manager.AddLODGroup(nullptr, ThreeLevels(), Vector3f(0, 0, 0), 1);
    int a = 0, b = 0;
    // The addresses of two ints serve as camera keys. The count of 2 covers the reserved record
    // and the group.
    LODDataArray first = manager.GetCameraLODData(&a, CameraAt(1.0f), 0, 10.0);
    ASSERT_EQ(first.count, 2);
    EXPECT_EQ(int(first.masks[1]), 1);
    EXPECT_EQ(int(manager.GetCameraLODData(&a, CameraAt(5.0f), 0, 10.0005).masks[1]), 1) << "within 1 ms: reused";
    // 2 ms after the last evaluation the new distance counts: 5 · 1.1547 = 5.77 lies between 3.333
    // and 10, so LOD 2.
    EXPECT_EQ(int(manager.GetCameraLODData(&a, CameraAt(5.0f), 0, 10.002).masks[1]), 4);
    manager.GetCameraLODData(&b, CameraAt(1.0f), 0, 10.3);
    EXPECT_EQ(manager.GetCameraCount(), 2);
    // By now a, last requested at 10.002, has been idle for 0.598 s; at 10.3 it was 0.298 s and a
    // was kept.
    manager.GetCameraLODData(&b, CameraAt(1.0f), 0, 10.6);
    EXPECT_EQ(manager.GetCameraCount(), 1) << "a was idle for more than 0.5 s";
    manager.RemoveCameraLODData(&b);
    EXPECT_EQ(manager.GetCameraCount(), 0);
}

TEST(LODGroupManager, RemovingAGroupMovesTheLastRecordIntoItsPlace)
{
    LODGroupManager manager;
    for (float size : {1.0f, 2.0f, 3.0f})
        manager.AddLODGroup(nullptr, ThreeLevels(), Vector3f(size, 0, 0), size);
    int camera = 0;
    LODDataArray lod = manager.GetCameraLODData(&camera, CameraAt(0), 0, 1.0);
    ASSERT_EQ(lod.count, 4);
    // Marks the last record's slot, to show that the removal moves camera data along with the
    // record.
    const_cast<uint8_t*>(lod.masks)[3] = 0x42;
    manager.RemoveLODGroup(1);
    EXPECT_EQ(manager.GetRecordCount(), 3);
    EXPECT_EQ(manager.GetRecord(1).worldSize, 3.0f);
    EXPECT_EQ(manager.GetRecord(2).worldSize, 2.0f);
    // The same time stamp as before makes this a reuse; a new evaluation would overwrite the
    // marker.
    lod = manager.GetCameraLODData(&camera, CameraAt(0), 0, 1.0);
    EXPECT_EQ(lod.count, 3);
    EXPECT_EQ(int(lod.masks[1]), 0x42);
    manager.RemoveLODGroup(0); // the reserved record stays
    EXPECT_EQ(manager.GetRecordCount(), 3);
}

TEST(LODGroupManager, CrossFadeDurationMustBePositive)
{
    LODGroupManager manager;
    LogCapture log;
    // NaN fails every ordered comparison, so a check for `<= 0` alone would let it through.
    for (float bad : {0.0f, -1.0f, std::nanf("")})
        manager.SetCrossFadeAnimationDuration(bad);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(3, "Duration must be positive."));
    EXPECT_EQ(manager.GetCrossFadeAnimationDuration(), 0.5f);
    manager.SetCrossFadeAnimationDuration(2);
    EXPECT_EQ(manager.GetCrossFadeAnimationDuration(), 2.0f);
}

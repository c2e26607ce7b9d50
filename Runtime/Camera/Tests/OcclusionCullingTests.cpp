/*
 * Drives the module behind GetIUmbra with no baked data loaded, and checks how the visibility
 * lists of several jobs are merged into one. The fixture installs the module before each case and
 * removes it afterwards, so its cases share nothing but that global pointer. Visibility and shadow
 * contexts are created, queried and destroyed through the same module. The merge case needs no
 * module: it builds its lists by hand and calls MergeUmbraVisibilities directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IUmbra.h"
#include "Runtime/Camera/IndexList.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "TestSupport/LogCapture.h"

namespace
{
class OcclusionModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetupUmbraModule();
        // The notice about ignored data is expected once, so without this reset an earlier case
        // could have used it up and left the log check below without its message.
        Umbra::ResetTomeNoticeForTests();
    }
    void TearDown() override { CleanupUmbraModule(); }
    // Dereferences the global pointer unchecked, so it is valid only while the module is
    // installed. The install case calls GetIUmbra itself because it looks at the null state.
    static IUmbra& Module() { return *GetIUmbra(); }
};

std::vector<uint8_t> TomeHeader(uint32_t version)
{
    // The version is narrowed to one byte, so values above 255 would not survive. TomeHeader(1)
    // and TomeHeader(2) differ in the fifth byte alone.
    std::vector<uint8_t> bytes = {0x54, 0x4f, 0x4d, 0x45, uint8_t(version), 0, 0, 0, 1, 2, 3, 4};
    return bytes;
}
} // namespace

TEST_F(OcclusionModuleTest, SetUpInstallsTheModuleAndCleanUpRemovesIt)
{
    ASSERT_NE(GetIUmbra(), nullptr);
    CleanupUmbraModule();
    EXPECT_EQ(GetIUmbra(), nullptr);
    // Installing again after a cleanup has to work, and it leaves TearDown a module to remove, as
    // in the other cases.
    SetupUmbraModule();
    EXPECT_NE(GetIUmbra(), nullptr);
}

TEST_F(OcclusionModuleTest, TomeBytesLoadNothingAndSayWhyOnce)
{
    LogCapture log;
    const std::vector<uint8_t> deprecated = TomeHeader(1);
    const std::vector<uint8_t> current = TomeHeader(2);
    const std::vector<uint8_t> foreign = {9, 9, 9};
    EXPECT_EQ(Module().LoadTome(nullptr, 0), nullptr);
    EXPECT_EQ(Module().LoadTome(deprecated.data(), deprecated.size()), nullptr);
    EXPECT_EQ(Module().LoadTome(current.data(), current.size()), nullptr);
    EXPECT_EQ(Module().LoadTome(foreign.data(), foreign.size()), nullptr);
    // Whole lists are compared, so a repeated message fails too: four loads give one warning, for
    // version 1, and one log line.
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data."});
    EXPECT_EQ(log.Messages(LogType_Log),
              std::vector<std::string>{"This player has no occlusion culling runtime: baked occlusion data is ignored and scenes render "
                                       "without occlusion culling."});
    Module().UnloadTome(nullptr);
    EXPECT_EQ(Module().GetTomeSize(nullptr), 0u);
    EXPECT_EQ(Module().GetStaticObjectCount(nullptr), 0);
}

TEST_F(OcclusionModuleTest, PortalsOutsideTheTomeAreRefused)
{
    LogCapture log;
    Module().SetPortalOpen(nullptr, nullptr, 0, true);
    EXPECT_TRUE(log.Messages().empty()) << "no tome: nothing to do";
    // Any tome the layer could hand out has no portals.
    const UmbraTome* tome = reinterpret_cast<const UmbraTome*>(&log);
    // These errors are not limited to one: three indices, among them the first possible one and a
    // negative one, give three messages.
    for (int portal : {0, 3, -1})
        Module().SetPortalOpen(tome, nullptr, portal, false);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(3, "Invalid portal index"));
    EXPECT_EQ(Module().CreateGateState(nullptr), nullptr);
}

TEST_F(OcclusionModuleTest, QueriesWithoutATomeSucceedAndLeaveTheBuffersSeeingEverything)
{
    int storage[4] = {};
    UmbraVisibility* visibility = Module().CreateVisibility(nullptr, storage, kMemTempJobAlloc);
    ASSERT_NE(visibility, nullptr);
    SceneCullingParameters parameters;
    parameters.cullingPlaneCount = 8;
    // False is the good result here: a visibility without a tome still queries successfully, while
    // a null visibility returns true.
    EXPECT_FALSE(Module().QueryPortalVisibility(visibility, parameters, 2, 0, 1)) << "only result 5 is a failure";
    EXPECT_TRUE(Module().QueryPortalVisibility(nullptr, parameters, 2, 0, 1));

    const UmbraOcclusionBuffer* buffer = Module().GetOcclusionBuffer(visibility);
    const AABB bounds[3] = {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(-5, 0, 0), Vector3f(1, 1, 1)),
                            AABB(Vector3f(1e6f, 0, 0), Vector3f(0, 0, 0))};
    // The indices are deliberately unsorted, so a cull that sorted or repacked the list would
    // show. The third box is very far off and has no extent, yet stays, since there is no
    // occlusion data to reject it.
    int indices[3] = {2, 0, 1};
    IndexList list(indices, 3, 3);
    Module().CullIndexedAABBs(bounds, buffer, list);
    EXPECT_EQ(list.size, 3);
    EXPECT_EQ(std::vector<int>(indices, indices + 3), (std::vector<int>{2, 0, 1}));

    const Vector4f spheres[3] = {Vector4f(0, 0, 0, 1), Vector4f(1, 2, 3, 0), Vector4f(-9, 0, 0, 2)};
    uint8_t states[3] = {0x00, 0x80, 0x01};
    // Entries 1 and 2 get bit 0x80 added to what they hold: 0x80 stays 0x80 and 0x01 becomes 0x81.
    // Entry 0 lies before start and keeps 0x00.
    Module().CullSpheresToBits(spheres, buffer, 1, 3, states, 0x80, true);
    EXPECT_EQ(std::vector<uint8_t>(states, states + 3), (std::vector<uint8_t>{0x00, 0x80, 0x81})) << "only [start, end) is touched";
    Module().DestroyVisibility(visibility, false, kMemTempJobAlloc);

    UmbraShadowCullContext* context = Module().CreateShadowCullContext();
    int casters[2] = {1, 0};
    // The two calls differ in their second argument alone: with 1 both casters are kept, with 0
    // none.
    EXPECT_EQ(Module().CullShadowCasters(context, 1, bounds, casters, 2, 2, 0), 2);
    EXPECT_EQ(Module().CullShadowCasters(context, 0, bounds, casters, 2, 2, 0), 0) << "no tome, no static casters";
    Module().DestroyShadowCullContext(context);
}

TEST_F(OcclusionModuleTest, LocalLightsStayWhenNothingHidesThem)
{
    const Vector4f spheres[4] = {Vector4f(0, 0, 0, 1), Vector4f(5, 0, 0, 1), Vector4f(0, 5, 0, 1), Vector4f(0, 0, 5, 1)};
    const bool shadows[4] = {false, true, false, true};
    int lights[4] = {0, 1, 2, 3};
    int count = 4;
    UmbraLocalLightCullInput input;
    input.lightSpheres = spheres;
    input.lightHasShadows = shadows;
    // No visibility has been set on the input yet, so the list must come back with its count and
    // its order untouched.
    Module().CullLocalLights(input, lights, count);
    EXPECT_EQ(count, 4) << "without occlusion for the camera nothing changes";
    EXPECT_EQ(std::vector<int>(lights, lights + 4), (std::vector<int>{0, 1, 2, 3}));

    int storage[1] = {};
    input.visibility = Module().CreateVisibility(nullptr, storage, kMemTempJobAlloc);
    Module().CullLocalLights(input, lights, count);
    // The shadowed lights go through the query first, the others follow.
    EXPECT_EQ(count, 4);
    // Lights 1 and 3 have shadows and move to the front, then 0 and 2 follow. Each group keeps its
    // earlier order.
    EXPECT_EQ(std::vector<int>(lights, lights + 4), (std::vector<int>{1, 3, 0, 2}));
    Module().DestroyVisibility(const_cast<UmbraVisibility*>(input.visibility), false, kMemTempJobAlloc);
}

TEST(OcclusionMerge, UnitesTheJobsListsInFirstSeenOrderWithinTheCapacity)
{
    struct Job
    {
        std::vector<int> objects;
        std::vector<int> clusters;
    };
    const std::vector<Job> jobs = {{{4, 1}, {0}}, {{1, 2, 9, -1}, {0, 2}}, {{5, 4, 0}, {1}}};
    // Job 0's arrays are larger than its own lists because the merge appends the other jobs'
    // entries to them in place.
    std::vector<int> first(6), firstClusters(3);
    std::vector<std::vector<int>> other(jobs.size()), otherClusters(jobs.size());
    std::vector<Umbra::IndexList> objectLists(jobs.size()), clusterLists(jobs.size());
    std::vector<Umbra::OcclusionBuffer> buffers(jobs.size());
    // The views hold raw pointers into the list and buffer vectors, so those are sized up front
    // and must not grow afterwards.
    std::vector<Umbra::Visibility> views(jobs.size());
    std::vector<Umbra::Visibility*> pointers;
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        other[j] = jobs[j].objects;
        otherClusters[j] = jobs[j].clusters;
        if (j == 0)
        {
            std::copy(other[j].begin(), other[j].end(), first.begin());
            std::copy(otherClusters[j].begin(), otherClusters[j].end(), firstClusters.begin());
        }
        // Capacity comes before size in this type, whereas the IndexList used for staticList takes
        // size first. Job 0 gets {data, 6, 2}: room for six, two in use.
        objectLists[j] = {j == 0 ? first.data() : other[j].data(), j == 0 ? 6 : int(other[j].size()), int(other[j].size())};
        clusterLists[j] = {j == 0 ? firstClusters.data() : otherClusters[j].data(), j == 0 ? 3 : int(otherClusters[j].size()),
                           int(otherClusters[j].size())};
        views[j] = {&objectLists[j], &clusterLists[j], &buffers[j]};
        pointers.push_back(&views[j]);
    }
    // Shares its storage with job 0's object list and starts empty, so the merge has to set its
    // size even when there is nothing to append.
    IndexList staticList(first.data(), 0, 6);

    MergeUmbraVisibilities(staticList, pointers.data(), 1);
    EXPECT_EQ(staticList.size, 2) << "one job: its own list";
    // Job 0 gives 4, 1; job 1 adds 2, as 1 is already there; job 2 adds 5 and 0, as 4 is already
    // there.
    MergeUmbraVisibilities(staticList, pointers.data(), 3);
    // 9 and -1 lie outside the capacity of 6.
    EXPECT_EQ(staticList.size, 5);
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 5), (std::vector<int>{4, 1, 2, 5, 0}));
    EXPECT_EQ(objectLists[0].size, 5);
    EXPECT_EQ(clusterLists[0].size, 3);
    // The clusters {0}, {0, 2} and {1} unite the same way and exactly fill the capacity of 3.
    EXPECT_EQ(firstClusters, (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(buffers[0].combinedCount, 2);
}

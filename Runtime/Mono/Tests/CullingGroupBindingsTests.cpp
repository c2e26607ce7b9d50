// VelkaEngine.CullingGroup on the real runtime: a group a script builds is
// the camera library's group, reads the script's own (pinned) sphere array,
// sends its events to the script's handler and answers the script's
// queries; a disposed group raises instead of reaching freed memory.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

namespace
{
std::vector<std::string> GroupFields(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

std::string GroupProbe(const char* method) { return MonoTestRuntime::CallStaticString("CullingGroupProbe", method, nullptr); }
} // namespace

TEST(CullingGroupBindings, ScriptGroupsAreCulledGroupsWithEventsAndQueries)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CullingGroupBindings.ScriptGroupsAreCulledGroupsWithEventsAndQueries");
    StartObjectModel({});
    CreateCullingGroupManager();
    ASSERT_TRUE(MonoTestRuntime::Start());
    CullingGroupManager& manager = *GetCullingGroupManagerPtr();

    {
        LogCapture log;
        EXPECT_EQ(GroupFields(GroupProbe("Build")), (std::vector<std::string>{"True", "True", "True", "False", "0", "True"}));
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    ASSERT_EQ(manager.GetGroupCount(), 1);
    CullingGroup& group = *manager.GetGroup(0);
    EXPECT_EQ(group.GetBoundingSphereCount(), 3);
    EXPECT_EQ(group.GetReferencePoint(), Vector3f(7, 8, 9));
    ASSERT_EQ(group.PrepareSpheresForCulling(), 3);
    EXPECT_EQ(group.GetSpheres()[1], Vector4f(2, 0, 0, 1.5f));

    // The group reads the script's array itself, not a copy of it.
    GroupProbe("MoveSphere");
    ASSERT_EQ(group.PrepareSpheresForCulling(), 3);
    EXPECT_EQ(group.GetSpheres()[1], Vector4f(20, 0, 0, 6));

    // Sphere 0 came into view in band 1; sphere 1 moved to band 2 unseen.
    group.GetStates()[0] = kCullingGroupVisibleBit | 1;
    group.GetStates()[1] = 2;
    group.SendEvents();
    {
        LogCapture log;
        EXPECT_EQ(GroupFields(GroupProbe("Read")),
                  (std::vector<std::string>{
                      "0:in:0>1;1:same:0>2", "0", "0", "1", "False,2",
                      "IndexOutOfRangeException: Sphere index is out of range.,IndexOutOfRangeException: Sphere index is out of range."}));
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    // Shrunk to one, grown to four (the new states read 0), sphere 1 erased:
    // the script reads the states and count of the moment, never past them.
    const std::string outOfRange = "IndexOutOfRangeException: Sphere index is out of range.";
    EXPECT_EQ(GroupFields(GroupProbe("Resize")),
              (std::vector<std::string>{"True,1;" + outOfRange, "True,1;False,0;False,0;" + outOfRange, "False,0;" + outOfRange}));
    ASSERT_EQ(group.GetBoundingSphereCount(), 3);
    group.GetStates()[2] = kCullingGroupVisibleBit | 5;
    EXPECT_EQ(GroupProbe("Sphere2"), "True,5");
    group.GetStates()[2] = 0;
    {
        LogCapture log;
        GroupProbe("RefusedDistances");
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"CullingGroup bounding distances must be sorted in ascending order."});
    }

    // Only spheres 3 and 4 are looked at; an empty result array finds nothing.
    group.GetStates()[0] = 0;
    EXPECT_EQ(GroupFields(GroupProbe("Window")),
              (std::vector<std::string>{
                  "2:3,4", "0",
                  "IndexOutOfRangeException: firstIndex must not be negative.,IndexOutOfRangeException: Sphere index is out of range."}));

    EXPECT_EQ(GroupFields(GroupProbe("Dispose")),
              (std::vector<std::string>{"NullReferenceException: GetRef", "IndexOutOfRangeException: Sphere index is out of range.",
                                        "IndexOutOfRangeException: firstIndex must not be negative.", "NullReferenceException: GetRef",
                                        "NullReferenceException: GetRef"}));
    EXPECT_EQ(manager.GetGroupCount(), 0);
    FinishNewTestProcess();
}

TEST(CullingGroupBindings, AGroupDisposedByItsOwnEventOrNeverDisposedIsReleasedSafely)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CullingGroupBindings.AGroupDisposedByItsOwnEventOrNeverDisposedIsReleasedSafely");
    StartObjectModel({});
    CreateCullingGroupManager();
    ASSERT_TRUE(MonoTestRuntime::Start());
    CullingGroupManager& manager = *GetCullingGroupManagerPtr();

    // Both spheres come into view: the first event disposes the group, the
    // second pass and the second sphere's event never run (under ASan: no
    // read of the freed group).
    ASSERT_EQ(GroupProbe("SelfDisposing"), "made");
    ASSERT_EQ(manager.GetGroupCount(), 1);
    CullingGroup& group = *manager.GetGroup(0);
    ASSERT_EQ(group.PrepareSpheresForCulling(), 2);
    group.GetStates()[0] = kCullingGroupVisibleBit;
    group.GetStates()[1] = kCullingGroupVisibleBit | 1;
    group.SendEvents();
    EXPECT_EQ(GroupProbe("Events"), "0;1");
    EXPECT_EQ(manager.GetGroupCount(), 0);

    // A group the collector finalizes is reported and released on this thread.
    ASSERT_EQ(GroupProbe("Abandon"), "dropped");
    ASSERT_EQ(manager.GetGroupCount(), 1);
    {
        LogCapture log;
        MonoTestRuntime::WaitForTheFinalizerThread();
        GroupProbe("Collect");
        EXPECT_EQ(
            log.Messages(LogType_Error),
            std::vector<std::string>{
                "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash."});
    }
    EXPECT_EQ(manager.GetGroupCount(), 1) << "released on the main thread only";
    ReleaseQueuedCullingGroups();
    EXPECT_EQ(manager.GetGroupCount(), 0);
    DestroyCullingGroupManager();
    FinishNewTestProcess();
}

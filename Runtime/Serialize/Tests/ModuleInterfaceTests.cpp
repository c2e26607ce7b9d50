/*
 * Checks the accessors through which modules publish their interface objects, and the box helpers
 * of IRaycast. The accessor tests share global slots: one expects them all to be null, and the
 * other fills three and has to empty them again. The helper tests are pure calculations on rays,
 * segments and boxes.
 */
#include <gtest/gtest.h>

#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Serialize/Interfaces/IRaycast.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
// The interface classes belong to their modules; the accessors only pass
// pointers along, so distinct addresses stand in for installed objects.
char s_PhysicsObject, s_AudioObject;
// These pointers are only stored and compared. Calling through them would be undefined, as no
// object of the interface type exists there.
IPhysics* const kPhysics = reinterpret_cast<IPhysics*>(&s_PhysicsObject);
IAudio* const kAudio = reinterpret_cast<IAudio*>(&s_AudioObject);
}

TEST(ModuleInterfaces, AbsentUntilInstalled)
{
// The list header expands this macro once for each entry, so an interface added to the list is
// checked here without a change to the test. #Getter puts the name of the failing getter into the
// message.
#define VELKA_MODULE_INTERFACE(Class, Getter, Setter) EXPECT_EQ(Getter(), nullptr) << #Getter;
#include "Runtime/Serialize/Interfaces/ModuleInterfaceList.h"
#undef VELKA_MODULE_INTERFACE
}

TEST(ModuleInterfaces, EachAccessorPairHasItsOwnSlot)
{
    IClusterRenderer cluster;
    SetIPhysics(kPhysics);
    SetIAudio(kAudio);
    SetIClusterRenderer(&cluster);
    EXPECT_EQ(GetIPhysics(), kPhysics);
    EXPECT_EQ(GetIAudio(), kAudio);
    EXPECT_EQ(GetIClusterRenderer(), &cluster);
    // Slots that were not set have to stay null; two accessors sharing one slot would show up
    // here.
    EXPECT_EQ(GetRaycastInterface(), nullptr);
    EXPECT_EQ(GetIPhysics2D(), nullptr);
    EXPECT_EQ(GetIApplication(), nullptr);
    // A module's cleanup stores null.
    SetIPhysics(nullptr);
    // The slots outlive the test while cluster is a local, so a slot left set would dangle and
    // would also break the test that expects null.
    SetIAudio(nullptr);
    SetIClusterRenderer(nullptr);
    EXPECT_EQ(GetIPhysics(), nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
    EXPECT_EQ(GetIClusterRenderer(), nullptr);
}

TEST(RaycastHelpers, SegmentAgainstBoxes)
{
    const AABB unitAtTwo(Vector3f(2, 0, 0), Vector3f(1, 1, 1)); // x in [1, 3]
    struct Case
    {
        const char* what;
        Ray ray;
        float distance;
        bool hit;
    };
    const Case cases[] = {
        {"reaches the near face", Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 1.0f, true},
        {"stops short", Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 0.99f, false},
        {"passes through", Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 10.0f, true},
        {"points away", Ray(Vector3f(0, 0, 0), Vector3f(-1, 0, 0)), 10.0f, false},
        {"distance 0 on the face", Ray(Vector3f(1, 0.5f, 0), Vector3f(1, 0, 0)), 0.0f, true},
        {"distance 0 outside", Ray(Vector3f(0.5f, 0, 0), Vector3f(1, 0, 0)), 0.0f, false},
        {"negative direction component", Ray(Vector3f(4, 0, 0), Vector3f(-1, 0, 0)), 1.0f, true},
    };
    // The directions have length 1, so distances are in x units. From the origin the near face is
    // at 1, and the end point counts: 1.0 hits and 0.99 does not.
    for (const Case& c : cases)
        EXPECT_EQ(IRaycast::IntersectAny(c.ray, c.distance, &unitAtTwo, 1), c.hit) << c.what;

    // Any of several boxes; none at all is a miss.
    const AABB boxes[] = {AABB(Vector3f(0, 10, 0), Vector3f(1, 1, 1)), unitAtTwo};
    EXPECT_TRUE(IRaycast::IntersectAny(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 2.0f, boxes, 2));
    // With a count of 1 only the first box is tested. It spans y from 9 to 11, and the ray along x
    // misses it.
    EXPECT_FALSE(IRaycast::IntersectAny(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 2.0f, boxes, 1));
    EXPECT_FALSE(IRaycast::IntersectAny(Ray(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), 2.0f, boxes, 0));

    // A batched ray is given by its two end points. From 3.5 to 3 it just touches the face at x =
    // 3; the next one ends at 3.2 and stays outside.
    const BatchedRaycast batched{7, Vector3f(3.5f, 0, 0), Vector3f(3, 0, 0)};
    EXPECT_TRUE(IRaycast::IntersectAny(batched, &unitAtTwo, 1));
    const BatchedRaycast beyond{8, Vector3f(3.5f, 0, 0), Vector3f(3.2f, 0, 0)};
    EXPECT_FALSE(IRaycast::IntersectAny(beyond, &unitAtTwo, 1));
}

TEST(RaycastHelpers, BatchBox)
{
    const BatchedRaycast one[] = {{0, Vector3f(0, 0, 0), Vector3f(1, -2, 3)}};
    const MinMaxAABB single = IRaycast::ComputeBatchAABB(one, 1);
    // Each axis takes the smaller and larger end point on its own, so the y minimum comes from the
    // end of the segment and the y maximum from its start.
    EXPECT_EQ(single.GetMin(), Vector3f(0, -2, 0));
    EXPECT_EQ(single.GetMax(), Vector3f(1, 0, 3));

    const BatchedRaycast several[] = {{0, Vector3f(0, 0, 0), Vector3f(1, -2, 3)}, {1, Vector3f(-5, 4, 1), Vector3f(2, 2, 2)}};
    const MinMaxAABB both = IRaycast::ComputeBatchAABB(several, 2);
    EXPECT_EQ(both.GetMin(), Vector3f(-5, -2, 0));
    EXPECT_EQ(both.GetMax(), Vector3f(2, 4, 3));

    // No rays give an inverted box. It is the neutral start for growing a box, since the first
    // point added replaces both limits.
    const MinMaxAABB empty = IRaycast::ComputeBatchAABB(nullptr, 0);
    EXPECT_EQ(empty.GetMin(), Vector3f::infinityVec);
    EXPECT_EQ(empty.GetMax(), -Vector3f::infinityVec);
}

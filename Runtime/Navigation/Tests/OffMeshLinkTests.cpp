// OffMeshLink on game objects over a loaded floor: its connection made at
// the next frame and re-made on settings and (with auto update) on end
// point moves, area 1, bidirectionality at the next connection, cost and
// activation, a destroyed end transform, stored versions, an agent in the
// middle of a rebuilt link, and the world's link services without a mesh.
#include <cmath>

#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Fixtures/NavComponentFixtures.h"
#include "Runtime/Navigation/Tests/NavComponentTestSupport.h"
#include "Runtime/Navigation/Tests/NavigationTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"

namespace
{
// Each test loads the floors itself, so one can also run without a mesh. Because nothing joins the
// two floors, a complete path from one to the other proves that the link's connection works.
class OffMeshLinkTest : public NavComponentTest
{
protected:
    // Two floors of 2 x 1 tiles of size 4, from x = 0 and from x = 12,
    // with nothing between them.
    void LoadTwoFloors()
    {
        // Five tiles in a row cover x = 0 to 20. Erasing index 2 takes out x = 8 to 12, which
        // leaves 0 to 8 and 12 to 20.
        StoredNavMeshData stored = MakeStoredFloorNavMesh(5, 1, 4.0f, 2);
        stored.tiles.erase(stored.tiles.begin() + 2);
        SerializeByteArray bytes;
        WriteSerializedFile(MakeNavMeshDataFile(stored, false, true), bytes);
        const std::string path = m_Files.PathOf("floors");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        // The cast gives null both when nothing was read and when the object has another type, so
        // the check below catches either case before the pointer is dereferenced.
        auto* data = dynamic_cast<NavMeshData*>(
            GetPersistentManager().ReadObject(GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
        ASSERT_NE(data, nullptr);
        ASSERT_GT(World().LoadAdditionalData(*data), 0);
    }
    // Puts the link and its two ends on three separate game objects, so a test can move or destroy
    // one end alone. Reconnect works within the call: with the floors loaded, the link is already
    // connected on return. Each call overwrites m_Start and m_End, so a test that calls it
    // repeatedly has to destroy the earlier pair before the next call.
    OffMeshLink& MakeLink(const Vector3f& from, const Vector3f& to)
    {
        Velka::GameObject& go = MakeObject("link", Vector3f(0, 0, 0));
        m_Start = MakeObject("start", from).QueryComponentTransform();
        m_End = MakeObject("end", to).QueryComponentTransform();
        OffMeshLink& link = Add<OffMeshLink>(go);
        link.SetStartTransform(PPtr<Transform>(m_Start));
        link.SetEndTransform(PPtr<Transform>(m_End));
        // As the script's position update does.
        link.Reconnect();
        return link;
    }
    // Gives the number of polygons on a complete path and -1 for any other status. A path that
    // stops at the gap therefore counts as -1, however many polygons it holds.
    static int PathPolygons(const Vector3f& from, const Vector3f& to, const QueryFilter& filter = QueryFilter())
    {
        NavMeshPath path;
        World().CalculatePolygonPath(path, from, to, filter);
        return path.status == NavMeshPath::kComplete ? int(path.polygons.size()) : -1;
    }
    // Set by MakeLink and not owned here. Once a test destroys an end's game object, the matching
    // pointer must not be used again.
    Transform* m_Start = nullptr;
    Transform* m_End = nullptr;
};

// Both points lie half a unit inside their floor's edge, at 8 and at 12, so each end has a polygon
// under it.
const Vector3f kFrom(7.5f, 0, 2);
const Vector3f kTo(12.5f, 0, 2);
} // namespace

TEST_F(OffMeshLinkTest, ALinkConnectsAtTheNextFrameAndForwardsCostAndActivation)
{
    LoadTwoFloors();
    OffMeshLink& link = MakeLink(kFrom, kTo);
    // The index is 0 because this is the first link registered; -1 below means not registered.
    EXPECT_EQ(link.GetRegistrationIndex(), 0);
    EXPECT_NE(link.GetConnectionRef(), 0u);
    // Disabled it lets go; enabled again it connects at the next frame.
    link.SetEnabled(false);
    EXPECT_EQ(link.GetConnectionRef(), 0u);
    EXPECT_EQ(link.GetRegistrationIndex(), -1);
    EXPECT_EQ(PathPolygons(Vector3f(1, 0, 2), Vector3f(15, 0, 2)), -1);
    link.SetEnabled(true);
    // Enabling just marks the link as needing an update. The reference stays 0 until
    // NavMeshUpdateHook runs, so the new one is read after that call.
    EXPECT_TRUE(link.GetNeedsUpdate());
    EXPECT_EQ(link.GetConnectionRef(), 0u);
    NavMeshUpdateHook();
    const PolyRef ref = link.GetConnectionRef();
    ASSERT_NE(ref, 0u);
    EXPECT_FALSE(link.GetNeedsUpdate());
    EXPECT_GT(PathPolygons(Vector3f(1, 0, 2), Vector3f(15, 0, 2)), 0);
    Vector3f start, end;
    float radius = 0;
    ASSERT_TRUE(World().GetOffMeshLinkInfo(ref, start, end, radius));
    // Compared with the end points the mesh itself reports, so the link's copies have to agree
    // with the connection and not merely with the transforms.
    EXPECT_EQ(link.GetRegisteredStart(), start);
    EXPECT_EQ(link.GetRegisteredEnd(), end);
    EXPECT_EQ(link.GetConnectionRadius(), World().GetParams().walkableRadius);
    uint32_t userId = 0;
    ASSERT_TRUE(NavStatusSucceeded(World().GetMesh()->GetOffMeshConnectionUserID(ref, &userId)));
    // The mesh holds the id as unsigned, so it is cast back to int before it is compared with the
    // instance ID.
    EXPECT_EQ(int(userId), link.GetInstanceID());
    // Cost -1 means the area's cost; an override replaces it.
    const QueryFilter filter;
    // No area has been set yet, so the link is in area 0 and costs areaCost[0].
    EXPECT_EQ(GetPolyCost(ref, *World().GetMesh(), filter), filter.areaCost[0]);
    link.SetCostOverride(7.0f);
    EXPECT_EQ(GetPolyCost(ref, *World().GetMesh(), filter), 7.0f);
    // Deactivated, no path crosses it; its reference stays.
    link.SetActivated(false);
    // Deactivating clears the polygon's flags to 0, which leaves nothing for a filter to match.
    // Activating puts back the bit of the area, 1 << 0 = 1 here, on the same connection.
    EXPECT_EQ(World().GetMesh()->GetPolyFlags(ref), 0u);
    EXPECT_EQ(PathPolygons(Vector3f(1, 0, 2), Vector3f(15, 0, 2)), -1);
    link.SetActivated(true);
    EXPECT_EQ(World().GetMesh()->GetPolyFlags(ref), 1u);
    EXPECT_EQ(link.GetConnectionRef(), ref);
    // Area changes re-make it at once; area 1 makes none.
    link.SetArea(3);
    // No hook runs between SetArea and these checks, so the connection has to be replaced inside
    // the setter.
    EXPECT_NE(link.GetConnectionRef(), 0u);
    EXPECT_NE(link.GetConnectionRef(), ref);
    // The flag is one bit per area: area 3 gives 1 << 3 = 8.
    EXPECT_EQ(World().GetMesh()->GetPolyFlags(link.GetConnectionRef()), 8u);
    link.SetArea(1);
    EXPECT_EQ(link.GetConnectionRef(), 0u);
    EXPECT_EQ(PathPolygons(Vector3f(1, 0, 2), Vector3f(15, 0, 2)), -1);
}

TEST_F(OffMeshLinkTest, AutoUpdateRemakesTheConnectionOnlyBeyondItsRadius)
{
    LoadTwoFloors();
    OffMeshLink& link = MakeLink(kFrom, kTo);
    NavMeshUpdateHook();
    const PolyRef first = link.GetConnectionRef();
    ASSERT_NE(first, 0u);
    // Without auto update a move does nothing.
    m_End->SetPosition(kTo + Vector3f(1, 0, 0));
    NavMeshUpdateHook();
    EXPECT_EQ(link.GetConnectionRef(), first);
    // The earlier move by 1 is still pending, so switching auto update on makes the next hook
    // reconnect. The registered end is then kTo plus 1 in x, and the following moves are measured
    // from there.
    link.SetAutoUpdatePositions(true);
    NavMeshUpdateHook();
    const PolyRef second = link.GetConnectionRef();
    EXPECT_NE(second, first);
    // Half a radius from the registered end is within tolerance, while the two radii further down
    // are not. With a radius of 0.5, for example, the end shifts by 0.25 and keeps its connection,
    // then by 1.0 and gets a new one.
    m_End->SetPosition(kTo + Vector3f(1 + 0.5f * link.GetConnectionRadius(), 0, 0));
    NavMeshUpdateHook();
    EXPECT_EQ(link.GetConnectionRef(), second);
    m_End->SetPosition(kTo + Vector3f(1 + 2 * link.GetConnectionRadius(), 0, 0));
    NavMeshUpdateHook();
    EXPECT_NE(link.GetConnectionRef(), second);
    EXPECT_NE(link.GetConnectionRef(), 0u);
}

TEST_F(OffMeshLinkTest, DirectionChangesWaitForTheNextConnection)
{
    LoadTwoFloors();
    OffMeshLink& link = MakeLink(kFrom, kTo);
    // The reverse path works straight away because a new link is bidirectional.
    EXPECT_GT(PathPolygons(Vector3f(15, 0, 2), Vector3f(1, 0, 2)), 0);
    link.SetBiDirectional(false);
    NavMeshUpdateHook();
    EXPECT_GT(PathPolygons(Vector3f(15, 0, 2), Vector3f(1, 0, 2)), 0);
    link.Reconnect();
    // The forward path is checked as well, so that the -1 for the way back shows a one-way link
    // and not a lost connection.
    EXPECT_GT(PathPolygons(Vector3f(1, 0, 2), Vector3f(15, 0, 2)), 0);
    EXPECT_EQ(PathPolygons(Vector3f(15, 0, 2), Vector3f(1, 0, 2)), -1);
    link.SetBiDirectional(true);
    NavMeshUpdateHook();
    EXPECT_EQ(PathPolygons(Vector3f(15, 0, 2), Vector3f(1, 0, 2)), -1);
    link.Reconnect();
    EXPECT_GT(PathPolygons(Vector3f(15, 0, 2), Vector3f(1, 0, 2)), 0);
}

TEST_F(OffMeshLinkTest, ADestroyedStartKeepsTheConnectionUntilItReconnects)
{
    LoadTwoFloors();
    OffMeshLink& link = MakeLink(kFrom, kTo);
    NavMeshUpdateHook();
    const PolyRef ref = link.GetConnectionRef();
    ASSERT_NE(ref, 0u);
    // The whole game object goes, its transform included. Auto update is switched on afterwards,
    // so that the hook has to compare end points while one of them is missing.
    DestroyObjectHighLevel(&m_Start->GetGameObject());
    link.SetAutoUpdatePositions(true);
    NavMeshUpdateHook();
    // A missing end counts as not moved, which is why the hook leaves the old connection in place.
    EXPECT_FALSE(link.EndPointsMoved());
    EXPECT_EQ(link.GetConnectionRef(), ref);
    link.Reconnect();
    // Reconnecting drops the old connection first and then has no start point for a new one, so
    // the link ends up with none and the old reference no longer resolves.
    EXPECT_EQ(link.GetConnectionRef(), 0u);
    EXPECT_EQ(World().GetMesh()->GetOffMeshConnection(ref), nullptr);
}

TEST_F(OffMeshLinkTest, AnAgentHalfwayAlongARebuiltLinkHoldsTheNewReference)
{
    LoadTwoFloors();
    OffMeshLink& link = MakeLink(kFrom, kTo);
    link.SetAutoUpdatePositions(true);
    NavMeshUpdateHook();
    NavMeshAgent& agent = MakeAgent("jumper", Vector3f(1, 0, 2));
    ASSERT_TRUE(agent.SetDestination(Vector3f(15, 0, 2)));
    // Frames run until the agent is on the link, 2000 at most; a result above 0 is taken as having
    // got there.
    const int frames = RunFramesUntil([&] { return agent.GetCurrentLinkRef() != 0; }, 2000);
    ASSERT_GT(frames, 0);
    const PolyRef before = link.GetConnectionRef();
    EXPECT_EQ(agent.GetCurrentLinkRef(), before);
    EXPECT_TRUE(World().IsOffMeshLinkOccupied(before));
    OffMeshLinkData data;
    ASSERT_TRUE(agent.GetCurrentOffMeshLinkData(data));
    EXPECT_EQ(data.instanceID, link.GetInstanceID());
    // Moving the end from z = 2 to 3.5 stays on the 4 unit deep floor but is far enough for auto
    // update to rebuild the link.
    m_End->SetPosition(kTo + Vector3f(0, 0, 1.5f));
    NavMeshUpdateHook();
    // This has to hold first: if the link had kept its reference, the comparison below would pass
    // without testing anything.
    ASSERT_NE(link.GetConnectionRef(), before);
    EXPECT_EQ(agent.GetCurrentLinkRef(), link.GetConnectionRef());
    // And it gets across.
    EXPECT_GT(RunFramesUntil([&] { return agent.GetTransform().GetPosition().x > 12.0f && agent.GetCurrentLinkRef() == 0; }, 2000), 0);
}

TEST_F(OffMeshLinkTest, DestroyingALinkOrItsAgentInAnyOrderLeavesNoConnectionOrOccupation)
{
    LoadTwoFloors();
    // Round 0 destroys the agent's game object and then the link's. Round 1 destroys just the
    // components, link first, so their game objects stay behind.
    for (int order = 0; order < 2; ++order)
    {
        OffMeshLink& link = MakeLink(kFrom, kTo);
        NavMeshUpdateHook();
        NavMeshAgent& agent = MakeAgent("jumper", Vector3f(1, 0, 2));
        ASSERT_TRUE(agent.SetDestination(Vector3f(15, 0, 2)));
        ASSERT_GT(RunFramesUntil([&] { return agent.GetCurrentLinkRef() != 0; }, 2000), 0);
        // The reference and the handle are copied now because neither object can be asked once it
        // is destroyed.
        const PolyRef ref = link.GetConnectionRef();
        const CrowdHandle slot = agent.GetCrowdHandle();
        if (order == 0)
        {
            DestroyObjectHighLevel(&agent.GetGameObject());
            DestroyObjectHighLevel(&link.GetGameObject());
        }
        else
        {
            DestroyObjectHighLevel(&link);
            DestroyObjectHighLevel(&agent);
        }
        EXPECT_FALSE(World().IsOffMeshLinkOccupied(ref)) << order;
        EXPECT_EQ(World().GetMesh()->GetOffMeshConnection(ref), nullptr) << order;
        EXPECT_FALSE(TheCrowd()->IsAgentHandle(slot)) << order;
        EXPECT_TRUE(World().GetOffMeshLinks().empty()) << order;
        EXPECT_TRUE(World().GetAgents().empty()) << order;
        // MakeLink creates a new pair of end objects in the next round, so this pair is removed
        // here while the pointers still refer to it.
        DestroyObjectHighLevel(m_Start->GetGameObjectPtr());
        DestroyObjectHighLevel(m_End->GetGameObjectPtr());
    }
}

TEST_F(OffMeshLinkTest, StoredLinksLoadInEveryVersionAndFileForm)
{
    for (const NavFileForm& form : kNavFileForms)
        for (int version : {2, 3})
        {
            // Version 2 is tried only with type trees, so six of the eight combinations are
            // loaded.
            if (version == 2 && !form.typeTrees)
                continue;
            StoredNavComponent stored = MakeStoredOffMeshLink(version);
            // The area field has a different name in each version. The flags set below are the
            // opposite of a new link's, which is bidirectional and does not follow moves, so a
            // field that was not read would show.
            SetStoredNavField(stored, version == 3 ? "m_AreaIndex" : "m_NavMeshLayer", 5);
            SetStoredNavField(stored, "m_CostOverride", 2.5);
            SetStoredNavField(stored, "m_BiDirectional", 0);
            SetStoredNavField(stored, "m_AutoUpdatePositions", 1);
            auto* link = LoadStored<OffMeshLink>(MakeNavComponentFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->GetArea(), 5u) << version;
            EXPECT_EQ(link->GetCostOverride(), 2.5f);
            EXPECT_FALSE(link->GetBiDirectional());
            EXPECT_TRUE(link->GetActivated());
            EXPECT_TRUE(link->GetAutoUpdatePositions());
            EXPECT_TRUE(link->GetStartTransform().IsNull());
        }
}

TEST_F(OffMeshLinkTest, LinkServicesWithoutAMeshDoNothing)
{
    NavMeshWorld& world = World();
    // A reference of 0 means that no connection was made.
    EXPECT_EQ(world.AddOffMeshLink(kFrom, kTo, 5, true, 0), 0u);
    Vector3f a, b;
    float radius = 0;
    EXPECT_FALSE(world.GetOffMeshLinkInfo(1, a, b, radius));
    EXPECT_FALSE(world.IsOffMeshLinkOccupied(1));
    // These three return nothing to check; the test is that they come back without a mesh to work
    // on.
    world.SetOffMeshLinkActive(1, false);
    world.SetOffMeshLinkCostOverride(1, 3);
    world.RemoveOffMeshLink(1);
    OffMeshLink& link = MakeLink(kFrom, kTo);
    NavMeshUpdateHook();
    EXPECT_EQ(link.GetConnectionRef(), 0u);
    link.Connect();
    // Refused: the registered points are the transforms'.
    EXPECT_EQ(link.GetRegisteredStart(), kFrom);
    EXPECT_EQ(link.GetRegisteredEnd(), kTo);
}

// A plain TEST without the fixture, since it creates and destroys the world itself.
TEST(NavMeshWorldHooks, CreatingTheWorldInstallsBothLoopStepsAndDestroyingItTakesThemBack)
{
    // Static, so that the lambda below can write to it without a capture.
    static void (*slots[2])() = {};
    const NavigationHooks saved = GetNavigationHooks();
    NavigationHooks hooks;
    hooks.setPlayerLoopSlot = [](PlayerLoopSlot slot, void (*callback)()) {
        // The array has two entries, so callbacks for other slots are ignored.
        if (int(slot) < 2)
            slots[int(slot)] = callback;
    };
    // The hooks must be in place before the world is created, as it installs its callbacks through
    // them during creation.
    SetNavigationHooks(hooks);
    CreateNavMeshWorld();
    EXPECT_EQ(slots[0], &NavMeshUpdateHook);
    EXPECT_EQ(slots[1], &NavMeshObstacleHook);
    DestroyNavMeshWorld();
    // The entries turn null only if destruction calls the setter again with null; nothing else
    // here clears them.
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_EQ(slots[1], nullptr);
    // Puts the earlier hooks back, so that later tests do not write into this test's array.
    SetNavigationHooks(saved);
}

TEST_F(OffMeshLinkTest, AnAgentOnALinkSwitchesItsActivationThroughTheLink)
{
    LoadTwoFloors();
    OffMeshLink& link = MakeLink(kFrom, kTo);
    NavMeshAgent& agent = MakeAgent("jumper", Vector3f(1, 0, 2));
    // With automatic traversal off the agent stays on the link, which leaves time to switch the
    // activation back and forth.
    agent.SetAutoTraverseOffMeshLink(false);
    ASSERT_TRUE(agent.SetDestination(Vector3f(15, 0, 2)));
    ASSERT_GT(RunFramesUntil([&] { return agent.GetCurrentLinkRef() != 0; }, 2000), 0);
    // The call goes through to the link component, so its own setting and the polygon's flags
    // change together.
    agent.ActivateCurrentOffMeshLink(false);
    EXPECT_FALSE(link.GetActivated());
    EXPECT_EQ(World().GetMesh()->GetPolyFlags(link.GetConnectionRef()), 0u);
    agent.ActivateCurrentOffMeshLink(true);
    EXPECT_TRUE(link.GetActivated());
    EXPECT_EQ(World().GetMesh()->GetPolyFlags(link.GetConnectionRef()), 1u);
    // Waiting at the manual link until told to finish it.
    RunFramesUntil([] { return false; }, 20);
    EXPECT_NE(agent.GetCurrentLinkRef(), 0u);
    agent.CompleteOffMeshLink();
    // Completing takes the agent off the link within the call and puts it at the far end, x =
    // 12.5, with no frame in between.
    EXPECT_EQ(agent.GetCurrentLinkRef(), 0u);
    EXPECT_NEAR(agent.GetNextPosition().x, link.GetRegisteredEnd().x, 1e-3f);
}

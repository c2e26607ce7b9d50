// The scripts' navigation classes on the real scripting runtime over a floor
// the fixture writer baked, with a wall across its middle: the records
// scripts read equal the world's own answers, the project's areas and the
// crowd's settings through both names, triangulations and paths with their
// corners; obstacles shaped, links set up and agents driven from scripts,
// agents on no mesh with their messages, and misuse and destroyed
// components raising. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Module/NavigationBindings.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/Tests/NavComponentTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Compares what probe methods in managed code report with what the native world, agents, links and
// obstacles answer to the same questions. The fixture starts the base world, the area settings,
// the floor and then the scripting runtime. The probes return their results as one text, and the
// helpers here write native values in the same format, so that a whole record is compared as a
// string. Components are handed to scripts as wrapper objects, which the tests keep past the
// destruction of the component to check that each call then raises.
class NavigationScriptingTest : public NavComponentTest
{
protected:
    void SetUp() override
    {
        // Outside the new process nothing is set up, and TearDown makes the same check, so it does
        // not take down what was not built.
        if (!IsInNewTestProcess())
            return;
        // Has to come before the base SetUp, so that the class is known by the time its object is
        // produced below.
        m_ExtraClasses.push_back(&RegisterClass_NavMeshAreas);
        NavComponentTest::SetUp();
        m_Areas = static_cast<NavMeshAreas*>(Object::Produce(CLASS_ID(NavMeshAreas), 0, kMemBaseObject, kObjectCreationLocked));
        m_Areas->Reset();
        // Makes the object the one that GetNavMeshAreas finds; the path helper below reads its
        // costs that way.
        SetManagerPtrInContext(ManagerContext::kNavMeshAreas, m_Areas);
        LoadWalledFloor();
        // The native functions are registered before the runtime starts, and so before a script
        // can call one.
        AddInternalCallRegistration(&RegisterNavigationBindings);
        ASSERT_TRUE(MonoTestRuntime::Start());
    }
    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        // Cleared before the base teardown, so that the context does not keep a pointer to an
        // object that is about to go.
        SetManagerPtrInContext(ManagerContext::kNavMeshAreas, nullptr);
        NavComponentTest::TearDown();
    }

    // 16 x 16 m in tiles of 4 m, quads of 2 m; the quads of x 4..12, z 6..8
    // are left out, so paths across the middle go round the wall's ends.
    void LoadWalledFloor()
    {
        StoredNavMeshData stored = MakeStoredFloorNavMesh(4, 4, 4.0f, 2);
        stored.params[0] = 4.0f;
        for (StoredNavTile& tile : stored.tiles)
            std::erase_if(tile.soup, [](const NavSoupPolygon& quad) {
                // The mean of the corners is the quad's centre, and quads of 2 m have their
                // centres at odd coordinates. The test below therefore matches x 5, 7, 9 and 11 at
                // z 7: four quads, in two neighbouring tiles. The strict comparisons are enough,
                // as no centre falls on a limit.
                float cx = 0, cz = 0;
                for (int i = 0; i < quad.vertCount; ++i)
                    cx += quad.xz[i][0] / float(quad.vertCount), cz += quad.xz[i][1] / float(quad.vertCount);
                return cx > 4 && cx < 12 && cz > 6 && cz < 8;
            });
        SerializeByteArray bytes;
        // The asset goes through a file and the persistent manager rather than straight into
        // memory, and is read back as the object with file ID 1.
        WriteSerializedFile(MakeNavMeshDataFile(stored, false, true), bytes);
        const std::string path = m_Files.PathOf("walled");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        auto* data = dynamic_cast<NavMeshData*>(
            GetPersistentManager().ReadObject(GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
        ASSERT_NE(data, nullptr);
        ASSERT_GT(World().LoadAdditionalData(*data), 0);
        // Set only once the floor is loaded. It stays null when a step above fails, and the test
        // that unloads the floor checks for that.
        m_Floor = data;
    }

    // Each argument is a pointer: the address of a plain value, or the managed object itself. An
    // empty list becomes null.
    static std::string Call(const char* method, std::vector<void*> arguments = {})
    {
        return MonoTestRuntime::CallStaticString("NavigationProbe", method, arguments.empty() ? nullptr : arguments.data());
    }
    // The probe's text for a value, a vector and a hit.
    static std::string F(float v)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%.4f", double(v));
        std::string s = text;
        if (s == "inf")
            return "Infinity";
        return s == "-0.0000" ? "0.0000" : s;
    }
    static std::string V(const Vector3f& v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
    // The first word is the result of the call, the second the flag inside the record. They are
    // written separately because a query's result and the record's flag are two values that
    // scripts read.
    static std::string Hit(bool found, const NavMeshQueryHit& hit)
    {
        return std::string(found ? "True" : "False") + " " + (hit.hit != 0 ? "True" : "False") + " " + V(hit.position) + " " +
               V(hit.normal) + " " + F(hit.distance) + " " + std::to_string(hit.mask);
    }
    static QueryFilter Mask(uint32_t mask)
    {
        QueryFilter filter;
        filter.includeMask = mask;
        return filter;
    }
    // The world's corners of the path between the two floor points.
    static std::vector<Vector3f> NativeCorners(float sx, float sz, float tx, float tz)
    {
        NavMeshPath path;
        QueryFilter filter;
        for (int i = 0; i < kNavMeshAreaCount; ++i)
            filter.areaCost[i] = GetNavMeshAreas().GetAreaCost(unsigned(i));
        if (World().CalculatePolygonPath(path, Vector3f(sx, 0, sz), Vector3f(tx, 0, tz), filter) <= 0)
            return {};
        // Two slots more than there are polygons leave room for both ends beside a corner per
        // polygon; the list is then cut down to the number written.
        std::vector<Vector3f> corners(path.polygons.size() + 2);
        corners.resize(size_t(World().CalculatePathCorners(corners.data(), int(corners.size()), path)));
        return corners;
    }
    // Writes at most count corners and stops early when there are fewer, so a caller may pass the
    // size of a larger array.
    static std::string CornerText(const std::vector<Vector3f>& corners, size_t count)
    {
        std::string s;
        for (size_t i = 0; i < count && i < corners.size(); ++i)
            s += " (" + V(corners[i]) + ")";
        return s;
    }

    // The floor's corners of the native path, as the probes write them.
    static std::string NativeCornerText(const NavMeshPath& path)
    {
        Vector3f corners[16];
        const int n = World().CalculatePathCorners(corners, 16, path);
        return std::to_string(n) + CornerText(std::vector<Vector3f>(corners, corners + n), size_t(n));
    }
    // Also checks that the call's result agrees with the valid flag in the record. The owner is
    // written as null for the ID 0, Link for the expected link and another for anything else, so a
    // wrong owner shows up in the text.
    static std::string LinkText(bool found, const OffMeshLinkData& d, const OffMeshLink& link)
    {
        const auto b = [](int v) { return std::string(v != 0 ? "True" : "False"); };
        EXPECT_EQ(found, d.valid != 0);
        return b(d.valid) + " " + b(d.activated) + " " + std::to_string(d.linkType) + " " +
               V(Vector3f(d.startPos[0], d.startPos[1], d.startPos[2])) + " " + V(Vector3f(d.endPos[0], d.endPos[1], d.endPos[2])) + " " +
               (d.instanceID == 0                      ? "null"
                : d.instanceID == link.GetInstanceID() ? "Link"
                                                       : "another");
    }
    // The same kind of call on the second probe class. It passes the list's own storage and is
    // used with at least one argument.
    static std::string UpdateCall(const char* method, std::vector<void*> arguments)
    {
        return MonoTestRuntime::CallStaticString("NavigationUpdateProbe", method, arguments.data());
    }
    // A link across the wall, which no path crosses without it, connected.
    OffMeshLink& LinkAcrossTheWall()
    {
        Transform* start = MakeObject("Start", Vector3f(8, 0, 5)).QueryComponentTransform();
        Transform* end = MakeObject("End", Vector3f(8, 0, 9)).QueryComponentTransform();
        OffMeshLink& link = Add<OffMeshLink>(MakeObject("Link", Vector3f(0, 0, 0)));
        link.SetStartTransform(start);
        link.SetEndTransform(end);
        link.MarkNeedsUpdate();
        NavMeshUpdateHook();
        EXPECT_NE(link.GetConnectionRef(), 0u);
        return link;
    }

    NavMeshAreas* m_Areas = nullptr;
    NavMeshData* m_Floor = nullptr;
};
} // namespace

TEST_F(NavigationScriptingTest, ScriptQueriesReadTheWorldsRecords)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("NavigationScriptingTest.ScriptQueriesReadTheWorldsRecords");
    // The managed record is copied as the native one.
    MonoClass* hitClass = monoapi::mono_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "NavMeshHit");
    ASSERT_NE(hitClass, nullptr);
    uint32_t alignment = 0;
    // Equal sizes alone would not show two swapped fields; the texts compared at the end of the
    // test do.
    EXPECT_EQ(monoapi::mono_class_value_size(hitClass, &alignment), int(sizeof(NavMeshQueryHit)));

    // The order of the six queries and their arguments have to match the Queries probe, as the
    // texts are compared as a whole.
    NavMeshQueryHit hits[6];
    bool found[6];
    found[0] = World().SamplePosition(hits[0], Vector3f(3.3f, 0.5f, 5.2f), Mask(~0u), 2.0f);
    // The floor is 10 below the point and the reach is 0.1. The next query has reach enough, but
    // its empty mask admits no polygon.
    found[1] = World().SamplePosition(hits[1], Vector3f(3.3f, 10.0f, 5.2f), Mask(~0u), 0.1f);
    found[2] = World().SamplePosition(hits[2], Vector3f(3.3f, 0.5f, 5.2f), Mask(0u), 2.0f);
    // The target at x 30 lies outside, so the ray stops at the floor's edge, x 16. The next ray
    // ends at z 2.5, well short of the gap that begins at z 6, and meets nothing.
    found[3] = World().Raycast(hits[3], Vector3f(1, 0, 1.5f), Vector3f(30, 0, 1.5f), Mask(~0u));
    found[4] = World().Raycast(hits[4], Vector3f(1, 0, 1.5f), Vector3f(9, 0, 2.5f), Mask(~0u));
    found[5] = World().FindClosestEdge(hits[5], Vector3f(1.25f, 0, 7), Mask(~0u));
    // What the fixture makes of them: on the floor, nothing far above it or
    // outside the mask, the floor's east edge, a clear ray, the west edge.
    EXPECT_TRUE(found[0]);
    EXPECT_NEAR(hits[0].position.y, 0.0f, 1e-3f);
    EXPECT_FALSE(found[1]);
    EXPECT_FALSE(found[2]);
    EXPECT_TRUE(found[3]);
    EXPECT_NEAR(hits[3].position.x, 16.0f, 1e-3f);
    EXPECT_FALSE(found[4]);
    EXPECT_TRUE(found[5]);
    // From x 1.25 the west edge at x 0 is nearer than the wall, which begins at x 4.
    EXPECT_NEAR(hits[5].distance, 1.25f, 1e-3f);

    std::string expected;
    for (int i = 0; i < 6; ++i)
        expected += (i > 0 ? "|" : "") + Hit(found[i], hits[i]);
    EXPECT_EQ(Call("Queries"), expected);
    FinishNewTestProcess();
}

TEST_F(NavigationScriptingTest, ScriptsSetAreasAndTheCrowdsSettingsAndTriangulate)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("NavigationScriptingTest.ScriptsSetAreasAndTheCrowdsSettingsAndTriangulate");
    // A snapshot taken before the script runs, with the two costs it sets filled in by hand.
    // Comparing the whole array afterwards shows that no other area was touched.
    float costs[kNavMeshAreaCount];
    for (int i = 0; i < kNavMeshAreaCount; ++i)
        costs[i] = m_Areas->GetAreaCost(unsigned(i));
    costs[3] = 2.5f;
    costs[4] = 6.0f;
    LogCapture log;
    EXPECT_EQ(Call("Areas"), "2.5000 2.5000 6.0000 0.0000 0.0000|0 2 1 -1 0|NullReferenceException");
    // Out-of-range indices changed nothing.
    for (int i = 0; i < kNavMeshAreaCount; ++i)
        EXPECT_EQ(m_Areas->GetAreaCost(unsigned(i)), costs[i]) << i;
    // One error for each of the four accesses with a bad index.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(4, "Index out of bounds"));
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"The area name 'Default' is obsolete, please use 'Walkable' instead."});

    EXPECT_EQ(Call("Tuning"), "2.0000 100|3.5000 40|0.0000 0");
    // The script's last printed pair is 0 and 0, yet the world is back at 2.0 and 100: the probe
    // restores what it changed.
    EXPECT_EQ(World().GetAvoidancePredictionTime(), 2.0f);
    EXPECT_EQ(World().GetPathfindingIterationsPerFrame(), 100);

    NavMeshTriangulation triangulation;
    World().Triangulate(triangulation);
    ASSERT_FALSE(triangulation.indices.empty());
    // The axes have different weights so that swapped coordinates change the sum: the vertex 1, 0,
    // 2 adds 15, but 2, 0, 1 adds 9.
    float sum = 0;
    for (const Vector3f& v : triangulation.vertices)
        sum += v.x + v.y * 3 + v.z * 7;
    long long indexSum = 0;
    for (int32_t i : triangulation.indices)
        indexSum += i;
    EXPECT_EQ(Call("Triangulation"), std::to_string(triangulation.vertices.size()) + " " + std::to_string(triangulation.indices.size()) +
                                         " " + std::to_string(triangulation.areas.size()) + " " + F(sum) + " " + std::to_string(indexSum) +
                                         " True");

    // Native callers may leave either output out; the other is still filled.
    const void* bound = nullptr;
    // The names and the functions are parallel arrays, and a null name ends them.
    for (int i = 0; kNavMeshBindings.names[i] != nullptr; ++i)
        if (std::string(kNavMeshBindings.names[i]) == "VelkaEngine.NavMesh::Triangulate")
            bound = kNavMeshBindings.functions[i];
    ASSERT_NE(bound, nullptr);
    // The table holds untyped pointers, so the cast has to repeat the binding's exact signature:
    // two optional output arrays.
    const auto triangulate = reinterpret_cast<void (*)(MonoArray**, MonoArray**)>(const_cast<void*>(bound));
    MonoArray* vertices = nullptr;
    MonoArray* indices = nullptr;
    triangulate(&vertices, nullptr);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(size_t(scripting_array_length(vertices)), triangulation.vertices.size());
    triangulate(nullptr, &indices);
    ASSERT_NE(indices, nullptr);
    EXPECT_EQ(size_t(scripting_array_length(indices)), triangulation.indices.size());
    // With both outputs left out there is nothing to fill, and the call simply has to return.
    triangulate(nullptr, nullptr);
    FinishNewTestProcess();
}

TEST_F(NavigationScriptingTest, ScriptPathsCarryTheWorldsCorners)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("NavigationScriptingTest.ScriptPathsCarryTheWorldsCorners");
    struct Case
    {
        float sx, sz, tx, tz;
        // Length of the array the script hands in for the corners.
        int room;
    };
    // Round the wall (more corners than the array holds), straight across
    // the open floor, and to a point off the mesh.
    const Case cases[] = {{8, 2, 8, 14, 2}, {1, 1, 3, 5, 8}, {8, 2, 40, 40, 4}};
    for (const Case& c : cases)
    {
        // The world's answer comes first and is the measure for the script's; an empty list stands
        // for no path.
        const std::vector<Vector3f> corners = NativeCorners(c.sx, c.sz, c.tx, c.tz);
        // The script gets the addresses of the case's own fields. The const casts are there
        // because the argument list takes plain pointers.
        std::vector<void*> arguments = {const_cast<float*>(&c.sx), const_cast<float*>(&c.sz), const_cast<float*>(&c.tx),
                                        const_cast<float*>(&c.tz), const_cast<int*>(&c.room)};
        // An array that is too short gets the first corners that fit, and the count tells how many
        // were written.
        const size_t written = std::min(corners.size(), size_t(c.room));
        // For the target off the mesh this gives 2 0|False 2 0|0|0 0: no path and no corners. The
        // straight path gives True 0 2 with its two ends, and the same two corners once more from
        // the array with room for 8.
        const std::string expected = "2 0|" + std::string(corners.empty() ? "False 2 " : "True 0 ") + std::to_string(corners.size()) +
                                     CornerText(corners, corners.size()) + "|" + std::to_string(written) + CornerText(corners, written) +
                                     "|0 0";
        EXPECT_EQ(Call("Path", arguments), expected) << c.sx << " " << c.sz << " -> " << c.tx << " " << c.tz;
        if (&c == &cases[0])
        {
            // Makes sure that the first case really has more corners than its array of 2 can take;
            // otherwise the shortened copy would go untested.
            EXPECT_GT(corners.size(), 2u);
        }
    }
    EXPECT_EQ(Call("PathMisuse"), "NullReferenceException NullReferenceException none");

    // Paths the collector finalizes free their native paths on its thread.
    int count = 500;
    void* dropArguments[] = {&count};
    MonoTestRuntime::CallStatic("NavigationProbe", "DropPaths", dropArguments);
    MonoTestRuntime::WaitForTheFinalizerThread();
    monoapi::mono_gc_collect(monoapi::mono_gc_max_generation());
    // The same call as before the collection, to show that the runtime still answers after
    // hundreds of paths were dropped.
    EXPECT_EQ(Call("PathMisuse"), "NullReferenceException NullReferenceException none");
    FinishNewTestProcess();
}

TEST_F(NavigationScriptingTest, ScriptsShapeAndTuneObstacles)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("NavigationScriptingTest.ScriptsShapeAndTuneObstacles");
    Velka::GameObject& go = MakeObject("Obstacle", Vector3f(4, 0, 4));
    NavMeshObstacle& obstacle = Add<NavMeshObstacle>(go);
    MonoObject* wrapper = MonoTestRuntime::WrapInEngineClass(obstacle, "NavMeshObstacle");
    ASSERT_NE(wrapper, nullptr);
    void* arguments[] = {wrapper};

    // The size is stored halved; radius and height keep their floor.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("NavigationObstacleProbe", "Shape", arguments),
              "1 1.0000 4.0000 (2.0000 4.0000 6.0000) (0.5000 1.0000 -0.5000) (1.0000 0.0000 -2.0000) True False 0.2500 1.5000|"
              "1 1.2500 3.0000 (2.5000 3.0000 2.5000) (0.5000 1.0000 -0.5000) (1.0000 0.0000 -2.0000) True False 0.2500 1.5000|"
              "0.0000 0.0000");
    EXPECT_EQ(obstacle.GetShape(), NavMeshObstacle::kBox);
    // The smallest radius is 0.00001 and is kept as it is in x and z. The smallest height is the
    // same number, but the extent holds half of it.
    EXPECT_NEAR(obstacle.GetExtents().x, 1e-5f, 1e-7f);
    EXPECT_NEAR(obstacle.GetExtents().y, 0.5e-5f, 1e-7f);
    EXPECT_EQ(obstacle.GetExtents().z, obstacle.GetExtents().x);
    EXPECT_EQ(obstacle.GetCenter(), Vector3f(0.5f, 1, -0.5f));
    EXPECT_EQ(obstacle.GetVelocity(), Vector3f(1, 0, -2));
    EXPECT_TRUE(obstacle.GetCarving());
    EXPECT_FALSE(obstacle.GetCarveOnlyStationary());
    EXPECT_EQ(obstacle.GetMoveThreshold(), 0.25f);
    EXPECT_EQ(obstacle.GetTimeToStationary(), 1.5f);
    // The changes made by the script stay flagged until the obstacle is next updated, and no
    // update has run here.
    EXPECT_NE(obstacle.GetChangeFlags() & NavMeshObstacle::kShapeChanged, 0u);

    {
        LogCapture log;
        MonoTestRuntime::CallStatic("NavigationObstacleProbe", "BadShape", arguments);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(2, "Unknown NavMeshObstacle shape"));
        // The unknown value is reported twice but stored all the same.
        EXPECT_EQ(obstacle.GetShape(), 7);
    }

    // Every call raises on a destroyed obstacle, before anything native runs.
    DestroyObjectHighLevel(&go);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("NavigationObstacleProbe", "Destroyed", arguments), "21/21");
    FinishNewTestProcess();
}

TEST_F(NavigationScriptingTest, ScriptsSetUpOffMeshLinks)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("NavigationScriptingTest.ScriptsSetUpOffMeshLinks");
    // Across the wall, which no path crosses without the link.
    Velka::GameObject& go = MakeObject("Link", Vector3f(0, 0, 0));
    Transform* start = MakeObject("Start", Vector3f(8, 0, 5)).QueryComponentTransform();
    Transform* end = MakeObject("End", Vector3f(8, 0, 9)).QueryComponentTransform();
    OffMeshLink& link = Add<OffMeshLink>(go);
    // The link has no end points yet, so the update must leave it without a connection.
    NavMeshUpdateHook();
    ASSERT_EQ(link.GetConnectionRef(), 0u);
    MonoObject* linkWrapper = MonoTestRuntime::WrapInEngineClass(link, "OffMeshLink");
    MonoObject* startWrapper = MonoTestRuntime::WrapInEngineClass(*start, "Transform");
    MonoObject* endWrapper = MonoTestRuntime::WrapInEngineClass(*end, "Transform");
    ASSERT_TRUE(linkWrapper != nullptr && startWrapper != nullptr && endWrapper != nullptr);
    auto call = [](const char* method, std::vector<void*> arguments) {
        return MonoTestRuntime::CallStaticString("NavigationLinkProbe", method, arguments.data());
    };

    // New end points mark the link for the next update, which connects it.
    EXPECT_EQ(call("Connect", {linkWrapper, startWrapper, endWrapper}), "True True True");
    EXPECT_EQ(link.GetStartTransform().GetInstanceID(), start->GetInstanceID());
    EXPECT_EQ(link.GetEndTransform().GetInstanceID(), end->GetInstanceID());
    EXPECT_TRUE(link.GetNeedsUpdate());
    NavMeshUpdateHook();
    EXPECT_FALSE(link.GetNeedsUpdate());
    // Kept to show further down that the link still has this connection, and was not registered
    // anew, while nothing marks it.
    const PolyRef connection = link.GetConnectionRef();
    ASSERT_NE(connection, 0u);
    EXPECT_EQ(link.GetRegisteredStart(), Vector3f(8, 0, 5));

    // The same transforms again mark nothing; without auto update neither
    // does a change, and a null end leaves the ID 0.
    bool autoUpdate = true;
    // A bool is passed by address like any other value, so changing autoUpdate between the calls
    // changes what the script receives.
    call("SetEnds", {linkWrapper, startWrapper, endWrapper, &autoUpdate});
    EXPECT_FALSE(link.GetNeedsUpdate());
    autoUpdate = false;
    // The start is taken away without marking the link, so the old connection stays in the mesh
    // until the positions are updated by hand.
    call("SetEnds", {linkWrapper, nullptr, endWrapper, &autoUpdate});
    EXPECT_FALSE(link.GetNeedsUpdate());
    EXPECT_EQ(link.GetStartTransform().GetInstanceID(), 0);
    EXPECT_EQ(link.GetConnectionRef(), connection);
    // Re-registered at the transforms' positions now: without a start, no link.
    call("UpdatePositions", {linkWrapper});
    EXPECT_EQ(link.GetConnectionRef(), 0u);
    call("SetEnds", {linkWrapper, startWrapper, endWrapper, &autoUpdate});
    // Moves the start after it was set, so that the registered point can be 7, 0, 5 only if the
    // position is read at the time of the update.
    start->SetPosition(Vector3f(7, 0, 5));
    call("UpdatePositions", {linkWrapper});
    ASSERT_NE(link.GetConnectionRef(), 0u);
    EXPECT_EQ(link.GetRegisteredStart(), Vector3f(7, 0, 5));

    // Both names of the area; a changed area re-registers the link.
    EXPECT_EQ(call("Settings", {linkWrapper}), "0 0 -1.00 True True False|2 2 3.50 False False False|0");
    EXPECT_EQ(link.GetArea(), 0u);
    EXPECT_EQ(link.GetCostOverride(), 3.5f);
    EXPECT_FALSE(link.GetBiDirectional());
    EXPECT_FALSE(link.GetActivated());
    // The area changed twice, to 2 and back to 0, and the link has a connection after both.
    EXPECT_NE(link.GetConnectionRef(), 0u);

    // No object, the link itself, and an object of another class. A lookup that ignored the class
    // would hand back the transform for the third.
    int ids[] = {0, link.GetInstanceID(), start->GetInstanceID()};
    EXPECT_EQ(call("LinkOf", {&ids[0], &ids[1], &ids[2]}), "null Link null");

    DestroyObjectHighLevel(&go);
    EXPECT_EQ(call("Destroyed", {linkWrapper, startWrapper}), "18/18");
    FinishNewTestProcess();
}

TEST_F(NavigationScriptingTest, ScriptsDriveAgents)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("NavigationScriptingTest.ScriptsDriveAgents");
    auto call = [](const char* method, std::vector<void*> arguments) {
        return MonoTestRuntime::CallStaticString("NavigationAgentProbe", method, arguments.data());
    };

    // Far off the floor the agent gets no crowd slot: each guarded call logs
    // its message, and the reads give false, zero or the infinity vector.
    NavMeshAgent& stray = MakeAgent("Stray", Vector3f(60, 0, 60));
    ASSERT_FALSE(stray.InCrowd());
    MonoObject* strayWrapper = MonoTestRuntime::WrapInEngineClass(stray, "NavMeshAgent");
    ASSERT_NE(strayWrapper, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(call("OffTheMesh", {strayWrapper}), "False Infinity False False False False False 0.0000|Infinity Infinity Infinity "
                                                      "False False False 2 False False False False");
        std::vector<std::string> expected;
        // The names stand in the order in which the probe makes its calls, and the logged list
        // must match exactly, with no message more or less.
        for (const char* operation :
             {"SetDestination", "GetRemainingDistance", "Stop", "Resume", "ResetPath", "Move", "CompleteOffMeshLink", "DistanceToEdge",
              "Raycast", "CalculatePolygonPath", "SetPath", "SamplePathPosition", "SetAreaCost", "GetAreaCost"})
            expected.push_back(std::string("\"") + operation +
                               "\" can only be called on an active agent that has been placed on a NavMesh.");
        EXPECT_EQ(log.Messages(LogType_Error), expected);
    }

    NavMeshAgent& agent = MakeAgent("Walker", Vector3f(8, 0, 2));
    ASSERT_TRUE(agent.InCrowd());
    MonoObject* wrapper = MonoTestRuntime::WrapInEngineClass(agent, "NavMeshAgent");
    ASSERT_NE(wrapper, nullptr);
    {
        LogCapture log;
        EXPECT_EQ(call("Settings", {wrapper}), "5.5000 90.0000 12.0000 0.7500 0.2500 0.4000 1.8000 False False False False False 1 30 5 5|"
                                               "4.0000 4.0000 0.0000");
        // The text above holds valid results only; the one access with a bad area index shows up
        // as this error.
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Area index out of bounds"});
    }
    EXPECT_EQ(agent.GetSpeed(), 5.5f);
    EXPECT_EQ(agent.GetAvoidancePriority(), 30);
    EXPECT_EQ(agent.GetWalkableMask(), ~0u);
    EXPECT_TRUE(agent.GetUpdatePosition());
    // The crowd took the settings.
    const CrowdAgent* crowdAgent = TheCrowd()->GetAgent(agent.GetCrowdHandle());
    ASSERT_NE(crowdAgent, nullptr);
    EXPECT_EQ(crowdAgent->params.maxSpeed, 5.5f);
    EXPECT_EQ(crowdAgent->params.radius, 0.4f);

    // Round the wall: the agent's path has the corners the world computes.
    float x = 8, z = 14;
    const std::vector<Vector3f> corners = NativeCorners(8, 2, 8, 14);
    const std::string walk = call("Walk", {wrapper, &x, &z});
    // A search backwards from position 0 can match only at the start, so this tests for a prefix.
    // The rest of the text is checked in pieces, as it is not fully known here.
    EXPECT_EQ(walk.rfind("True " + std::to_string(corners.size()) + " True ", 0), 0u) << walk;
    EXPECT_NE(walk.find(" True 8.0000 0.0000 14.0000 True "), std::string::npos) << walk;
    EXPECT_NE(walk.find(" NullReferenceException NullReferenceException"), std::string::npos) << walk;
    // Walking, half a metre on: a complete path, a finite distance left,
    // the path's end, and speed both ways.
    const int frames = RunFramesUntil(
        [&] {
            const Vector3f p = agent.GetTransform().GetPosition();
            return (p.x - 8) * (p.x - 8) + (p.z - 2) * (p.z - 2) > 0.25f;
        },
        400);
    ASSERT_GT(frames, 0);
    const std::string read = call("Read", {wrapper});
    EXPECT_EQ(read.rfind("True False 0 False ", 0), 0u) << read;
    NavMeshQueryHit sample;
    // No frame runs between the script's reading and the native one, so both describe the same
    // moment.
    const bool sampled = agent.SamplePathPosition(~0u, 100, sample);
    EXPECT_NE(read.find(" " + F(agent.GetRemainingDistance()) + " 8.0000 0.0000 14.0000 "), std::string::npos) << read;
    EXPECT_NE(read.find(V(agent.GetNextPosition()) + (sampled ? " True" : " False")), std::string::npos) << read;
    EXPECT_NE(read.find(" 8.0000 0.0000 14.0000 "), std::string::npos) << read;
    EXPECT_NE(read.find(" True True "), std::string::npos) << read;

    EXPECT_EQ(call("Teleport", {wrapper}).substr(0, 4), "True");
    // The crowd's position has to move too; moving the transform alone would leave the agent
    // walking on from its old place.
    EXPECT_EQ(TheCrowd()->GetAgent(agent.GetCrowdHandle())->npos[0], 2.5f);

    DestroyObjectHighLevel(&agent.GetGameObject());
    EXPECT_EQ(call("Destroyed", {wrapper}), "12/12");
    FinishNewTestProcess();
}

TEST_F(NavigationScriptingTest, ScriptsReadAWalkingAgentsLinkAndDestroyComponentsInTheirUpdate)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("NavigationScriptingTest.ScriptsReadAWalkingAgentsLinkAndDestroyComponentsInTheirUpdate");
    // The link is needed before the paths are asked for, so that the walker's way from z 2 to 14
    // at x 8 leads over it.
    OffMeshLink& link = LinkAcrossTheWall();
    NavMeshObstacle& obstacle = Add<NavMeshObstacle>(MakeObject("Crate", Vector3f(2, 0, 12)));
    NavMeshAgent& walker = MakeAgent("Walker", Vector3f(8, 0, 2));
    NavMeshAgent& other = MakeAgent("Other", Vector3f(14, 0, 2));
    NavMeshAgent& stayer = MakeAgent("Stayer", Vector3f(2, 0, 2));
    // The other two walk at x 14 and x 2, past the wall's ends at x 12 and x 4, so they need
    // neither the link nor a detour.
    ASSERT_TRUE(walker.SetDestination(Vector3f(8, 0, 14)));
    ASSERT_TRUE(other.SetDestination(Vector3f(14, 0, 14)));
    ASSERT_TRUE(stayer.SetDestination(Vector3f(2, 0, 10)));
    MonoObject* walkerWrapper = MonoTestRuntime::WrapInEngineClass(walker, "NavMeshAgent");
    MonoObject* otherObject = MonoTestRuntime::WrapInEngineClass(other.GetGameObject(), "GameObject");
    MonoObject* obstacleWrapper = MonoTestRuntime::WrapInEngineClass(obstacle, "NavMeshObstacle");
    MonoObject* linkWrapper = MonoTestRuntime::WrapInEngineClass(link, "OffMeshLink");
    MonoObject* startWrapper = MonoTestRuntime::WrapInEngineClass(*link.GetStartTransform(), "Transform");
    ASSERT_TRUE(walkerWrapper != nullptr && otherObject != nullptr && obstacleWrapper != nullptr && linkWrapper != nullptr &&
                startWrapper != nullptr);
    // Takes the native text and the script's text within the same frame and returns them as a
    // pair, so that no movement can come between them.
    const auto links = [&] {
        OffMeshLinkData current, next;
        const bool onLink = walker.GetCurrentOffMeshLinkData(current);
        const bool ahead = walker.GetNextOffMeshLinkData(next);
        return std::make_pair(std::string(onLink ? "True" : "False") + "|" + LinkText(onLink, current, link) + "|" +
                                  LinkText(ahead, next, link),
                              UpdateCall("Links", {walkerWrapper}));
    };

    // On its way the link is the next; on it, the current one: the link's
    // own end points and owner.
    const std::string none = "False False 0 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 null";
    // The walker goes from south to north, so the link's start at z 5 comes first.
    const std::string ours = "True True 0 8.0000 0.0000 5.0000 8.0000 0.0000 9.0000 Link";
    OffMeshLinkData data;
    ASSERT_GT(RunFramesUntil([&] { return walker.GetNextOffMeshLinkData(data); }, 400), 0);
    auto [native, scripted] = links();
    EXPECT_EQ(scripted, native);
    EXPECT_EQ(scripted, "False|" + none + "|" + ours);
    ASSERT_GT(RunFramesUntil([&] { return walker.GetCurrentOffMeshLinkData(data); }, 400), 0);
    // The two names already exist, so the new pair is assigned to them with tie.
    std::tie(native, scripted) = links();
    EXPECT_EQ(scripted, native);
    // Compares the current link and the separators only: True| and the closing bar add 6
    // characters. The next link after it is left to the comparison with the native text.
    EXPECT_EQ(scripted.substr(0, ours.size() + 6), "True|" + ours + "|");

    // A script's Update, between the world's two steps, destroys the agent
    // on the link, the obstacle, the link and another agent's object.
    const PolyRef connection = link.GetConnectionRef();
    ASSERT_TRUE(TheCrowd()->IsLinkOccupied(connection));
    NavMeshUpdateHook();
    // The list is a temporary that lives until the end of the whole statement, so its storage is
    // valid during the call.
    MonoTestRuntime::CallStatic("NavigationUpdateProbe", "DestroyFromUpdate",
                                std::vector<void*>{walkerWrapper, obstacleWrapper, linkWrapper, otherObject}.data());
    NavMeshObstacleHook();
    ASSERT_EQ(World().GetAgents().size(), 1u);
    EXPECT_EQ(World().GetAgents()[0], &stayer);
    // The stayer was made third and is now first: the list closes its gaps, and the stored index
    // has to follow.
    EXPECT_EQ(stayer.GetRegistrationIndex(), 0);
    EXPECT_TRUE(World().GetObstacles().empty());
    EXPECT_TRUE(World().GetOffMeshLinks().empty());
    // The walker was destroyed in the middle of its crossing; its claim on the link must not
    // outlive it.
    EXPECT_FALSE(TheCrowd()->IsLinkOccupied(connection));
    // The rest walks on, alone in the crowd.
    const float z = stayer.GetTransform().GetPosition().z;
    // More than a metre of progress shows that the crowd still moves the remaining agent after the
    // others went.
    ASSERT_GT(RunFramesUntil([&] { return stayer.GetTransform().GetPosition().z > z + 1; }, 400), 0);
    EXPECT_EQ(TheCrowd()->GetActiveAgentCount(), 1);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("NavigationAgentProbe", "Destroyed", std::vector<void*>{walkerWrapper}.data()), "12/12");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("NavigationObstacleProbe", "Destroyed", std::vector<void*>{obstacleWrapper}.data()),
              "21/21");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("NavigationLinkProbe", "Destroyed", std::vector<void*>{linkWrapper, startWrapper}.data()),
              "18/18");
    FinishNewTestProcess();
}

TEST_F(NavigationScriptingTest, ScriptPathsOutliveChangesOfTheirMesh)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("NavigationScriptingTest.ScriptPathsOutliveChangesOfTheirMesh");
    OffMeshLink& link = LinkAcrossTheWall();
    // Kept by the script: across the wall over the link, and on the open floor.
    int first = 0, second = 1;
    float a[4] = {8, 2, 8, 14}, b[4] = {1, 1, 3, 5};
    // Four corners: the start, the two ends of the link and the target. The path on the open floor
    // has its two ends only.
    EXPECT_EQ(UpdateCall("KeepPath", {&first, &a[0], &a[1], &a[2], &a[3]}), "True 0 4");
    EXPECT_EQ(UpdateCall("KeepPath", {&second, &b[0], &b[1], &b[2], &b[3]}), "True 0 2");
    QueryFilter filter;
    // A native path over the same points, kept in the same way, gives the corners to expect once
    // the link is gone.
    NavMeshPath overLink;
    ASSERT_GT(World().CalculatePolygonPath(overLink, Vector3f(8, 0, 2), Vector3f(8, 0, 14), filter), 0);
    const uint32_t stamp = overLink.changeStamp;

    // The link goes: the mesh's stamp moves on, and the kept path's corners
    // end at the floor's edge before the gone link, as the world's own call
    // on the same polygons does.
    DestroyObjectHighLevel(&link.GetGameObject());
    EXPECT_NE(World().GetMesh()->GetChangeStamp(), stamp);
    EXPECT_EQ(NativeCornerText(overLink), "2 (8.0000 0.0000 2.0000) (8.0000 0.0000 6.0000)");
    // The script reports the same two corners as the native path, and its array receives both.
    EXPECT_EQ(UpdateCall("KeptCorners", {&first}), "0 2 8.0000 0.0000 2.0000 8.0000 0.0000 6.0000|2");

    // The floor goes, the world is empty: no corners, an empty array.
    ASSERT_NE(m_Floor, nullptr);
    // This was the only surface, so the mesh goes with it, and the kept path refers to polygons
    // that no longer exist.
    World().UnloadData(*m_Floor);
    ASSERT_EQ(World().GetMesh(), nullptr);
    EXPECT_EQ(UpdateCall("KeptCorners", {&second}), "0 0|0");
    FinishNewTestProcess();
}

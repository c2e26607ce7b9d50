// NavMeshAgent on game objects over a loaded floor: the world's registry,
// placement and its failures, the guarded operations outside the crowd,
// consistency and crowd parameters, walking to a destination frame by frame
// with the transform written back (and the agent not told of its own move),
// turning, warping, the write-back's job slices and world resets.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Navigation/Fixtures/NavComponentFixtures.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/Tests/NavComponentTestSupport.h"
#include "Runtime/Navigation/Tests/NavigationTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Infinity marks a missing value in these tests: no destination, no known remaining distance, or a
// cached yaw that is unset.
const float kInf = std::numeric_limits<float>::infinity();

// Records the transform-changed messages its game object gets, and whether
// the agent's class was switched off for them at that moment.
inline std::vector<std::string> g_Heard;
// Sits on the same game object as an agent. The handler is static and belongs to the class, so
// what it hears goes into the global g_Heard and not into the component.
class TransformListener : public TestComponent<116>
{
public:
    using TestComponent<116>::TestComponent;
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(TransformListener), label, false, 16, __FILE__, __LINE__);
        // A null from the allocation is passed on without running the constructor.
        return memory ? new (memory) TransformListener(label, mode) : nullptr;
    }
    static void Register()
    {
        RegisterInitializeClassCallback(
            116,
            [] {
                Object::RegisterClass(ClassIDType(116), CLASS_ID(Component), "TransformListener", int(sizeof(Object)), &Produce, false,
                                      false);
            },
            [] { Velka::GameObject::RegisterMessageHandler(116, kTransformChanged, &Heard, kTransformChanged.m_DataType); }, nullptr,
            nullptr);
    }
    static void Heard(Object*, int, MessageData& data)
    {
        // Looked up while the message is being delivered, because the agents' handler is off only
        // during the write-back and is on again once the frame is over.
        const bool agentsHear =
            Velka::GameObject::GetMessageHandler().HasMessageCallback(CLASS_ID(NavMeshAgent), kTransformChanged.m_MessageNumber);
        // The number is the mask of what changed. Position and rotation together give 3, so a
        // write-back is recorded as "3 agents deaf".
        g_Heard.push_back(std::to_string(data.GetInt()) + (agentsHear ? " agents hear" : " agents deaf"));
    }
};

class NavMeshAgentTest : public NavComponentTest
{
protected:
    void SetUp() override
    {
        // Both classes must be in the list before the base SetUp runs, as it copies the list when
        // it starts the scene.
        m_ExtraClasses.push_back(&TransformListener::Register);
        m_ExtraClasses.push_back(&RegisterClass_NavMeshAreas);
        NavComponentTest::SetUp();
        // The list is global and outlives a test, so entries from an earlier one are dropped here.
        g_Heard.clear();
    }
};

// Counts messages that contain the text. A message counts once, however often the text occurs in
// it.
int Count(const LogCapture& log, const std::string& text)
{
    int n = 0;
    for (const std::string& m : log.Messages())
        n += m.find(text) != std::string::npos ? 1 : 0;
    return n;
}
} // namespace

// From [a, b, c], removing a at index 0 moves c into its slot and gives [c, b]. The moved agent's
// own index must change from 2 to 0 with it, or its later removal would hit the wrong slot.
// Removing b, the last entry, then just shortens the list.
TEST_F(NavMeshAgentTest, RegistriesRemoveBySwappingTheLastIntoTheFreedSlot)
{
    LoadFloor();
    NavMeshAgent& a = MakeAgent("a", Vector3f(1, 0, 1));
    NavMeshAgent& b = MakeAgent("b", Vector3f(2, 0, 1));
    NavMeshAgent& c = MakeAgent("c", Vector3f(3, 0, 1));
    ASSERT_EQ(World().GetAgents(), (std::vector<NavMeshAgent*>{&a, &b, &c}));
    EXPECT_EQ(c.GetRegistrationIndex(), 2);
    // Taken beforehand, because the agent gives up its handle on leaving and the crowd's side is
    // checked with the old one.
    const CrowdHandle slotOfA = a.GetCrowdHandle();
    a.SetEnabled(false);
    EXPECT_EQ(World().GetAgents(), (std::vector<NavMeshAgent*>{&c, &b}));
    EXPECT_EQ(c.GetRegistrationIndex(), 0);
    EXPECT_EQ(b.GetRegistrationIndex(), 1);
    EXPECT_EQ(a.GetRegistrationIndex(), -1);
    EXPECT_FALSE(a.InCrowd());
    EXPECT_FALSE(TheCrowd()->IsAgentHandle(slotOfA));
    // The last one leaves without moving anyone.
    b.SetEnabled(false);
    EXPECT_EQ(World().GetAgents(), (std::vector<NavMeshAgent*>{&c}));
    EXPECT_EQ(c.GetRegistrationIndex(), 0);
}

// The check runs when a component joins while the other is active: the obstacle's arrival warns
// once, disabling the agent is silent, and enabling it again warns a second time.
TEST_F(NavMeshAgentTest, AnAgentAndAnObstacleTogetherWarnOncePerRegistration)
{
    LoadFloor();
    const std::string warning =
        "NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.";
    Velka::GameObject& go = MakeObject("both", Vector3f(1, 0, 1));
    LogCapture log;
    NavMeshAgent& agent = Add<NavMeshAgent>(go);
    EXPECT_EQ(Count(log, warning), 0);
    Add<NavMeshObstacle>(go);
    EXPECT_EQ(Count(log, warning), 1);
    agent.SetEnabled(false);
    EXPECT_EQ(Count(log, warning), 1);
    agent.SetEnabled(true);
    EXPECT_EQ(Count(log, warning), 2);
    EXPECT_EQ(log.Messages(LogType_Warning).size(), 2u);
    // Both keep working.
    EXPECT_TRUE(agent.InCrowd());
    EXPECT_EQ(World().GetObstacles().size(), 1u);
}

// The early agent stands at (1, 1), inside the later floor, so the missing mesh is its sole
// obstacle. The far one at (100, 100) fails by distance instead, and each cause has its own
// message.
TEST_F(NavMeshAgentTest, PlacementFailsWithoutAMeshAndFarFromIt)
{
    LogCapture log;
    NavMeshAgent& early = MakeAgent("early", Vector3f(1, 0, 1));
    EXPECT_FALSE(early.InCrowd());
    EXPECT_EQ(Count(log, "Failed to create agent because there is no valid NavMesh"), 1);
    LoadFloor();
    // Loading data brings agents outside the crowd in.
    EXPECT_TRUE(early.InCrowd());
    NavMeshAgent& far = MakeAgent("far", Vector3f(100, 0, 100));
    EXPECT_FALSE(far.InCrowd());
    EXPECT_EQ(Count(log, "Failed to create agent because it is not close enough to the NavMesh"), 1);
    EXPECT_EQ(log.Messages(LogType_Warning).size(), 2u);
    EXPECT_FALSE(far.Warp(Vector3f(50, 0, 50)));
    // A warp onto the mesh brings in an agent that had no place in the crowd.
    EXPECT_TRUE(far.Warp(Vector3f(5, 0, 5)));
    EXPECT_TRUE(far.InCrowd());
    // A failed warp is not a no-op for a placed agent: it loses its place in the crowd.
    EXPECT_FALSE(far.Warp(Vector3f(-40, 0, 5)));
    EXPECT_FALSE(far.InCrowd());
}

TEST_F(NavMeshAgentTest, GuardedOperationsOutsideTheCrowdLogAndAnswerNeutrally)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent("lost", Vector3f(100, 0, 100));
    ASSERT_FALSE(agent.InCrowd());
    NavMeshPath path;
    // The path looks complete, so the refusal by SetPath comes from the guard and not from the
    // path. The same content lets the end of the test see that CopyPathTo clears what it is given.
    path.status = NavMeshPath::kComplete;
    path.polygons = {1};
    NavMeshQueryHit hit;
    struct Case
    {
        const char* name;
        std::function<bool()> neutral;
    };
    // The name is the one quoted in the log, which can differ from the method's: FindClosestEdge
    // reports itself as DistanceToEdge. Methods without a result use the comma operator to yield
    // true, so for them the message is what is tested.
    const Case cases[] = {
        {"SetDestination", [&] { return !agent.SetDestination(Vector3f(1, 0, 1)); }},
        {"GetRemainingDistance", [&] { return agent.GetRemainingDistance() == kInf; }},
        {"ResetPath", [&] { return agent.ResetPath(), true; }},
        {"DistanceToEdge", [&] { return !agent.FindClosestEdge(hit); }},
        {"Raycast", [&] { return !agent.Raycast(Vector3f(1, 0, 1), hit); }},
        {"Move", [&] { return agent.Move(Vector3f(1, 0, 0)), agent.GetTransform().GetPosition() == Vector3f(100, 0, 100); }},
        {"Stop", [&] { return agent.Stop(), true; }},
        {"Resume", [&] { return agent.Resume(), true; }},
        {"CompleteOffMeshLink", [&] { return agent.CompleteOffMeshLink(), true; }},
        {"SetAreaCost", [&] { return agent.SetAreaCost(3, 2.0f), true; }},
        {"GetAreaCost", [&] { return agent.GetAreaCost(3) == 0.0f; }},
        {"CalculatePolygonPath", [&] { return agent.CalculatePolygonPath(Vector3f(1, 0, 1), path) == 0; }},
        {"SetPath", [&] { return !agent.SetPath(path); }},
        {"SamplePathPosition", [&] { return !agent.SamplePathPosition(~0u, 5.0f, hit); }},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so that exactly one message can be demanded of each call.
        LogCapture log;
        EXPECT_TRUE(c.neutral()) << c.name;
        ASSERT_EQ(log.Messages().size(), 1u) << c.name;
        EXPECT_EQ(log.Messages()[0],
                  std::string("\"") + c.name + "\" can only be called on an active agent that has been placed on a NavMesh.")
            << c.name;
        EXPECT_EQ(log.Entries()[0].type, LogType_Error) << c.name;
    }
    // The unguarded ones answer quietly.
    LogCapture log;
    // Without a place in the crowd the destination is infinite, while the position getters fall
    // back to the transform's position.
    EXPECT_EQ(agent.GetDestination(), Vector3f(kInf, kInf, kInf));
    EXPECT_EQ(agent.GetPathEndPosition(), Vector3f(100, 0, 100));
    EXPECT_EQ(agent.GetSteeringTarget(), Vector3f(100, 0, 100));
    EXPECT_EQ(agent.GetNextPosition(), Vector3f(100, 0, 100));
    EXPECT_EQ(agent.GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_FALSE(agent.HasPath());
    agent.CopyPathTo(path);
    EXPECT_EQ(path.status, NavMeshPath::kInvalid);
    EXPECT_TRUE(path.polygons.empty());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(NavMeshAgentTest, ConsistencyAndCrowdParameters)
{
    // No floor is loaded, so the agent is outside the crowd. The setters still bring values into
    // range, and GetCrowdParams can be read without a crowd slot.
    NavMeshAgent& agent = MakeAgent("agent", Vector3f(0, 0, 0));
    struct Case
    {
        std::function<void()> set;
        std::function<bool()> holds;
        const char* what;
    };
    // NaN compares false with every number, so a clamp has to be arranged to catch it. Here it
    // must end at the lower bound, 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {[&] { agent.SetAvoidancePriority(-3); }, [&] { return agent.GetAvoidancePriority() == 0; }, "priority below"},
        {[&] { agent.SetAvoidancePriority(150); }, [&] { return agent.GetAvoidancePriority() == 99; }, "priority above"},
        {[&] { agent.SetSpeed(-1.0f); }, [&] { return agent.GetSpeed() == 0.0f; }, "speed below"},
        {[&] { agent.SetSpeed(1e20f); }, [&] { return agent.GetSpeed() == 1e15f; }, "speed above"},
        {[&] { agent.SetSpeed(nan); }, [&] { return agent.GetSpeed() == 0.0f; }, "speed NaN"},
        {[&] { agent.SetStoppingDistance(-2.0f); }, [&] { return agent.GetStoppingDistance() == 0.0f; }, "stopping"},
        {[&] { agent.SetAcceleration(-2.0f); }, [&] { return agent.GetAcceleration() == 0.0f; }, "acceleration"},
        {[&] { agent.SetAngularSpeed(-2.0f); }, [&] { return agent.GetAngularSpeed() == 0.0f; }, "angular"},
        {[&] { agent.SetHeight(0.0f); }, [&] { return agent.GetHeight() == 1e-5f; }, "height"},
        {[&] { agent.SetRadius(-1.0f); }, [&] { return agent.GetRadius() == 1e-5f; }, "radius"},
        {[&] { agent.SetRadius(0.75f); }, [&] { return agent.GetRadius() == 0.75f; }, "radius kept"},
    };
    for (const Case& c : cases)
    {
        c.set();
        EXPECT_TRUE(c.holds()) << c.what;
    }

    // Goes back to the defaults, as the cases above left extreme values behind.
    agent.Reset();
    // The radius takes the larger of the x and z scales without its sign: 0.5 times 3 is 1.5. The
    // height follows y: 2 times 1 is 2.
    agent.GetTransform().SetLocalScale(Vector3f(2, 1, -3));
    CrowdAgentParams params = agent.GetCrowdParams();
    EXPECT_FLOAT_EQ(params.radius, 1.5f);
    EXPECT_FLOAT_EQ(params.height, 2.0f);
    // The crowd's priority runs the other way round, as 99 minus the agent's: 50 becomes 49, 0
    // becomes 99 and 99 becomes 0.
    EXPECT_EQ(params.priority, 49);
    EXPECT_EQ(params.updateFlags, kCrowdAvoidance | kCrowdAutoTraverseOffMesh | kCrowdAutoBraking | kCrowdAutoRepath);
    agent.SetAvoidancePriority(0);
    EXPECT_EQ(agent.GetCrowdParams().priority, 99);
    agent.SetAvoidancePriority(99);
    EXPECT_EQ(agent.GetCrowdParams().priority, 0);
    // Avoidance type 0 removes the avoidance flag altogether. With auto braking off as well, two
    // of the four default flags remain.
    agent.SetObstacleAvoidanceType(0);
    agent.SetAutoBraking(false);
    params = agent.GetCrowdParams();
    EXPECT_EQ(params.updateFlags, kCrowdAutoTraverseOffMesh | kCrowdAutoRepath);
    // Kept as set, handed over within the crowd's five levels.
    agent.SetObstacleAvoidanceType(9);
    EXPECT_EQ(agent.GetObstacleAvoidanceType(), 9);
    EXPECT_EQ(agent.GetCrowdParams().avoidanceType, 4);
    EXPECT_EQ(agent.GetCrowdParams().updateFlags & kCrowdAvoidance, kCrowdAvoidance);
    // A zero scale keeps the crowd's sizes above zero.
    agent.GetTransform().SetLocalScale(Vector3f(0, 0, 0));
    // The product with a zero scale would be 0, so the lower bound of 1e-5 is applied again after
    // scaling, not just in the setters.
    EXPECT_EQ(agent.GetCrowdParams().radius, 1e-5f);
    EXPECT_EQ(agent.GetCrowdParams().height, 1e-5f);
    // Without renderer bounds the smart reset fits the defaults.
    agent.SetRadius(3.0f);
    agent.SetBaseOffset(1.0f);
    agent.SmartReset();
    EXPECT_EQ(agent.GetRadius(), 0.5f);
    EXPECT_EQ(agent.GetHeight(), 2.0f);
    EXPECT_EQ(agent.GetBaseOffset(), 0.0f);
}

// The same values are stored in each combination of byte order and type trees that kNavFileForms
// lists, and must load alike. Auto repath is not set here and comes from the fixture's stored
// defaults.
TEST_F(NavMeshAgentTest, StoredAgentsLoadInEveryFileForm)
{
    for (const NavFileForm& form : kNavFileForms)
    {
        StoredNavComponent stored = MakeStoredNavMeshAgent();
        SetStoredNavField(stored, "m_Radius", 0.8);
        SetStoredNavField(stored, "m_Speed", 6.0);
        SetStoredNavField(stored, "avoidancePriority", 120);
        SetStoredNavField(stored, "m_AutoBraking", 0);
        SetStoredNavField(stored, "m_Height", 3.0);
        SetStoredNavField(stored, "m_BaseOffset", 0.25);
        SetStoredNavField(stored, "m_WalkableMask", 5);
        SetStoredNavField(stored, "m_ObstacleAvoidanceType", 2);
        auto* agent = LoadStored<NavMeshAgent>(MakeNavComponentFile(stored, form.bigEndian, form.typeTrees));
        ASSERT_NE(agent, nullptr);
        EXPECT_EQ(agent->GetRadius(), 0.8f);
        EXPECT_EQ(agent->GetSpeed(), 6.0f);
        // The awake's consistency check.
        EXPECT_EQ(agent->GetAvoidancePriority(), 99);
        EXPECT_FALSE(agent->GetAutoBraking());
        EXPECT_TRUE(agent->GetAutoRepath());
        EXPECT_EQ(agent->GetHeight(), 3.0f);
        EXPECT_EQ(agent->GetBaseOffset(), 0.25f);
        EXPECT_EQ(agent->GetWalkableMask(), 5u);
        EXPECT_EQ(agent->GetObstacleAvoidanceType(), 2);
    }
}

TEST_F(NavMeshAgentTest, AnAgentWalksToItsDestinationAndItsTransformFollows)
{
    LoadFloor();
    // The object starts at y 0.5, which matches the base offset set below and puts the agent point
    // on the floor at y 0.
    Velka::GameObject& go = MakeObject("walker", Vector3f(1, 0.5f, 1));
    auto* listener = static_cast<TransformListener*>(Object::Produce(116, 0, kMemBaseObject, kObjectCreationLocked));
    go.AddComponentInternal(listener);
    NavMeshAgent& agent = Add<NavMeshAgent>(go);
    agent.SetBaseOffset(0.5f);
    ASSERT_TRUE(agent.InCrowd());
    ASSERT_TRUE(agent.SetDestination(Vector3f(12, 0, 9)));
    const Transform& transform = agent.GetTransform();
    // Arrival is measured in x and z alone, as the transform stands above the floor. The limit of
    // 2000 frames is 100 seconds of simulated time.
    const int frames = RunFramesUntil(
        [&] {
            const Vector3f p = transform.GetPosition();
            return std::hypot(p.x - 12.0f, p.z - 9.0f) < 0.1f;
        },
        2000);
    ASSERT_GT(frames, 0);
    // 13.9 m at 3.5 m/s needs at least 80 frames of 0.05 s.
    EXPECT_GE(frames, 79);
    const CrowdAgent* crowdAgent = TheCrowd()->GetAgent(agent.GetCrowdHandle());
    // The pivot stands the base offset above the agent point.
    EXPECT_NEAR(transform.GetPosition().x, crowdAgent->npos[0], 1e-4f);
    EXPECT_NEAR(transform.GetPosition().y, crowdAgent->npos[1] + 0.5f, 1e-4f);
    EXPECT_NEAR(transform.GetPosition().z, crowdAgent->npos[2], 1e-4f);
    EXPECT_NEAR(agent.GetNextPosition().y, transform.GetPosition().y, 1e-4f);
    // Others hear every move (position and rotation) while agents do not.
    ASSERT_GE(g_Heard.size(), size_t(frames));
    EXPECT_EQ(g_Heard.front(), "3 agents deaf");
    for (const std::string& heard : g_Heard)
        EXPECT_EQ(heard, "3 agents deaf");
    // The agents' handler has to be back after the frames, or agents would miss transform changes
    // made by others.
    EXPECT_TRUE(Velka::GameObject::GetMessageHandler().HasMessageCallback(CLASS_ID(NavMeshAgent), kTransformChanged.m_MessageNumber));
    // Facing the way it walked (+x, +z).
    const float yaw = QuaternionToEuler(transform.GetRotation()).y;
    EXPECT_GT(yaw, 0.0f);
    EXPECT_LT(yaw, 3.14159f / 2);
}

TEST_F(NavMeshAgentTest, WithoutFrameTimeNothingMovesAndNothingIsSent)
{
    LoadFloor();
    Velka::GameObject& go = MakeObject("walker", Vector3f(1, 0, 1));
    auto* listener = static_cast<TransformListener*>(Object::Produce(116, 0, kMemBaseObject, kObjectCreationLocked));
    go.AddComponentInternal(listener);
    NavMeshAgent& agent = Add<NavMeshAgent>(go);
    NavMeshObstacle& obstacle = Add<NavMeshObstacle>(MakeObject("box", Vector3f(5, 0, 5)));
    ASSERT_TRUE(agent.SetDestination(Vector3f(12, 0, 9)));
    // The frame time drops to zero after the destination is accepted, so the agent has somewhere
    // to go and stays put for lack of time alone.
    TimeManagerTestAccess::SetDeltaTime(*m_Time, 0.0f);
    for (int i = 0; i < 10; ++i)
    {
        NavMeshUpdateHook();
        NavMeshObstacleHook();
    }
    EXPECT_EQ(agent.GetTransform().GetPosition(), Vector3f(1, 0, 1));
    EXPECT_TRUE(g_Heard.empty());
    // Obstacles still update: the first frame took its snapshot.
    EXPECT_EQ(obstacle.GetChangeFlags(), 0u);
    EXPECT_EQ(World().GetObstacles()[0].crowdHandle != -1, true);
}

TEST_F(NavMeshAgentTest, TurningIsLimitedByTheAngularSpeedThenByTheRemainingAngle)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent("turner", Vector3f(2, 0, 2));
    ASSERT_TRUE(agent.InCrowd());
    // Speed 0.5 towards +x: a turn of 90 degrees from facing +z.
    agent.SetVelocity(Vector3f(0.5f, 0, 0));
    Transform* transform = nullptr;
    const float dt = 0.1f;
    // The returned mask has one part for position and one for rotation, 3 for both. The transform
    // comes back through the second parameter.
    EXPECT_EQ(agent.UpdateTransform(dt, transform), 3u);
    EXPECT_EQ(transform, &agent.GetTransform());
    // 120 degrees per second is about 2.094 rad/s, or 0.209 in a step of 0.1 s. The rate wanted
    // for the full quarter turn is 1.5 times 1.571, about 2.356, so the angular speed is the limit
    // in the first step.
    const float first = 120.0f * 2.0f * 3.14159265f / 360.0f * dt;
    EXPECT_NEAR(agent.GetCachedYaw(), first, 1e-5f);
    agent.UpdateTransform(dt, transform);
    const float remaining = 3.14159265f / 2 - first;
    // Now about 1.361 radians remain, and 1.5 times that is 2.042, just under 2.094. The second
    // step is therefore set by the remaining angle and adds about 0.204, for a yaw near 0.414. The
    // factor 1.5 is the speed of 0.5 plus 1.
    EXPECT_LT((0.5f + 1.0f) * remaining, 120.0f * 2.0f * 3.14159265f / 360.0f);
    EXPECT_NEAR(agent.GetCachedYaw(), first + (0.5f + 1.0f) * remaining * dt, 1e-5f);
    const Quaternionf q = agent.GetTransform().GetRotation();
    // A rotation about y by the yaw has the half angle's sine in y and its cosine in w.
    EXPECT_NEAR(q.y, std::sin(agent.GetCachedYaw() / 2), 1e-5f);
    EXPECT_NEAR(q.w, std::cos(agent.GetCachedYaw() / 2), 1e-5f);
    // Too slow to have a heading: no turn.
    agent.SetVelocity(Vector3f(0.02f, 0, 0.02f));
    const float before = agent.GetCachedYaw();
    agent.UpdateTransform(dt, transform);
    EXPECT_EQ(agent.GetCachedYaw(), before);
    // With neither update flag the transform is left alone.
    agent.SetUpdatePosition(false);
    agent.SetUpdateRotation(false);
    EXPECT_EQ(agent.UpdateTransform(dt, transform), 0u);
}

TEST(NavMeshAgentMath, DeltaAngleReducesIntoTheHalfOpenRange)
{
    const float pi = 3.14159265f;
    const struct
    {
        // The result is b minus a, brought within half a turn of zero. From 0 to 7 pi / 2, two
        // full turns come off and leave -pi / 2. From -3 to 3 the plain difference 6 becomes about
        // -0.283, the short way round.
        float a, b, expected;
    } cases[] = {{0, pi / 2, pi / 2},
                 {0, -pi / 2, -pi / 2},
                 {0, 3 * pi / 2, -pi / 2},
                 {pi / 2, -pi, pi / 2},
                 {0, 7 * pi / 2, -pi / 2},
                 {-3, 3, 6 - 2 * pi},
                 {1, 1, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(DeltaAngleRad(c.a, c.b), c.expected, 1e-4f) << c.a << " " << c.b;
}

TEST(NavMeshWorldJobs, TheWriteBackCutsContiguousSlicesWithTheLargerLast)
{
    const struct
    {
        int agents;
        // Expected counts per slice. An empty list, or one that begins with 0, skips the
        // comparison of single counts and leaves the checks on job number, order, contiguity and
        // total.
        std::vector<int> slices;
    } cases[] = {{0, {0}}, {9, {9}}, {10, {5, 5}}, {11, {5, 6}}, {25, {8, 8, 9}}, {149, std::vector<int>(15, 0)}, {200, {}}};
    // The split is checked through addresses alone, so the agents and transforms can stay null.
    std::vector<NavMeshAgent*> agents(200, nullptr);
    std::vector<Transform*> transforms(200, nullptr);
    std::vector<uint32_t> masks(200, 0);
    for (const auto& c : cases)
    {
        NavMeshWorld::AgentJobSlice slices[NavMeshWorld::kMaxAgentJobs];
        const int jobs = NavMeshWorld::SplitAgentJobs(slices, agents.data(), transforms.data(), masks.data(), c.agents, 0.1f);
        // One job per ten agents plus one, at most 16. For 25 agents that is 3 jobs of 25 / 3 = 8,
        // and the remainder makes the last one 9. For 200 the formula gives 21, which is cut to
        // 16.
        EXPECT_EQ(jobs, std::min(c.agents / 10 + 1, 16)) << c.agents;
        int start = 0;
        for (int j = 0; j < jobs; ++j)
        {
            // The running start shows that a slice begins where the one before it ended, with no
            // gap or overlap. After the loop it must equal the number of agents.
            EXPECT_EQ(slices[j].agents, agents.data() + start) << c.agents;
            EXPECT_EQ(slices[j].masks, masks.data() + start) << c.agents;
            if (!c.slices.empty() && c.slices[0] != 0)
            {
                EXPECT_EQ(slices[j].count, c.slices[size_t(j)]) << c.agents;
            }
            if (j > 0)
            {
                EXPECT_GE(slices[j].count, slices[j - 1].count) << c.agents;
            }
            start += slices[j].count;
        }
        EXPECT_EQ(start, c.agents);
    }
    EXPECT_EQ(NavMeshWorld::AgentJobCount(200), 16);
}

TEST_F(NavMeshAgentTest, AWorldResetTakesAgentsOutOfTheCrowdAndNewDataBringsThemBack)
{
    NavMeshData* floor = LoadFloor();
    NavMeshAgent& agent = MakeAgent("agent", Vector3f(3, 0, 3));
    ASSERT_TRUE(agent.InCrowd());
    // Unloading the only floor ends the crowd membership but not the registration. The world still
    // lists the agent at index 0, and that is how the next load finds it.
    World().UnloadData(*floor);
    EXPECT_FALSE(agent.InCrowd());
    EXPECT_EQ(agent.GetRegistrationIndex(), 0);
    agent.GetTransform().SetPosition(Vector3f(4, 0, 4));
    // Nothing moves a transform outside the crowd.
    for (int i = 0; i < 3; ++i)
        NavMeshUpdateHook();
    EXPECT_EQ(agent.GetTransform().GetPosition(), Vector3f(4, 0, 4));
    LoadFloor();
    EXPECT_TRUE(agent.InCrowd());
    // The agent comes back at its transform's present x of 4, not at the 3 where it stood before
    // the unload.
    EXPECT_NEAR(TheCrowd()->GetAgent(agent.GetCrowdHandle())->npos[0], 4.0f, 1e-4f);
}

TEST_F(NavMeshAgentTest, PathsCopyAndSetThroughTheCrowd)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent("agent", Vector3f(1, 0, 1));
    NavMeshPath path;
    ASSERT_GT(agent.CalculatePolygonPath(Vector3f(14, 0, 14), path), 1);
    EXPECT_EQ(agent.CalculatePolygonPath(Vector3f(kInf, 0, 1), path), 0);
    // The failed call above was given the same path object, so the path is calculated again before
    // it is used.
    ASSERT_GT(agent.CalculatePolygonPath(Vector3f(14, 0, 14), path), 1);
    EXPECT_TRUE(agent.SetPath(path));
    EXPECT_TRUE(agent.HasPath());
    NavMeshPath copy;
    agent.CopyPathTo(copy);
    EXPECT_EQ(copy.status, NavMeshPath::kComplete);
    EXPECT_EQ(copy.polygons, path.polygons);
    EXPECT_NEAR(agent.GetPathEndPosition().x, 14.0f, 1e-3f);
    // A path from elsewhere is taken once the corridor is moved back to the
    // agent along the surface.
    NavMeshPath away;
    ASSERT_GT(World().CalculatePolygonPath(away, Vector3f(9, 0, 1), Vector3f(14, 0, 14), QueryFilter()), 0);
    EXPECT_TRUE(agent.SetPath(away));
    // The path starts at x 9 and the agent stands at x 1. Taking the path must not carry the agent
    // to the path's start.
    EXPECT_NEAR(agent.GetTransform().GetPosition().x, 1.0f, 1e-4f);
    // Polygons the agent may not use are refused; it stays without a path.
    agent.SetWalkableMask(0);
    EXPECT_FALSE(agent.SetPath(path));
    EXPECT_FALSE(agent.HasPath());
    agent.SetWalkableMask(~0u);
    // A newly made path has not been calculated, and SetPath must turn it down.
    NavMeshPath invalid;
    EXPECT_FALSE(agent.SetPath(invalid));
    // Walking the set path gets there.
    ASSERT_TRUE(agent.SetPath(path));
    // Both conditions are needed: a short remaining distance shows arrival, and the missing path
    // shows that the agent has finished with it.
    const int frames = RunFramesUntil([&] { return agent.GetRemainingDistance() < 0.05f && !agent.HasPath(); }, 2000);
    EXPECT_GT(frames, 0);
}

TEST_F(NavMeshAgentTest, DestroyingAgentsInAnyOrderLeavesNothingBehind)
{
    LoadFloor();
    for (int order = 0; order < 3; ++order)
    {
        NavMeshAgent& a = MakeAgent("a", Vector3f(1, 0, 1));
        NavMeshAgent& b = MakeAgent("b", Vector3f(2, 0, 2));
        // Copied as values, because the agents may be gone by the time the crowd is asked about
        // their slots.
        const CrowdHandle slots[2] = {a.GetCrowdHandle(), b.GetCrowdHandle()};
        ASSERT_TRUE(a.SetDestination(Vector3f(10, 0, 10)));
        // Three frames put the first agent on its way, so it is removed in the middle of a walk.
        RunFramesUntil([] { return false; }, 3);
        // The three ways out are destroying the whole game object, destroying just the component,
        // and deactivating the object. In the last case the object still exists and is destroyed
        // at the end of the round.
        if (order == 0)
            DestroyObjectHighLevel(&a.GetGameObject());
        else if (order == 1)
            DestroyObjectHighLevel(&a);
        else
            a.GetGameObject().Deactivate(kNormalDeactivate);
        DestroyObjectHighLevel(&b.GetGameObject());
        // Frames after the removal would touch any agent still listed in the world or the crowd.
        RunFramesUntil([] { return false; }, 2);
        EXPECT_TRUE(World().GetAgents().empty()) << order;
        EXPECT_FALSE(TheCrowd()->IsAgentHandle(slots[0])) << order;
        EXPECT_FALSE(TheCrowd()->IsAgentHandle(slots[1])) << order;
        if (order == 2)
            DestroyObjectHighLevel(&a.GetGameObject());
    }
}

// The write-back's jobs over 200 agents in 16 slices on the workers, frame
// after frame, for the thread sanitizer: every transform ends on its agent's position.
class NavMeshAgentThreads : public NavMeshAgentTest
{
protected:
    // Every group to the workers, however small.
    void SetUp() override
    {
        NavMeshAgentTest::SetUp();
        // The limit is static and outlives the test, so the previous value is kept for TearDown to
        // put back.
        m_SavedLimit = JobQueue::SetInlineWorkLimitForTests(0);
    }
    void TearDown() override
    {
        JobQueue::SetInlineWorkLimitForTests(m_SavedLimit);
        NavMeshAgentTest::TearDown();
    }
    uint32_t m_SavedLimit = 0;
};

TEST_F(NavMeshAgentThreads, TwoHundredAgentsWriteBackOverFiftyFrames)
{
    LoadFloor();
    std::vector<NavMeshAgent*> agents;
    std::vector<Vector3f> starts;
    for (int i = 0; i < 200; ++i)
    {
        // A grid of 20 by 10 with a spacing of 0.75: x runs from 0.5 to 14.75 and z from 0.5 to
        // 7.25, all within the floor of 16 by 16.
        const Vector3f start(0.5f + float(i % 20) * 0.75f, 0, 0.5f + float(i / 20) * 0.75f);
        NavMeshAgent& agent = MakeAgent("agent", start);
        // Cycles through types 0 to 4, so agents with and without avoidance share the slices.
        agent.SetObstacleAvoidanceType(i % 5);
        ASSERT_TRUE(agent.InCrowd());
        // The destination is the start mirrored through the floor's centre at (8, 8): (0.5, 0.5)
        // heads for (15.5, 15.5). The paths cross in the middle.
        ASSERT_TRUE(agent.SetDestination(Vector3f(16, 0, 16) - start));
        agents.push_back(&agent);
        starts.push_back(start);
    }
    RunFramesUntil([] { return false; }, 50);
    int moved = 0;
    for (size_t i = 0; i < agents.size(); ++i)
    {
        const float* npos = TheCrowd()->GetAgent(agents[i]->GetCrowdHandle())->npos;
        const Vector3f p = agents[i]->GetTransform().GetPosition();
        EXPECT_NEAR(p.x, npos[0], 1e-4f);
        EXPECT_NEAR(p.z, npos[2], 1e-4f);
        // A squared distance above 0.01 means more than 0.1 m. Agents held up in the crowd may
        // move less, so 150 of the 200 are enough below.
        moved += SqrMagnitude(p - starts[i]) > 0.01f ? 1 : 0;
    }
    EXPECT_GT(moved, 150);
}

TEST_F(NavMeshAgentTest, MovesTeleportsAndScaleReachTheCrowd)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent("agent", Vector3f(3, 0, 3));
    Transform& transform = agent.GetTransform();
    agent.SetBaseOffset(0.25f);
    // No frame has run yet: the new base offset is written to the transform at once.
    EXPECT_NEAR(transform.GetPosition().y, 0.25f, 1e-5f);
    agent.Move(Vector3f(1, 0, 0.5f));
    // This pointer is used to the end of the test, as the agent keeps its crowd slot through the
    // changes that follow.
    const CrowdAgent* crowdAgent = TheCrowd()->GetAgent(agent.GetCrowdHandle());
    // Move adds its offset straight away, from (3, 3) to (4, 3.5), and takes the transform along
    // without waiting for a frame.
    EXPECT_NEAR(crowdAgent->npos[0], 4.0f, 1e-4f);
    EXPECT_NEAR(transform.GetPosition().x, 4.0f, 1e-4f);
    EXPECT_NEAR(transform.GetPosition().z, 3.5f, 1e-4f);
    // Along the surface: the floor ends at x = 16.
    agent.SetNextPosition(Vector3f(20, 0.25f, 3.5f));
    EXPECT_LE(crowdAgent->npos[0], 16.0f + 1e-3f);
    EXPECT_NEAR(transform.GetPosition().x, crowdAgent->npos[0], 1e-4f);
    EXPECT_NEAR(agent.GetNextPosition().y, 0.25f, 1e-4f);
    // Without update position the transform stays where it is.
    agent.SetUpdatePosition(false);
    const Vector3f kept = transform.GetPosition();
    // This move reaches the crowd agent alone, which leaves the two apart until the transform is
    // placed by hand below.
    agent.Move(Vector3f(-2, 0, 0));
    EXPECT_EQ(transform.GetPosition(), kept);
    agent.SetUpdatePosition(true);
    // Scripts placing the transform move the crowd agent too.
    transform.SetPosition(Vector3f(8, 0.25f, 8));
    EXPECT_NEAR(crowdAgent->npos[0], 8.0f, 1e-4f);
    EXPECT_NEAR(crowdAgent->npos[2], 8.0f, 1e-4f);
    // A new scale changes the crowd's size; a rotation unsets the yaw.
    transform.SetLocalScale(Vector3f(2, 2, 2));
    // With a scale of 2 the default radius of 0.5 becomes 1 and the default height of 2 becomes 4.
    EXPECT_FLOAT_EQ(crowdAgent->params.radius, 1.0f);
    EXPECT_FLOAT_EQ(crowdAgent->params.height, 4.0f);
    Transform* written = nullptr;
    // Gives the cached yaw a finite value first, so that the reset by SetRotation can be seen.
    agent.UpdateTransform(0.1f, written);
    EXPECT_NE(agent.GetCachedYaw(), kInf);
    // A turn of 60 degrees about y, set from outside. The cached yaw no longer matches the
    // transform and goes back to infinity.
    transform.SetRotation(Quaternionf(0, 0.5f, 0, 0.8660254f));
    EXPECT_EQ(agent.GetCachedYaw(), kInf);
    // Settings go to the crowd as they are set.
    agent.SetSpeed(1.25f);
    agent.SetWalkableMask(6);
    EXPECT_EQ(crowdAgent->params.maxSpeed, 1.25f);
    EXPECT_EQ(TheCrowd()->GetAgentFilter(agent.GetCrowdHandle())->includeMask, 6u);
}

TEST_F(NavMeshAgentTest, AreaCostsComeFromTheAreaTableAndStayInBounds)
{
    auto* areas = static_cast<NavMeshAreas*>(Object::Produce(CLASS_ID(NavMeshAreas), 0, kMemBaseObject, kObjectCreationLocked));
    areas->Reset();
    // The table must be in place before the agent is made, so that its costs start from the 4.5
    // set for area 3 and not from a default.
    SetManagerPtrInContext(ManagerContext::kNavMeshAreas, areas);
    areas->SetAreaCost(3, 4.5f);
    LoadFloor();
    NavMeshAgent& agent = MakeAgent("agent", Vector3f(3, 0, 3));
    EXPECT_EQ(agent.GetAreaCost(3), 4.5f);
    // Changes the cost for this agent, overriding the value it took from the table.
    agent.SetAreaCost(3, 2.0f);
    EXPECT_EQ(agent.GetAreaCost(3), 2.0f);
    LogCapture log;
    // Valid areas are 0 to 31, so 32 is the first index out of bounds. The getter answers 0, and
    // getter and setter log one message each.
    EXPECT_EQ(agent.GetAreaCost(32), 0.0f);
    agent.SetAreaCost(40, 1.0f);
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Area index out of bounds", "Area index out of bounds"}));
    // Taken out before TearDown resets the object model, so that the context does not keep
    // pointing to the areas object.
    SetManagerPtrInContext(ManagerContext::kNavMeshAreas, nullptr);
}

TEST_F(NavMeshAgentTest, SamplePathPositionWalksTheCornersWithinTheBudget)
{
    LoadFloor();
    NavMeshAgent& agent = MakeAgent("agent", Vector3f(2, 0, 2));
    NavMeshQueryHit hit;
    // No corners yet: the agent's own place.
    EXPECT_FALSE(agent.SamplePathPosition(~0u, 5.0f, hit));
    EXPECT_NEAR(hit.position.x, 2.0f, 1e-4f);
    EXPECT_EQ(hit.distance, 0.0f);
    // The floor's area as a bit. It shares nothing with the mask 2 used at the end, which is why
    // that sample stops at once.
    EXPECT_EQ(hit.mask, 1);
    ASSERT_TRUE(agent.SetDestination(Vector3f(12, 0, 2)));
    // HasPath is not relied on right after SetDestination: the crowd gets up to 100 frames to find
    // the path.
    RunFramesUntil([&] { return agent.HasPath(); }, 100);
    ASSERT_TRUE(agent.HasPath());
    // Read after those frames, because the agent may have left x 2 by then.
    const float x0 = TheCrowd()->GetAgent(agent.GetCrowdHandle())->corridor.GetPos()[0];
    EXPECT_FALSE(agent.SamplePathPosition(~0u, 3.0f, hit));
    // False means that nothing blocked the way. The path is longer than the budget, so the full 3
    // is used up. A negative budget also reports no hit.
    EXPECT_EQ(hit.distance, 3.0f);
    EXPECT_FALSE(agent.SamplePathPosition(~0u, -1.0f, hit));
    // A mask without the floor's area stops at once.
    EXPECT_TRUE(agent.SamplePathPosition(2u, 3.0f, hit));
    EXPECT_NEAR(hit.position.x, x0, 1e-4f);
    EXPECT_EQ(hit.hit, 1);
}

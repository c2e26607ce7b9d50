// Navigation in the player's frame: with the world's two loop steps in
// slots 0 and 1, an agent walks a loaded floor to its destination over
// frames while another component of its object hears each move and the
// agent does not; a time scale of zero moves nothing while obstacles still
// update; an obstacle a script moves in Update is in the crowd's set by the
// end of that frame; a standing carver's hole is there for the next frame's
// scripts.
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Windows/Tests/PlayerFrameTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Crowd/Crowd.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Counts the transform-changed messages of its game object.
class MoveCounter : public Velka::Component
{
public:
    // Registered only by these tests, through m_ExtraClasses, and used to produce the component
    // and to attach its message handler.
    static constexpr int kClassID = 116;
    MoveCounter(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        // The object is built in two steps, memory with the engine's label first and then the
        // constructor in place, so a null from the allocation can be passed on without
        // constructing anything.
        void* memory = operator new(sizeof(MoveCounter), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) MoveCounter(label, mode) : nullptr;
    }
    static void Register()
    {
        RegisterInitializeClassCallback(
            kClassID,
            [] {
                Object::RegisterClass(ClassIDType(kClassID), CLASS_ID(Component), "MoveCounter", int(sizeof(Object)), &Produce, false,
                                      false);
            },
            [] { Velka::GameObject::RegisterMessageHandler(kClassID, kTransformChanged, &Heard, kTransformChanged.m_DataType); }, nullptr,
            nullptr);
    }
    // Static, as the handler gets its receiver as a plain Object. The cast holds because the
    // handler is registered for kClassID alone.
    static void Heard(Object* receiver, int, MessageData&)
    {
        auto& self = *static_cast<MoveCounter*>(receiver);
        ++self.heard;
        // Asks at the moment of delivery whether class 195 has a handler for this message. The
        // walking test wants none while the agent is being moved and one again after the frame.
        if (Velka::GameObject::GetMessageHandler().HasMessageCallback(195, kTransformChanged.m_MessageNumber))
            ++self.heardWhileAgentsListen;
    }
    int heard = 0;
    int heardWhileAgentsListen = 0;
};

// Shared with the onUpdate lambdas, which capture nothing and so can reach only statics.
Velka::GameObject* s_Moved = nullptr;
std::vector<int> s_CrateCellOnMesh;

// Builds on the player-frame fixture and adds what navigation needs: files, persistent objects,
// jobs and the world. TearDown takes them down in the opposite order.
class NavigationFrameTest : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        // Filled before the base SetUp, so that the list is complete when that runs.
        m_ExtraClasses = {&RegisterClass_NavMeshData, &RegisterClass_NavMeshAgent, &RegisterClass_NavMeshObstacle,
                          &RegisterClass_OffMeshLink, &MoveCounter::Register};
        PlayerFrameTest::SetUp();
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        CreateJobQueue(2);
        // The shell's row: the world's steps go into the exported table.
        m_SavedHooks = GetNavigationHooks();
        NavigationHooks hooks;
        hooks.setPlayerLoopSlot = [](PlayerLoopSlot slot, void (*callback)()) { PlayerLoopSlotCallback(slot) = callback; };
        // The hooks are set before the world is created, because the world puts its two steps into
        // the loop table through setPlayerLoopSlot.
        SetNavigationHooks(hooks);
        CreateNavMeshWorld();
        s_Moved = nullptr;
    }
    void TearDown() override
    {
        // The scene goes first, while the world that its agents and obstacles belong to still
        // exists.
        ResetScene();
        DestroyNavMeshWorld();
        SetNavigationHooks(m_SavedHooks);
        DestroyJobQueue();
        DestroyPersistentManager();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        PlayerFrameTest::TearDown();
    }
    // Takes the floor the long way: it is written to a file, read back as an object by the
    // persistent manager and only then added to the world. Tests call it before they add agents,
    // which need a mesh to stand on.
    void LoadFloor()
    {
        StoredNavMeshData stored = MakeStoredFloorNavMesh(4, 4, 4.0f, 2);
        SerializeByteArray bytes;
        WriteSerializedFile(MakeNavMeshDataFile(stored, false, true), bytes);
        const std::string path = m_Files.PathOf("floor");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        auto* data = dynamic_cast<NavMeshData*>(
            GetPersistentManager().ReadObject(GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
        ASSERT_NE(data, nullptr);
        ASSERT_GT(GetNavMeshWorld()->LoadAdditionalData(*data), 0);
    }
    // Produces the component by the class ID of T, which is why the static_cast holds.
    template<class T>
    static T& Add(Velka::GameObject& go)
    {
        auto* component = static_cast<T*>(Produce(T::GetClassIDStatic()));
        go.AddComponentInternal(component);
        return *component;
    }
    // MoveCounter declares kClassID and no GetClassIDStatic of its own, so it does not go through
    // Add.
    static MoveCounter& AddCounter(Velka::GameObject& go)
    {
        auto* counter = static_cast<MoveCounter*>(Produce(MoveCounter::kClassID));
        go.AddComponentInternal(counter);
        return *counter;
    }
    // The position is set before the caller adds a component, so an agent or obstacle starts out
    // in its place.
    static Velka::GameObject& MakeObject(const char* name, const Vector3f& position)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetPosition(position);
        return *go;
    }
    // Moves the test clock by 0.05 seconds and runs one loop, so 20 calls make one second of play.
    void Frame()
    {
        s_Clock += 0.05;
        PlayerLoop(false, true, nullptr);
    }

    NavigationHooks m_SavedHooks;
    bool m_CreatedFileSystem = false;
    TemporaryFolder m_Files{"velka-navigation-frames"};
};
} // namespace

TEST_F(NavigationFrameTest, AnAgentReachesItsDestinationOverFramesAndOnlyOthersHearItMove)
{
    EXPECT_EQ(PlayerLoopSlotCallback(PlayerLoopSlot::NavMeshUpdate), &NavMeshUpdateHook);
    EXPECT_EQ(PlayerLoopSlotCallback(PlayerLoopSlot::NavMeshCarving), &NavMeshObstacleHook);
    LoadFloor();
    AddSceneBehaviour("scripts");
    Velka::GameObject& go = MakeObject("walker", Vector3f(1, 1, 1));
    MoveCounter& counter = AddCounter(go);
    NavMeshAgent& agent = Add<NavMeshAgent>(go);
    // The object starts at height 1 and the offset is 1, so its foot is on the floor at height 0.
    // The check of y at the end relies on this.
    agent.SetBaseOffset(1.0f);
    ASSERT_TRUE(agent.InCrowd());
    ASSERT_TRUE(agent.SetDestination(Vector3f(13, 0, 13)));
    const Transform& transform = *go.QueryComponentTransform();
    int frames = 0;
    // 3000 frames are 150 seconds on the test clock, a limit that only a stuck agent should reach.
    for (; frames < 3000; ++frames)
    {
        const Vector3f p = transform.GetPosition();
        // Measured without the height, since the object stays at 1 while the destination is at 0.
        if (std::hypot(p.x - 13.0f, p.z - 13.0f) < 0.1f)
            break;
        Frame();
    }
    ASSERT_LT(frames, 3000);
    // The way is about 17 units long (12 along x and 12 along z), so arriving within 50 frames,
    // 2.5 seconds, would mean a jump and not a walk.
    EXPECT_GT(frames, 50);
    EXPECT_NEAR(transform.GetPosition().y, 1.0f, 1e-3f);
    EXPECT_GE(counter.heard, 50);
    EXPECT_EQ(counter.heardWhileAgentsListen, 0);
    EXPECT_TRUE(Velka::GameObject::GetMessageHandler().HasMessageCallback(195, kTransformChanged.m_MessageNumber));
}

TEST_F(NavigationFrameTest, AtTimeScaleZeroNothingMovesWhileObstaclesStillUpdate)
{
    LoadFloor();
    Velka::GameObject& go = MakeObject("walker", Vector3f(1, 0, 1));
    MoveCounter& counter = AddCounter(go);
    NavMeshAgent& agent = Add<NavMeshAgent>(go);
    NavMeshObstacle& obstacle = Add<NavMeshObstacle>(MakeObject("crate", Vector3f(6, 0, 6)));
    // The first frame after the time reset keeps its nominal step.
    Frame();
    // The destination is set while time still runs. The agent has somewhere to go, so its standing
    // still below comes from the time scale.
    ASSERT_TRUE(agent.SetDestination(Vector3f(13, 0, 13)));
    m_Time->SetTimeScale(0.0f);
    const Vector3f at = go.QueryComponentTransform()->GetPosition();
    const int before = counter.heard;
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(counter.heard, before);
    EXPECT_EQ(go.QueryComponentTransform()->GetPosition(), at);
    // Obstacles follow their objects all the same.
    obstacle.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(7, 0, 6));
    Frame();
    ASSERT_EQ(GetNavMeshWorld()->GetObstacles().size(), 1u);
    const CrowdHandle slot = GetNavMeshWorld()->GetObstacles()[0].crowdHandle;
    // -1 means that the obstacle has no place in the crowd, so this is checked before the handle
    // is used.
    ASSERT_NE(slot, -1);
    EXPECT_EQ(GetNavMeshWorld()->GetCrowd()->GetObstacle(slot)->pos[0], 7.0f);
    EXPECT_EQ(counter.heard, before);
    // The scale back at 1, it walks.
    m_Time->SetTimeScale(1.0f);
    for (int i = 0; i < 5; ++i)
        Frame();
    // Walking on without a new SetDestination shows that the destination outlasted the pause.
    EXPECT_GT(counter.heard, before);
    EXPECT_GT(go.QueryComponentTransform()->GetPosition().x, at.x);
}

// A carving obstacle cuts a hole while it stands and joins the crowd's obstacles while it moves.
// The first frame therefore ends with the handle at -1, and the one in which the script moves it
// ends with a real handle.
TEST_F(NavigationFrameTest, AnObstacleAScriptMovesJoinsTheCrowdsSetInThatFrame)
{
    LoadFloor();
    Velka::GameObject& crate = MakeObject("crate", Vector3f(6, 0, 6));
    NavMeshObstacle& obstacle = Add<NavMeshObstacle>(crate);
    obstacle.SetCarving(true);
    Frame();
    // A reference to the world's own list, so the checks after the second frame see the new state.
    const auto& entries = GetNavMeshWorld()->GetObstacles();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].crowdHandle, -1);
    FrameBehaviour* script = AddSceneBehaviour("mover");
    s_Moved = &crate;
    // Clears s_Moved after the first call, so the crate is moved once however many frames follow.
    script->onUpdate = [] {
        if (s_Moved != nullptr)
            s_Moved->QueryComponentTransform()->SetPosition(Vector3f(7, 0, 6));
        s_Moved = nullptr;
    };
    Frame();
    ASSERT_TRUE(obstacle.IsMoving());
    ASSERT_NE(entries[0].crowdHandle, -1);
    EXPECT_EQ(GetNavMeshWorld()->GetCrowd()->GetObstacle(entries[0].crowdHandle)->pos[0], 7.0f);
}

// In play the tile a standing carver cuts in the obstacle step goes live at
// the next frame's first step, before that frame's scripts run.
TEST_F(NavigationFrameTest, AStandingCarversHoleIsThereForTheNextFramesScripts)
{
    LoadFloor();
    Add<NavMeshObstacle>(MakeObject("crate", Vector3f(6, 0, 6))).SetCarving(true);
    s_CrateCellOnMesh.clear();
    AddSceneBehaviour("probe")->onUpdate = [] {
        // The small reach of 0.1 keeps the query from finding mesh at the rim of the hole.
        NavMeshQueryHit hit;
        s_CrateCellOnMesh.push_back(GetNavMeshWorld()->SamplePosition(hit, Vector3f(6, 0, 6), QueryFilter(), 0.1f) ? 1 : 0);
    };
    for (int i = 0; i < 3; ++i)
        Frame();
    // In the first frame the script runs before the obstacle step cuts the tile, so it still finds
    // mesh: 1. The second frame puts the cut tile live before its scripts: 0. In the third the
    // hole is still there: 0.
    EXPECT_EQ(s_CrateCellOnMesh, (std::vector<int>{1, 0, 0}));
}

// DirectorPlayer on a recording graph: the order of the graph calls in Play,
// Stop and the clean-up, the time, and the process pass's weight rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/DirectorPlayer.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

namespace directortest
{
std::vector<std::string> g_Calls;
// Numbers the graphs g1, g2 and so on. Expected lists contain these names, so the count goes back
// to 0 before a test relies on them.
int g_Graphs = 0;

// GetTime is the one graph call that leaves no journal entry, so tests can read the time without
// disturbing an expected list.
class RecordingGraph : public PlayerGraph
{
public:
    RecordingGraph() : m_Name("g" + std::to_string(++g_Graphs)) { g_Calls.push_back(m_Name + " new"); }
    void SetTime(double time) override
    {
        m_Time = time;
        g_Calls.push_back(m_Name + " SetTime " + std::to_string(time));
    }
    double GetTime() const override { return m_Time; }
    void SetTimeUpdateMode(int mode) override { g_Calls.push_back(m_Name + " SetTimeUpdateMode " + std::to_string(mode)); }
    void SetPhase(int phase) override
    {
        // The suffix marks a phase that arrives after Start. Expected lists have the plain text,
        // so a Play that started the graph before setting its phase would fail them.
        g_Calls.push_back(m_Name + " SetPhase " + std::to_string(phase) + (m_Started ? " (started: kept)" : ""));
    }
    void Bind(Playable* playable, Velka::Component*, int outputIndex, ScriptingObject*) override
    {
        // The graph's own report of a null playable.
        g_Calls.push_back(m_Name + (playable == nullptr ? " Bind null: The playable you are trying to bind is null." : " Bind") + " " +
                          std::to_string(outputIndex));
    }
    void Start() override
    {
        m_Started = true;
        g_Calls.push_back(m_Name + " Start");
    }
    void Release() override
    {
        // Written before the delete because m_Name dies with the object. The graph has to come
        // from new, and callers must drop their pointer once Release returns.
        g_Calls.push_back(m_Name + " Release");
        delete this; // the director manager would free it later
    }

    std::string m_Name;
    double m_Time = 0;
    bool m_Started = false;
};

PlayerGraph* CreateRecordingGraph() { return new RecordingGraph(); }
void RemovePlayer(DirectorPlayer&) { g_Calls.push_back("manager RemovePlayerComponent"); }
// Has no effect when called; the callbacks test just compares its address.
void ProcessPassStandIn(DirectorPlayer&, void*) {}

// A concrete director as Animator would be: its update mode picks the
// time mode and the phase.
class TestDirector : public DirectorPlayer
{
public:
    TestDirector(MemLabelId label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(95); }
    // A negative mode defers to the base class. Otherwise mode 2 gives 2, while modes 0 and 1 both
    // give 1.
    int GetTimeUpdateMode() const override { return m_UpdateMode < 0 ? DirectorPlayer::GetTimeUpdateMode() : (m_UpdateMode == 2 ? 2 : 1); }
    void ApplyUpdatePhase() override
    {
        // Mode 1 selects phase 0, and modes 0 and 2 select phase 3. The null check covers a
        // director that has not been played yet.
        if (m_UpdateMode < 0)
            DirectorPlayer::ApplyUpdatePhase();
        else if (GetPlayerGraph() != nullptr)
            GetPlayerGraph()->SetPhase(m_UpdateMode == 1 ? 0 : 3);
    }
    int m_UpdateMode = -1; // -1: the base class's operations
};

class CountingPlayable : public Playable
{
public:
    void ProcessFrame(int outputIndex, const DirectorFrameData&, void*, void* extra) override
    {
        g_Calls.push_back(m_Name + " ProcessFrame " + std::to_string(outputIndex) + (extra == nullptr ? "" : " extra"));
    }
    std::string m_Name;
};
} // namespace directortest
using directortest::g_Calls;
using directortest::TestDirector;

class DirectorPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel({});
        // Saved whole, with two director hooks replaced in a copy. Restoring m_Saved in TearDown
        // also undoes hooks that a test adds by itself.
        m_Saved = GetCameraHooks();
        CameraHooks hooks = m_Saved;
        hooks.director.createPlayerGraph = &directortest::CreateRecordingGraph;
        hooks.director.removePlayerComponent = &directortest::RemovePlayer;
        SetCameraHooks(hooks);
        g_Calls.clear();
        directortest::g_Graphs = 0;
        m_Director = new (kMemBaseObject, false, 16, __FILE__, __LINE__) TestDirector(kMemBaseObject, kObjectCreationDeferredRegistration);
    }
    void TearDown() override
    {
        // Stop comes first so that a graph left by the test is released while the recording hooks
        // are still installed. It does nothing if the graph is already gone.
        m_Director->Stop();
        DeleteObjectUnlocked(m_Director);
        SetCameraHooks(m_Saved);
        ResetObjectModel();
    }
    CameraHooks m_Saved;
    TestDirector* m_Director = nullptr;
};

TEST_F(DirectorPlayerTest, PlayPhasesBindsAndStartsANewGraphAfterReleasingTheOld)
{
    directortest::CountingPlayable playable;
    m_Director->Play(&playable, nullptr);
    // The second Play must release g1 before it creates g2. A null playable doesn't cut Play
    // short: the graph reports it in Bind and is started all the same.
    m_Director->Play(nullptr, nullptr);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{
                           "g1 new",
                           "g1 SetTimeUpdateMode 1",
                           "g1 SetPhase 2",
                           "g1 Bind -1",
                           "g1 Start",
                           "g1 Release",
                           "g2 new",
                           "g2 SetTimeUpdateMode 1",
                           "g2 SetPhase 2",
                           "g2 Bind null: The playable you are trying to bind is null. -1",
                           "g2 Start",
                       }));
}

TEST_F(DirectorPlayerTest, UpdateModesChooseTimeModeAndPhase)
{
    struct Case
    {
        int updateMode;
        const char* timeMode;
        const char* phase;
    } cases[] = {{-1, "g1 SetTimeUpdateMode 1", "g1 SetPhase 2"},
                 {0, "g1 SetTimeUpdateMode 1", "g1 SetPhase 3"},
                 {1, "g1 SetTimeUpdateMode 1", "g1 SetPhase 0"},
                 {2, "g1 SetTimeUpdateMode 2", "g1 SetPhase 3"}};
    for (const Case& c : cases)
    {
        g_Calls.clear();
        directortest::g_Graphs = 0;
        // From the second case on, this releases the previous case's graph, which puts "g1
        // Release" at the front of the journal. The new graph is called g1 as well, because the
        // count was reset.
        m_Director->Stop();
        m_Director->m_UpdateMode = c.updateMode;
        m_Director->Play(nullptr, nullptr);
        // The entries are counted from the end because of that possible extra line in front.
        // Play's last five are new, time mode, phase, Bind and Start, so the time mode is at size
        // - 4 and the phase at size - 3. The minimum of five keeps the unsigned subtraction from
        // wrapping.
        ASSERT_GE(g_Calls.size(), 5u) << c.updateMode;
        EXPECT_EQ(g_Calls[g_Calls.size() - 4], c.timeMode) << c.updateMode;
        EXPECT_EQ(g_Calls[g_Calls.size() - 3], c.phase) << c.updateMode;
    }
}

TEST_F(DirectorPlayerTest, TimeNeedsAGraphAndStopTwiceReleasesOnce)
{
    EXPECT_EQ(m_Director->GetTime(), 0.0);
    m_Director->SetTime(4.0); // lost: no graph yet
    m_Director->Stop();
    // With no graph, setting the time, stopping and applying the phase must all pass without a
    // journal entry.
    m_Director->ApplyUpdatePhase();
    EXPECT_TRUE(g_Calls.empty());

    m_Director->Play(nullptr, nullptr);
    EXPECT_EQ(m_Director->GetTime(), 0.0) << "a new graph starts at 0";
    // 2.125 is exact in binary, so the doubles can be compared for equality.
    m_Director->SetTime(2.125);
    EXPECT_EQ(m_Director->GetTime(), 2.125);
    g_Calls.clear();
    m_Director->Stop();
    m_Director->Stop();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"g1 Release"});
    EXPECT_EQ(m_Director->GetPlayerGraph(), nullptr);
    EXPECT_EQ(m_Director->GetTime(), 0.0);
}

TEST_F(DirectorPlayerTest, CleanupTellsTheManagerThenReleases)
{
    m_Director->Play(nullptr, nullptr);
    g_Calls.clear();
    // The manager has to hear of the removal while the graph still exists, hence the fixed order
    // of the two entries.
    m_Director->MainThreadCleanup();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"manager RemovePlayerComponent", "g1 Release"}));
    EXPECT_EQ(m_Director->GetPlayerGraph(), nullptr);
}

TEST_F(DirectorPlayerTest, ProcessingCallbacksListThePassAtPhaseTwo)
{
    std::vector<DirectorPlayer::ProcessingCallback> callbacks;
    m_Director->GetProcessingCallbacks(callbacks);
    EXPECT_TRUE(callbacks.empty()) << "no director manager, nothing to list";
    // Starts from the hooks now installed, so the recording graph factory stays in place beside
    // the new process pass.
    CameraHooks hooks = GetCameraHooks();
    hooks.director.processPass = &directortest::ProcessPassStandIn;
    SetCameraHooks(hooks);
    m_Director->GetProcessingCallbacks(callbacks);
    ASSERT_EQ(callbacks.size(), 1u);
    EXPECT_EQ(callbacks[0].callback, &directortest::ProcessPassStandIn);
    EXPECT_EQ(callbacks[0].phase, 2);
}

TEST(DirectorProcessPass, PlayablesReachedWithWeightZeroAreSkipped)
{
    directortest::CountingPlayable a, b, c;
    a.m_Name = "a";
    b.m_Name = "b";
    c.m_Name = "c";
    g_Calls.clear();
    // b has weight 0 and is passed over, yet c after it still runs with 0.25, so a skipped entry
    // doesn't end the pass. Output index 3 reaches ProcessFrame unchanged, and the null extra
    // pointer adds no suffix.
    RunProcessPass({{&a, nullptr, 1.0f}, {&b, &a, 0.0f}, {&c, &a, 0.25f}}, DirectorFrameData{}, nullptr, 3);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a ProcessFrame 3", "c ProcessFrame 3"}));
}

/*
 * Drives a real DirectorPlayer through Play, SetTime, Stop and clean-up with the director's hooks
 * installed, and checks what reaches the manager and the playables. Playables and the component
 * append to one shared call log, so the tests can compare the exact order of calls. The fixture
 * saves and restores the global camera hooks and drains the manager, which outlives each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

namespace
{
std::vector<std::string> g_Calls;

class NamedPlayable : public Playable
{
public:
    explicit NamedPlayable(std::string name) : m_Name(std::move(name)) {}
    void PrepareFrame(director::FrameData&, Playable*) override { g_Calls.push_back("prepare " + m_Name); }
    void ProcessFrame(int portIndex, const director::FrameData&, void* player, void*) override
    {
        g_Calls.push_back("process " + m_Name + " " + std::to_string(portIndex) + (player != nullptr ? " player" : ""));
    }

private:
    std::string m_Name;
};

class PlainDirector : public DirectorPlayer
{
public:
    PlainDirector(MemLabelId label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(320); }
    void OnGraphChanged(DirectorFrameData&, Playable*, int) override { g_Calls.push_back("graph changed"); }
};

class DirectorPlayerGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartObjectModel({});
        // Saved before the rows go in; afterwards the copy would already hold the director's hooks
        // and TearDown would restore those.
        m_Saved = GetCameraHooks();
        InstallHookRows(DirectorPlayerHookRows());
        g_Calls.clear();
        m_Director = new (kMemBaseObject, false, 16, __FILE__, __LINE__) PlainDirector(kMemBaseObject, kObjectCreationDeferredRegistration);
    }
    void TearDown() override
    {
        if (m_Director != nullptr)
        {
            m_Director->Stop();
            DeleteObjectUnlocked(m_Director);
        }
        // Stop leaves the graph's state queued in the manager. Running a phase drains it, so the
        // next test starts from an empty time list.
        director::GetDirectorManager().RunPhase(2);
        UninstallHookRows(DirectorPlayerHookRows());
        SetCameraHooks(m_Saved);
        ResetObjectModel();
    }
    CameraHooks m_Saved;
    PlainDirector* m_Director = nullptr;
};
} // namespace

TEST_F(DirectorPlayerGraphTest, PlayRegistersAndPhaseTwoProcessesTheGraph)
{
    NamedPlayable root("root"), child("child");
    ASSERT_TRUE(Playable::Connect(&child, &root, -1, -1));
    m_Director->Play(&root, nullptr);
    ASSERT_NE(m_Director->GetPlayerGraph(), nullptr);
    EXPECT_EQ(m_Director->GetTimeUpdateMode(), 1);
    EXPECT_EQ(director::GetDirectorManager().GetUpdateTimeList().size(), 1u);
    m_Director->SetTime(2.5);
    EXPECT_EQ(m_Director->GetTime(), 2.5);

    // Playing already walked the graph once for the binding; those prepares are not part of the
    // phase under test.
    g_Calls.clear();
    director::GetDirectorManager().RunPhase(2);
    // The whole graph is prepared before any node is processed, the root ahead of its input in
    // both passes. The "player" suffix shows that ProcessFrame received a non-null player.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"prepare root", "prepare child", "process root 0 player", "process child 0 player"}));

    m_Director->Stop();
    EXPECT_EQ(m_Director->GetTime(), 0.0);
    // Stop resets the time at once, but the state stays listed until a phase runs.
    director::GetDirectorManager().RunPhase(2);
    EXPECT_TRUE(director::GetDirectorManager().GetUpdateTimeList().empty());
}

TEST_F(DirectorPlayerGraphTest, ANullPlayableIsReportedAndTheCleanupUnregisters)
{
    LogCapture log;
    // The bind is refused, yet the state is still started and takes a place in the update list,
    // which the count of 2 below includes.
    m_Director->Play(nullptr, nullptr);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"The playable you are trying to bind is null."}));
    NamedPlayable root("root");
    m_Director->Play(&root, nullptr);
    // The empty state released by the second Play leaves at the next phase.
    EXPECT_EQ(director::GetDirectorManager().GetUpdateTimeList().size(), 2u);
    director::GetDirectorManager().RunPhase(2);
    EXPECT_EQ(director::GetDirectorManager().GetUpdateTimeList().size(), 1u);
    // The component's clean-up removes its state at once.
    m_Director->MainThreadCleanup();
    EXPECT_EQ(m_Director->GetPlayerGraph(), nullptr);
    EXPECT_TRUE(director::GetDirectorManager().GetUpdateTimeList().empty());
}

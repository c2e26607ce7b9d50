// OnGUI on the real scripting runtime: the test game's GUI scripts log what
// Event.current and GUIUtility tell them while the GUI manager runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/IMGUI/Tests/IMGUIScriptFixture.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManagement/ScreenBindings.h"
#include "TestSupport/LogCapture.h"

using Strings = std::vector<std::string>;

namespace
{
class GUIScriptTest : public IMGUIScriptFixture
{
protected:
    MonoBehaviour* Add(const char* className)
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject(className);
        m_Made.push_back(go->GetInstanceID());
        return ScriptComponentTest::AddScript(*go, className);
    }

    static InputEvent Event(int type)
    {
        InputEvent event;
        event.type = type;
        event.mousePosition = Vector2f(3.0f, 4.0f);
        return event;
    }
};

TEST_F(GUIScriptTest, OnGUISeesTheCurrentEventAndKeepsItsControlIDs)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIScriptTest.OnGUISeesTheCurrentEventAndKeepsItsControlIDs");
    ASSERT_NE(Add("GUIRecorder"), nullptr);
    LogCapture log;
    InputEvent down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUI(down, true);
    GUIManager::Repaint();
    const Strings journal = ScriptComponentTest::Journal(log);
    ASSERT_EQ(journal.size(), 4u) << ::testing::PrintToString(journal);
    const std::string id = journal[0].substr(std::string("gui:Layout:").size());
    EXPECT_EQ(journal, (Strings{"gui:Layout:" + id, "gui:MouseDown:" + id, "gui:Layout:" + id, "gui:Repaint:" + id}));
    EXPECT_EQ(down.type, InputEvent::kMouseDown);
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    EXPECT_EQ(GetGUIState().m_OnGUIDepth, 0);
    FinishNewTestProcess();
}

TEST_F(GUIScriptTest, TheAuthorizationDialogIsMadeWhileARequestWaitsAndGoesWithTheAnswer)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIScriptTest.TheAuthorizationDialogIsMadeWhileARequestWaitsAndGoesWithTheAnswer");
    // The dialog centres itself on the screen.
    RegisterInternalCallTable(kScreenGraphicsBindings);
    UserAuthorizationManager& authorization = GetUserAuthorizationManager();
    authorization.ResetForTests(0);
    ASSERT_NE(Add("GUIRecorder"), nullptr);
    LogCapture log;
    AsyncOperation* request = authorization.RequestUserAuthorization(kUserAuthorizationWebCam);
    ASSERT_FALSE(request->IsDone());

    // The first GUI event makes the hidden dialog, which alone runs.
    GUIManager::Repaint();
    const int dialogID = authorization.GetAuthorizationDialogObjectID();
    auto* dialog = dynamic_cast<Velka::GameObject*>(Object::IDToPointer(dialogID));
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->GetName(), "");
    EXPECT_EQ(dialog->GetHideFlags(), 1);
    ASSERT_EQ(dialog->GetComponentCount(), 2);
    EXPECT_EQ(dialog->GetComponentClassIDAtIndex(0), CLASS_ID(Transform));
    EXPECT_EQ(dialog->GetComponentClassIDAtIndex(1), CLASS_ID(MonoBehaviour));
    auto* behaviour = static_cast<MonoBehaviour*>(dialog->QueryComponentExactTypeImplementation(CLASS_ID(MonoBehaviour)));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(behaviour->GetScriptClassName(), "UserAuthorizationDialog");
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{});
    // Later events find the same one.
    GUIManager::Repaint();
    EXPECT_EQ(authorization.GetAuthorizationDialogObjectID(), dialogID);

    // Answered: the next event destroys it and the scripts have the GUI again.
    authorization.ReplyToUserAuthorizationRequest(true, false);
    EXPECT_TRUE(request->IsDone());
    GUIManager::Repaint();
    EXPECT_EQ(Object::IDToPointer(dialogID), nullptr);
    EXPECT_EQ(authorization.GetAuthorizationDialogObjectID(), 0);
    EXPECT_EQ(ScriptComponentTest::Journal(log).size(), 2u); // GUIRecorder's layout and repaint
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    EXPECT_EQ(log.Messages(LogType_Exception), Strings{});
    request->Release();
    authorization.ResetForTests(0);
    FinishNewTestProcess();
}

TEST_F(GUIScriptTest, AnEventAScriptUsedLeavesTheQueue)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIScriptTest.AnEventAScriptUsedLeavesTheQueue");
    ASSERT_NE(Add("GUIMouseUser"), nullptr);
    LogCapture log;
    GUIEventManager& queue = GetInputEventQueue();
    queue.QueueEvent(Event(InputEvent::kMouseDown));
    queue.QueueEvent(Event(InputEvent::kKeyDown));
    GUIManager::ProcessInputEvents();
    ASSERT_EQ(queue.GetEventCount(), 1u);
    EXPECT_EQ(queue.GetEvent(0).type, InputEvent::kKeyDown);
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"user:Layout:1:1", "user:MouseDown:1:1", "user:Layout:1:1", "user:KeyDown:1:1"}));
    // The used mouse down counts as the mouse being used until a mouse event says otherwise.
    EXPECT_TRUE(GetGUIManager()->GetMouseUsedByLastEvent());
    FinishNewTestProcess();
}

TEST_F(GUIScriptTest, AThrowingOnGUIIsLoggedClearsTheClipStackAndUsesNothing)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIScriptTest.AThrowingOnGUIIsLoggedClearsTheClipStackAndUsesNothing");
    MonoBehaviour* thrower = Add("GUIThrower");
    ASSERT_NE(thrower, nullptr);
    LogCapture log;
    InputEvent down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUI(down, true);
    EXPECT_EQ(down.type, InputEvent::kMouseDown);
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"thrower:Layout", "thrower:MouseDown"}));
    // Each run of the script starts a fresh clip stack and, thrown out of,
    // clears it unchecked: nothing is left on it and no balance error logged.
    EXPECT_TRUE(GetGUIState().m_Clip.stack.empty());
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    const std::vector<LogCapture::Entry> errors = log.Entries(LogType_Exception);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].message.find("thrown from OnGUI"), std::string::npos) << errors[0].message;
    EXPECT_EQ(GetGUIState().m_OnGUIDepth, 0);
    EXPECT_EQ(GetGUIState().GetCurrentIDList(), nullptr);

    // Leaving the pass on purpose is no error.
    thrower->GetGameObjectPtr()->Deactivate(kNormalDeactivate);
    ASSERT_NE(Add("GUIExiter"), nullptr);
    log.Clear();
    GetGUIManager()->DoGUI(down, true);
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"exiter:Layout", "exiter:MouseDown"}));
    EXPECT_EQ(log.Entries(LogType_Exception).size(), 0u);
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    FinishNewTestProcess();
}

TEST_F(GUIScriptTest, BehavioursMadeAndDestroyedDuringAPassAreSafe)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIScriptTest.BehavioursMadeAndDestroyedDuringAPassAreSafe");
    ASSERT_NE(Add("GUISelfDestroyer"), nullptr);
    LogCapture log;
    InputEvent down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUI(down, true);
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"destroyer:Layout", "after:True"}));
    log.Clear();
    GUIManager::Repaint();
    const Strings journal = ScriptComponentTest::Journal(log);
    ASSERT_EQ(journal.size(), 2u) << ::testing::PrintToString(journal);
    EXPECT_EQ(journal[0].rfind("gui:Layout:", 0), 0u);
    EXPECT_EQ(journal[1].rfind("gui:Repaint:", 0), 0u);
    FinishNewTestProcess();
}
} // namespace

namespace
{
TEST_F(GUIScriptTest, TheGUIsColoursFlagsAndFocusReachScripts)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIScriptTest.TheGUIsColoursFlagsAndFocusReachScripts");
    ASSERT_NE(Add("GUIStateProbe"), nullptr);
    LogCapture log;
    InputEvent down = Event(InputEvent::kMouseDown);
    GetGUIManager()->DoGUI(down, true);
    // Each pass starts from white, enabled and depth 1 with no tooltip; the
    // disabled GUI hides the mouse down from the script and the control.
    EXPECT_EQ(ScriptComponentTest::Journal(log),
              (Strings{"probe:Layout:0.25:False:True:7:field:True:3:Layout:False", "tooltip:[][tip \xc3\xa9]",
                       "probe:Ignore:0.25:False:True:7:field:True:3:Ignore:False", "tooltip:[][tip \xc3\xa9]"}));
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    // The depth the layout pass left is the behaviour's sort key.
    EXPECT_EQ(GetGUIState().m_Depth, 7);
    FinishNewTestProcess();
}
} // namespace

namespace
{
TEST_F(GUIScriptTest, ScriptButtonsTogglesAndLabelsAnswerClicksAndShowTheirTooltips)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIScriptTest.ScriptButtonsTogglesAndLabelsAnswerClicksAndShowTheirTooltips");
    ASSERT_NE(Add("GUIControlsProbe"), nullptr);
    struct Step
    {
        int type;
        Vector2f mouse;
        std::string logged;
    };
    // The button at (0, 0), the toggle at (0, 20) and the label at (0, 40), each 10 x 10.
    const Step steps[] = {
        {InputEvent::kMouseDown, {3.0f, 4.0f}, "controls:MouseDown:False:False:[]"},
        {InputEvent::kMouseUp, {3.0f, 4.0f}, "controls:MouseUp:True:False:[]"},
        {InputEvent::kMouseDown, {3.0f, 24.0f}, "controls:MouseDown:False:False:[]"},
        {InputEvent::kMouseUp, {3.0f, 24.0f}, "controls:MouseUp:False:True:[]"},
        // Released outside: no click.
        {InputEvent::kMouseDown, {3.0f, 4.0f}, "controls:MouseDown:False:True:[]"},
        {InputEvent::kMouseUp, {30.0f, 4.0f}, "controls:MouseUp:False:True:[]"},
        {InputEvent::kRepaint, {3.0f, 4.0f}, "controls:Repaint:False:True:[button tip]"},
        {InputEvent::kRepaint, {3.0f, 44.0f}, "controls:Repaint:False:True:[label tip]"},
        {InputEvent::kRepaint, {30.0f, 44.0f}, "controls:Repaint:False:True:[]"},
    };
    for (const Step& step : steps)
    {
        LogCapture log;
        InputEvent event = Event(step.type);
        event.mousePosition = step.mouse;
        GetGUIManager()->DoGUI(event, true);
        const Strings journal = ScriptComponentTest::Journal(log);
        ASSERT_FALSE(journal.empty());
        EXPECT_EQ(journal.back(), step.logged) << ::testing::PrintToString(journal);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }
    FinishNewTestProcess();
}
} // namespace

namespace
{
TEST_F(GUIScriptTest, AScriptWindowRunsItsFunctionInsideItsClip)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIScriptTest.AScriptWindowRunsItsFunctionInsideItsClip");
    ASSERT_NE(Add("GUIWindowProbe"), nullptr);
    LogCapture log;
    // The 8 x 8 button at the window's (0, 0) is at the screen's (10, 10):
    // the mouse at (15, 15) is on it only through the window's clip.
    for (int type : {int(InputEvent::kMouseDown), int(InputEvent::kMouseUp)})
    {
        InputEvent event = Event(type);
        event.mousePosition = Vector2f(15.0f, 15.0f);
        GetGUIManager()->DoGUI(event, true);
    }
    const Strings journal = ScriptComponentTest::Journal(log);
    // Each event's layout pass runs the window too; the click lands on the release.
    EXPECT_EQ(journal, (Strings{"declared:10", "window:5:Layout:False", "window:5:MouseDown:False", "declared:10", "window:5:Layout:False",
                                "window:5:MouseUp:True"}))
        << ::testing::PrintToString(journal);
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    EXPECT_EQ(log.Entries(LogType_Exception).size(), 0u);
    FinishNewTestProcess();
}
} // namespace

// The Event, GUI, GUILayoutUtility and GUISettings tables on the real
// runtime: each row is one probe of the test scripts, checked for what the
// script saw (exceptions included), the log and the native GUI state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/IMGUI/Module/GUIEventRegistry.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "TestSupport/LogCapture.h"

using Strings = std::vector<std::string>;

namespace
{
class GUIBindingsScriptTest : public ScriptComponentFixture
{
protected:
    void SetUp() override
    {
        if (!IsInNewTestProcess())
            return;
        ScriptComponentFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterIMGUIInternalCalls();
        SetupIMGUIModule();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        ScriptComponentFixture::TearDown();
        CleanupIMGUIModule();
        GetInputEventQueue().Clear();
    }
};

std::string Probe(const char* className, const std::string& row)
{
    void* arguments[] = {scripting_string_new(row.c_str())};
    return MonoTestRuntime::CallStaticString(className, "Run", arguments);
}

InputEvent* Address(const std::string& answer) { return reinterpret_cast<InputEvent*>(std::stoll(answer.substr(answer.rfind('|') + 1))); }

struct Row
{
    const char* row;
    std::function<void(GUIState&)> before;
    std::string expected;
    std::function<void(GUIState&, const std::string&)> check;
};

TEST_F(GUIBindingsScriptTest, EventCallsFollowTheTypeRulesAndOnlyTakeRecordsTheEngineHandedOut)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIBindingsScriptTest.EventCallsFollowTheTypeRulesAndOnlyTakeRecordsTheEngineHandedOut");
    const std::string getRef = "NullReferenceException:GetRef";
    const InputEvent* ownEvent = &GetGUIState().GetEvent();
    const auto outside = [](GUIState& state) { state.m_Clip.enabled = false; };
    const auto inside = [](GUIState& state) { state.m_Clip.enabled = true; };
    const Row rows[] = {
        {"new", inside, "Ignore|Ignore|[]|None|0", nullptr},
        {"mouse outside", outside, "Ignore,Ignore,Ignore,Ignore,Ignore,MouseMove,KeyDown,Repaint|Repaint", nullptr},
        // Disabled, only repaint, layout and used pass, whatever the clip says.
        {"disabled", inside, "Ignore,Ignore,Repaint,Layout,Used|MouseDown|Ignore",
         [](GUIState& state, const std::string&) { EXPECT_EQ(state.m_Enabled, 1); }},
        {"hot layout", outside, "Layout|Ignore", [](GUIState& state, const std::string&) { EXPECT_EQ(state.GetHotControl(), 0); }},
        // Hot control 3, keyboard control 7, mouse outside the clip.
        {"hot outside", outside, "KeyDown,KeyDown,Ignore|Ignore,MouseDown,Ignore", nullptr},
        {"fields", inside, "1.5,-2|3,4|2|Shift, Alt|0.75|2|233|4464", nullptr},
        {"command", inside, "Copy \xc3\xa9|Paste|[]|True", nullptr},
        {"copy", inside, "KeyDown,A|" + getRef + "|" + getRef, nullptr},
        {"released", inside,
         getRef + "|" + getRef + "|" + getRef + "|" + getRef + "|" + getRef + "|" + getRef + "|" + getRef + "|" + getRef, nullptr},
        {"use", inside, "Used", nullptr},
        {"pop",
         [](GUIState&) {
             InputEvent key;
             key.type = InputEvent::kKeyDown;
             key.keyCode = 97;
             key.mousePosition = Vector2f(5.0f, 0.0f);
             InputEvent down;
             down.type = InputEvent::kMouseDown;
             down.mousePosition = Vector2f(6.0f, 0.0f);
             GetInputEventQueue().QueueEvent(key);
             GetInputEventQueue().QueueEvent(down);
         },
         "2|KeyDown,A,5;MouseDown,None,6;|False,MouseDown,None|0|" + getRef,
         [](GUIState&, const std::string&) { EXPECT_EQ(GetInputEventQueue().GetEventCount(), 0u); }},
        {"share", inside, "ScrollWheel|True|",
         [](GUIState&, const std::string& answer) { EXPECT_EQ(GUIEventRegistry::ReferenceCount(Address(answer)), 2); }},
        // Made-up addresses change nothing.
        {"bad pointer", inside, getRef + "|" + getRef + "|" + getRef + "|" + getRef,
         [ownEvent](GUIState& state, const std::string&) {
             EXPECT_EQ(&state.GetEvent(), ownEvent);
             EXPECT_TRUE(state.OwnsEvent());
         }},
        {"set native", inside, "",
         [](GUIState& state, const std::string& answer) {
             InputEvent* record = reinterpret_cast<InputEvent*>(std::stoll(answer));
             EXPECT_EQ(&state.GetEvent(), record);
             EXPECT_FALSE(state.OwnsEvent());
             EXPECT_EQ(GUIEventRegistry::ReferenceCount(record), 2);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.row);
        LogCapture log;
        row.before(GetGUIState());
        const std::string answer = Probe("EventProbe", row.row);
        if (row.expected.empty() || row.expected.back() == '|')
            EXPECT_EQ(answer.rfind(row.expected, 0), 0u) << answer;
        else
            EXPECT_EQ(answer, row.expected);
        if (row.check)
            row.check(GetGUIState(), answer);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }

    // The state holds the record set last after the script's event is
    // collected, until it lets go of it.
    InputEvent* record = &GetGUIState().GetEvent();
    MonoTestRuntime::WaitForTheFinalizerThread();
    EXPECT_EQ(Probe("EventProbe", "collect"), "collected");
    EXPECT_EQ(GUIEventRegistry::ReferenceCount(record), 1);
    EXPECT_EQ(GetGUIState().GetEvent().type, InputEvent::kKeyDown);
    // Event.current takes its record the same way.
    const std::string current = Probe("EventProbe", "current");
    EXPECT_EQ(current.rfind("True|", 0), 0u) << current;
    EXPECT_EQ(&GetGUIState().GetEvent(), Address(current));
    EXPECT_EQ(GUIEventRegistry::ReferenceCount(record), 0) << "released when the state moved on";
    EXPECT_EQ(GetGUIState().GetEvent().type, InputEvent::kMouseMove);
    FinishNewTestProcess();
}
} // namespace

// The Event, GUI, GUILayoutUtility and GUISettings tables on the real
// runtime: each row is one probe of the test scripts, checked for what the
// script saw (exceptions included), the log and the native GUI state.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"
#include "Runtime/IMGUI/Module/GUIEventRegistry.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/GUIWindows.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/IMGUI/Tests/IMGUIScriptFixture.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TemporaryHome.h"

using Strings = std::vector<std::string>;

namespace
{
// Adds nothing to the fixture. It gives the tests their own suite name, which the strings passed
// to VELKA_IN_A_PROCESS_OF_ITS_OWN repeat.
class GUIBindingsScriptTest : public IMGUIScriptFixture
{
};

// Calls the static Run method of the named script class. The row name tells the script which probe
// to run, and the probe's whole result comes back as one string with its parts set apart by '|'.
std::string Probe(const char* className, const std::string& row)
{
    void* arguments[] = {scripting_string_new(row.c_str())};
    return MonoTestRuntime::CallStaticString(className, "Run", arguments);
}

// Reads the decimal address after the last '|', so "True|4096" gives 4096. Without a '|', rfind
// answers npos, npos + 1 wraps to 0 and the whole string is parsed. An answer that does not start
// with a number there makes stoll throw.
InputEvent* Address(const std::string& answer) { return reinterpret_cast<InputEvent*>(std::stoll(answer.substr(answer.rfind('|') + 1))); }

// One probe: before prepares the native state, the script runs, its answer is compared with
// expected, and check, which may be null, looks at the state afterwards. An expected text ending
// in '|' is compared as a prefix, for answers that end in a value not known in advance, such as an
// address.
struct Row
{
    const char* row;
    std::function<void(GUIState&)> before;
    std::string expected;
    std::function<void(GUIState&, const std::string&)> check;
};

TEST_F(GUIBindingsScriptTest, EventCallsFollowTheTypeRulesAndOnlyTakeRecordsTheEngineHandedOut)
{
    // The string spells out this test's suite and name, so a rename has to change both.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIBindingsScriptTest.EventCallsFollowTheTypeRulesAndOnlyTakeRecordsTheEngineHandedOut");
    const std::string getRef = "NullReferenceException:GetRef";
    // Remembered so that the "bad pointer" row can show that the state still has the event it
    // started with.
    const InputEvent* ownEvent = &GetGUIState().GetEvent();
    // Sets the clip's flag directly instead of placing a mouse. False is what the clip has while
    // the mouse lies outside it, and mouse events then read as Ignore unless a rule lets them
    // through.
    const auto outside = [](GUIState& state) { state.m_Clip.enabled = false; };
    const auto inside = [](GUIState& state) { state.m_Clip.enabled = true; };
    // The rows share one GUI state and run in order. "set native" has to stay last: it leaves the
    // state holding a script's record, while "bad pointer" expects the state's own event, and the
    // code after the loop goes on with that record.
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
             // Two events with different x positions, so the answer proves the order of the queue:
             // the key at 5 comes out first, the mouse down at 6 second. The leading 2 is the
             // count before popping, and the check finds the queue empty.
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
             // Same address and still owned: neither the made-up addresses nor an earlier row
             // replaced the event.
             EXPECT_EQ(&state.GetEvent(), ownEvent);
             EXPECT_TRUE(state.OwnsEvent());
         }},
        {"set native", inside, "",
         [](GUIState& state, const std::string& answer) {
             // This answer is the address alone, so it is parsed whole.
             InputEvent* record = reinterpret_cast<InputEvent*>(std::stoll(answer));
             EXPECT_EQ(&state.GetEvent(), record);
             EXPECT_FALSE(state.OwnsEvent());
             // One reference belongs to the script's event object and one to the state. The state
             // shares the record without owning it, which is why OwnsEvent is false.
             EXPECT_EQ(GUIEventRegistry::ReferenceCount(record), 2);
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.row);
        // A new capture for each row, so an error is blamed on the row that logged it.
        LogCapture log;
        row.before(GetGUIState());
        const std::string answer = Probe("EventProbe", row.row);
        // rfind with position 0 is a prefix test. An empty expected text accepts any answer, as in
        // "set native", where the check does the judging.
        if (row.expected.empty() || row.expected.back() == '|')
            EXPECT_EQ(answer.rfind(row.expected, 0), 0u) << answer;
        else
            EXPECT_EQ(answer, row.expected);
        if (row.check)
            row.check(GetGUIState(), answer);
        // This covers the rows that end in a NullReferenceException too: the script catches it and
        // reports it in its answer, so the log has to stay free of errors.
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    }

    // The state holds the record set last after the script's event is
    // collected, until it lets go of it.
    InputEvent* record = &GetGUIState().GetEvent();
    // The script's reference goes away in a finalizer, which runs on a thread of its own, so the
    // count checked below depends on that thread.
    MonoTestRuntime::WaitForTheFinalizerThread();
    EXPECT_EQ(Probe("EventProbe", "collect"), "collected");
    // Down from 2: the script's reference is gone and the state's is left.
    EXPECT_EQ(GUIEventRegistry::ReferenceCount(record), 1);
    // Reading the type shows that the record is still alive after the collection.
    EXPECT_EQ(GetGUIState().GetEvent().type, InputEvent::kKeyDown);
    // Event.current takes its record the same way.
    const std::string current = Probe("EventProbe", "current");
    EXPECT_EQ(current.rfind("True|", 0), 0u) << current;
    EXPECT_EQ(&GetGUIState().GetEvent(), Address(current));
    // From here on record serves as an address to look up; with no references left it must not be
    // dereferenced.
    EXPECT_EQ(GUIEventRegistry::ReferenceCount(record), 0) << "released when the state moved on";
    EXPECT_EQ(GetGUIState().GetEvent().type, InputEvent::kMouseMove);
    FinishNewTestProcess();
}

std::string Utf8(const std::unique_ptr<UTF16String>& text)
{
    if (!text)
        return "<none>";
    std::string out;
    for (int i = 0; i < text->length; ++i)
        out += text->text[i] < 0x80 ? char(text->text[i]) : '?';
    return out;
}

std::string MaterialID(Velka::Material* material) { return material != nullptr ? std::to_string(material->GetInstanceID()) : "null"; }

// Exact comparison works because the tests use values such as 0.125 and 0.75, which a float holds
// without rounding.
bool Same(const ColorRGBAf& a, const ColorRGBAf& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST_F(GUIBindingsScriptTest, GUICallsReadAndWriteTheGUIStateAndItsWindows)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIBindingsScriptTest.GUICallsReadAndWriteTheGUIStateAndItsWindows");
    const auto nothing = [](GUIState&) {};
    // Builds a before step that sets both tooltips, where null clears one. The inner lambda keeps
    // the bare pointers, which is enough for string literals because they live as long as the
    // program.
    const auto tooltips = [](const char* mouse, const char* keyboard) {
        return [mouse, keyboard](GUIState& state) {
            state.m_MouseTooltip = mouse != nullptr ? std::make_unique<UTF16String>(mouse) : nullptr;
            state.m_KeyboardTooltip = keyboard != nullptr ? std::make_unique<UTF16String>(keyboard) : nullptr;
        };
    };
    // The rows build on each other: "unknown name" creates the window state that "unfocus" and
    // "window rects" then use without a null test, so it has to run before them.
    const Row rows[] = {
        {"colours", nothing, "0.5,0.25,1,0.75|0,1,0,1|0.125,0,0,0.5",
         [](GUIState& state, const std::string&) {
             EXPECT_TRUE(Same(state.m_Color, ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f)));
             EXPECT_TRUE(Same(state.m_BackgroundColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f)));
             EXPECT_TRUE(Same(state.m_ContentColor, ColorRGBAf(0.125f, 0.0f, 0.0f, 0.5f)));
         }},
        {"flags", nothing, "True|False|-3",
         [](GUIState& state, const std::string&) {
             // The script leaves the GUI disabled. The last statement of this check turns it on
             // again, or the rows that follow would run disabled.
             EXPECT_EQ(state.m_Changed, 1);
             EXPECT_EQ(state.m_Enabled, 0);
             EXPECT_EQ(state.m_Depth, -3);
             state.m_Enabled = 1;
         }},
        {"tooltips", tooltips("mouse", "key"), "mouse|mouse", nullptr},
        {"keyboard tooltip", tooltips(nullptr, "key"), "key|[]", nullptr},
        {"no tooltip", tooltips(nullptr, nullptr), "True|True", nullptr},
        {"set tooltip", tooltips("mouse", "key"), "tip \xc3\xa9|tip \xc3\xa9",
         [](GUIState& state, const std::string&) {
             // One call replaces both the "mouse" and the "key" text. "tip é" is six bytes in
             // UTF-8 but five UTF-16 units, with the é at index 4, so the length shows that the
             // text was converted and not copied byte by byte.
             EXPECT_EQ(Utf8(state.m_MouseTooltip), "tip ?");
             ASSERT_TRUE(state.m_KeyboardTooltip);
             EXPECT_EQ(state.m_KeyboardTooltip->text[4], u'\u00e9');
             EXPECT_EQ(state.m_KeyboardTooltip->length, 5);
         }},
        {"null content", nothing, "False|True", nullptr},
        {"label tooltip",
         [&](GUIState& state) {
             // Starts without tooltips, then puts the mouse at (3, 4) inside the visible rect
             // during a repaint, so the text found afterwards has to come from the label.
             tooltips(nullptr, nullptr)(state);
             state.GetEvent().type = InputEvent::kRepaint;
             state.GetEvent().mousePosition = Vector2f(3.0f, 4.0f);
             state.m_Clip.visibleRect = Rectf(0.0f, 0.0f, 100.0f, 100.0f);
         },
         "label tip", [](GUIState& state, const std::string&) { EXPECT_EQ(Utf8(state.m_MouseTooltip), "label tip"); }},
        {"materials", nothing, "", nullptr},
        {"names",
         [](GUIState& state) {
             // Nothing has the keyboard at first, so the first answer is an empty name. Focusing
             // "field" must then give the control ID stored here, 9, and the name back.
             state.m_KeyboardControl = 0;
             state.m_NamedControls = std::make_unique<GUINamedControls>();
             (*state.m_NamedControls)["field"] = {9, -1};
         },
         "[]|9|field", nullptr},
        // A name no control has leaves nothing focused.
        {"unknown name",
         [](GUIState& state) {
             // Starts with a focused control and a focused window, so the 0 in the answer and the
             // -1 in the check must both come from the call.
             state.m_KeyboardControl = 5;
             state.m_WindowState.reset(new GUIWindowState());
             state.m_WindowState->focusedWindowID = 4;
         },
         "0|[]", [](GUIState& state, const std::string&) { EXPECT_EQ(state.m_WindowState->focusedWindowID, -1); }},
        {"unfocus", [](GUIState& state) { state.m_WindowState->focusedWindowID = 4; }, "unfocused",
         [](GUIState& state, const std::string&) { EXPECT_EQ(state.m_WindowState->focusedWindowID, -1); }},
        {"window rects",
         [](GUIState& state) {
             // Added to the list by hand, with no OnGUI declaring it. The answer first shows
             // 0,0,0,0 for an ID without a window, then this window's rect.
             auto window = std::make_unique<GUIWindow>();
             window->id = 4;
             window->rect = Rectf(10.0f, 20.0f, 30.0f, 40.0f);
             state.m_WindowState->windows.push_back(std::move(window));
         },
         "0,0,0,0|10,20,30,40|", nullptr},
        {"page scrollbars", nothing, "True", nullptr},
        {"permanent IDs", nothing, "1|",
         [](GUIState& state, const std::string& answer) { EXPECT_EQ(state.GetCounters().nextControlID, std::stoi(answer.substr(2)) + 1); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.row);
        LogCapture log;
        row.before(GetGUIState());
        const std::string answer = Probe("GUITableProbe", row.row);
        std::string expected = row.expected;
        // Instance IDs and window bounds are not known when the rows are written, so these two
        // rows get their expected text here, after the probe has run.
        if (std::string(row.row) == "materials")
            expected = MaterialID(GUITextureDrawing::GetClipMaterial()) + "|" + MaterialID(GUITextureDrawing::GetBlitMaterial()) + "|True";
        if (std::string(row.row) == "window rects")
        {
            // The text so far ends in '|', which becomes a plain separator once the bounds are
            // added. The result ends in "False", so the whole answer is compared.
            const Rectf bounds = GUIWindows::GetWindowsBounds(GetGUIState());
            expected += std::to_string(int(bounds.x)) + "," + std::to_string(int(bounds.y)) + "," + std::to_string(int(bounds.width)) +
                        "," + std::to_string(int(bounds.height)) + "|False";
        }
        // A trailing '|' limits the comparison to that many characters: "permanent IDs" matches
        // "1|" and leaves the number behind it to its check. The text must not be empty at this
        // point, since back() needs a character; "materials" starts out empty and is filled in
        // above.
        EXPECT_EQ(answer.substr(0, expected.back() == '|' ? expected.size() : std::string::npos), expected);
        if (row.check)
            row.check(GetGUIState(), answer);
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
        const Strings warnings = log.Messages(LogType_Warning);
        // This row has to log the same warning three times, and any other row none at all.
        if (std::string(row.row) == "null content")
            EXPECT_EQ(warnings, Strings(3, "GUIContent is null. Use GUIContent.none."));
        else
            EXPECT_EQ(warnings, Strings{});
    }
    FinishNewTestProcess();
}

// The speed is 1000 divided by half of GTK's blink time, because that setting covers a full cycle
// of on and off: 1000 ms gives 1000 / 500 = 2. A time of 0 divides by zero and gives infinity.
// Without a settings file the result matches 1000 / 530, and with blinking off it matches 1000 /
// 4294967295, a cursor that practically never blinks.
TEST_F(GUIBindingsScriptTest, TheCursorFlashSpeedIsAThousandOverTheBlinkTime)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIBindingsScriptTest.TheCursorFlashSpeedIsAThousandOverTheBlinkTime");
    TemporaryFolder folder("velka-flash-test");
    ASSERT_TRUE(folder.IsValid());
    // Sends the settings lookup to the temporary folder, so the GTK settings of whoever runs the
    // test have no influence.
    ScopedEnvironmentVariable config("XDG_CONFIG_HOME", folder.Path().c_str());
    std::filesystem::create_directories(folder.Path() / "gtk-3.0");
    const struct
    {
        const char* settings;
        std::string expected;
    } cases[] = {
        {nullptr, "1.88679242"},
        {"gtk-cursor-blink-time=1000", "2"},
        {"gtk-cursor-blink-time=0", "+inf"},
        {"gtk-cursor-blink=false", "2.32830644E-07"},
    };
    // The case without a file has to come first, since the later ones create it. Each later case
    // must see its own value, so the speed cannot be kept from an earlier call.
    for (const auto& c : cases)
    {
        // Opening the stream empties the old file, so one setting is in force at a time. The
        // stream is a temporary that closes at the end of the statement, which puts the text on
        // disk before the probe reads it.
        if (c.settings != nullptr)
            std::ofstream(folder.Path() / "gtk-3.0" / "settings.ini") << "[Settings]\n" << c.settings << "\n";
        EXPECT_EQ(Probe("GUITableProbe", "flash speed"), c.expected) << (c.settings != nullptr ? c.settings : "no settings");
    }
    FinishNewTestProcess();
}


TEST_F(GUIBindingsScriptTest, ScriptWindowsAndModalWindowsFromOnGUI)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIBindingsScriptTest.ScriptWindowsAndModalWindowsFromOnGUI");
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("GUIModalProbe");
    m_Made.push_back(go->GetInstanceID());
    // Stops the test when the script cannot be added, as the journal would then be empty for the
    // wrong reason.
    ASSERT_NE(ScriptComponentTest::AddScript(*go, "GUIModalProbe"), nullptr);
    LogCapture log;
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    down.mousePosition = Vector2f(20.0f, 20.0f);
    GetGUIManager()->DoGUI(down, true);
    // Each declaration answers this frame's rect; the window functions run
    // inside the one OnGUI call; the mouse down at (20, 20) reaches window 1
    // only. A window declared inside a window is refused with its message.
    const Strings journal = ScriptComponentTest::Journal(log);
    // One mouse down produces two passes, a layout and then the event itself. In the layout OnGUI
    // comes first, because it declares the window; for the mouse down the window is already known
    // and runs before OnGUI.
    EXPECT_EQ(journal,
              (Strings{"modal:Layout:10:100:True:1", "window:1:Layout:1", "window:1:MouseDown:1", "modal:MouseDown:10:100:True:1"}))
        << ::testing::PrintToString(journal);
    // Window 1's function runs twice, in the layout and for the mouse down, and its nested
    // declaration is refused each time.
    EXPECT_EQ(log.Messages(LogType_Error),
              Strings(2, "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path."));
    EXPECT_EQ(log.Entries(LogType_Exception).size(), 0u);
    // Zero means that each OnGUI scope opened during the two passes was closed again.
    EXPECT_EQ(GetGUIState().m_OnGUIDepth, 0);
    FinishNewTestProcess();
}
} // namespace

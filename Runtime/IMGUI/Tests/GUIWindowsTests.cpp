#include "Runtime/IMGUI/Module/GUIWindows.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Window functions by window ID; every run is logged as "<id>:<event type>".
std::map<int, std::function<void(GUIState&, GUIWindow&)>> s_Functions;
std::vector<std::string> s_Runs;

void RunFakeFunction(GUIWindow& window)
{
    GUIState& state = GetGUIState();
    s_Runs.push_back(std::to_string(window.id) + ":" + std::to_string(state.GetEvent().type));
    if (auto found = s_Functions.find(window.id); found != s_Functions.end())
        found->second(state, window);
}

class GUIWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIState();
        SetGUIWindowFunctionCall(&RunFakeFunction);
        s_Functions.clear();
        s_Runs.clear();
    }
    void TearDown() override
    {
        SetGUIWindowFunctionCall(nullptr);
        DestroyGUIState();
        s_Functions.clear();
    }

    static GUIState& State() { return GetGUIState(); }
    static void SetEvent(int type, Vector2f mouse = Vector2f(-1.0f, -1.0f))
    {
        InputEvent event;
        event.type = type;
        event.mousePosition = mouse;
        State().SetEvent(event);
    }
    // The behaviour's pass: declare the windows, as OnGUI does.
    static void Declare(const std::vector<std::pair<int, Rectf>>& windows, bool modalLast = false)
    {
        for (size_t i = 0; i < windows.size(); ++i)
            GUIWindows::DoWindow(State(), windows[i].first, windows[i].second, nullptr, GUIWindows::Content(), nullptr, nullptr, false,
                                 modalLast && i + 1 == windows.size());
    }
    // Windows are drawn on a clip stack of their own, as the manager does.
    static void EndWindows(bool ignoreModal)
    {
        State().BeginClip(State().GetEvent());
        GUIWindows::EndWindows(State(), ignoreModal);
        GUIClip::End(State().m_Clip, State().GetEvent());
    }
    // One event as the GUI manager runs it: the layout pass (with the
    // declarations), then the event itself with windows begun and ended.
    static std::vector<std::string> Event(int type, Vector2f mouse, const std::vector<std::pair<int, Rectf>>& windows,
                                          bool modalLast = false)
    {
        s_Runs.clear();
        SetEvent(8, mouse);
        const bool modal = GUIWindows::HasModalWindow(State());
        GUIWindows::BeginWindows(State(), true, !modal);
        Declare(windows, modalLast);
        EndWindows(!GUIWindows::HasModalWindow(State()));
        SetEvent(type, mouse);
        const bool nowModal = GUIWindows::HasModalWindow(State());
        GUIWindows::BeginWindows(State(), true, !nowModal);
        EndWindows(!nowModal);
        if (nowModal)
        {
            State().BeginClip(State().GetEvent());
            GUIWindows::RepaintModalWindow(State());
            GUIClip::End(State().m_Clip, State().GetEvent());
        }
        return s_Runs;
    }
    static std::vector<int> Order()
    {
        std::vector<int> ids;
        for (const auto& window : State().m_WindowState->windows)
            ids.push_back(window->id);
        return ids;
    }
};

using Runs = std::vector<std::string>;
const Rectf kLeft(0.0f, 0.0f, 100.0f, 100.0f);
const Rectf kOverlap(50.0f, 50.0f, 100.0f, 100.0f);
const Rectf kFar(300.0f, 300.0f, 50.0f, 50.0f);

TEST_F(GUIWindowsTest, ClicksFocusAndRaiseTheWindowUnderTheMouseAndRepaintsDrawBackToFront)
{
    const std::vector<std::pair<int, Rectf>> windows = {{1, kLeft}, {2, kOverlap}, {3, kFar}};
    // Layout runs every window front to back; a repaint draws them back to front.
    EXPECT_EQ(Event(InputEvent::kRepaint, Vector2f(), windows), (Runs{"1:8", "2:8", "3:8", "3:7", "2:7", "1:7"}));
    EXPECT_EQ(State().m_WindowState->focusedWindowID, -1);

    // (75, 75) lies in 1 and 2; 1 is in front, so it takes the click.
    EXPECT_EQ(Event(InputEvent::kMouseDown, Vector2f(75.0f, 75.0f), windows).back(), "1:0");
    EXPECT_EQ(State().m_WindowState->focusedWindowID, 1);
    // A click on 2 alone brings it to the front.
    EXPECT_EQ(Event(InputEvent::kMouseDown, Vector2f(140.0f, 140.0f), windows).back(), "2:0");
    EXPECT_EQ(Order(), (std::vector<int>{2, 1, 3}));
    std::vector<int> depths;
    for (const auto& window : State().m_WindowState->windows)
        depths.push_back(window->depth);
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 2}));
    // Keys go to the focused window; a click outside every window clears the focus.
    EXPECT_EQ(Event(InputEvent::kKeyDown, Vector2f(), windows).back(), "2:4");
    EXPECT_EQ(Event(InputEvent::kMouseDown, Vector2f(200.0f, 10.0f), windows), (Runs{"2:8", "1:8", "3:8"}));
    EXPECT_EQ(State().m_WindowState->focusedWindowID, -1);

    GUIWindows::BringWindowToBack(State(), 2);
    GUIWindows::BringWindowToFront(State(), 3);
    Event(InputEvent::kRepaint, Vector2f(), windows);
    EXPECT_EQ(Order(), (std::vector<int>{3, 1, 2}));
}

TEST_F(GUIWindowsTest, UndeclaredWindowsGoWithTheirFocusAndNestedDeclarationsAreRefused)
{
    Event(InputEvent::kMouseDown, Vector2f(10.0f, 10.0f), {{1, kLeft}, {2, kFar}});
    EXPECT_EQ(State().m_WindowState->focusedWindowID, 1);
    Event(InputEvent::kRepaint, Vector2f(), {{2, kFar}});
    EXPECT_EQ(Order(), (std::vector<int>{2}));
    EXPECT_EQ(State().m_WindowState->focusedWindowID, -1);
    EXPECT_EQ(GUIWindows::GetWindowRect(State(), 1), Rectf());

    LogCapture log;
    Rectf inner(1.0f, 1.0f, 1.0f, 1.0f);
    s_Functions[2] = [&inner](GUIState& state, GUIWindow&) {
        inner = GUIWindows::DoWindow(state, 9, kLeft, nullptr, GUIWindows::Content(), nullptr, nullptr, false, false);
    };
    Event(InputEvent::kRepaint, Vector2f(), {{2, kFar}});
    EXPECT_EQ(inner, Rectf());
    EXPECT_EQ(Order(), (std::vector<int>{2}));
    GUIWindows::DragWindow(State(), kLeft);
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{
                  "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.",
                  "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.",
                  "Dragwindow can only be called within a window callback"}));
}

TEST_F(GUIWindowsTest, AModalWindowSwallowsWhatLiesUnderItAndTakesTheKeys)
{
    LogCapture log;
    const std::vector<std::pair<int, Rectf>> windows = {{1, kLeft}, {5, kFar}};
    Event(InputEvent::kRepaint, Vector2f(), windows, true);
    ASSERT_TRUE(GUIWindows::HasModalWindow(State()));
    EXPECT_EQ(Order(), (std::vector<int>{1}));

    struct Case
    {
        int type;
        int hot;
        int typeAfter;
    };
    const Case cases[] = {
        {InputEvent::kMouseDown, 0, InputEvent::kIgnore}, {InputEvent::kScrollWheel, 0, InputEvent::kIgnore},
        {InputEvent::kMouseUp, 0, InputEvent::kIgnore},   {InputEvent::kMouseDrag, 0, InputEvent::kIgnore},
        {InputEvent::kMouseUp, 7, InputEvent::kMouseUp},  {InputEvent::kKeyDown, 0, InputEvent::kKeyDown},
    };
    for (const Case& c : cases)
    {
        s_Runs.clear();
        SetEvent(c.type, Vector2f(10.0f, 10.0f)); // over window 1, under nothing modal
        State().SetHotControl(c.hot);
        GUIWindows::BeginWindows(State(), true, false);
        EXPECT_EQ(s_Runs, (Runs{"5:" + std::to_string(c.type)})) << c.type;
        EXPECT_EQ(State().GetEvent().type, c.typeAfter) << c.type << " " << c.hot;
    }
    State().SetHotControl(0);

    // Focus stays with the modal window; a second modal window is refused.
    GUIWindows::FocusWindow(State(), 1);
    EXPECT_NE(State().m_WindowState->focusedWindowID, 1);
    SetEvent(8);
    const Rectf given(7.0f, 7.0f, 7.0f, 7.0f);
    EXPECT_EQ(GUIWindows::DoWindow(State(), 6, given, nullptr, GUIWindows::Content(), nullptr, nullptr, true, true), given);
    GUIWindows::DoWindow(State(), 1, kLeft, nullptr, GUIWindows::Content(), nullptr, nullptr, true, true);
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"You cannot show two modal windows at once",
                                        "Attempting to show modal windows at once; the newer windows will not be modal"}));
    EXPECT_EQ(Order(), (std::vector<int>{1}));
}

TEST_F(GUIWindowsTest, ADraggedWindowKeepsItsPositionOnceAndBoundsReachTheOrigin)
{
    const Rectf start(100.0f, 100.0f, 80.0f, 60.0f);
    // Without a clip stack, window and screen spaces are one, so the drag
    // rect covers the window where it stands.
    s_Functions[1] = [](GUIState& state, GUIWindow&) { GUIWindows::DragWindow(state, Rectf(0.0f, 0.0f, 400.0f, 400.0f)); };
    Event(InputEvent::kMouseDown, Vector2f(110.0f, 105.0f), {{1, start}});
    EXPECT_EQ(State().GetEvent().type, InputEvent::kUsed);
    Event(InputEvent::kMouseDrag, Vector2f(150.0f, 140.0f), {{1, start}});
    Event(InputEvent::kMouseUp, Vector2f(150.0f, 140.0f), {{1, start}});
    EXPECT_EQ(State().GetHotControl(), 0);
    // The drag moved it by the mouse's motion; the declaration after the
    // drag kept that, the next one takes the caller's rect again.
    EXPECT_EQ(GUIWindows::GetWindowRect(State(), 1), Rectf(140.0f, 135.0f, 80.0f, 60.0f));
    Event(InputEvent::kRepaint, Vector2f(), {{1, start}});
    EXPECT_EQ(GUIWindows::GetWindowRect(State(), 1), start);

    GUIWindows::MoveWindow(State(), 1, Rectf(-50.0f, -40.0f, 10.0f, 10.0f));
    Event(InputEvent::kRepaint, Vector2f(), {{1, start}});
    EXPECT_EQ(GUIWindows::GetWindowRect(State(), 1), Rectf(-50.0f, -40.0f, 10.0f, 10.0f));
    // Windows wholly left of and above the origin: the bounds still end at 0.
    EXPECT_EQ(GUIWindows::GetWindowsBounds(State()), Rectf(-50.0f, -40.0f, 50.0f, 40.0f));
}
} // namespace

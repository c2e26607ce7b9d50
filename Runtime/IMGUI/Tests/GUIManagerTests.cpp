/*
 * Drives the GUI manager, its player loop callbacks and the IMGUI module with scripted behaviours,
 * and checks who sees which event and in what order. The manager knows a behaviour by its list
 * node and an instance ID, which here is its position in s_Fakes plus one, so both lists must stay
 * in step. Runs of behaviours and windows append to the shared s_Log, which the fixture's Run
 * clears before an event and returns afterwards. A script consumes an event by setting its type to
 * kUsed, and that change travels back through DoGUI into m_LastType. In the logged strings type 0
 * is a mouse down, 4 a key down, 7 a repaint and 8 the layout pass.
 */
#include "Runtime/IMGUI/Module/GUIManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/GUIWindows.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"

namespace
{
// Behaviours the manager reaches through its call table: each logs its runs
// as "name:type:layoutMode" and does what its script says.
struct FakeBehaviour
{
    std::string name;
    // Written into the GUI state on each run, the layout pass included. Lower depths are in front.
    int depth = 0;
    bool layout = true;
    std::function<void(GUIState&, FakeBehaviour&)> onGUI;
    // The call table finds a behaviour by the address of this node, so a fake must not move in
    // memory while it is registered.
    ListElement node;
    // Kept across runs and handed to BeginOnGUI each time, so that controls can get the same IDs
    // in the layout, input and repaint passes.
    IDList ids;
    std::vector<int> controls;
    // The focus as it stood when the last run began, before the script could change it. Seeing a
    // change takes a further run, which is why tests repaint before checking it. The start value
    // -1 differs from 0, which means no focus.
    int seenKeyboardControl = -1;
    Vector2f seenMouse;
    ~FakeBehaviour() { node.RemoveFromList(); }
};

// Pointers that own nothing, in ID order; the fixture's m_Fakes owns the objects.
std::vector<FakeBehaviour*> s_Fakes;
std::vector<std::string> s_Log;

// IDs start at 1, so ID 1 is s_Fakes[0]. Zero and numbers past the end give null.
FakeBehaviour* Fake(int instanceID)
{
    return instanceID >= 1 && instanceID <= int(s_Fakes.size()) ? s_Fakes[size_t(instanceID - 1)] : nullptr;
}

// The entries capture nothing and reach the fakes through the file's statics. The authorization
// dialog entry is not set here; the dialog test adds its own.
const GUIBehaviourCalls kFakeCalls{
    [](ListElement& node) {
        // Compares addresses, not contents. An unknown node yields 0, which is never a valid ID.
        for (size_t i = 0; i < s_Fakes.size(); ++i)
            if (&s_Fakes[i]->node == &node)
                return int(i) + 1;
        return 0;
    },
    [](int id, bool& layout) {
        FakeBehaviour* fake = Fake(id);
        if (fake != nullptr)
            layout = fake->layout;
        return fake != nullptr;
    },
    [](int id, int layoutMode, int) {
        FakeBehaviour* fake = Fake(id);
        GUIState& state = GetGUIState();
        // The state is bound to this behaviour's IDs before anything is recorded, and the focus
        // and mouse are noted before the script runs, so they show what the manager handed over.
        state.BeginOnGUI(fake->ids);
        s_Log.push_back(fake->name + ":" + std::to_string(state.GetEvent().type) + ":" + std::to_string(layoutMode));
        fake->seenKeyboardControl = state.m_KeyboardControl;
        fake->seenMouse = state.GetEvent().mousePosition;
        state.m_Depth = fake->depth;
        if (fake->onGUI)
            fake->onGUI(state, *fake);
        state.EndOnGUI();
        // Tells the manager whether the script consumed the event.
        return state.GetEvent().type == InputEvent::kUsed;
    },
    [](int id) { return Fake(id) != nullptr ? &Fake(id)->ids : nullptr; },
};

// Uses every event of the given type.
auto Uses(int type)
{
    // The type is captured by value, as the lambda outlives this call.
    return [type](GUIState& state, FakeBehaviour&) {
        if (state.GetEvent().type == type)
            state.GetEvent().type = InputEvent::kUsed;
    };
}

// Two keyboard controls; a mouse down focuses the first and is used.
void TwoFields(GUIState& state, FakeBehaviour& self)
{
    // IDs are requested again on each run. A braced list is evaluated left to right, so the field
    // with hint 1 comes first in the Tab order.
    self.controls = {state.GetControlID(1, kGUIFocusTypeKeyboard), state.GetControlID(2, kGUIFocusTypeKeyboard)};
    // Limited to button 1 so that a plain Event(kMouseDown) passes through unused; the
    // focus-clearing check and the window test rely on that.
    if (state.GetEvent().type == InputEvent::kMouseDown && state.GetEvent().button == 1)
    {
        state.m_KeyboardControl = self.controls[0];
        state.GetEvent().type = InputEvent::kUsed;
    }
}

InputEvent Event(int type, uint16_t character = 0, int modifiers = 0)
{
    InputEvent event;
    event.type = type;
    event.character = character;
    event.modifiers = modifiers;
    // This position lies inside the 50 x 50 window the window tests open at the origin, so their
    // clicks land on it.
    event.mousePosition = Vector2f(5.0f, 6.0f);
    return event;
}

class GUIManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedHooks = GetIMGUIHooks();
        // Default hooks go in before the manager is created, because creation itself calls hooks,
        // such as the one for the player loop slots.
        SetIMGUIHooks(IMGUIHooks());
        CreateGUIManager();
        GetGUIManager()->SetBehaviourCalls(kFakeCalls);
        s_Log.clear();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        DestroyGUIManager();
        // The plain pointers are dropped before their owner, so s_Fakes never points at destroyed
        // fakes.
        s_Fakes.clear();
        m_Fakes.clear();
        SetIMGUIHooks(m_SavedHooks);
        GetInputEventQueue().Clear();
    }

    FakeBehaviour& Add(const std::string& name, int depth, bool layout = true, std::function<void(GUIState&, FakeBehaviour&)> onGUI = {})
    {
        // Held by unique_ptr so that the returned reference and the node's address survive growth
        // of the vector.
        m_Fakes.push_back(std::make_unique<FakeBehaviour>());
        FakeBehaviour& fake = *m_Fakes.back();
        fake.name = name;
        fake.depth = depth;
        fake.layout = layout;
        fake.onGUI = std::move(onGUI);
        // The fake enters s_Fakes before its node is registered, so the call table can resolve the
        // node from the start.
        s_Fakes.push_back(&fake);
        GetGUIManager()->AddGUIBehaviour(fake.node);
        return fake;
    }

    // Takes the event by value; the caller's copy is untouched, and what became of the type is
    // kept in m_LastType.
    std::vector<std::string> Run(InputEvent event, bool frontToBack)
    {
        s_Log.clear();
        GetGUIManager()->DoGUI(event, frontToBack);
        m_LastType = event.type;
        return s_Log;
    }

    std::vector<std::unique_ptr<FakeBehaviour>> m_Fakes;
    IMGUIHooks m_SavedHooks;
    int m_LastType = -1;
};

using Log = std::vector<std::string>;

// Depths 2, 0, 2 and -1 include a tie, which shows that equal depths keep a fixed order.
TEST_F(GUIManagerTest, InputRunsFrontToBackAndRepaintBackToFrontInStableDepthOrder)
{
    Add("A", 2);
    Add("B", 0);
    Add("C", 2);
    Add("D", -1);
    Add("E", 5, false);
    // E has no layout, so it runs first, with mode 0 and no layout pass. The others lay out in the
    // order they were added and then take the click by rising depth: D at -1, B at 0, then A and
    // C, both at 2, in the order added.
    EXPECT_EQ(Run(Event(InputEvent::kMouseDown), true),
              (Log{"E:0:0", "A:8:1", "B:8:1", "C:8:1", "D:8:1", "D:0:1", "B:0:1", "A:0:1", "C:0:1"}));
    EXPECT_EQ(m_LastType, InputEvent::kMouseDown);
    // The exact reverse of the input order, ties included: C is painted before A, so A, which gets
    // clicks first, also lies on top.
    EXPECT_EQ(Run(Event(InputEvent::kRepaint), false),
              (Log{"E:7:0", "A:8:1", "B:8:1", "C:8:1", "D:8:1", "C:7:1", "A:7:1", "B:7:1", "D:7:1"}));
}

TEST_F(GUIManagerTest, WhileTheAuthorizationDialogIsUpItAloneSeesTheEvents)
{
    // Static so that a lambda without captures can read it. It is reset below because its value
    // would survive a repeated run of the test.
    static int s_Dialog = 0;
    s_Dialog = 0;
    GUIBehaviourCalls calls = kFakeCalls;
    calls.authorizationDialog = [] { return s_Dialog; };
    GetGUIManager()->SetBehaviourCalls(calls);
    // Not registered: the dialog comes from the authorization state alone.
    m_Fakes.push_back(std::make_unique<FakeBehaviour>());
    m_Fakes.back()->name = "Dialog";
    m_Fakes.back()->onGUI = Uses(InputEvent::kMouseDown);
    s_Fakes.push_back(m_Fakes.back().get());
    // The ID of the fake just added, which equals the new size of s_Fakes.
    const int dialog = int(s_Fakes.size());

    // No behaviour is registered, yet the dialog runs.
    s_Dialog = dialog;
    EXPECT_EQ(Run(Event(InputEvent::kMouseDown), true), (Log{"Dialog:8:1", "Dialog:0:1"}));
    EXPECT_EQ(m_LastType, InputEvent::kUsed);

    Add("A", 0);
    Add("E", 0, false);
    // Neither A nor E runs, not even for layout, although both are registered by now.
    EXPECT_EQ(Run(Event(InputEvent::kMouseDown), true), (Log{"Dialog:8:1", "Dialog:0:1"}));
    EXPECT_EQ(Run(Event(InputEvent::kRepaint), false), (Log{"Dialog:8:1", "Dialog:7:1"}));
    // Answered: the behaviours have the GUI again.
    s_Dialog = 0;
    EXPECT_EQ(Run(Event(InputEvent::kMouseDown), true), (Log{"E:0:0", "A:8:1", "A:0:1"}));
    EXPECT_EQ(m_LastType, InputEvent::kMouseDown);
}

TEST_F(GUIManagerTest, TheFirstBehaviourToUseAnEventStopsTheRest)
{
    // E1 and E2 have no layout and run in the order added, so E1's use of the click keeps it from
    // E2.
    Add("E1", 0, false, Uses(InputEvent::kMouseDown));
    Add("E2", 0, false);
    Add("A", 0);
    // A behaviour without layout used it: the layout behaviours only lay out,
    // and the event stays used.
    EXPECT_EQ(Run(Event(InputEvent::kMouseDown), true), (Log{"E1:0:0", "A:8:1"}));
    EXPECT_EQ(m_LastType, InputEvent::kUsed);

    // At depth -3, B is in front of A. The key passes E1 and E2 unused and stops at B; A has had
    // its layout pass but never sees the key.
    Add("B", -3, true, Uses(InputEvent::kKeyDown));
    EXPECT_EQ(Run(Event(InputEvent::kKeyDown, 'x'), true), (Log{"E1:4:0", "E2:4:0", "A:8:1", "B:8:1", "B:4:1"}));
    EXPECT_EQ(m_LastType, InputEvent::kUsed);
}

TEST_F(GUIManagerTest, TabMovesKeyboardFocusUnlessUsedAndAnUnusedMouseDownClearsIt)
{
    // Both behaviours have two keyboard fields, which makes a focus ring of four that crosses from
    // A to B.
    FakeBehaviour& a = Add("A", 0, true, &TwoFields);
    FakeBehaviour& b = Add("B", 1, true, &TwoFields);
    InputEvent focus = Event(InputEvent::kMouseDown);
    focus.button = 1;
    Run(focus, true); // A runs first (depth 0), focuses its first field
    Run(Event(InputEvent::kRepaint), false);
    ASSERT_EQ(a.seenKeyboardControl, a.controls[0]);

    struct Case
    {
        uint16_t character;
        int modifiers;
        int expected;
    };
    const int a0 = a.controls[0], a1 = a.controls[1], b0 = b.controls[0], b1 = b.controls[1];
    // Starting from a0, four Tabs visit a1, b0, b1 and wrap to a0. With Shift the ring runs
    // backwards, for character 25 as well as for 9: a0 wraps to b1, then b0. An ordinary letter
    // leaves the focus at b0.
    const Case cases[] = {{9, 0, a1},  {9, 0, b0}, {9, 0, b1}, {9, 0, a0}, {25, InputEvent::kShift, b1}, {9, InputEvent::kShift, b0},
                          {'q', 0, b0}};
    for (const Case& c : cases)
    {
        Run(Event(InputEvent::kKeyDown, c.character, c.modifiers), true);
        Run(Event(InputEvent::kRepaint), false);
        // The focus belongs to the shared GUI state, so A sees it even when it is on one of B's
        // fields.
        EXPECT_EQ(a.seenKeyboardControl, c.expected) << c.character << " " << c.modifiers;
    }

    // A used Tab does not move the focus.
    FakeBehaviour& eater = Add("Eater", -5, true, Uses(InputEvent::kKeyDown));
    Run(Event(InputEvent::kKeyDown, 9), true);
    Run(Event(InputEvent::kRepaint), false);
    EXPECT_EQ(a.seenKeyboardControl, b0);
    eater.node.RemoveFromList();

    // A mouse down nobody uses takes the keyboard from every control.
    Run(Event(InputEvent::kMouseDown), true);
    // Confirms that the click really went unused, as the clearing of the focus depends on it.
    EXPECT_NE(m_LastType, InputEvent::kUsed);
    Run(Event(InputEvent::kRepaint), false);
    EXPECT_EQ(a.seenKeyboardControl, 0);
}

TEST_F(GUIManagerTest, MouseUsedFlagAndLockedCursor)
{
    // Its script uses a mouse down but not a mouse up, so the second half can send an event
    // through it untouched.
    FakeBehaviour& a = Add("A", 0, true, [](GUIState& state, FakeBehaviour&) {
        if (state.GetEvent().type == InputEvent::kMouseDown)
            state.GetEvent().type = InputEvent::kUsed;
    });
    Run(Event(InputEvent::kMouseDown), true);
    EXPECT_TRUE(GetGUIManager()->GetMouseUsedByLastEvent());
    EXPECT_EQ(a.seenMouse.x, 5.0f);

    // Nothing registered: nothing runs, and the flag goes false.
    a.node.RemoveFromList();
    EXPECT_EQ(Run(Event(InputEvent::kMouseDown), true), Log{});
    EXPECT_FALSE(GetGUIManager()->GetMouseUsedByLastEvent());

    IMGUIHooks hooks;
    // While the hook reports a locked cursor, the behaviours get a mouse position far off the
    // screen instead of the event's (5, 6).
    hooks.getCursorLockState = [] { return 1; };
    SetIMGUIHooks(hooks);
    // The node was unlinked above, so it has to be registered again before anything runs.
    GetGUIManager()->AddGUIBehaviour(a.node);
    Run(Event(InputEvent::kMouseUp), true);
    EXPECT_EQ(a.seenMouse.x, -10000.0f);
    EXPECT_EQ(a.seenMouse.y, -10000.0f);
}

TEST_F(GUIManagerTest, UsedEventsLeaveTheQueueAndTheRestStay)
{
    // Would use mouse moves too, to show that the queue treats them differently from clicks.
    Add("A", 0, true, [](GUIState& state, FakeBehaviour&) {
        const int type = state.GetEvent().type;
        if (type == InputEvent::kMouseDown || type == InputEvent::kMouseUp || type == InputEvent::kMouseMove)
            state.GetEvent().type = InputEvent::kUsed;
    });
    GUIEventManager& queue = GetInputEventQueue();
    for (int type : {InputEvent::kMouseDown, InputEvent::kMouseMove, InputEvent::kKeyDown, InputEvent::kMouseUp, InputEvent::kKeyUp})
        queue.QueueEvent(Event(type, type == InputEvent::kKeyDown ? 'a' : 0));
    GUIManager::ProcessInputEvents();
    // Five events go in; the used mouse down and mouse up are taken out. The move stays with its
    // type unchanged despite the script, and so do the two key events.
    ASSERT_EQ(queue.GetEventCount(), 3u);
    EXPECT_EQ(queue.GetEvent(0).type, InputEvent::kMouseMove);
    EXPECT_EQ(queue.GetEvent(1).type, InputEvent::kKeyDown);
    EXPECT_EQ(queue.GetEvent(2).type, InputEvent::kKeyUp);
    // The newest event of the queue is remembered, whether or not it was used.
    EXPECT_EQ(GetGUIManager()->GetLastInputEvent().type, InputEvent::kKeyUp);

    // The repaint copies the newest event as a repaint.
    s_Log.clear();
    GUIManager::Repaint();
    EXPECT_EQ(s_Log, (Log{"A:8:1", "A:7:1"}));
}

TEST_F(GUIManagerTest, TheLoopHooksComeAndGoWithTheManager)
{
    // The fixture's manager was created under default hooks; it has to go so that the next one is
    // created with the recording hook installed.
    DestroyGUIManager();
    // Static because the hook lambda captures nothing.
    static void (*s_Slots[kPlayerLoopSlotCount])() = {};
    IMGUIHooks hooks;
    hooks.setPlayerLoopSlot = [](PlayerLoopSlot slot, void (*callback)()) { s_Slots[size_t(slot)] = callback; };
    SetIMGUIHooks(hooks);
    CreateGUIManager();
    EXPECT_EQ(s_Slots[size_t(PlayerLoopSlot::GUIRepaint)], &GUIManager::Repaint);
    EXPECT_EQ(s_Slots[size_t(PlayerLoopSlot::GUIInput)], &GUIManager::ProcessInputEvents);
    // Destruction must clear both slots, or the player loop would keep calling into a manager that
    // no longer exists.
    DestroyGUIManager();
    EXPECT_EQ(s_Slots[size_t(PlayerLoopSlot::GUIRepaint)], nullptr);
    EXPECT_EQ(s_Slots[size_t(PlayerLoopSlot::GUIInput)], nullptr);
    EXPECT_EQ(GetGUIManager(), nullptr);
    EXPECT_EQ(GetGUIStatePtr(), nullptr);
    // Leaves a manager in place, as TearDown destroys one.
    CreateGUIManager();
    GetGUIManager()->SetBehaviourCalls(kFakeCalls);
}
} // namespace

namespace
{
// Runs without the fixture, because the module must create the manager and the GUI state itself
// and remove them again.
TEST(IMGUIModule, SetupInstallsTheInterfaceAndCleanupTakesItBack)
{
    ASSERT_EQ(GetIIMGUI(), nullptr);
    SetupIMGUIModule();
    IIMGUI* gui = GetIIMGUI();
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(GetGUIManager(), nullptr);
    ASSERT_NE(GetGUIStatePtr(), nullptr);
    // The player has no developer console.
    gui->SetDeveloperConsoleVisible(true);
    // The request to show the console is accepted but has no effect.
    EXPECT_FALSE(gui->GetDeveloperConsoleVisible());
    gui->ClearDeveloperConsole();
    // A behaviour node given through the interface joins the manager.
    ListElement node;
    gui->AddGUIBehaviour(node);
    EXPECT_TRUE(GetGUIManager()->HasBehaviours());
    // Unlinking the node is enough to leave the manager; it is done before the cleanup and before
    // the local node goes out of scope.
    node.RemoveFromList();
    EXPECT_FALSE(GetGUIManager()->HasBehaviours());
    CleanupIMGUIModule();
    EXPECT_EQ(GetIIMGUI(), nullptr);
    EXPECT_EQ(GetGUIManager(), nullptr);
    EXPECT_EQ(GetGUIStatePtr(), nullptr);
}
} // namespace

namespace
{
// Writes to the same log as the behaviours, so the expected lists show where windows run among
// them. There is no layout mode in these entries.
void LogWindowRun(GUIWindow& window)
{
    s_Log.push_back("window" + std::to_string(window.id) + ":" + std::to_string(GetGUIState().GetEvent().type));
}

TEST_F(GUIManagerTest, WindowsSitBetweenBehavioursOfDepthBelowOneAndTheRest)
{
    SetGUIWindowFunctionCall(&LogWindowRun);
    Add("Front", 0);
    Add("Back", 2, true, [](GUIState& state, FakeBehaviour&) {
        // The window is declared in the layout pass alone; the input and repaint passes then run
        // it without Back calling DoWindow again.
        if (state.GetEvent().type == 8)
            GUIWindows::DoWindow(state, 4, Rectf(0.0f, 0.0f, 50.0f, 50.0f), nullptr, GUIWindows::Content(), nullptr, nullptr, false, false);
    });
    // Input: the depth-0 behaviour, then the windows (the click lands on
    // window 4, which does not use it), then the rest.
    EXPECT_EQ(Run(Event(InputEvent::kMouseDown), true), (Log{"Front:8:1", "Back:8:1", "window4:8", "Front:0:1", "window4:0", "Back:0:1"}));
    // Keys go to the window the click focused.
    EXPECT_EQ(Run(Event(InputEvent::kKeyDown, 'k'), true),
              (Log{"Front:8:1", "Back:8:1", "window4:8", "Front:4:1", "window4:4", "Back:4:1"}));
    // Repaint: back to front, the windows drawn over depth 2 and under depth 0.
    EXPECT_EQ(Run(Event(InputEvent::kRepaint), false), (Log{"Front:8:1", "Back:8:1", "window4:8", "Back:7:1", "window4:7", "Front:7:1"}));
    // The function is global and TearDown does not reset it, so a test that sets it must clear it.
    SetGUIWindowFunctionCall(nullptr);
}
} // namespace

namespace
{
std::vector<int> s_WindowControls;
// The focus at the start of the window's last run, as with seenKeyboardControl for behaviours.
int s_WindowSeenKeyboard = -1;

// Mirrors TwoFields for a window, with the same hints, but takes a mouse down of any button.
void WindowWithTwoFields(GUIWindow&)
{
    GUIState& state = GetGUIState();
    s_WindowControls = {state.GetControlID(1, kGUIFocusTypeKeyboard), state.GetControlID(2, kGUIFocusTypeKeyboard)};
    s_WindowSeenKeyboard = state.m_KeyboardControl;
    if (state.GetEvent().type == InputEvent::kMouseDown)
    {
        state.m_KeyboardControl = s_WindowControls[0];
        state.GetEvent().type = InputEvent::kUsed;
    }
}

TEST_F(GUIManagerTest, TabStaysInsideTheFocusedWindow)
{
    SetGUIWindowFunctionCall(&WindowWithTwoFields);
    // At depth 0 the owner sees the click before its window does. TwoFields ignores it, as the
    // button is not 1, so it reaches the window.
    FakeBehaviour& owner = Add("Owner", 0, true, [](GUIState& state, FakeBehaviour& self) {
        if (state.GetEvent().type == 8)
            GUIWindows::DoWindow(state, 4, Rectf(0.0f, 0.0f, 50.0f, 50.0f), nullptr, GUIWindows::Content(), nullptr, nullptr, false, false);
        TwoFields(state, self);
    });
    Run(Event(InputEvent::kMouseDown), true); // lands on the window, which focuses its first field
    ASSERT_EQ(m_LastType, InputEvent::kUsed);
    // Copied before the loop because each run of the window refills s_WindowControls. With two
    // fields the focus alternates: second, first, second.
    const std::vector<int> expected = {s_WindowControls[1], s_WindowControls[0], s_WindowControls[1]};
    for (int control : expected)
    {
        Run(Event(InputEvent::kKeyDown, 9), true);
        Run(Event(InputEvent::kRepaint), false);
        EXPECT_EQ(s_WindowSeenKeyboard, control);
        // The owner's fields use the same hints, so this makes sure the matching ID is not simply
        // the owner's first field.
        EXPECT_NE(control, owner.controls[0]);
    }
    SetGUIWindowFunctionCall(nullptr);
}
} // namespace

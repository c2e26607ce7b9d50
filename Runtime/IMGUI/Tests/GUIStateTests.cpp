/*
 * Drives the global GUIState the way OnGUI does and checks the control IDs, keyboard focus, names,
 * event filters and click answers it gives. A pass sets the event, begins on an IDList, asks for
 * controls and ends; the IDList outlives the pass, which is how later passes get the same IDs.
 * Tests that need mouse positions also begin the clip stack before the pass and end it after. The
 * state is made anew for each test, so hot control, names and counters start fresh.
 */
#include "Runtime/IMGUI/Module/GUIState.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Input/InputEvent.h"

namespace
{
class GUIStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGUIState();
        // No clip stack yet: the mouse counts as inside until a pass begins one.
        GetGUIState().m_Clip.enabled = true;
    }
    void TearDown() override { DestroyGUIState(); }

    // Builds a bare event. Fields that are not given, such as the key's modifiers, keep the
    // defaults of InputEvent.
    static InputEvent Event(int type, Vector2f mouse = Vector2f(), uint16_t character = 0)
    {
        InputEvent event;
        event.type = type;
        event.mousePosition = mouse;
        event.character = character;
        return event;
    }

    // One OnGUI pass of the list for an event: the hints in order, their IDs back.
    std::vector<int> Pass(IDList& ids, int type, const std::vector<int>& hints, int focusType = kGUIFocusTypeKeyboard)
    {
        GUIState& state = GetGUIState();
        // The event goes in before the pass begins, because the IDs handed out depend on it: a
        // used event makes the requests answer -1.
        state.SetEvent(Event(type));
        state.BeginOnGUI(ids);
        std::vector<int> out;
        for (int hint : hints)
            out.push_back(state.GetControlID(hint, focusType));
        state.EndOnGUI();
        return out;
    }
};

TEST_F(GUIStateTest, ControlIDsRepeatForTheSameRequestsAndJumpAfterANewHint)
{
    // The one list is carried through the whole test; a fresh list per pass would have nothing to
    // repeat IDs from.
    IDList ids;
    const std::vector<int> first = Pass(ids, 8, {10, 20, 30});
    EXPECT_EQ(Pass(ids, InputEvent::kRepaint, {10, 20, 30}), first);
    EXPECT_EQ(Pass(ids, InputEvent::kMouseDown, {10, 20, 30}), first);

    // A new hint in the middle: it and every control after it get new IDs.
    const std::vector<int> shifted = Pass(ids, 8, {10, 15, 20, 30});
    // Hint 10 comes before the new hint 15, so its ID is kept. The entries from index 1 on are
    // compared with the whole first list, so 20 and 30 may not get back any earlier ID, not even
    // each other's.
    EXPECT_EQ(shifted[0], first[0]);
    for (int i = 1; i < 4; ++i)
        for (int old : first)
            EXPECT_NE(shifted[size_t(i)], old) << i;

    // Outside OnGUI every request is fresh; while the event is used, -1.
    GUIState& state = GetGUIState();
    // Requests outside a pass and permanent IDs draw on one counter: if this gives n, the next two
    // calls give n + 1 and n + 2.
    const int outside = state.GetControlID(10, kGUIFocusTypeKeyboard);
    EXPECT_EQ(state.GetControlID(10, kGUIFocusTypeKeyboard), outside + 1);
    EXPECT_EQ(state.GetPermanentControlID(), outside + 2);
    // The hints are already known to the list, yet a used event still yields -1 for both.
    EXPECT_EQ(Pass(ids, InputEvent::kUsed, {10, 20}), (std::vector<int>{-1, -1}));
}

// A million different hints pass through one list. It has to forget those of past frames, or it
// would grow by a thousand entries a frame, and forgetting must not disturb the control that keeps
// its hint.
TEST_F(GUIStateTest, AHintPerFrameKeepsTheListBoundedAndStableControlsKeepTheirIDs)
{
    IDList ids;
    constexpr int kFrames = 1000;
    constexpr int kPerFrame = 1000;
    std::vector<int> hints(kPerFrame + 1);
    int stableID = 0;
    size_t largest = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        hints[0] = -1; // one control asks with the same hint every frame
        // Frame 2 asks with 2000 to 2999, so no hint returns in a later frame and none equals the
        // stable -1.
        for (int i = 0; i < kPerFrame; ++i)
            hints[size_t(i) + 1] = frame * kPerFrame + i;
        const std::vector<int> layout = Pass(ids, 8, hints);
        const std::vector<int> repaint = Pass(ids, InputEvent::kRepaint, hints);
        ASSERT_EQ(layout, repaint) << frame;
        if (frame == 0)
            stableID = layout[0];
        ASSERT_EQ(layout[0], stableID) << frame;
        // Entries of the frame before may linger while the new ones are added: 1000 old, 1000 new
        // and the stable one give the limit of 2001 below.
        largest = std::max(largest, ids.entries.size());
    }
    EXPECT_EQ(ids.entries.size(), size_t(kPerFrame + 1));
    EXPECT_LE(largest, size_t(2 * kPerFrame + 1));
    // The size alone could look bounded while the vector's storage kept growing, so the capacity
    // has a limit as well.
    EXPECT_LE(ids.entries.capacity(), size_t(4 * kPerFrame));
}

TEST_F(GUIStateTest, TabCyclesThroughFocusableControlsAndWraps)
{
    // Two behaviours' lists: A asks for 3 focusable controls and one
    // native, B for 2 focusable ones.
    IDList a, b;
    GUIState& state = GetGUIState();
    // Leaves the event alone, so the key event set below stays current for these passes. Each pass
    // ends with a native control whose ID is dropped; the cases expect cycling to step over it, as
    // from A's last focusable control straight to B's first.
    auto keyPass = [&](IDList& ids, int count) {
        std::vector<int> out;
        state.BeginOnGUI(ids);
        for (int i = 0; i < count; ++i)
            out.push_back(state.GetControlID(100 + i, kGUIFocusTypeKeyboard));
        state.GetControlID(999, kGUIFocusTypeNative);
        state.EndOnGUI();
        return out;
    };
    // Character 9 is the tab key's.
    state.SetEvent(Event(InputEvent::kKeyDown, Vector2f(), 9));
    const std::vector<int> idsA = keyPass(a, 3);
    const std::vector<int> idsB = keyPass(b, 2);

    struct Case
    {
        int keyboard;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {idsA[0], true, idsA[1]},  {idsA[2], true, idsB[0]},  {idsB[1], true, idsA[0]}, // wraps to the first list
        {0, true, idsA[0]},        {idsA[1], false, idsA[0]}, {idsB[0], false, idsA[2]},
        {idsA[0], false, idsB[1]}, // wraps to the last control of the last list
        {0, false, idsB[1]},
    };
    IDList* lists[] = {&a, &b};
    for (const Case& c : cases)
    {
        state.m_KeyboardControl = c.keyboard;
        // Both lists run again after the focus is set, as in a real key event. The hints are
        // unchanged, so the IDs taken above still name the same controls.
        keyPass(a, 3);
        keyPass(b, 2);
        // The array's order is the tab order between lists. With no focus (0), forward starts at
        // A's first control and backward at B's last.
        state.CycleKeyboardFocus(lists, 2, c.forward);
        EXPECT_EQ(state.m_KeyboardControl, c.expected) << c.keyboard << (c.forward ? " forward" : " backward");
    }

    // Nothing focusable at all: no control gets the keyboard.
    IDList empty;
    IDList* none[] = {&empty};
    state.BeginOnGUI(empty);
    state.EndOnGUI();
    // A focus that belongs to no control in the list, so the 0 expected below shows that it was
    // cleared and not just left as it was.
    state.m_KeyboardControl = 5;
    state.CycleKeyboardFocus(none, 1, true);
    EXPECT_EQ(state.m_KeyboardControl, 0);
}

TEST_F(GUIStateTest, NamesGoToTheNextControlThatIsNotPassive)
{
    IDList ids;
    GUIState& state = GetGUIState();
    state.SetEvent(Event(8));
    state.BeginOnGUI(ids);
    // Given before the passive control, the name has to wait for it to go by and settle on hint 2.
    state.SetNextControlName("field");
    const int passive = state.GetControlID(1, kGUIFocusTypePassive);
    const int field = state.GetControlID(2, kGUIFocusTypeKeyboard);
    state.SetNextControlName("other");
    const int other = state.GetControlID(3, kGUIFocusTypeKeyboard);
    state.EndOnGUI();

    state.m_KeyboardControl = passive;
    EXPECT_EQ(state.GetNameOfFocusedControl(), "");
    state.m_KeyboardControl = field;
    EXPECT_EQ(state.GetNameOfFocusedControl(), "field");
    state.FocusControl("other");
    EXPECT_EQ(state.m_KeyboardControl, other);
    // A name nobody carries takes the focus away instead of leaving it on the control focused
    // before.
    state.FocusControl("missing");
    EXPECT_EQ(state.m_KeyboardControl, 0);

    // A name given again to the same control replaces its old one.
    state.BeginOnGUI(ids);
    state.GetControlID(1, kGUIFocusTypePassive);
    state.SetNextControlName("renamed");
    state.GetControlID(2, kGUIFocusTypeKeyboard);
    state.EndOnGUI();
    // The old name now behaves like an unknown one. The new name must lead to the ID from the
    // first pass, which also shows that the second pass gave the control the same ID.
    state.FocusControl("field");
    EXPECT_EQ(state.m_KeyboardControl, 0);
    state.FocusControl("renamed");
    EXPECT_EQ(state.m_KeyboardControl, field);
}

TEST_F(GUIStateTest, EventFiltersFollowEnabledHotAndKeyboardControl)
{
    GUIState& state = GetGUIState();
    constexpr int kIgnore = InputEvent::kIgnore;
    struct Case
    {
        bool enabled;
        int hot;
        int keyboard;
        int type;
        // Control 7 does not hold the keyboard in the enabled rows, yet type 4 still reaches it:
        // focus alone filters nothing here. Being the hot control does not help it either when the
        // GUI is disabled.
        int expected; // for control 7
    };
    const Case cases[] = {
        // Disabled: only repaint, layout and used events pass.
        {false, 0, 0, 0, kIgnore},
        {false, 0, 0, 4, kIgnore},
        {false, 0, 0, 7, 7},
        {false, 0, 0, 8, 8},
        {false, 0, 0, 12, 12},
        {true, 0, 0, 0, 0},
        {true, 0, 0, 4, 4},
        // With a hot control, types above 6 pass whatever the GUI's state;
        // the rest only while it is enabled.
        {true, 3, 0, 4, 4},
        {false, 3, 7, 4, kIgnore},
        {false, 3, 0, 8, 8},
        {false, 7, 0, 0, kIgnore},
        {true, 3, 0, 13, 13},
    };
    for (const Case& c : cases)
    {
        state.m_Enabled = c.enabled ? 1 : 0;
        state.SetHotControl(c.hot);
        state.m_KeyboardControl = c.keyboard;
        // The event is passed as an argument and not set on the state, so the answers rest on the
        // three values set above.
        const InputEvent event = Event(c.type);
        EXPECT_EQ(state.GetTypeForControl(event, 7), c.expected) << c.enabled << " " << c.hot << " " << c.type;
        // GetEventType takes no control ID, so its answer is compared only in rows without a hot
        // control, where both functions must agree.
        if (c.hot == 0)
        {
            EXPECT_EQ(state.GetEventType(event), c.expected) << c.enabled << " " << c.type;
        }
    }
    state.SetHotControl(0);
}

TEST_F(GUIStateTest, ButtonsAndTogglesAnswerClicksInsideOnly)
{
    GUIState& state = GetGUIState();
    GUIStyle style;
    GUIContent content;
    // Covers x 10 to 110 and y 10 to 30. The outside point is on the same row, so only its x puts
    // it outside.
    const Rectf rect(10.0f, 10.0f, 100.0f, 20.0f);
    const Vector2f inside(50.0f, 20.0f), outside(300.0f, 20.0f);
    struct Step
    {
        int type;
        Vector2f mouse;
        uint16_t character;
        bool expected;
        int typeAfter;
    };
    auto run = [&](const std::vector<Step>& steps, bool toggle, bool value) {
        // One list for all steps of a run: press and release have to meet the same ID, or the
        // release would not belong to the control that became hot.
        IDList ids;
        for (const Step& step : steps)
        {
            state.SetEvent(Event(step.type, step.mouse, step.character));
            state.BeginClip(state.GetEvent());
            state.BeginOnGUI(ids);
            // A button asks for its own ID: the one its earlier passes got.
            const int id = toggle ? state.GetControlID(kGUIButtonHint, kGUIFocusTypeNative, rect) : 0;
            // The button's ID is read from the list's first entry, which an earlier step must have
            // filled; that is why the space run starts with a type 8 step. Without it, at(0) would
            // throw.
            if (step.type == InputEvent::kKeyDown)
                state.m_KeyboardControl = toggle ? id : ids.entries.at(0).id;
            state.m_Changed = 0;
            const bool answer = toggle ? state.DoToggle(rect, id, value, content, style) : state.DoButton(rect, content, style);
            state.EndOnGUI();
            GUIClip::End(state.m_Clip, state.GetEvent());
            EXPECT_EQ(answer, step.expected) << step.type;
            EXPECT_EQ(state.GetEvent().type, step.typeAfter) << step.type;
            // A button reports a change when it is clicked, a toggle when its answer differs from
            // the value passed in. With value true, the answer false sets the flag and the answer
            // true does not.
            EXPECT_EQ(state.m_Changed != 0, answer != (toggle && value)) << step.type;
        }
    };
    // The press makes the button hot and is used up without an answer. The step outside is used up
    // too, as the button still holds the mouse, and the release inside is the click.
    const std::vector<Step> clickInside = {{0, inside, 0, false, 12}, {3, outside, 0, false, 12}, {1, inside, 0, true, 12}};
    const std::vector<Step> releaseOutside = {{0, inside, 0, false, 12}, {1, outside, 0, false, 12}};
    // A press outside is left for other controls, so its type stays 0, and the later release
    // inside finds no hot control and is left alone as well.
    const std::vector<Step> pressOutside = {{0, outside, 0, false, 0}, {1, inside, 0, false, 1}};
    // Space (32) clicks the focused button although the mouse is outside. Any other character,
    // here 'a', stays unused for others to handle.
    const std::vector<Step> space = {{8, outside, 0, false, 8}, {4, outside, 32, true, 12}, {4, outside, 'a', false, 4}};
    run(clickInside, false, false);
    EXPECT_EQ(state.GetHotControl(), 0);
    run(releaseOutside, false, false);
    EXPECT_EQ(state.GetHotControl(), 0);
    run(pressOutside, false, false);
    run(space, false, false);

    // A toggle's click answers the inverted value; every other path the value.
    const std::vector<Step> toggleOn = {{0, inside, 0, true, 12}, {1, inside, 0, false, 12}};
    const std::vector<Step> toggleOutside = {{0, inside, 0, true, 12}, {1, outside, 0, true, 12}};
    run(toggleOn, true, true);
    run(toggleOutside, true, true);
}

TEST_F(GUIStateTest, ARepaintedButtonReportsTheMouseAndItsTooltipBackToTheState)
{
    GUIState& state = GetGUIState();
    GUIStyle style;
    GUIContent content;
    content.tooltip = UTF16String("tip");
    const Rectf rect(10.0f, 10.0f, 100.0f, 20.0f);
    struct Case
    {
        Vector2f mouse;
        bool keyboardFocus;
        bool mouseUsed;
        bool mouseTooltip;
        bool keyboardTooltip;
    };
    const Case cases[] = {
        {{50.0f, 20.0f}, false, true, true, false},
        {{300.0f, 20.0f}, false, false, false, false},
        {{300.0f, 20.0f}, true, false, false, true},
    };
    for (const Case& c : cases)
    {
        // The state lives through all the cases, so the results of the case before are cleared
        // first.
        state.m_MouseUsed = 0;
        state.SetTooltip(nullptr);
        IDList ids;
        state.SetEvent(Event(InputEvent::kRepaint, c.mouse));
        state.BeginClip(state.GetEvent());
        state.BeginOnGUI(ids);
        // The ID has to exist before the focus can be put on it. A toggle is drawn because it
        // takes the ID as an argument.
        const int id = state.GetControlID(kGUIButtonHint, kGUIFocusTypeNative, rect);
        state.m_KeyboardControl = c.keyboardFocus ? id : 0;
        state.DoToggle(rect, id, false, content, style);
        EXPECT_EQ(state.m_MouseUsed != 0, c.mouseUsed) << c.mouse.x;
        EXPECT_EQ(state.GetMouseTooltip() != nullptr, c.mouseTooltip) << c.mouse.x;
        EXPECT_EQ(state.m_KeyboardTooltip != nullptr, c.keyboardTooltip) << c.keyboardFocus;
        // The length is read only if there is a tooltip, since the middle case sets neither kind.
        if (const UTF16String* tip = state.GetTooltip())
        {
            EXPECT_EQ(tip->length, 3);
        }
        state.EndOnGUI();
        GUIClip::End(state.m_Clip, state.GetEvent());
    }
}
} // namespace

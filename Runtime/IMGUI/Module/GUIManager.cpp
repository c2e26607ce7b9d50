/*
 * Feeds events to the registered GUI behaviours through DoGUI, which both loop hooks end in.
 * ProcessInputEvents passes a copy of each queued event except mouse moves and removes the used
 * ones from the queue; Repaint passes the last input event retyped as a repaint. DoGUI moves the
 * keyboard state into the shared GUIState, runs a layout pass that yields a depth-sorted list,
 * runs that list in one direction or the other, and moves the keyboard state back out.
 * CreateGUIManager must have run first, and hooks set after it come too late for the loop slots.
 */
#include "Runtime/IMGUI/Module/GUIManager.h"

#include <algorithm>
#include <list>
#include <vector>

#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/IMGUI/Module/GUIManagedCalls.h"
#include "Runtime/IMGUI/Module/GUIWindows.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"

namespace guimanager
{
GUIManager* s_Manager = nullptr;
IMGUIHooks s_Hooks;

// The per-event list's nodes come from one pool of single-node blocks
// ("mempoolalloc"), made on first use and freed with the static pools.
template<class T>
struct GUIObjectPoolAllocator
{
    using value_type = T;
    GUIObjectPoolAllocator() = default;
    template<class U>
    GUIObjectPoolAllocator(const GUIObjectPoolAllocator<U>&)
    {
    }
    // std::list rebinds the allocator to its own node type, so T is then the node, and the block
    // size fits a node rather than a bare entry. The static is separate for each T.
    static MemoryPool& Pool()
    {
        static MemoryPool* s_Pool = nullptr;
        if (s_Pool == nullptr)
        {
            s_Pool = new MemoryPool(true, "mempoolalloc", int(sizeof(T)), 32 * 1024, kMemPoolAlloc);
            MemoryPool::RegisterStaticMemoryPool(s_Pool);
        }
        return *s_Pool;
    }
    T* allocate(size_t n) { return static_cast<T*>(n == 1 ? Pool().Allocate() : Pool().Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t) { Pool().Deallocate(p); }
    template<class U>
    bool operator==(const GUIObjectPoolAllocator<U>&) const
    {
        // The allocator has no state, so memory taken through one copy can be given back through
        // another.
        return true;
    }
};

struct GUIBehaviourEntry
{
    int depth;
    int instanceID;
};
using GUIBehaviourList = std::list<GUIBehaviourEntry, GUIObjectPoolAllocator<GUIBehaviourEntry>>;

// Either code counts as Tab. The direction comes from the Shift modifier in DoGUI, not from which
// code arrived.
bool IsTabCharacter(int character) { return character == 9 || character == 25; }

// The behaviours in registration order, oldest first: they are linked at
// the front, so the walk starts at the back.
std::vector<int> RegisteredOldestFirst(ListElementRoot& behaviours, const GUIBehaviourCalls& calls)
{
    // The IDs are copied out before a behaviour runs, so a script that adds or removes behaviours
    // during the pass can't upset the walk.
    std::vector<int> ids;
    for (ListElement* node = behaviours.GetPrev(); node != &behaviours; node = node->GetPrev())
        ids.push_back(calls.instanceIDOfNode(*node));
    return ids;
}

bool Run(const GUIBehaviourCalls& calls, int instanceID, int layoutMode) { return calls.runGUI(instanceID, layoutMode, 0); }
} // namespace guimanager

const IMGUIHooks& GetIMGUIHooks() { return guimanager::s_Hooks; }
void SetIMGUIHooks(const IMGUIHooks& hooks) { guimanager::s_Hooks = hooks; }

GUIManager::GUIManager() = default;

GUIManager::~GUIManager()
{
    // The nodes belong to the behaviours: they are unlinked here, not deleted, so none keeps
    // pointing at a list that is gone.
    while (!m_Behaviours.empty())
        m_Behaviours.begin()->RemoveFromList();
}

void GUIManager::AddGUIBehaviour(ListElement& node) { m_Behaviours.push_front(node); }

void GUIManager::MoveKeyboardStateIn()
{
    GUIState& state = GetGUIState();
    state.m_KeyboardControl = m_KeyboardState.keyboardControl;
    state.m_KeyboardFocusShown = m_KeyboardState.focusShown;
    // Ownership moves, so between two DoGUI calls the windows and names live in m_KeyboardState
    // and the GUIState's pointers are empty.
    state.m_WindowState = std::move(m_KeyboardState.windowState);
    state.m_NamedControls = std::move(m_KeyboardState.namedControls);
}

void GUIManager::MoveKeyboardStateOut()
{
    GUIState& state = GetGUIState();
    m_KeyboardState.keyboardControl = state.m_KeyboardControl;
    m_KeyboardState.focusShown = state.m_KeyboardFocusShown;
    m_KeyboardState.windowState = std::move(state.m_WindowState);
    m_KeyboardState.namedControls = std::move(state.m_NamedControls);
}

void GUIManager::DoGUI(InputEvent& event, bool frontToBack)
{
    using namespace guimanager;
    GUIState& state = GetGUIState();
    state.SetEvent(event);
    MoveKeyboardStateIn();
    state.m_PixelsPerPoint = 1.0f;
    // Work goes on in the state's own record; the caller's event gets nothing back but its type,
    // at the very end.
    InputEvent& current = state.GetEvent();

    const int dialog = m_Calls.authorizationDialog != nullptr ? m_Calls.authorizationDialog() : 0;
    if ((m_Behaviours.empty() && dialog == 0) || m_Calls.runGUI == nullptr)
    {
        // This exit has to put the keyboard state back too. Otherwise the next MoveKeyboardStateIn
        // would assign the emptied pointers over the windows and names and lose them.
        MoveKeyboardStateOut();
        GUIWindows::ReleaseScriptReferences(state);
        m_MouseUsedByLastEvent = false;
        return;
    }
    // The position goes far outside ordinary rects, so hit tests against them fail. The caller's
    // event keeps its real position.
    if (s_Hooks.getCursorLockState != nullptr && s_Hooks.getCursorLockState() == 1)
        current.mousePosition = Vector2f(-10000.0f, -10000.0f);

    // Kept aside because the layout pass overwrites current.type.
    const int type = current.type;
    int tabDirection = 0;
    if (type == InputEvent::kKeyDown && IsTabCharacter(current.character))
        tabDirection = (current.modifiers & InputEvent::kShift) != 0 ? -1 : 1;

    // Behaviours without layout see the event first, and only until one uses it.
    bool used = false;
    std::vector<int> candidates;
    if (dialog != 0)
        candidates.push_back(dialog);
    else
        for (int instanceID : RegisteredOldestFirst(m_Behaviours, m_Calls))
        {
            bool layout = true;
            if (!m_Calls.usesGUILayout(instanceID, layout))
                continue;
            // A behaviour without layout runs right here in registration order; it gets no entry
            // and so no depth.
            if (layout)
                candidates.push_back(instanceID);
            else if (!used)
                used = Run(m_Calls, instanceID, 0);
        }

    // Taken once, before the layout pass, so that paired BeginWindows and EndWindows calls get the
    // same flag even if a script opens or closes a modal window in between.
    const bool modal = GUIWindows::HasModalWindow(state);
    GUIBehaviourList entries;
    if (!candidates.empty())
    {
        current.type = 8;
        GUIWindows::BeginWindows(state, true, !modal);
        for (int instanceID : candidates)
        {
            Run(m_Calls, instanceID, 1);
            // The depth is what the script left in the shared state, so it must be read before the
            // next behaviour runs.
            entries.push_back({state.m_Depth, instanceID});
        }
        state.BeginClip(current);
        GUIWindows::EndWindows(state, !modal);
        GUIClip::End(state.m_Clip, current);
        // The list sort is stable, so equal depths keep registration order. A, B, C with depths 1,
        // 0, 1 become B, A, C: input goes B, A, C and a repaint draws C, A, B.
        entries.sort([](const GUIBehaviourEntry& a, const GUIBehaviourEntry& b) { return a.depth < b.depth; });
        // A behaviour without layout that used the event keeps it used.
        current.type = used ? int(InputEvent::kUsed) : type;
    }

    if (frontToBack)
    {
        state.m_MouseUsed = m_MouseUsedByLastEvent;
        bool windowsBegun = false;
        for (auto it = entries.begin(); it != entries.end() && !used; ++it)
        {
            bool endWindows = false;
            const bool lastEntry = std::next(it) == entries.end();
            // Windows get the event once, with the first entry of depth above 0, or with the last
            // entry if there is none. For depths -1, 0, 1 the first two entries see the event
            // before the windows do. A modal window moves this up to the first entry.
            if (!windowsBegun && (modal || lastEntry || it->depth > 0))
            {
                GUIWindows::BeginWindows(state, true, !modal);
                windowsBegun = endWindows = true;
            }
            used = Run(m_Calls, it->instanceID, 1);
            if (endWindows)
                GUIWindows::EndWindows(state, !modal);
        }
        // A press that nothing used takes the keyboard focus away.
        if (type == InputEvent::kMouseDown && !used)
            state.m_KeyboardControl = 0;
        // Other event types don't add their own use here, so the flag from a press or release
        // carries over until a repaint clears it.
        if (type == InputEvent::kMouseDown || type == InputEvent::kMouseUp)
            state.m_MouseUsed = state.m_MouseUsed || used;
    }
    else
    {
        state.m_MouseUsed = 0;
        m_MouseUsedByLastEvent = false;
        GUIWindows::BeginWindows(state, true, !modal);
        bool windowsDrawn = false;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        {
            const auto following = std::next(it);
            // Mirrors the input order: for depths 1, 0, -1 the windows are drawn after the entry
            // of depth 1, and those of 0 and -1 then come out on top. If no entry below 1 follows,
            // the windows come after the last one.
            const bool drawWindowsAfter = !windowsDrawn && (following == entries.rend() || following->depth < 1);
            // Run stands first in the expression so that a used event doesn't short-circuit the
            // drawing of the remaining entries.
            used = Run(m_Calls, it->instanceID, 1) || used;
            if (drawWindowsAfter)
            {
                windowsDrawn = true;
                state.BeginClip(current);
                GUIWindows::EndWindows(state, !modal);
                GUIClip::End(state.m_Clip, current);
            }
        }
        // Drawn after the entries and the other windows so that it covers them.
        if (modal)
        {
            state.BeginClip(current);
            GUIWindows::RepaintModalWindow(state);
            GUIClip::End(state.m_Clip, current);
        }
    }

    if (tabDirection != 0 && !used && current.type != InputEvent::kUsed && !entries.empty())
    {
        // A focused window keeps Tab within its own controls. Without one, the lists of the
        // entries are joined front to back, leaving out behaviours that have no list.
        std::vector<IDList*> lists;
        if (GUIWindow* focused = GUIWindows::FindFocusedWindow(state))
            lists.push_back(&focused->ids);
        else
            for (const GUIBehaviourEntry& entry : entries)
                if (IDList* ids = m_Calls.idList(entry.instanceID))
                    lists.push_back(ids);
        if (!lists.empty())
            state.CycleKeyboardFocus(lists.data(), int(lists.size()), tabDirection > 0);
    }

    // Must follow CycleKeyboardFocus, or the focus it chose would not be saved.
    MoveKeyboardStateOut();
    GUIWindows::ReleaseScriptReferences(state);
    m_MouseUsedByLastEvent = state.m_MouseUsed != 0;
    if (m_MouseUsedByLastEvent)
        CallManagedSetMouseMoved();
    event.type = current.type;
}

void GUIManager::ProcessInputEvents()
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr)
        return;
    GUIEventManager& queue = GetInputEventQueue();
    const size_t count = queue.GetEventCount();
    // Mouse moves count here although the loop skips them, so Repaint gets the latest mouse
    // position.
    if (count > 0)
        manager->m_LastInputEvent = queue.GetEvent(count - 1);
    std::vector<size_t> usedEvents;
    for (size_t i = 0; i < count; ++i)
    {
        InputEvent copy = queue.GetEvent(i);
        if (copy.type == InputEvent::kMouseMove)
            continue;
        if (copy.type == InputEvent::kMouseDown || copy.type == InputEvent::kMouseUp || copy.type == InputEvent::kKeyDown)
            if (TimeManager* time = GetTimeManagerPtr())
                manager->m_LastInputEventTime = float(time->GetRealtime());
        manager->DoGUI(copy, true);
        if (copy.type == InputEvent::kUsed)
            usedEvents.push_back(i);
    }
    // Removed from the back so that the remaining indices stay valid: with 1 and 3 used, removing
    // 1 first would shift 3 to 2.
    for (auto it = usedEvents.rbegin(); it != usedEvents.rend(); ++it)
        queue.RemoveEvent(*it);
}

void GUIManager::Repaint()
{
    GUIManager* manager = GetGUIManager();
    if (manager == nullptr)
        return;
    // Starts at false for each repaint, so a value from an earlier frame doesn't linger.
    if (InputManager* input = GetInputManagerPtr())
        input->textFieldInput = false;
    InputEvent copy = manager->m_LastInputEvent;
    copy.type = InputEvent::kRepaint;
    manager->DoGUI(copy, false);
}

GUIManager* GetGUIManager() { return guimanager::s_Manager; }

void CreateGUIManager()
{
    if (guimanager::s_Manager != nullptr)
        return;
    // The state comes before the loop slots, since DoGUI needs it as soon as a slot fires.
    CreateGUIState();
    guimanager::s_Manager = new GUIManager();
    if (guimanager::s_Hooks.setPlayerLoopSlot != nullptr)
    {
        guimanager::s_Hooks.setPlayerLoopSlot(PlayerLoopSlot::GUIRepaint, &GUIManager::Repaint);
        guimanager::s_Hooks.setPlayerLoopSlot(PlayerLoopSlot::GUIInput, &GUIManager::ProcessInputEvents);
    }
}

void DestroyGUIManager()
{
    // The slots are cleared before the objects behind them go. A second call finds no manager,
    // skips the slots and deletes null pointers, which does nothing.
    if (guimanager::s_Hooks.setPlayerLoopSlot != nullptr && guimanager::s_Manager != nullptr)
    {
        guimanager::s_Hooks.setPlayerLoopSlot(PlayerLoopSlot::GUIRepaint, nullptr);
        guimanager::s_Hooks.setPlayerLoopSlot(PlayerLoopSlot::GUIInput, nullptr);
    }
    DestroyGUIState();
    delete guimanager::s_Manager;
    guimanager::s_Manager = nullptr;
}

/*
 * Holds what immediate-mode controls share while one event is handled: the current event, the
 * control IDs, the hot and keyboard controls, names, colours and tooltips. SetEvent loads the
 * event and BeginOnGUI binds a behaviour's IDList; controls then ask for an ID, see the event
 * filtered by GetTypeForControl, and mark it used by changing its type. EndOnGUI prunes the list
 * and unbinds it. During a key press GetControlIDWithRect also records the neighbours of the
 * focused control, from which CycleKeyboardFocus later picks. The hot control and the next ID sit
 * in counters shared by the GUIState objects.
 */
#include "Runtime/IMGUI/Module/GUIState.h"

#include <algorithm>

#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Module/GUIEventRegistry.h"
#include "Runtime/IMGUI/Module/GUIManagedCalls.h"
#include "Runtime/IMGUI/Module/GUIWindows.h"
#include "Runtime/Input/InputEvent.h"

namespace guistate
{
GUIState* s_State = nullptr;
// Made by the first GUIState and not freed by its destructor. DestroyGUIState frees it, so other
// GUIState objects have to be done by then.
GUIStateCounters* s_Counters = nullptr;

bool RectContains(const Rectf& rect, const Vector2f& point)
{
    // The right and bottom edges are outside: x 10 with width 5 contains 10 but not 15, so two
    // touching rects don't both claim a point.
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

bool IsMouseButtonOrDragPositionType(int type) { return type == 0 || type == 1 || type == 9 || type == 10 || type == 16; }
// Layout (8) and repaint go through so that disabled controls still take up space and get drawn.
bool PassesWhileDisabled(int type) { return type == InputEvent::kRepaint || type == 8 || type == InputEvent::kUsed; }
} // namespace guistate

void GUIWindowStateDeleter::operator()(GUIWindowState* state) const { DestroyGUIWindowState(state); }

GUIState::GUIState() : m_Counters(nullptr), m_Event(new InputEvent())
{
    if (guistate::s_Counters == nullptr)
        guistate::s_Counters = new GUIStateCounters();
    m_Counters = guistate::s_Counters;
}

GUIState::~GUIState() { FreeOwnedEvent(); }

// The record is either this object's own or a script's, held through the registry, and each kind
// has its own way to be let go. m_Event is null afterwards, so the caller must set a new one at
// once or be going away.
void GUIState::FreeOwnedEvent()
{
    if (m_OwnsEvent)
        delete m_Event;
    else
        GUIEventRegistry::Release(m_Event);
    m_Event = nullptr;
}

void GUIState::SetEvent(const InputEvent& event)
{
    // Comes before the copy because m_Event is read afterwards: if the call switches the current
    // record, the event lands in the new one.
    MakeManagedMasterEventCurrent();
    *m_Event = event;
}

void GUIState::SetEventPointer(InputEvent* event)
{
    // Needed for more than speed: with the own record passed back in, the code below would delete
    // it and then keep pointing at it.
    if (event == m_Event)
        return;
    // A script's record stays alive while it is the current event.
    GUIEventRegistry::Retain(event);
    FreeOwnedEvent();
    m_Event = event;
    m_OwnsEvent = false;
}

// Resets what a script may have changed, so nothing carries over from the previous behaviour.
// Depth 1 puts a script that sets none behind the windows, as GUIManager::DoGUI lets windows in
// ahead of depths above 0.
void GUIState::BeginOnGUI(IDList& ids)
{
    m_CurrentIDList = &ids;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    ids.ResetTabState();
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    // A script that asks with a new hint every frame would grow the list for
    // the life of the game: once a repaint ends, what nobody asked for since
    // the last repaint ended goes.
    if (IDList* ids = m_CurrentIDList; ids != nullptr && m_Event->type == InputEvent::kRepaint)
    {
        // With cycle 7, entries asked for since the last repaint ended carry 7 and stay, while
        // those with 6 go; the cycle then becomes 8. The removal keeps the order of the rest,
        // which the forward search in GetControlIDWithRect relies on.
        const uint32_t cycle = ids->cycle;
        ids->entries.erase(std::remove_if(ids->entries.begin(), ids->entries.end(),
                                          [cycle](const IDList::Entry& entry) { return entry.lastCycle != cycle; }),
                           ids->entries.end());
        ++ids->cycle;
    }
    // A name that no control took up must not land on the next behaviour's first control.
    m_NextControlName.reset();
    m_MouseTooltip.reset();
    m_KeyboardTooltip.reset();
    --m_OnGUIDepth;
    m_CurrentIDList = nullptr;
}

int GUIState::GetControlID(int hint, int focusType) { return GetControlIDWithRect(hint, focusType, nullptr); }

int GUIState::GetControlID(int hint, int focusType, const Rectf& rect) { return GetControlIDWithRect(hint, focusType, &rect); }

// Finds the next entry with this hint at or after the list's position, so the same calls in the
// same order get the same IDs in each pass. If hints A, B, A got 5, 6, 7 and B is left out next
// time, the second A still finds 7. A miss appends an entry and moves the position to the end, so
// hints asked for later in that pass get new entries too.
int GUIState::GetControlIDWithRect(int hint, int focusType, const Rectf* rect)
{
    IDList* ids = m_CurrentIDList;
    // Outside a behaviour's pass there is no list to remember IDs in, so each call gives a new
    // one.
    if (ids == nullptr)
        return m_Counters->nextControlID++;
    const int type = m_Event->type;
    // Returns before the list is touched: neither the position nor a pending control name is used
    // up.
    if (type == InputEvent::kUsed)
        return -1;
    const int focusable = focusType != kGUIFocusTypeNative && focusType != kGUIFocusTypePassive ? 1 : 0;
    IDList::Entry* entry = nullptr;
    for (size_t i = size_t(std::max(ids->position, 0)); i < ids->entries.size(); ++i)
        if (ids->entries[i].hint == hint)
        {
            ids->position = int(i) + 1;
            // An entry with ID 0 is passed over and a new one appended, since 0 stands for no
            // control in hotControl and m_KeyboardControl.
            if (ids->entries[i].id != 0)
                entry = &ids->entries[i];
            break;
        }
    if (entry == nullptr)
    {
        ids->entries.push_back({hint, m_Counters->nextControlID++, focusable, Rectf(-1.0f, -1.0f, -1.0f, -1.0f), ids->cycle});
        ids->position = int(ids->entries.size());
        entry = &ids->entries.back();
    }
    entry->lastCycle = ids->cycle;
    const int id = entry->id;

    // Records the Tab neighbours while controls ask for IDs. For 5, 6, 7 with the focus on 6,
    // first and previous are 5, next and last are 7. Without a focused control, previous ends as 7
    // and next stays unset.
    if (type == InputEvent::kKeyDown && m_Enabled && focusable)
    {
        if (ids->tabState == IDList::kLookingForKeyboardControl)
        {
            if (ids->first == -1)
                ids->first = id;
            if (id == m_KeyboardControl)
            {
                ids->tabState = IDList::kPassedKeyboardControl;
                ids->hasKeyboardControl = true;
            }
            else
                ids->previous = id;
        }
        else if (ids->tabState == IDList::kPassedKeyboardControl)
        {
            ids->next = id;
            ids->tabState = IDList::kFoundNextControl;
        }
        ids->last = id;
    }
    // A rect passed during layout isn't stored, so the entry keeps the one from the last other
    // event.
    if (rect != nullptr && type != 8 && focusable)
        entry->rect = *rect;
    if (focusType != kGUIFocusTypePassive && m_NextControlName)
    {
        if (!m_NamedControls)
            m_NamedControls = std::make_unique<GUINamedControls>();
        // A control has one name at most, so its old one goes first. The assignment below also
        // takes the name away from a control that had it before.
        std::erase_if(*m_NamedControls, [id](const auto& named) { return named.second.controlID == id; });
        GUIWindow* window = GetCurrentGUIWindow(*this);
        (*m_NamedControls)[*m_NextControlName] = {id, window != nullptr ? GetGUIWindowID(*window) : -1};
        m_NextControlName.reset();
    }
    return id;
}

// Needs count above 0 because of the remainders below. The neighbour in the list that holds the
// focus wins; otherwise the search goes on through the other lists and wraps round. If no list has
// a focusable control, the result stays 0 and the focus is cleared.
void GUIState::CycleKeyboardFocus(IDList* const* lists, int count, bool forward)
{
    int owner = -1;
    for (int i = 0; i < count; ++i)
        if (lists[i]->hasKeyboardControl)
        {
            owner = i;
            break;
        }
    int result = 0;
    if (forward)
    {
        if (owner >= 0 && lists[owner]->next != -1)
            result = lists[owner]->next;
        else
        {
            // The owner's list comes last in the wrap, so with a single list, Tab on the last
            // control goes to the first.
            const int start = owner >= 0 ? owner + 1 : 0;
            for (int i = 0; i < count; ++i)
                if (const int first = lists[(start + i) % count]->first; first != -1)
                {
                    result = first;
                    break;
                }
        }
    }
    else
    {
        if (owner >= 0 && lists[owner]->previous != -1)
            result = lists[owner]->previous;
        else
        {
            const int start = owner >= 0 ? owner - 1 : count - 1;
            // The remainder can be negative in C++, hence the added count: with 3 lists and owner
            // 0, start is -1, which becomes list 2.
            for (int i = 0; i < count; ++i)
                if (const int last = lists[((start - i) % count + count) % count]->last; last != -1)
                {
                    result = last;
                    break;
                }
        }
    }
    m_KeyboardControl = result;
}

void GUIState::SetNextControlName(const char* name)
{
    if (name == nullptr)
        m_NextControlName.reset();
    else
        m_NextControlName = std::make_unique<std::string>(name);
}

std::string GUIState::GetNameOfFocusedControl() const
{
    if (m_NamedControls)
        for (const auto& [name, control] : *m_NamedControls)
            if (control.controlID == m_KeyboardControl)
                return name;
    return std::string();
}

void GUIState::FocusControl(const char* name)
{
    // A known name brings its window to focus too, with -1 for a control outside windows. An
    // unknown or null name clears both.
    if (m_NamedControls && name != nullptr)
        if (auto found = m_NamedControls->find(name); found != m_NamedControls->end())
        {
            m_KeyboardControl = found->second.controlID;
            GUIWindows::FocusWindow(*this, found->second.windowID);
            return;
        }
    m_KeyboardControl = 0;
    GUIWindows::FocusWindow(*this, -1);
}

int GUIState::GetEventType(const InputEvent& event) const
{
    const int type = event.type;
    if (!m_Enabled)
        return guistate::PassesWhileDisabled(type) ? type : int(InputEvent::kIgnore);
    if (m_Clip.enabled)
        return type;
    return guistate::IsMouseButtonOrDragPositionType(type) ? int(InputEvent::kIgnore) : type;
}

int GUIState::GetTypeForControl(const InputEvent& event, int controlID) const
{
    const int type = event.type;
    const int hot = m_Counters->hotControl;
    // While a control is hot, types up to 6 are held back from others outside the clip. With 5 hot
    // and the clip not enabled, type 3 reaches control 5 but is ignored for 6. Types 4 to 6 also
    // reach the keyboard control, and those above 6 pass even while disabled.
    if (hot != 0)
    {
        if (type > 6)
            return type;
        const bool inside = m_Clip.enabled;
        if (type >= 4 && type <= 6)
            return m_Enabled && (inside || controlID == hot || controlID == m_KeyboardControl) ? type : int(InputEvent::kIgnore);
        if (type >= 0 && type <= 3)
            return m_Enabled && (inside || controlID == hot) ? type : int(InputEvent::kIgnore);
        return InputEvent::kIgnore;
    }
    if (!m_Enabled)
        return guistate::PassesWhileDisabled(type) ? type : int(InputEvent::kIgnore);
    if (!m_Clip.enabled && guistate::IsMouseButtonOrDragPositionType(type))
        return InputEvent::kIgnore;
    return type;
}

void GUIState::SetTooltip(const UTF16String* text)
{
    if (text == nullptr)
    {
        m_MouseTooltip.reset();
        m_KeyboardTooltip.reset();
        return;
    }
    m_MouseTooltip = std::make_unique<UTF16String>(*text);
    m_KeyboardTooltip = std::make_unique<UTF16String>(*text);
}

void GUIState::DoLabel(const Rectf& rect, const GUIContent& content, GUIStyle& style)
{
    if (m_Event->type != InputEvent::kRepaint)
        return;
    GUIStyleContext context = MakeStyleContext();
    style.Draw(context, rect, content, false, false, false, false);
    // The mouse must be inside the visible clip as well, so a label's clipped-off part shows no
    // tooltip.
    if (content.tooltip.length > 0 && guistate::RectContains(rect, m_Event->mousePosition) &&
        guistate::RectContains(m_Clip.visibleRect, m_Event->mousePosition))
        m_MouseTooltip = std::make_unique<UTF16String>(content.tooltip);
}

bool GUIState::DoButton(const Rectf& rect, const GUIContent& content, GUIStyle& style)
{
    // Asked for on every event type, which keeps the list position in step for the controls after
    // it. The native focus type leaves buttons out of the Tab order.
    const int id = GetControlID(kGUIButtonHint, kGUIFocusTypeNative, rect);
    return DoToggleOrButton(rect, id, false, content, style, false);
}

bool GUIState::DoToggle(const Rectf& rect, int controlID, bool value, const GUIContent& content, GUIStyle& style)
{
    return DoToggleOrButton(rect, controlID, value, content, style, true);
}

bool GUIState::DoToggleOrButton(const Rectf& rect, int id, bool value, const GUIContent& content, GUIStyle& style, bool toggle)
{
    InputEvent& event = *m_Event;
    // A button answers whether it was clicked, a toggle its new value.
    const bool clicked = toggle ? !value : true;
    const bool unchanged = toggle ? value : false;
    switch (GetTypeForControl(event, id))
    {
    case InputEvent::kMouseDown:
        if (guistate::RectContains(rect, event.mousePosition))
        {
            // Being hot lets the later drag and release reach this control even outside the clip.
            m_Counters->hotControl = id;
            event.type = InputEvent::kUsed;
        }
        break;
    case InputEvent::kMouseUp:
        if (m_Counters->hotControl == id)
        {
            // Released before the rect test, so letting go elsewhere cancels the click without
            // leaving the control hot.
            m_Counters->hotControl = 0;
            event.type = InputEvent::kUsed;
            if (guistate::RectContains(rect, event.mousePosition))
            {
                m_Changed = 1;
                return clicked;
            }
        }
        break;
    case InputEvent::kMouseDrag:
        if (m_Counters->hotControl == id)
            event.type = InputEvent::kUsed;
        break;
    case InputEvent::kKeyDown:
        // 32 is the space character, which acts as a click on the focused control.
        if (event.character == 32 && m_KeyboardControl == id)
        {
            event.type = InputEvent::kUsed;
            m_Changed = 1;
            return clicked;
        }
        break;
    case InputEvent::kRepaint:
    {
        GUIStyleContext context = MakeStyleContext();
        style.DrawWithControlID(context, rect, content, id, toggle && value);
        TakeStyleResults(context);
        break;
    }
    default: break;
    }
    return unchanged;
}

void GUIState::BeginClip(InputEvent& event)
{
    // Set before Begin so that the clip starts with this state's scale.
    m_Clip.pixelsPerPoint = m_PixelsPerPoint;
    GUIClip::Begin(m_Clip, event);
}

GUIStyleContext GUIState::MakeStyleContext() const
{
    GUIStyleContext context;
    // The clip and event are pointers into this state while the rest are copies, so the context is
    // for immediate use: SetEventPointer may free the event behind it.
    context.clip = &m_Clip;
    context.event = m_Event;
    context.color = m_Color;
    context.backgroundColor = m_BackgroundColor;
    context.contentColor = m_ContentColor;
    context.enabled = m_Enabled != 0;
    context.allowHover = m_Counters->hoverAllowed;
    context.hotControl = m_Counters->hotControl;
    context.keyboardControl = m_KeyboardControl;
    context.showKeyboardFocus = m_KeyboardFocusShown != 0;
    context.pixelsPerPoint = m_PixelsPerPoint;
    context.mouseUsed = m_MouseUsed != 0;
    return context;
}

void GUIState::TakeStyleResults(const GUIStyleContext& context)
{
    // Results are merged in, not copied over: a false flag or an empty tooltip leaves what an
    // earlier control set.
    if (context.mouseUsed)
        m_MouseUsed = 1;
    if (context.mouseTooltip.length > 0)
        m_MouseTooltip = std::make_unique<UTF16String>(context.mouseTooltip);
    if (context.keyboardTooltip.length > 0)
        m_KeyboardTooltip = std::make_unique<UTF16String>(context.keyboardTooltip);
}

void CreateGUIState()
{
    if (guistate::s_State == nullptr)
        guistate::s_State = new GUIState();
}

void DestroyGUIState()
{
    // The state goes before the counters it points to. The next GUIState makes new counters, so
    // IDs held from before mean nothing then.
    delete guistate::s_State;
    guistate::s_State = nullptr;
    delete guistate::s_Counters;
    guistate::s_Counters = nullptr;
}

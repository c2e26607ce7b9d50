// VelkaEngine.Event: the native record behind each managed event, the type
// rules of the GUI state, and the input event queue. Every call that reads
// or writes the object's record raises NullReferenceException "GetRef" when
// it has none; pointers from managed code must name a record the engine
// handed out (GUIEventRegistry), anything else raises the same.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "Runtime/IMGUI/Module/GUIEventRegistry.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace eventbindings
{
// Inline: the library is built position-independent, where a plain function
// may be replaced at load time and so is never inlined into the calls.
inline InputEvent** Slot(MonoObject* self) { return reinterpret_cast<InputEvent**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize); }

// Reads the slot without raising, so callers that accept an object without a record can test for
// null themselves. A null object and one with an empty slot give the same answer.
inline InputEvent* Peek(MonoObject* self) { return self != nullptr ? *Slot(self) : nullptr; }

inline InputEvent& Record(MonoObject* self)
{
    // RaiseNullException must not return here, as the pointer is dereferenced straight after. The
    // reference stays good while the object keeps its record; a Store on the same object may free
    // it.
    InputEvent* event = Peek(self);
    if (event == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *event;
}

// Replaces what the object holds; the old record loses the object's reference.
void Store(MonoObject* self, InputEvent* event)
{
    // self must not be null, and the caller hands over a reference it already holds on event;
    // nothing is retained here. The slot changes before the release, so it never names a freed
    // record. Storing the record the object already holds works when it was retained first: the
    // count goes from 1 to 2 and back to 1.
    InputEvent* old = *Slot(self);
    *Slot(self) = event;
    GUIEventRegistry::Release(old);
}

// The new record's single reference moves into the slot, and a second Init releases the first
// record. A null object creates nothing, as no slot could later release the record.
void Event_Init(MonoObject* self)
{
    if (self != nullptr)
        Store(self, GUIEventRegistry::Create());
}
// Emptying the slot makes a repeat call do nothing: it finds null, so the object's reference is
// dropped once.
void Event_Cleanup(MonoObject* self)
{
    if (self != nullptr && *Slot(self) != nullptr)
        Store(self, nullptr);
}
void Event_InitCopy(MonoObject* self, MonoObject* other)
{
    // The source is read before the target's slot changes, and Create copies it before Store
    // releases the old record, so an object can be initialised from itself.
    const InputEvent* source = Peek(other);
    if (source == nullptr)
    {
        // The target is emptied before the raise, so a failed copy leaves it without a record
        // instead of with its former one, and a later Cleanup finds nothing to release.
        if (self != nullptr)
            Store(self, nullptr);
        Scripting::RaiseNullException("GetRef");
    }
    if (self != nullptr)
        Store(self, GUIEventRegistry::Create(source));
}
void Event_InitPtr(MonoObject* self, void* pointer)
{
    // A null object stops the test before Retain, so no reference is taken that nothing would
    // drop. On failure the object's former record stays in place. On success the record is shared,
    // not copied: a write through one managed event shows in another one made from the same
    // pointer.
    InputEvent* event = static_cast<InputEvent*>(pointer);
    if (self == nullptr || !GUIEventRegistry::Retain(event))
        Scripting::RaiseNullException("GetRef");
    Store(self, event);
}

// Event.type reads the type straight from the record for the types no rule
// changes, and calls here for the others.
static_assert(offsetof(InputEvent, type) == 0, "the managed Event reads the type at the record's start");
int Event_get_rawType(MonoObject* self) { return Record(self).type; }
int Event_get_type(MonoObject* self)
{
    // The record is fetched first, so an object without one raises even when there is no GUI
    // state. Without a state the stored type is the answer.
    const InputEvent& event = Record(self);
    const GUIState* state = GetGUIStatePtr();
    return state != nullptr ? state->GetEventType(event) : event.type;
}
void Event_set_type(MonoObject* self, int type) { Record(self).type = type; }
int Event_GetTypeForControl(MonoObject* self, int controlID)
{
    const InputEvent& event = Record(self);
    const GUIState* state = GetGUIStatePtr();
    return state != nullptr ? state->GetTypeForControl(event, controlID) : event.type;
}
// Position and delta are separate fields: setting the position leaves the delta as it was.
void Event_INTERNAL_CALL_Internal_SetMousePosition(MonoObject* self, const Vector2f* value) { Record(self).mousePosition = *value; }
void Event_Internal_GetMousePosition(MonoObject* self, Vector2f* out) { *out = Record(self).mousePosition; }
void Event_INTERNAL_CALL_Internal_SetMouseDelta(MonoObject* self, const Vector2f* value) { Record(self).delta = *value; }
void Event_Internal_GetMouseDelta(MonoObject* self, Vector2f* out) { *out = Record(self).delta; }
int Event_get_button(MonoObject* self) { return Record(self).button; }
void Event_set_button(MonoObject* self, int value) { Record(self).button = value; }
int Event_get_modifiers(MonoObject* self) { return Record(self).modifiers; }
void Event_set_modifiers(MonoObject* self, int value) { Record(self).modifiers = value; }
float Event_get_pressure(MonoObject* self) { return Record(self).pressure; }
void Event_set_pressure(MonoObject* self, float value) { Record(self).pressure = value; }
int Event_get_clickCount(MonoObject* self) { return Record(self).clickCount; }
void Event_set_clickCount(MonoObject* self, int value) { Record(self).clickCount = value; }
uint16_t Event_get_character(MonoObject* self) { return Record(self).character; }
void Event_set_character(MonoObject* self, uint16_t value) { Record(self).character = value; }
MonoString* Event_get_commandName(MonoObject* self)
{
    const InputEvent& event = Record(self);
    return scripting_string_new(event.commandName != nullptr ? event.commandName : "");
}
// A null name leaves the event without one.
void Event_set_commandName(MonoObject* self, MonoString* name)
{
    // The record is fetched first, so a raise allocates nothing. The record owns its name and the
    // old one is released with free, so anything stored in commandName must come from malloc or
    // strdup. Null is stored as a null pointer and "" as a one-byte string, yet both read back as
    // "".
    InputEvent& event = Record(self);
    char* copy = name != nullptr ? strdup(scripting_cpp_string_for(name).c_str()) : nullptr;
    std::free(event.commandName);
    event.commandName = copy;
}
int Event_get_keyCode(MonoObject* self) { return Record(self).keyCode; }
// Just the low 16 bits are kept: 65537 is stored as 1, and -1 reads back as 65535.
void Event_set_keyCode(MonoObject* self, int value) { Record(self).keyCode = uint16_t(value); }
void Event_Internal_SetNativeEvent(void* pointer)
{
    InputEvent* event = static_cast<InputEvent*>(pointer);
    // Held across the hand-over, so a finalizer cannot free it in between.
    if (!GUIEventRegistry::Retain(event))
        Scripting::RaiseNullException("GetRef");
    // Without a state nothing is handed over, and the reference taken above is still returned.
    // With one, a record at count 1 goes to 2 by Retain, to 3 when the state takes its own
    // reference, and ends at 2 after the release below.
    if (GUIState* state = GetGUIStatePtr())
        state->SetEventPointer(event);
    GUIEventRegistry::Release(event);
}
// The former type is overwritten, so get_rawType also answers kUsed afterwards.
void Event_Use(MonoObject* self) { Record(self).type = InputEvent::kUsed; }
// The queue is given the record the object already has, so the object needs one beforehand.
// Without it the raise comes before PopEvent runs, and no event leaves the queue.
bool Event_PopEvent(MonoObject* outEvent) { return GetInputEventQueue().PopEvent(Record(outEvent)); }
int Event_GetEventCount() { return int(GetInputEventQueue().GetEventCount()); }
} // namespace eventbindings

// Each row pairs a managed method's full name with the function that answers it, so the name and
// the parameters must match the managed declaration. Rows are joined by backslashes, so a //
// comment inside the list would swallow the rows after it.
#define VELKA_EVENT_BINDINGS_LIST(X)                                                                                              \
    X("VelkaEngine.Event::Init", eventbindings::Event_Init)                                                                       \
    X("VelkaEngine.Event::Cleanup", eventbindings::Event_Cleanup)                                                                 \
    X("VelkaEngine.Event::InitCopy", eventbindings::Event_InitCopy)                                                               \
    X("VelkaEngine.Event::InitPtr", eventbindings::Event_InitPtr)                                                                 \
    X("VelkaEngine.Event::get_rawType", eventbindings::Event_get_rawType)                                                         \
    X("VelkaEngine.Event::get_type", eventbindings::Event_get_type)                                                               \
    X("VelkaEngine.Event::set_type", eventbindings::Event_set_type)                                                               \
    X("VelkaEngine.Event::GetTypeForControl", eventbindings::Event_GetTypeForControl)                                             \
    X("VelkaEngine.Event::INTERNAL_CALL_Internal_SetMousePosition", eventbindings::Event_INTERNAL_CALL_Internal_SetMousePosition) \
    X("VelkaEngine.Event::Internal_GetMousePosition", eventbindings::Event_Internal_GetMousePosition)                             \
    X("VelkaEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", eventbindings::Event_INTERNAL_CALL_Internal_SetMouseDelta)       \
    X("VelkaEngine.Event::Internal_GetMouseDelta", eventbindings::Event_Internal_GetMouseDelta)                                   \
    X("VelkaEngine.Event::get_button", eventbindings::Event_get_button)                                                           \
    X("VelkaEngine.Event::set_button", eventbindings::Event_set_button)                                                           \
    X("VelkaEngine.Event::get_modifiers", eventbindings::Event_get_modifiers)                                                     \
    X("VelkaEngine.Event::set_modifiers", eventbindings::Event_set_modifiers)                                                     \
    X("VelkaEngine.Event::get_pressure", eventbindings::Event_get_pressure)                                                       \
    X("VelkaEngine.Event::set_pressure", eventbindings::Event_set_pressure)                                                       \
    X("VelkaEngine.Event::get_clickCount", eventbindings::Event_get_clickCount)                                                   \
    X("VelkaEngine.Event::set_clickCount", eventbindings::Event_set_clickCount)                                                   \
    X("VelkaEngine.Event::get_character", eventbindings::Event_get_character)                                                     \
    X("VelkaEngine.Event::set_character", eventbindings::Event_set_character)                                                     \
    X("VelkaEngine.Event::get_commandName", eventbindings::Event_get_commandName)                                                 \
    X("VelkaEngine.Event::set_commandName", eventbindings::Event_set_commandName)                                                 \
    X("VelkaEngine.Event::get_keyCode", eventbindings::Event_get_keyCode)                                                         \
    X("VelkaEngine.Event::set_keyCode", eventbindings::Event_set_keyCode)                                                         \
    X("VelkaEngine.Event::Internal_SetNativeEvent", eventbindings::Event_Internal_SetNativeEvent)                                 \
    X("VelkaEngine.Event::Use", eventbindings::Event_Use)                                                                         \
    X("VelkaEngine.Event::PopEvent", eventbindings::Event_PopEvent)                                                               \
    X("VelkaEngine.Event::GetEventCount", eventbindings::Event_GetEventCount)
VELKA_INTERNAL_CALL_TABLE(kEventBindings, VELKA_EVENT_BINDINGS_LIST)
#undef VELKA_EVENT_BINDINGS_LIST

void RegisterEventBindings() { RegisterInternalCallTable(kEventBindings); }

#include "Runtime/Mono/InputBindings.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/RawInput.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace inputbindings
{
// Without a loaded manager every query reads as nothing pressed.
InputManager* Manager() { return GetInputManagerPtr(); }

int CheckedKey(int code)
{
    if (code < 0 || code >= kKeyCodeCount)
        Scripting::RaiseArgumentException("Invalid KeyCode enum.");
    return code;
}

int NamedKey(ICallString name)
{
    const VelkaStr text = name.AsUTF8();
    const int code = StringToKey(text);
    if (code == 0)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
    return code;
}

int MouseKey(int button)
{
    if (button < 0 || button > 6)
        Scripting::RaiseArgumentException("Invalid mouse button index.");
    return kFirstMouseButtonKey + button;
}

bool KeyHeld(int code) { return code != 0 && Manager() != nullptr && Manager()->GetKey(code); }
bool KeyDown(int code) { return code != 0 && Manager() != nullptr && Manager()->GetKeyDown(code); }
bool KeyUp(int code) { return code != 0 && Manager() != nullptr && Manager()->GetKeyUp(code); }

bool Input_GetKeyInt(int code) { return KeyHeld(CheckedKey(code)); }
bool Input_GetKeyDownInt(int code) { return KeyDown(CheckedKey(code)); }
bool Input_GetKeyUpInt(int code) { return KeyUp(CheckedKey(code)); }
bool Input_GetKeyString(ICallString name) { return KeyHeld(NamedKey(name)); }
bool Input_GetKeyDownString(ICallString name) { return KeyDown(NamedKey(name)); }
bool Input_GetKeyUpString(ICallString name) { return KeyUp(NamedKey(name)); }
bool Input_GetMouseButton(int button) { return KeyHeld(MouseKey(button)); }
bool Input_GetMouseButtonDown(int button) { return KeyDown(MouseKey(button)); }
bool Input_GetMouseButtonUp(int button) { return KeyUp(MouseKey(button)); }

float Input_GetAxis(ICallString name) { return Manager() != nullptr ? Manager()->GetAxis(name.AsUTF8()) : 0.0f; }
float Input_GetAxisRaw(ICallString name) { return Manager() != nullptr ? Manager()->GetAxisRaw(name.AsUTF8()) : 0.0f; }
bool Input_GetButton(ICallString name) { return Manager() != nullptr && Manager()->GetButton(name.AsUTF8()); }
bool Input_GetButtonDown(ICallString name) { return Manager() != nullptr && Manager()->GetButtonDown(name.AsUTF8()); }
bool Input_GetButtonUp(ICallString name) { return Manager() != nullptr && Manager()->GetButtonUp(name.AsUTF8()); }
bool Input_get_anyKey() { return Manager() != nullptr && Manager()->GetAnyKey(); }
bool Input_get_anyKeyDown() { return Manager() != nullptr && Manager()->GetAnyKeyDown(); }

void Input_INTERNAL_get_mousePosition(Vector3f* out)
{
    const Vector2f p = Manager() != nullptr ? Manager()->mousePosition : Vector2f(0.0f, 0.0f);
    *out = Vector3f(p.x, p.y, 0.0f);
}
void Input_INTERNAL_get_mouseScrollDelta(Vector2f* out)
{
    *out = Manager() != nullptr ? Manager()->mouseScrollDelta : Vector2f(0.0f, 0.0f);
}
MonoString* Input_get_inputString()
{
    return scripting_string_from_engine_string(Manager() != nullptr ? Manager()->inputString : VelkaStr());
}
MonoString* Input_get_compositionString()
{
    return scripting_string_from_engine_string(Manager() != nullptr ? Manager()->compositionString : VelkaStr());
}
bool Input_get_simulateMouseWithTouches() { return Manager() != nullptr && Manager()->simulateMouseWithTouches; }
void Input_set_simulateMouseWithTouches(bool value)
{
    if (Manager() != nullptr)
        Manager()->simulateMouseWithTouches = value;
}
bool Input_get_eatKeyPressOnTextFieldFocus() { return Manager() != nullptr && Manager()->eatKeyPressOnTextFieldFocus; }
void Input_set_eatKeyPressOnTextFieldFocus(bool value)
{
    if (Manager() != nullptr)
        Manager()->eatKeyPressOnTextFieldFocus = value;
}
int Input_get_imeCompositionMode() { return Manager() != nullptr ? Manager()->imeCompositionMode : 0; }
void Input_set_imeCompositionMode(int value)
{
    if (Manager() != nullptr)
        Manager()->imeCompositionMode = value;
}
bool Input_get_imeIsSelected() { return Manager() != nullptr && Manager()->imeIsSelected; }
void Input_INTERNAL_get_compositionCursorPos(Vector2f* out)
{
    *out = Manager() != nullptr ? Manager()->compositionCursorPos : Vector2f(0.0f, 0.0f);
}
void Input_INTERNAL_set_compositionCursorPos(const Vector2f* value)
{
    if (Manager() != nullptr)
        Manager()->compositionCursorPos = *value;
}
void Input_ResetInputAxes() { ResetInput(); }
bool Input_get_mousePresent() { return IsInputInitialized(); }

MonoArray* Input_GetJoystickNames()
{
    std::vector<VelkaStr> names;
    GetJoystickNames(names);
    const CommonScriptingClasses* classes = GetCommonScriptingClassesPtr();
    MonoClass* stringClass = classes != nullptr && classes->String != nullptr ? classes->String : monoapi::mono_get_string_class();
    MonoArray* array = scripting_array_new(stringClass, int(sizeof(MonoString*)), int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        scripting_array_set_object(array, int(i), reinterpret_cast<MonoObject*>(scripting_string_from_engine_string(names[i])));
    return array;
}

int Input_get_touchCount() { return GetRawInput() != nullptr ? GetRawInput()->GetTouchTracker().GetTouchCount() : 0; }

void Input_GetTouch(int index, Touch* out)
{
    if (index < 0 || index >= Input_get_touchCount())
        Scripting::RaiseArgumentException("Index out of bounds.");
    if (!GetRawInput()->GetTouchTracker().GetTouch(index, *out))
        Scripting::RaiseMonoException("Internal error.");
}

bool Input_get_multiTouchEnabled() { return GetRawInput() != nullptr && GetRawInput()->GetTouchTracker().IsMultiTouchEnabled(); }
void Input_set_multiTouchEnabled(bool value)
{
    if (GetRawInput() != nullptr)
        GetRawInput()->GetTouchTracker().SetMultiTouchEnabled(value);
}

// The sensors this platform does not have.
bool Input_False() { return false; }
int Input_Zero() { return 0; }
void Input_IgnoreBool(bool) {}
void Input_ZeroVector3(Vector3f* out) { *out = Vector3f(0.0f, 0.0f, 0.0f); }
// An acceleration event: a vector and a time step.
struct AccelerationEventRecord
{
    Vector3f acceleration;
    float deltaTime;
};
AccelerationEventRecord Input_GetAccelerationEvent(int) { Scripting::RaiseArgumentException("Index out of bounds."); }
void Gyroscope_ZeroVector(int, Vector3f* out) { *out = Vector3f(0.0f, 0.0f, 0.0f); }
void Gyroscope_Attitude(int, Quaternionf* out) { *out = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
bool Gyroscope_GetEnabled(int) { return false; }
void Gyroscope_SetEnabled(int, bool) {}
float Gyroscope_GetUpdateInterval(int) { return 0.0f; }
void Gyroscope_SetUpdateInterval(int, float) {}
bool LocationService_get_isEnabledByUser() { return true; }
void LocationService_Nothing() {}

// A location record: four 8-byte values.
struct LocationRecord
{
    double values[4];
};
static_assert(sizeof(LocationRecord) == 32);

LocationRecord LocationService_get_lastData(MonoObject*)
{
    printf_console("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    LocationRecord record;
    std::memset(&record, 0, sizeof(record));
    return record;
}
float Compass_Zero() { return 0.0f; }
double Compass_Timestamp() { return 0.0; }

bool GUIUtility_get_textFieldInput() { return Manager() != nullptr && Manager()->textFieldInput; }
void GUIUtility_set_textFieldInput(bool value)
{
    if (Manager() != nullptr)
        Manager()->textFieldInput = value;
}

void Application_CancelQuit()
{
    if (Manager() != nullptr)
        Manager()->quitRequested = false;
}

// The native event behind a managed Event: its first field.
InputEvent* EventRecord(MonoObject* event)
{
    InputEvent* record =
        event != nullptr ? *reinterpret_cast<InputEvent**>(reinterpret_cast<char*>(event) + kMonoObjectHeaderSize) : nullptr;
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    return record;
}

void* Event_Init() { return new InputEvent(); }
void Event_Cleanup(MonoObject* self)
{
    if (self == nullptr)
        return;
    InputEvent** slot = reinterpret_cast<InputEvent**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
    delete *slot;
    *slot = nullptr;
}
int Event_get_type(MonoObject* self) { return EventRecord(self)->type; }
void Event_set_type(MonoObject* self, int type) { EventRecord(self)->type = type; }
int Event_get_button(MonoObject* self) { return EventRecord(self)->button; }
int Event_get_modifiers(MonoObject* self) { return EventRecord(self)->modifiers; }
int Event_get_clickCount(MonoObject* self) { return EventRecord(self)->clickCount; }
uint16_t Event_get_character(MonoObject* self) { return EventRecord(self)->character; }
int Event_get_keyCode(MonoObject* self) { return EventRecord(self)->keyCode; }
float Event_get_pressure(MonoObject* self) { return EventRecord(self)->pressure; }
void Event_Internal_GetMousePosition(MonoObject* self, Vector2f* out) { *out = EventRecord(self)->mousePosition; }
void Event_Internal_GetMouseDelta(MonoObject* self, Vector2f* out) { *out = EventRecord(self)->delta; }
void Event_Use(MonoObject* self) { EventRecord(self)->type = InputEvent::kUsed; }
bool Event_PopEvent(MonoObject* event) { return GetInputEventQueue().PopEvent(*EventRecord(event)); }
int Event_GetEventCount() { return int(GetInputEventQueue().GetEventCount()); }
} // namespace inputbindings

void RegisterInputInternalCalls()
{
    using namespace inputbindings;
    RegisterInternalCall("VelkaEngine.Input::GetKeyInt", &Input_GetKeyInt);
    RegisterInternalCall("VelkaEngine.Input::GetKeyDownInt", &Input_GetKeyDownInt);
    RegisterInternalCall("VelkaEngine.Input::GetKeyUpInt", &Input_GetKeyUpInt);
    RegisterInternalCall("VelkaEngine.Input::GetKeyString", &Input_GetKeyString);
    RegisterInternalCall("VelkaEngine.Input::GetKeyDownString", &Input_GetKeyDownString);
    RegisterInternalCall("VelkaEngine.Input::GetKeyUpString", &Input_GetKeyUpString);
    RegisterInternalCall("VelkaEngine.Input::GetMouseButton", &Input_GetMouseButton);
    RegisterInternalCall("VelkaEngine.Input::GetMouseButtonDown", &Input_GetMouseButtonDown);
    RegisterInternalCall("VelkaEngine.Input::GetMouseButtonUp", &Input_GetMouseButtonUp);
    RegisterInternalCall("VelkaEngine.Input::GetAxis", &Input_GetAxis);
    RegisterInternalCall("VelkaEngine.Input::GetAxisRaw", &Input_GetAxisRaw);
    RegisterInternalCall("VelkaEngine.Input::GetButton", &Input_GetButton);
    RegisterInternalCall("VelkaEngine.Input::GetButtonDown", &Input_GetButtonDown);
    RegisterInternalCall("VelkaEngine.Input::GetButtonUp", &Input_GetButtonUp);
    RegisterInternalCall("VelkaEngine.Input::get_anyKey", &Input_get_anyKey);
    RegisterInternalCall("VelkaEngine.Input::get_anyKeyDown", &Input_get_anyKeyDown);
    RegisterInternalCall("VelkaEngine.Input::INTERNAL_get_mousePosition", &Input_INTERNAL_get_mousePosition);
    RegisterInternalCall("VelkaEngine.Input::INTERNAL_get_mouseScrollDelta", &Input_INTERNAL_get_mouseScrollDelta);
    RegisterInternalCall("VelkaEngine.Input::get_inputString", &Input_get_inputString);
    RegisterInternalCall("VelkaEngine.Input::get_compositionString", &Input_get_compositionString);
    RegisterInternalCall("VelkaEngine.Input::get_simulateMouseWithTouches", &Input_get_simulateMouseWithTouches);
    RegisterInternalCall("VelkaEngine.Input::set_simulateMouseWithTouches", &Input_set_simulateMouseWithTouches);
    RegisterInternalCall("VelkaEngine.Input::get_eatKeyPressOnTextFieldFocus", &Input_get_eatKeyPressOnTextFieldFocus);
    RegisterInternalCall("VelkaEngine.Input::set_eatKeyPressOnTextFieldFocus", &Input_set_eatKeyPressOnTextFieldFocus);
    RegisterInternalCall("VelkaEngine.Input::get_imeCompositionMode", &Input_get_imeCompositionMode);
    RegisterInternalCall("VelkaEngine.Input::set_imeCompositionMode", &Input_set_imeCompositionMode);
    RegisterInternalCall("VelkaEngine.Input::get_imeIsSelected", &Input_get_imeIsSelected);
    RegisterInternalCall("VelkaEngine.Input::INTERNAL_get_compositionCursorPos", &Input_INTERNAL_get_compositionCursorPos);
    RegisterInternalCall("VelkaEngine.Input::INTERNAL_set_compositionCursorPos", &Input_INTERNAL_set_compositionCursorPos);
    RegisterInternalCall("VelkaEngine.Input::ResetInputAxes", &Input_ResetInputAxes);
    RegisterInternalCall("VelkaEngine.Input::get_mousePresent", &Input_get_mousePresent);
    RegisterInternalCall("VelkaEngine.Input::GetJoystickNames", &Input_GetJoystickNames);
    RegisterInternalCall("VelkaEngine.Input::get_touchCount", &Input_get_touchCount);
    RegisterInternalCall("VelkaEngine.Input::GetTouch", &Input_GetTouch);
    RegisterInternalCall("VelkaEngine.Input::get_multiTouchEnabled", &Input_get_multiTouchEnabled);
    RegisterInternalCall("VelkaEngine.Input::set_multiTouchEnabled", &Input_set_multiTouchEnabled);
    RegisterInternalCall("VelkaEngine.Input::mainGyroIndex_Internal", &Input_Zero);
    RegisterInternalCall("VelkaEngine.Input::get_compensateSensors", &Input_False);
    RegisterInternalCall("VelkaEngine.Input::set_compensateSensors", &Input_IgnoreBool);
    RegisterInternalCall("VelkaEngine.Input::get_isGyroAvailable", &Input_False);
    RegisterInternalCall("VelkaEngine.Input::INTERNAL_get_acceleration", &Input_ZeroVector3);
    RegisterInternalCall("VelkaEngine.Input::GetAccelerationEvent", &Input_GetAccelerationEvent);
    RegisterInternalCall("VelkaEngine.Input::get_accelerationEventCount", &Input_Zero);
    RegisterInternalCall("VelkaEngine.Input::get_touchPressureSupported", &Input_False);
    RegisterInternalCall("VelkaEngine.Input::get_stylusTouchSupported", &Input_False);
    RegisterInternalCall("VelkaEngine.Input::get_deviceOrientation", &Input_Zero);
    for (const char* name : {"VelkaEngine.Gyroscope::rotationRate_Internal", "VelkaEngine.Gyroscope::rotationRateUnbiased_Internal",
                             "VelkaEngine.Gyroscope::gravity_Internal", "VelkaEngine.Gyroscope::userAcceleration_Internal"})
        RegisterInternalCall(name, &Gyroscope_ZeroVector);
    RegisterInternalCall("VelkaEngine.Gyroscope::attitude_Internal", &Gyroscope_Attitude);
    RegisterInternalCall("VelkaEngine.Gyroscope::getEnabled_Internal", &Gyroscope_GetEnabled);
    RegisterInternalCall("VelkaEngine.Gyroscope::setEnabled_Internal", &Gyroscope_SetEnabled);
    RegisterInternalCall("VelkaEngine.Gyroscope::getUpdateInterval_Internal", &Gyroscope_GetUpdateInterval);
    RegisterInternalCall("VelkaEngine.Gyroscope::setUpdateInterval_Internal", &Gyroscope_SetUpdateInterval);
    RegisterInternalCall("VelkaEngine.LocationService::get_isEnabledByUser", &LocationService_get_isEnabledByUser);
    RegisterInternalCall("VelkaEngine.LocationService::get_status", &Input_Zero);
    RegisterInternalCall("VelkaEngine.LocationService::get_lastData", &LocationService_get_lastData);
    RegisterInternalCall("VelkaEngine.LocationService::Start", &LocationService_Nothing);
    RegisterInternalCall("VelkaEngine.LocationService::Stop", &LocationService_Nothing);
    RegisterInternalCall("VelkaEngine.Compass::get_magneticHeading", &Compass_Zero);
    RegisterInternalCall("VelkaEngine.Compass::get_trueHeading", &Compass_Zero);
    RegisterInternalCall("VelkaEngine.Compass::get_headingAccuracy", &Compass_Zero);
    RegisterInternalCall("VelkaEngine.Compass::INTERNAL_get_rawVector", &Input_ZeroVector3);
    RegisterInternalCall("VelkaEngine.Compass::get_timestamp", &Compass_Timestamp);
    RegisterInternalCall("VelkaEngine.Compass::get_enabled", &Input_False);
    RegisterInternalCall("VelkaEngine.Compass::set_enabled", &Input_IgnoreBool);
    RegisterInternalCall("VelkaEngine.GUIUtility::get_textFieldInput", &GUIUtility_get_textFieldInput);
    RegisterInternalCall("VelkaEngine.GUIUtility::set_textFieldInput", &GUIUtility_set_textFieldInput);
    RegisterInternalCall("VelkaEngine.Application::CancelQuit", &Application_CancelQuit);
    RegisterInternalCall("VelkaEngine.Event::Init", &Event_Init);
    RegisterInternalCall("VelkaEngine.Event::Cleanup", &Event_Cleanup);
    RegisterInternalCall("VelkaEngine.Event::get_type", &Event_get_type);
    RegisterInternalCall("VelkaEngine.Event::get_rawType", &Event_get_type);
    RegisterInternalCall("VelkaEngine.Event::set_type", &Event_set_type);
    RegisterInternalCall("VelkaEngine.Event::get_button", &Event_get_button);
    RegisterInternalCall("VelkaEngine.Event::get_modifiers", &Event_get_modifiers);
    RegisterInternalCall("VelkaEngine.Event::get_clickCount", &Event_get_clickCount);
    RegisterInternalCall("VelkaEngine.Event::get_character", &Event_get_character);
    RegisterInternalCall("VelkaEngine.Event::get_keyCode", &Event_get_keyCode);
    RegisterInternalCall("VelkaEngine.Event::get_pressure", &Event_get_pressure);
    RegisterInternalCall("VelkaEngine.Event::Internal_GetMousePosition", &Event_Internal_GetMousePosition);
    RegisterInternalCall("VelkaEngine.Event::Internal_GetMouseDelta", &Event_Internal_GetMouseDelta);
    RegisterInternalCall("VelkaEngine.Event::Use", &Event_Use);
    RegisterInternalCall("VelkaEngine.Event::PopEvent", &Event_PopEvent);
    RegisterInternalCall("VelkaEngine.Event::GetEventCount", &Event_GetEventCount);
}

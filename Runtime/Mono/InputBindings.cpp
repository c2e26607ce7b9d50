#include "Runtime/Mono/InputBindings.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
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

void Application_CancelQuit()
{
    if (Manager() != nullptr)
        Manager()->quitRequested = false;
}

} // namespace inputbindings

#define VELKA_INPUT_BINDINGS_LIST(X)                                                                                  \
    X("VelkaEngine.Input::GetKeyInt", inputbindings::Input_GetKeyInt)                                                 \
    X("VelkaEngine.Input::GetKeyDownInt", inputbindings::Input_GetKeyDownInt)                                         \
    X("VelkaEngine.Input::GetKeyUpInt", inputbindings::Input_GetKeyUpInt)                                             \
    X("VelkaEngine.Input::GetKeyString", inputbindings::Input_GetKeyString)                                           \
    X("VelkaEngine.Input::GetKeyDownString", inputbindings::Input_GetKeyDownString)                                   \
    X("VelkaEngine.Input::GetKeyUpString", inputbindings::Input_GetKeyUpString)                                       \
    X("VelkaEngine.Input::GetMouseButton", inputbindings::Input_GetMouseButton)                                       \
    X("VelkaEngine.Input::GetMouseButtonDown", inputbindings::Input_GetMouseButtonDown)                               \
    X("VelkaEngine.Input::GetMouseButtonUp", inputbindings::Input_GetMouseButtonUp)                                   \
    X("VelkaEngine.Input::GetAxis", inputbindings::Input_GetAxis)                                                     \
    X("VelkaEngine.Input::GetAxisRaw", inputbindings::Input_GetAxisRaw)                                               \
    X("VelkaEngine.Input::GetButton", inputbindings::Input_GetButton)                                                 \
    X("VelkaEngine.Input::GetButtonDown", inputbindings::Input_GetButtonDown)                                         \
    X("VelkaEngine.Input::GetButtonUp", inputbindings::Input_GetButtonUp)                                             \
    X("VelkaEngine.Input::get_anyKey", inputbindings::Input_get_anyKey)                                               \
    X("VelkaEngine.Input::get_anyKeyDown", inputbindings::Input_get_anyKeyDown)                                       \
    X("VelkaEngine.Input::INTERNAL_get_mousePosition", inputbindings::Input_INTERNAL_get_mousePosition)               \
    X("VelkaEngine.Input::INTERNAL_get_mouseScrollDelta", inputbindings::Input_INTERNAL_get_mouseScrollDelta)         \
    X("VelkaEngine.Input::get_inputString", inputbindings::Input_get_inputString)                                     \
    X("VelkaEngine.Input::get_compositionString", inputbindings::Input_get_compositionString)                         \
    X("VelkaEngine.Input::get_simulateMouseWithTouches", inputbindings::Input_get_simulateMouseWithTouches)           \
    X("VelkaEngine.Input::set_simulateMouseWithTouches", inputbindings::Input_set_simulateMouseWithTouches)           \
    X("VelkaEngine.Input::get_eatKeyPressOnTextFieldFocus", inputbindings::Input_get_eatKeyPressOnTextFieldFocus)     \
    X("VelkaEngine.Input::set_eatKeyPressOnTextFieldFocus", inputbindings::Input_set_eatKeyPressOnTextFieldFocus)     \
    X("VelkaEngine.Input::get_imeCompositionMode", inputbindings::Input_get_imeCompositionMode)                       \
    X("VelkaEngine.Input::set_imeCompositionMode", inputbindings::Input_set_imeCompositionMode)                       \
    X("VelkaEngine.Input::get_imeIsSelected", inputbindings::Input_get_imeIsSelected)                                 \
    X("VelkaEngine.Input::INTERNAL_get_compositionCursorPos", inputbindings::Input_INTERNAL_get_compositionCursorPos) \
    X("VelkaEngine.Input::INTERNAL_set_compositionCursorPos", inputbindings::Input_INTERNAL_set_compositionCursorPos) \
    X("VelkaEngine.Input::ResetInputAxes", inputbindings::Input_ResetInputAxes)                                       \
    X("VelkaEngine.Input::get_mousePresent", inputbindings::Input_get_mousePresent)                                   \
    X("VelkaEngine.Input::GetJoystickNames", inputbindings::Input_GetJoystickNames)                                   \
    X("VelkaEngine.Input::get_touchCount", inputbindings::Input_get_touchCount)                                       \
    X("VelkaEngine.Input::GetTouch", inputbindings::Input_GetTouch)                                                   \
    X("VelkaEngine.Input::get_multiTouchEnabled", inputbindings::Input_get_multiTouchEnabled)                         \
    X("VelkaEngine.Input::set_multiTouchEnabled", inputbindings::Input_set_multiTouchEnabled)                         \
    X("VelkaEngine.Input::mainGyroIndex_Internal", inputbindings::Input_Zero)                                         \
    X("VelkaEngine.Input::get_compensateSensors", inputbindings::Input_False)                                         \
    X("VelkaEngine.Input::set_compensateSensors", inputbindings::Input_IgnoreBool)                                    \
    X("VelkaEngine.Input::get_isGyroAvailable", inputbindings::Input_False)                                           \
    X("VelkaEngine.Input::INTERNAL_get_acceleration", inputbindings::Input_ZeroVector3)                               \
    X("VelkaEngine.Input::GetAccelerationEvent", inputbindings::Input_GetAccelerationEvent)                           \
    X("VelkaEngine.Input::get_accelerationEventCount", inputbindings::Input_Zero)                                     \
    X("VelkaEngine.Input::get_touchPressureSupported", inputbindings::Input_False)                                    \
    X("VelkaEngine.Input::get_stylusTouchSupported", inputbindings::Input_False)                                      \
    X("VelkaEngine.Input::get_deviceOrientation", inputbindings::Input_Zero)                                          \
    X("VelkaEngine.Gyroscope::attitude_Internal", inputbindings::Gyroscope_Attitude)                                  \
    X("VelkaEngine.Gyroscope::getEnabled_Internal", inputbindings::Gyroscope_GetEnabled)                              \
    X("VelkaEngine.Gyroscope::setEnabled_Internal", inputbindings::Gyroscope_SetEnabled)                              \
    X("VelkaEngine.Gyroscope::getUpdateInterval_Internal", inputbindings::Gyroscope_GetUpdateInterval)                \
    X("VelkaEngine.Gyroscope::setUpdateInterval_Internal", inputbindings::Gyroscope_SetUpdateInterval)                \
    X("VelkaEngine.LocationService::get_isEnabledByUser", inputbindings::LocationService_get_isEnabledByUser)         \
    X("VelkaEngine.LocationService::get_status", inputbindings::Input_Zero)                                           \
    X("VelkaEngine.LocationService::get_lastData", inputbindings::LocationService_get_lastData)                       \
    X("VelkaEngine.LocationService::Start", inputbindings::LocationService_Nothing)                                   \
    X("VelkaEngine.LocationService::Stop", inputbindings::LocationService_Nothing)                                    \
    X("VelkaEngine.Compass::get_magneticHeading", inputbindings::Compass_Zero)                                        \
    X("VelkaEngine.Compass::get_trueHeading", inputbindings::Compass_Zero)                                            \
    X("VelkaEngine.Compass::get_headingAccuracy", inputbindings::Compass_Zero)                                        \
    X("VelkaEngine.Compass::INTERNAL_get_rawVector", inputbindings::Input_ZeroVector3)                                \
    X("VelkaEngine.Compass::get_timestamp", inputbindings::Compass_Timestamp)                                         \
    X("VelkaEngine.Compass::get_enabled", inputbindings::Input_False)                                                 \
    X("VelkaEngine.Compass::set_enabled", inputbindings::Input_IgnoreBool)                                            \
    X("VelkaEngine.Gyroscope::rotationRate_Internal", inputbindings::Gyroscope_ZeroVector)                            \
    X("VelkaEngine.Gyroscope::rotationRateUnbiased_Internal", inputbindings::Gyroscope_ZeroVector)                    \
    X("VelkaEngine.Gyroscope::gravity_Internal", inputbindings::Gyroscope_ZeroVector)                                 \
    X("VelkaEngine.Gyroscope::userAcceleration_Internal", inputbindings::Gyroscope_ZeroVector)
VELKA_INTERNAL_CALL_TABLE(kInputBindings, VELKA_INPUT_BINDINGS_LIST)
#undef VELKA_INPUT_BINDINGS_LIST

#define VELKA_INPUT_APPLICATION_BINDINGS_LIST(X) X("VelkaEngine.Application::CancelQuit", inputbindings::Application_CancelQuit)
VELKA_INTERNAL_CALL_TABLE(kInputApplicationBindings, VELKA_INPUT_APPLICATION_BINDINGS_LIST)
#undef VELKA_INPUT_APPLICATION_BINDINGS_LIST

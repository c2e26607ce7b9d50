/*
 * Registers native functions under the managed names for creating and cleaning up GUIStyle and
 * RectOffset values and for reading a style's name. The creation and cleanup calls are instances
 * of the shared wrapper templates, so only the name getter has code here.
 */
#include "Runtime/Mono/Fixtures/StyleValueCalls.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace stylevaluecalls
{
MonoString* GetName(MonoObject* self)
{
    const GUIStyle* style = self != nullptr ? WrapperNativeSlot<GUIStyle>(self) : nullptr;
    // A null object and an object without a native style end the same way. Raising does not
    // return, which is why the style can be dereferenced below.
    if (style == nullptr)
        Scripting::RaiseNullException("GetRef");
    return scripting_string_new(style->name.c_str());
}
} // namespace stylevaluecalls

void RegisterStyleValueCallsForTests()
{
    using namespace stylevaluecalls;
    RegisterInternalCall("VelkaEngine.GUIStyle::Init", reinterpret_cast<const void*>(&InitWrapperNativeValue<GUIStyle>));
    RegisterInternalCall("VelkaEngine.GUIStyle::Cleanup", reinterpret_cast<const void*>(&CleanupWrapperNativeValue<GUIStyle>));
    RegisterInternalCall("VelkaEngine.GUIStyle::get_name", reinterpret_cast<const void*>(&GetName));
    RegisterInternalCall("VelkaEngine.RectOffset::Init", reinterpret_cast<const void*>(&InitWrapperNativeValue<RectOffset>));
    RegisterInternalCall("VelkaEngine.RectOffset::Cleanup", reinterpret_cast<const void*>(&CleanupWrapperNativeValue<RectOffset>));
}

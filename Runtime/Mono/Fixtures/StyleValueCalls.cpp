#include "Runtime/Mono/Fixtures/StyleValueCalls.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace stylevaluecalls
{
template<class T>
T*& Slot(MonoObject* self)
{
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize);
}

template<class T>
void Init(MonoObject* self)
{
    if (self == nullptr)
        return;
    T*& slot = Slot<T>(self);
    if (slot != nullptr)
        VELKA_DELETE(slot, kMemMono);
    slot = VELKA_NEW(T, kMemMono)();
}

template<class T>
void Cleanup(MonoObject* self)
{
    if (self == nullptr)
        return;
    T*& slot = Slot<T>(self);
    if (slot != nullptr)
        VELKA_DELETE(slot, kMemMono);
    slot = nullptr;
}

MonoString* GetName(MonoObject* self)
{
    const GUIStyle* style = self != nullptr ? Slot<GUIStyle>(self) : nullptr;
    if (style == nullptr)
        Scripting::RaiseNullException("GetRef");
    return scripting_string_new(style->name.c_str());
}
} // namespace stylevaluecalls

void RegisterStyleValueCallsForTests()
{
    using namespace stylevaluecalls;
    RegisterInternalCall("VelkaEngine.GUIStyle::Init", reinterpret_cast<const void*>(&Init<GUIStyle>));
    RegisterInternalCall("VelkaEngine.GUIStyle::Cleanup", reinterpret_cast<const void*>(&Cleanup<GUIStyle>));
    RegisterInternalCall("VelkaEngine.GUIStyle::get_name", reinterpret_cast<const void*>(&GetName));
    RegisterInternalCall("VelkaEngine.RectOffset::Init", reinterpret_cast<const void*>(&Init<RectOffset>));
    RegisterInternalCall("VelkaEngine.RectOffset::Cleanup", reinterpret_cast<const void*>(&Cleanup<RectOffset>));
}

#pragma once
// The native pointer a managed object of a non-engine-object class keeps in
// its field "m_Ptr" (command buffers, compute buffers, requests, bit
// streams), found by name on the object's class and looked up again when
// another class comes. Main thread only, like the bindings that use it.
#include "Runtime/Mono/ScriptingAPI.h"

template<class T>
T*& ScriptingPointerField(MonoObject* self)
{
    static MonoClass* s_Class = nullptr;
    static int s_Offset = -1;
    MonoClass* klass = scripting_object_get_class(self);
    if (klass != s_Class)
    {
        MonoClassField* field = scripting_class_get_field_from_name(klass, "m_Ptr");
        s_Offset = field != nullptr ? scripting_field_get_offset(field) : -1;
        s_Class = klass;
    }
    return *reinterpret_cast<T**>(reinterpret_cast<char*>(self) + s_Offset);
}

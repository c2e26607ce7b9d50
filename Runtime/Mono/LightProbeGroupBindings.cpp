/*
 * Answers the probe position property of a light probe group without storing anything: the getter
 * builds an empty array, the setter drops its argument, and both first check the group.
 */
#include "Runtime/Mono/LightProbeGroupBindings.h"

#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
MonoArray* LightProbeGroup_get_probePositions(MonoObject* self)
{
    // Called only for its check; the native object is not used.
    Scripting::GetNativeOrRaise<Object>(self);
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    MonoClass* vector3 = common != nullptr ? common->Vector3 : nullptr;
    // Before the scripting manager's table is filled, from the engine assembly.
    if (vector3 == nullptr && GetScriptingEngineImage() != nullptr)
        vector3 = scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine", "Vector3");
    // Null is returned only when neither source gave the Vector3 class, since an array needs its
    // element class.
    return vector3 != nullptr ? scripting_array_new(vector3, int(sizeof(Vector3f)), 0) : nullptr;
}

// The array is not looked at, so even a null one is accepted.
void LightProbeGroup_set_probePositions(MonoObject* self, MonoArray*) { Scripting::GetNativeOrRaise<Object>(self); }
} // namespace

#define VELKA_LIGHT_PROBE_GROUP_BINDINGS_LIST(X)                                             \
    X("VelkaEngine.LightProbeGroup::get_probePositions", LightProbeGroup_get_probePositions) \
    X("VelkaEngine.LightProbeGroup::set_probePositions", LightProbeGroup_set_probePositions)
VELKA_INTERNAL_CALL_TABLE(kLightProbeGroupBindings, VELKA_LIGHT_PROBE_GROUP_BINDINGS_LIST)
#undef VELKA_LIGHT_PROBE_GROUP_BINDINGS_LIST

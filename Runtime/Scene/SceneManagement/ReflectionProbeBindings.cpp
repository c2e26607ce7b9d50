#include "Runtime/Scene/SceneManagement/ReflectionProbeBindings.h"

#include <cstring>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeSelection.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// The managed VelkaEngine.Rendering.ReflectionProbeBlendInfo.
struct ManagedProbeBlendInfo
{
    int probeInstanceID;
    float weight;
};

ReflectionProbe* ProbeOf(MonoObject* self) { return Scripting::GetNativeOrRaise<ReflectionProbe>(self); }

int ReflectionProbe_RenderProbe(MonoObject* self, MonoObject* target)
{
    ReflectionProbe* probe = ProbeOf(self);
    RenderTexture* texture = target != nullptr ? Scripting::GetNativeOrRaise<RenderTexture>(target) : nullptr;
    return probe->RenderProbe(texture);
}
bool ReflectionProbe_IsFinishedRendering(MonoObject* self, int renderID) { return ProbeOf(self)->IsFinishedRendering(renderID); }
MonoObject* ReflectionProbe_Get_texture(MonoObject* self) { return Scripting::ScriptingWrapperFor(ProbeOf(self)->GetTexture()); }

// The common table's once the scripting manager filled it; before that (a
// runtime without the manager) the engine assembly's, found through the
// renderer's own class.
MonoClass* BlendInfoClass(MonoObject* rendererWrapper)
{
    const CommonScriptingClasses* common = GetCommonScriptingClassesPtr();
    if (common != nullptr && common->ReflectionProbeBlendInfo != nullptr)
        return common->ReflectionProbeBlendInfo;
    MonoImage* engine = scripting_class_get_image(scripting_object_get_class(rendererWrapper));
    return engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine.Rendering", "ReflectionProbeBlendInfo") : nullptr;
}

MonoArray* Renderer_GetClosestReflectionProbesInternal(MonoObject* self)
{
    BaseRenderer* renderer = Scripting::GetNativeOrRaise<Renderer>(self);
    const int usage = renderer->GetReflectionProbeUsage();
    if (usage == 0)
        return nullptr;
    MonoClass* klass = BlendInfoClass(self);
    if (klass == nullptr)
        return nullptr;
    std::vector<ReflectionProbeWeight> found;
    const Transform* anchor = renderer->GetProbeAnchor();
    GetClosestReflectionProbes(renderer->GetTransformInfo().worldAABB, anchor, usage, found);
    MonoArray* array = scripting_array_new(klass, int(sizeof(ManagedProbeBlendInfo)), int(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
    {
        const ManagedProbeBlendInfo info{found[i].first->GetInstanceID(), found[i].second};
        std::memcpy(scripting_array_element_ptr(array, int(i), int(sizeof(info))), &info, sizeof(info));
    }
    return array;
}
} // namespace

void RegisterReflectionProbeInternalCalls()
{
    RegisterInternalCall("VelkaEngine.ReflectionProbe::RenderProbe", &ReflectionProbe_RenderProbe);
    RegisterInternalCall("VelkaEngine.ReflectionProbe::IsFinishedRendering", &ReflectionProbe_IsFinishedRendering);
    RegisterInternalCall("VelkaEngine.ReflectionProbe::get_texture", &ReflectionProbe_Get_texture);
    RegisterInternalCall("VelkaEngine.Renderer::GetClosestReflectionProbesInternal", &Renderer_GetClosestReflectionProbesInternal);
}

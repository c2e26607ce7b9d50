/*
 * Ties the render and halo managers to the lifetime of the settings class, and supplies what
 * custom render paths need from the settings. Warm-up goes from the manager slot or a plain
 * Object, through a class check, to the preloaded list and then to a camera hook. Materials are
 * built lazily into a slot the caller passes in, so the settings object keeps no pointer to them.
 */
#include "Runtime/Camera/GraphicsSettings.h"

#include <set>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(GraphicsSettings, &GraphicsSettings::InitializeClass, nullptr, &GraphicsSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

namespace
{
constexpr int kGraphicsSettingsSlot = 6;
constexpr int kEngineMadeHideFlags = 61;
} // namespace

void GraphicsSettings::InitializeClass()
{
    CreateRenderManager();
    InitializeHaloManager();
}

void GraphicsSettings::CleanupClass()
{
    // Teardown runs in the reverse order of InitializeClass.
    CleanupHaloManager();
    ReleaseRenderManager();
}

void GraphicsSettings::SmartReset()
{
    m_Deferred.m_Mode = 1;
    m_DeferredReflections.m_Mode = 1;
    m_LegacyDeferred.m_Mode = 1;
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    const CameraHooks& hooks = GetCameraHooks();
    // A collection does its work once; listing it twice changes nothing.
    std::set<int> warmed;
    for (const PPtr<ShaderVariantCollectionRef>& ref : m_PreloadedShaders)
    {
        // The null test comes first, so null references never enter the set. For IDs 12, null, 12
        // only the first entry goes on to the lookup.
        if (ref.IsNull() || !warmed.insert(ref.GetInstanceID()).second)
            continue;
        Object* collection =
            CheckedObjectOfClass(InstanceIDToObjectUnchecked(ref.GetInstanceID()), ShaderVariantCollectionRef::GetClassIDStatic());
        if (collection != nullptr && hooks.warmUpShaderVariantCollection != nullptr)
            hooks.warmUpShaderVariantCollection(*collection);
    }
}

void BuiltinShaderSettings::CreateMaterialIfNeeded(Velka::Material** slot, int minimumPassCount) const
{
    Shader* shader = m_Shader;
    if (shader == nullptr)
        return;
    const Corvex::IntShader* parsed = shader->GetParsedShader();
    // The empty check must precede GetActiveSubShader. With a minimum of 2, a sub-shader of 1 pass
    // falls through to the error and leaves the slot as it was.
    if (parsed != nullptr && !parsed->subShaders.empty() && parsed->GetActiveSubShader().passCount >= minimumPassCount)
    {
        // An existing material is kept and only switched to the new shader, so pointers to it stay
        // valid.
        if (*slot == nullptr)
            *slot = Velka::Material::CreateMaterial(shader, kEngineMadeHideFlags);
        else if ((*slot)->GetShader() != shader)
            (*slot)->SetShader(shader);
        return;
    }
    ErrorStringObject(Format("This custom render path shader needs to have at least %i passes.", minimumPassCount).c_str(),
                      shader->GetInstanceID());
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(kGraphicsSettingsSlot);
    // The class check guards the static_cast; callers must handle null.
    return manager != nullptr && manager->IsDerivedFrom(CLASS_ID(GraphicsSettings)) ? static_cast<GraphicsSettings*>(manager) : nullptr;
}

void WarmUpPreloadedShadersOf(Object& graphicsSettings)
{
    if (graphicsSettings.IsDerivedFrom(CLASS_ID(GraphicsSettings)))
        static_cast<GraphicsSettings&>(graphicsSettings).WarmUpPreloadedShaders();
}

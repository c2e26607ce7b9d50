#include "Runtime/Scene/SceneManagement/LightmapBindings.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// Raising skips destructors: a call checks its arguments before it builds
// anything that owns memory.

// The managed Vector3 and SphericalHarmonicsL2 are laid out as the engine's.
static_assert(sizeof(SphericalHarmonicsL2) == 27 * sizeof(float), "27 floats, red, green, blue");
static_assert(sizeof(Vector3f) == 3 * sizeof(float), "x, y, z");

int LightmapSettings_GetLightmapCount()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? int(settings->GetLightmaps().size()) : 0;
}

// Far (the colour lightmap) then near (the indirect one) of each entry, as
// many as the array holds.
void LightmapSettings_FillLightmapTextures(MonoArray* into)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const LightmapSettings::LightmapArray& lightmaps = settings->GetLightmaps();
    const int length = scripting_array_length_safe(into);
    for (size_t i = 0; i < lightmaps.size() && int(2 * i + 1) < length; ++i)
    {
        scripting_array_set_object(into, int(2 * i), Scripting::ScriptingWrapperForInstanceID(lightmaps[i].m_Lightmap.GetInstanceID()));
        scripting_array_set_object(into, int(2 * i + 1),
                                   Scripting::ScriptingWrapperForInstanceID(lightmaps[i].m_IndirectLightmap.GetInstanceID()));
    }
}

int InstanceIDOf(MonoObject* wrapper) { return wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0; }

// Pairs as above; the assignment forgets which scene brought which lightmap.
void LightmapSettings_SetLightmapTextures(MonoArray* textures)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const int count = scripting_array_length_safe(textures) / 2;
    LightmapSettings::LightmapArray lightmaps;
    lightmaps.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        lightmaps[size_t(i)].m_Lightmap.SetInstanceID(InstanceIDOf(scripting_array_get_object(textures, 2 * i)));
        lightmaps[size_t(i)].m_IndirectLightmap.SetInstanceID(InstanceIDOf(scripting_array_get_object(textures, 2 * i + 1)));
    }
    settings->SetLightmaps(lightmaps);
}

int LightmapSettings_Get_lightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightmapsMode() : int(kCombinedDirectionalLightmapsMode);
}
void LightmapSettings_Set_lightmapsMode(int mode)
{
    if (mode < kNonDirectionalLightmapsMode || mode > kSeparateDirectionalLightmapsMode)
        Scripting::RaiseArgumentException("%s", kInvalidLightmapsModeMessage);
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightmapsMode(mode);
}

MonoObject* LightmapSettings_Get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? Scripting::ScriptingWrapperFor(settings->GetLightProbes()) : nullptr;
}
void LightmapSettings_Set_lightProbes(MonoObject* probes)
{
    const LightProbes* asset = probes != nullptr ? Scripting::GetNativeOrRaise<LightProbes>(probes) : nullptr;
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightProbes(asset);
}

LightProbes* ProbesOf(MonoObject* self) { return Scripting::GetNativeOrRaise<LightProbes>(self); }

// The zero probe without lightmap settings or a probe asset.
void LightProbes_GetInterpolatedProbe(const Vector3f* position, MonoObject* renderer, SphericalHarmonicsL2* out)
{
    const BaseRenderer* target = renderer != nullptr ? Scripting::GetNativeOrRaise<Renderer>(renderer) : nullptr;
    out->SetZero();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    if (probes != nullptr)
        probes->GetInterpolatedProbe(*position, target, settings->GetGISettings().m_IndirectOutputScale, *out);
}

int LightProbes_Get_count(MonoObject* self) { return ProbesOf(self)->GetProbeCount(); }
int LightProbes_Get_cellCount(MonoObject* self) { return ProbesOf(self)->GetCellCount(); }
int LightProbes_GetBakedProbeCount(MonoObject* self) { return ProbesOf(self)->GetBakedCoefficientCount(); }

void LightProbes_FillPositions(MonoObject* self, MonoArray* into)
{
    const LightProbes* probes = ProbesOf(self);
    const int count = std::min(probes->GetProbeCount(), scripting_array_length_safe(into));
    for (int i = 0; i < count; ++i)
        std::memcpy(scripting_array_element_ptr(into, i, int(sizeof(Vector3f))), &probes->GetPositions()[i], sizeof(Vector3f));
}

void LightProbes_FillBakedProbes(MonoObject* self, MonoArray* into)
{
    const LightProbes* probes = ProbesOf(self);
    const int count = std::min(probes->GetBakedCoefficientCount(), scripting_array_length_safe(into));
    for (int i = 0; i < count; ++i)
        std::memcpy(scripting_array_element_ptr(into, i, int(sizeof(SphericalHarmonicsL2))), &probes->GetBakedCoefficients()[i],
                    sizeof(SphericalHarmonicsL2));
}

void LightProbes_SetBakedProbes(MonoObject* self, MonoArray* values)
{
    LightProbes* probes = ProbesOf(self);
    const int count = scripting_array_length_safe(values);
    if (count != probes->GetProbeCount())
        Scripting::RaiseArgumentException("%s", LightProbes::kCoefficientCountMessage);
    const auto* first =
        count > 0 ? reinterpret_cast<const SphericalHarmonicsL2*>(scripting_array_element_ptr(values, 0, int(sizeof(SphericalHarmonicsL2))))
                  : nullptr;
    probes->SetBakedCoefficients(first, count);
}
} // namespace

#define VELKA_LIGHTMAP_GRAPHICS_BINDINGS_LIST(X)                                                       \
    X("VelkaEngine.LightmapSettings::GetLightmapCount", LightmapSettings_GetLightmapCount)             \
    X("VelkaEngine.LightmapSettings::FillLightmapTextures", LightmapSettings_FillLightmapTextures)     \
    X("VelkaEngine.LightmapSettings::SetLightmapTextures", LightmapSettings_SetLightmapTextures)       \
    X("VelkaEngine.LightmapSettings::get_lightmapsMode", LightmapSettings_Get_lightmapsMode)           \
    X("VelkaEngine.LightmapSettings::set_lightmapsMode", LightmapSettings_Set_lightmapsMode)           \
    X("VelkaEngine.LightmapSettings::get_lightProbes", LightmapSettings_Get_lightProbes)               \
    X("VelkaEngine.LightmapSettings::set_lightProbes", LightmapSettings_Set_lightProbes)               \
    X("VelkaEngine.LightProbes::INTERNAL_CALL_GetInterpolatedProbe", LightProbes_GetInterpolatedProbe) \
    X("VelkaEngine.LightProbes::get_count", LightProbes_Get_count)                                     \
    X("VelkaEngine.LightProbes::get_cellCount", LightProbes_Get_cellCount)                             \
    X("VelkaEngine.LightProbes::GetBakedProbeCount", LightProbes_GetBakedProbeCount)                   \
    X("VelkaEngine.LightProbes::FillPositions", LightProbes_FillPositions)                             \
    X("VelkaEngine.LightProbes::FillBakedProbes", LightProbes_FillBakedProbes)                         \
    X("VelkaEngine.LightProbes::SetBakedProbes", LightProbes_SetBakedProbes)
VELKA_INTERNAL_CALL_TABLE(kLightmapGraphicsBindings, VELKA_LIGHTMAP_GRAPHICS_BINDINGS_LIST)
#undef VELKA_LIGHTMAP_GRAPHICS_BINDINGS_LIST

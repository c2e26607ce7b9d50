/*
 * Exposes lights to managed code: their properties, command buffers and flares, the list of lights
 * by type and layer, and the fixed-function vertex light set-up. Most calls resolve the wrapper
 * with LightOf, which raises for a null or destroyed light, and then forward to one Light method.
 * Setters that could harm rendering check the value first, raising for a bad enum and logging for
 * a non-finite number. SetupVertexLights works differently: it gathers records from a whole array
 * of lights and hands them over in one call. The pixel light count belongs to the quality
 * settings, not to a light.
 */
#include "Runtime/Scene/SceneManagement/LightBindings.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/ObjectLights.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/CommandBufferBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Raising skips destructors: the calls keep only plain values and raw
// pointers in their frames.
Light* LightOf(MonoObject* self) { return Scripting::GetNativeOrRaise<Light>(self); }

int Light_Get_type(MonoObject* self) { return LightOf(self)->GetType(); }
void Light_Set_type(MonoObject* self, int type)
{
    // Resolved before the type is checked, so a destroyed light raises the null-reference
    // exception even when the type is invalid too. Light_Set_renderMode checks in the opposite
    // order.
    Light* light = LightOf(self);
    // Unknown types would reach culling and log every frame; refuse them here.
    if (type < kLightSpot || type > kLightArea)
        Scripting::RaiseArgumentException("Invalid value for type");
    // Raising does not return, so only values from kLightSpot to kLightArea, both included, get
    // here.
    light->SetType(type);
}
void Light_Get_color(MonoObject* self, ColorRGBAf* out) { *out = LightOf(self)->GetColor(); }
void Light_Set_color(MonoObject* self, const ColorRGBAf* value) { LightOf(self)->SetColor(*value); }
float Light_Get_intensity(MonoObject* self) { return LightOf(self)->GetIntensity(); }
void Light_Set_intensity(MonoObject* self, float value) { LightOf(self)->SetIntensity(value); }
float Light_Get_bounceIntensity(MonoObject* self) { return LightOf(self)->GetBounceIntensity(); }
void Light_Set_bounceIntensity(MonoObject* self, float value) { LightOf(self)->SetBounceIntensity(value); }
int Light_Get_shadows(MonoObject* self) { return LightOf(self)->GetShadows(); }
void Light_Set_shadows(MonoObject* self, int value) { LightOf(self)->SetShadows(value); }
// The three shadow getters read fields of one settings struct, but the setters go through the
// light's own methods and never write into that struct from here.
float Light_Get_shadowStrength(MonoObject* self) { return LightOf(self)->GetShadowSettings().m_Strength; }
void Light_Set_shadowStrength(MonoObject* self, float value) { LightOf(self)->SetShadowStrength(value); }
float Light_Get_shadowBias(MonoObject* self) { return LightOf(self)->GetShadowSettings().m_Bias; }
void Light_Set_shadowBias(MonoObject* self, float value) { LightOf(self)->SetShadowBias(value); }
float Light_Get_shadowNormalBias(MonoObject* self) { return LightOf(self)->GetShadowSettings().m_NormalBias; }
void Light_Set_shadowNormalBias(MonoObject* self, float value) { LightOf(self)->SetShadowNormalBias(value); }
// A NaN or infinite range or angle would reach the light's culling volume.
bool IsStored(float value, const char* what)
{
    // True means the caller may store the value. On false the message names the property through
    // what, and the caller skips its setter, so a NaN range leaves the previous range in force.
    return VELKA_FINITE_OR_ERROR(std::isfinite(value), 0, "Light.%s given a value that is not a finite number; the light keeps its value",
                                 what);
}
float Light_Get_range(MonoObject* self) { return LightOf(self)->GetRange(); }
void Light_Set_range(MonoObject* self, float value)
{
    // The light is resolved even when the value will be refused, so a destroyed light raises
    // whatever number was passed.
    Light* light = LightOf(self);
    if (IsStored(value, "range"))
        light->SetRange(value);
}
float Light_Get_spotAngle(MonoObject* self) { return LightOf(self)->GetSpotAngle(); }
void Light_Set_spotAngle(MonoObject* self, float value)
{
    Light* light = LightOf(self);
    // Only finiteness is tested here: a finite angle of any size goes on to SetSpotAngle.
    if (IsStored(value, "spotAngle"))
        light->SetSpotAngle(value);
}
// Soft shadows have fixed settings here.
float Light_Get_shadowSoftness(MonoObject*) { return 4.0f; }
// The value is dropped, so reading the property back still gives 4. The four softness calls do not
// look at the light, and a null or destroyed one raises nothing.
void Light_Set_shadowSoftness(MonoObject*, float) {}
float Light_Get_shadowSoftnessFade(MonoObject*) { return 1.0f; }
void Light_Set_shadowSoftnessFade(MonoObject*, float) {}
// The light holds its flare as an instance ID, and the wrapper is looked up from that ID on each
// read.
MonoObject* Light_Get_flare(MonoObject* self) { return Scripting::ScriptingWrapperForInstanceID(LightOf(self)->GetFlareInstanceID()); }
void Light_Set_flare(MonoObject* self, MonoObject* flare)
{
    Light* light = LightOf(self);
    // Null becomes ID 0, the value that stands for no flare.
    const int id = flare != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(flare) : 0;
    // Assigning the flare the light already has costs no refresh. Setting null twice, for
    // instance, stores 0 the first time and returns here the second time.
    if (id == light->GetFlareInstanceID())
        return;
    // The ID must be stored before the refresh: RefreshFlare takes no argument and has only the
    // light's own state to work from.
    light->SetFlareInstanceID(id);
    light->RefreshFlare();
}
// The current quality level's.
int Light_Get_pixelLightCount()
{
    // No light is involved, as the property is static. Without quality settings it reads 0.
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().pixelLightCount : 0;
}
void Light_Set_pixelLightCount(int count)
{
    // Without quality settings the count is dropped.
    if (QualitySettings* quality = GetQualitySettingsPtr())
        quality->SetPixelLightCount(count);
}
float Light_Get_cookieSize(MonoObject* self) { return LightOf(self)->GetCookieSize(); }
void Light_Set_cookieSize(MonoObject* self, float value) { LightOf(self)->SetCookieSize(value); }
// The getter goes through the texture object while the setter stores an instance ID, so what is
// read back depends on the light finding a texture for that ID.
MonoObject* Light_Get_cookie(MonoObject* self) { return Scripting::ScriptingWrapperFor(LightOf(self)->GetCookie()); }
void Light_Set_cookie(MonoObject* self, MonoObject* cookie)
{
    Light* light = LightOf(self);
    // Null clears the cookie by storing ID 0. Unlike the flare setter, this one stores the ID
    // without comparing it with the old one.
    light->SetCookieInstanceID(cookie != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(cookie) : 0);
}
int Light_Get_renderMode(MonoObject* self) { return LightOf(self)->GetRenderMode(); }
void Light_Set_renderMode(MonoObject* self, int mode)
{
    // The value is refused before the light is looked at.
    if (mode < 0 || mode > 2)
        Scripting::RaiseArgumentException("Invalid value for renderMode");
    // Only 0, 1 and 2 get here. Mode 3 on a destroyed light therefore raises the argument
    // exception, not the null-reference one.
    LightOf(self)->SetRenderMode(mode);
}
bool Light_Get_alreadyLightmapped(MonoObject* self) { return LightOf(self)->GetActuallyLightmapped(); }
void Light_Set_alreadyLightmapped(MonoObject* self, bool value) { LightOf(self)->SetActuallyLightmapped(value); }
// Managed code has the mask as a signed int, the light as 32 unsigned bits. The casts keep the bit
// pattern: -1 from a script becomes 0xFFFFFFFF, all 32 layers, and reads back as -1.
int Light_Get_cullingMask(MonoObject* self) { return int(LightOf(self)->GetCullingMask()); }
void Light_Set_cullingMask(MonoObject* self, int mask) { LightOf(self)->SetCullingMask(uint32_t(mask)); }

// Command buffers at the light's four events.
void Light_AddCommandBuffer(MonoObject* self, int event, MonoObject* buffer)
{
    // The light only supplies its per-event lists; the event number and the buffer wrapper go to
    // the shared script helper as managed code passed them.
    AddCommandBufferFromScript(LightOf(self)->GetCommandBufferEventLists(), event, buffer);
}
void Light_RemoveCommandBuffer(MonoObject* self, int event, MonoObject* buffer)
{
    RemoveCommandBufferFromScript(LightOf(self)->GetCommandBufferEventLists(), event, buffer);
}
void Light_RemoveCommandBuffers(MonoObject* self, int event)
{
    // Clears one event's list, whereas RemoveAllCommandBuffers below takes no event and asks the
    // light itself.
    RemoveCommandBuffersFromScript(LightOf(self)->GetCommandBufferEventLists(), event);
}
void Light_RemoveAllCommandBuffers(MonoObject* self) { LightOf(self)->RemoveAllCommandBuffers(); }
MonoArray* Light_GetCommandBuffers(MonoObject* self, int event)
{
    return GetCommandBuffersForScript(LightOf(self)->GetCommandBufferEventLists(), event, self);
}
int Light_GetCommandBufferCount(MonoObject* self) { return LightOf(self)->GetCommandBufferCount(); }

MonoArray* Light_GetLights(int type, int layer)
{
    // By name in the engine's assembly: the class is the same with or
    // without the script manager's class map.
    MonoClass* lightClass = scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine", "Light");
    // A missing class gives null, since no typed array can be made without it. A missing manager,
    // by contrast, gives an array of length 0.
    if (lightClass == nullptr)
        return nullptr;
    LightManager* manager = GetLightManagerPtr();
    const std::vector<Light*> lights = manager != nullptr ? manager->GetLights(type, layer) : std::vector<Light*>();
    // The elements are object references, hence the pointer size. The length is fixed here from
    // the list, and the loop fills each slot in the manager's order.
    MonoArray* array = scripting_array_new(lightClass, int(sizeof(MonoObject*)), int(lights.size()));
    for (size_t i = 0; i < lights.size(); ++i)
        scripting_array_set_object(array, int(i), Scripting::ScriptingWrapperFor(lights[i]));
    return array;
}

void Graphics_SetupVertexLights(MonoArray* lights)
{
    // The ambient colour is set before any light is read, so it takes effect even for a null or
    // empty array.
    if (RenderSettings* settings = GetRenderSettingsPtr())
    {
        const ColorRGBAf ambient = settings->GetFFAmbientDeviceColor();
        SetBuiltinVector("glstate_lightmodel_ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }
    // The records have a fixed capacity, which the loop condition enforces; lights beyond it are
    // ignored, in array order. count advances only for accepted lights, so null entries take no
    // slot: an array of A, null, B fills records 0 and 1 and ends with count 2, given room for
    // both.
    VertexLightData records[kMaxFixedVertexLights];
    int count = 0;
    const int length = scripting_array_length_safe(lights);
    for (int i = 0; i < length && count < kMaxFixedVertexLights; ++i)
    {
        MonoObject* wrapper = scripting_array_get_object(lights, i);
        if (wrapper == nullptr)
            continue;
        // A destroyed light raises here and ends the call before SetupFixedVertexLights, so none
        // of the gathered records are applied.
        Light* light = static_cast<Light*>(Scripting::GetNativeObjectOrRaise(wrapper));
        // Vertex data is rebuilt lazily, when a light is first used after a change. The rebuild
        // has to come before the record is copied below, and clearing the flag spares the next
        // call the same work.
        if (light->IsVertexDataDirty())
        {
            light->UpdateVertexLightData();
            light->ClearVertexDataDirty();
        }
        records[count++] = light->GetVertexLightData();
    }
    // Also called with a count of 0, so an empty array is passed on as "no lights" and not
    // skipped.
    SetupFixedVertexLights(count, records, GetDefaultPassContext());
}
} // namespace

// Kept in a table of its own because the managed method belongs to Graphics, not to Light.
#define VELKA_LIGHT_GRAPHICS_BINDINGS_LIST(X) X("VelkaEngine.Graphics::SetupVertexLights", Graphics_SetupVertexLights)
VELKA_INTERNAL_CALL_TABLE(kLightGraphicsBindings, VELKA_LIGHT_GRAPHICS_BINDINGS_LIST)
#undef VELKA_LIGHT_GRAPHICS_BINDINGS_LIST

#define VELKA_LIGHT_BINDINGS_LIST(X)                                               \
    X("VelkaEngine.Light::get_type", Light_Get_type)                               \
    X("VelkaEngine.Light::set_type", Light_Set_type)                               \
    X("VelkaEngine.Light::get_intensity", Light_Get_intensity)                     \
    X("VelkaEngine.Light::set_intensity", Light_Set_intensity)                     \
    X("VelkaEngine.Light::get_bounceIntensity", Light_Get_bounceIntensity)         \
    X("VelkaEngine.Light::set_bounceIntensity", Light_Set_bounceIntensity)         \
    X("VelkaEngine.Light::get_shadows", Light_Get_shadows)                         \
    X("VelkaEngine.Light::set_shadows", Light_Set_shadows)                         \
    X("VelkaEngine.Light::get_shadowStrength", Light_Get_shadowStrength)           \
    X("VelkaEngine.Light::set_shadowStrength", Light_Set_shadowStrength)           \
    X("VelkaEngine.Light::get_shadowBias", Light_Get_shadowBias)                   \
    X("VelkaEngine.Light::set_shadowBias", Light_Set_shadowBias)                   \
    X("VelkaEngine.Light::get_shadowNormalBias", Light_Get_shadowNormalBias)       \
    X("VelkaEngine.Light::set_shadowNormalBias", Light_Set_shadowNormalBias)       \
    X("VelkaEngine.Light::get_range", Light_Get_range)                             \
    X("VelkaEngine.Light::set_range", Light_Set_range)                             \
    X("VelkaEngine.Light::get_spotAngle", Light_Get_spotAngle)                     \
    X("VelkaEngine.Light::set_spotAngle", Light_Set_spotAngle)                     \
    X("VelkaEngine.Light::get_cookieSize", Light_Get_cookieSize)                   \
    X("VelkaEngine.Light::set_cookieSize", Light_Set_cookieSize)                   \
    X("VelkaEngine.Light::get_cookie", Light_Get_cookie)                           \
    X("VelkaEngine.Light::set_cookie", Light_Set_cookie)                           \
    X("VelkaEngine.Light::get_renderMode", Light_Get_renderMode)                   \
    X("VelkaEngine.Light::set_renderMode", Light_Set_renderMode)                   \
    X("VelkaEngine.Light::get_alreadyLightmapped", Light_Get_alreadyLightmapped)   \
    X("VelkaEngine.Light::set_alreadyLightmapped", Light_Set_alreadyLightmapped)   \
    X("VelkaEngine.Light::get_cullingMask", Light_Get_cullingMask)                 \
    X("VelkaEngine.Light::set_cullingMask", Light_Set_cullingMask)                 \
    X("VelkaEngine.Light::INTERNAL_get_color", Light_Get_color)                    \
    X("VelkaEngine.Light::INTERNAL_set_color", Light_Set_color)                    \
    X("VelkaEngine.Light::AddCommandBuffer", Light_AddCommandBuffer)               \
    X("VelkaEngine.Light::RemoveCommandBuffer", Light_RemoveCommandBuffer)         \
    X("VelkaEngine.Light::RemoveCommandBuffers", Light_RemoveCommandBuffers)       \
    X("VelkaEngine.Light::RemoveAllCommandBuffers", Light_RemoveAllCommandBuffers) \
    X("VelkaEngine.Light::GetCommandBuffers", Light_GetCommandBuffers)             \
    X("VelkaEngine.Light::get_commandBufferCount", Light_GetCommandBufferCount)    \
    X("VelkaEngine.Light::GetLights", Light_GetLights)                             \
    X("VelkaEngine.Light::get_shadowSoftness", Light_Get_shadowSoftness)           \
    X("VelkaEngine.Light::set_shadowSoftness", Light_Set_shadowSoftness)           \
    X("VelkaEngine.Light::get_shadowSoftnessFade", Light_Get_shadowSoftnessFade)   \
    X("VelkaEngine.Light::set_shadowSoftnessFade", Light_Set_shadowSoftnessFade)   \
    X("VelkaEngine.Light::get_flare", Light_Get_flare)                             \
    X("VelkaEngine.Light::set_flare", Light_Set_flare)                             \
    X("VelkaEngine.Light::get_pixelLightCount", Light_Get_pixelLightCount)         \
    X("VelkaEngine.Light::set_pixelLightCount", Light_Set_pixelLightCount)
VELKA_INTERNAL_CALL_TABLE(kLightBindings, VELKA_LIGHT_BINDINGS_LIST)
#undef VELKA_LIGHT_BINDINGS_LIST

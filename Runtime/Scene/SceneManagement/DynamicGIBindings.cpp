/*
 * Connects managed DynamicGI and GIDebugVisualisation calls to the native realtime GI objects.
 * Each call looks up its target afresh (the lightmap settings, the render settings, the runtime
 * manager or the debug view) and keeps no state of its own, so those objects may come and go
 * between calls. Managed objects are turned into native ones first, and the manager is then
 * addressed by renderer pointer or by instance ID. The two tables at the end pair the managed
 * names with these functions.
 */
#include "Runtime/Scene/SceneManagement/DynamicGIBindings.h"

#include "Runtime/Camera/Renderer.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
// Points at the settings' own GI block, not at a copy, so the setters below write straight through
// it. Use the pointer within the call only: it lives no longer than the lightmap settings do.
GISettings* DynamicGISettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

float DynamicGI_Get_indirectScale()
{
    const GISettings* gi = DynamicGISettings();
    return gi != nullptr ? gi->m_IndirectOutputScale : 0.0f;
}
void DynamicGI_Set_indirectScale(float value)
{
    if (GISettings* gi = DynamicGISettings())
        gi->m_IndirectOutputScale = value;
}
float DynamicGI_Get_updateThreshold()
{
    const GISettings* gi = DynamicGISettings();
    return gi != nullptr ? gi->m_TemporalCoherenceThreshold : 0.0f;
}
void DynamicGI_Set_updateThreshold(float value)
{
    if (GISettings* gi = DynamicGISettings())
        gi->m_TemporalCoherenceThreshold = value;
}
bool DynamicGI_Get_synchronousMode()
{
    const EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    // Without a manager the test stops at the null check, so the answer is false and nothing is
    // dereferenced.
    return manager != nullptr && manager->GetSynchronousMode();
}
void DynamicGI_Set_synchronousMode(bool on)
{
    if (EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get())
        manager->SetSynchronousMode(on);
}
void DynamicGI_UpdateEnvironment()
{
    // The two steps are guarded apart, since each can work without the other's object. The probe
    // is recomputed first, so anything the manager reads after being invalidated already finds the
    // new ambient light.
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->CalculateAmbientProbeFromSkybox();
    if (EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get())
        manager->InvalidateEnvironment();
}
void DynamicGI_SetEmissive(MonoObject* renderer, const ColorRGBAf* colour)
{
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    // No exception here: a null or destroyed renderer is simply not found.
    Object* object = renderer != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(renderer)) : nullptr;
    // The wrapper may belong to an object of another class, and the cast turns that into null. A
    // null object stays null through the cast, so one test below covers a missing, destroyed or
    // wrong-typed renderer.
    auto* native = dynamic_cast<Renderer*>(object);
    if (manager != nullptr && native != nullptr && colour != nullptr)
        manager->SetEmissive(native, *colour);
}
void DynamicGI_UpdateMaterialsForRenderer(MonoObject* renderer)
{
    // Resolved before the manager is looked up, so a null or destroyed renderer raises even when
    // no realtime GI is running.
    Renderer* native = Scripting::GetNativeOrRaise<Renderer>(renderer);
    if (EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get())
        manager->UpdateMaterialsForRenderer(native->GetInstanceID());
}
// The terrain's chunks that the UV rectangle touches; a terrain the scene's
// GI does not split into chunks is updated as a whole.
void DynamicGI_UpdateMaterialsForTerrain(MonoObject* terrain, const Rectf* uvBounds)
{
    // Plain Object is enough, because only the instance ID goes on to the manager. The terrain is
    // checked before the rectangle: when both are null, the exception is about the terrain.
    Object* native = Scripting::GetNativeObjectOrRaise(terrain);
    if (uvBounds == nullptr)
        Scripting::RaiseNullException("uvBounds");
    // The rectangle travels as corner and size, not as two corners: x 0.5, y 0, width 0.5, height
    // 1 is the half of the terrain with u from 0.5 to 1.
    if (EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get())
        manager->UpdateMaterialsForTerrain(native->GetInstanceID(), uvBounds->x, uvBounds->y, uvBounds->width, uvBounds->height);
}

// VelkaEngineInternal.GIDebugVisualisation: nothing without the view.
void GIDebug_ResetRuntimeInputTextures()
{
    GIDebugVisualisation* view = GIDebugVisualisation::Get();
    if (view == nullptr)
        return;
    if (EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get())
    {
        // The order matters: work queued with the update manager is flushed before the albedo and
        // emissive buffers go away, and the materials are updated only after the release, so that
        // the inputs are filled anew.
        if (Enlighten::IUpdateManager* worker = manager->GetUpdateManager())
            worker->Flush();
        manager->GetRadiosityData().ReleaseAlbedoEmissiveBuffers();
        manager->UpdateAllMaterials();
    }
    // Reached without a manager too, since the view's texture is reset independently of the GI
    // data.
    view->ResetTexture();
}
void GIDebug_PlayCycleMode()
{
    if (GIDebugVisualisation* view = GIDebugVisualisation::Get())
    {
        // Clearing the pause as well makes this call both start and resume: after PauseCycleMode
        // it leaves cycling on and unpaused.
        view->SetCycleMode(true);
        view->SetCyclePaused(false);
    }
}
void GIDebug_PauseCycleMode()
{
    // Only the pause flag changes. A running cycle still reports get_cycleMode as true while it is
    // paused.
    if (GIDebugVisualisation* view = GIDebugVisualisation::Get())
        view->SetCyclePaused(true);
}
void GIDebug_StopCycleMode()
{
    if (GIDebugVisualisation* view = GIDebugVisualisation::Get())
    {
        // Both flags are cleared, so stopping a paused cycle does not leave get_pauseCycleMode
        // reading true.
        view->SetCycleMode(false);
        view->SetCyclePaused(false);
    }
}
bool GIDebug_Get_cycleMode()
{
    const GIDebugVisualisation* view = GIDebugVisualisation::Get();
    return view != nullptr && view->GetCycleMode();
}
bool GIDebug_Get_pauseCycleMode()
{
    const GIDebugVisualisation* view = GIDebugVisualisation::Get();
    return view != nullptr && view->GetCyclePaused();
}
int GIDebug_Get_texType()
{
    const GIDebugVisualisation* view = GIDebugVisualisation::Get();
    // 0 is also the answer without a view, so a caller cannot tell a missing view from texture
    // type 0.
    return view != nullptr ? view->GetTextureType() : 0;
}
void GIDebug_Set_texType(int type)
{
    if (GIDebugVisualisation* view = GIDebugVisualisation::Get())
        view->SetTextureType(type);
}
void GIDebug_CycleSkipInstances(int count)
{
    // The count is handed on unchanged, sign included; how far to move is the view's decision.
    if (GIDebugVisualisation* view = GIDebugVisualisation::Get())
        view->CycleSkipInstances(count);
}
void GIDebug_CycleSkipSystems(int count)
{
    if (GIDebugVisualisation* view = GIDebugVisualisation::Get())
        view->CycleSkipSystems(count);
}
} // namespace

// Each row pairs a managed method's full name with its function, and the text must match the
// managed declaration exactly for the call to be found. Here the INTERNAL_CALL_ names mark the two
// calls that receive a struct (a colour, a rectangle) by pointer.
#define VELKA_DYNAMIC_GI_BINDINGS_LIST(X)                                                        \
    X("VelkaEngine.DynamicGI::get_indirectScale", DynamicGI_Get_indirectScale)                   \
    X("VelkaEngine.DynamicGI::set_indirectScale", DynamicGI_Set_indirectScale)                   \
    X("VelkaEngine.DynamicGI::get_updateThreshold", DynamicGI_Get_updateThreshold)               \
    X("VelkaEngine.DynamicGI::set_updateThreshold", DynamicGI_Set_updateThreshold)               \
    X("VelkaEngine.DynamicGI::get_synchronousMode", DynamicGI_Get_synchronousMode)               \
    X("VelkaEngine.DynamicGI::set_synchronousMode", DynamicGI_Set_synchronousMode)               \
    X("VelkaEngine.DynamicGI::UpdateEnvironment", DynamicGI_UpdateEnvironment)                   \
    X("VelkaEngine.DynamicGI::INTERNAL_CALL_SetEmissive", DynamicGI_SetEmissive)                 \
    X("VelkaEngine.DynamicGI::UpdateMaterialsForRenderer", DynamicGI_UpdateMaterialsForRenderer) \
    X("VelkaEngine.DynamicGI::INTERNAL_CALL_UpdateMaterialsForTerrain", DynamicGI_UpdateMaterialsForTerrain)
// Expands the list into the table that the header declares; the list macro has no further use and
// is undefined right after.
VELKA_INTERNAL_CALL_TABLE(kDynamicGIBindings, VELKA_DYNAMIC_GI_BINDINGS_LIST)
#undef VELKA_DYNAMIC_GI_BINDINGS_LIST

#define VELKA_DYNAMIC_GI_DEBUG_VISUALISATION_BINDINGS_LIST(X)                                                   \
    X("VelkaEngineInternal.GIDebugVisualisation::ResetRuntimeInputTextures", GIDebug_ResetRuntimeInputTextures) \
    X("VelkaEngineInternal.GIDebugVisualisation::PlayCycleMode", GIDebug_PlayCycleMode)                         \
    X("VelkaEngineInternal.GIDebugVisualisation::PauseCycleMode", GIDebug_PauseCycleMode)                       \
    X("VelkaEngineInternal.GIDebugVisualisation::StopCycleMode", GIDebug_StopCycleMode)                         \
    X("VelkaEngineInternal.GIDebugVisualisation::get_cycleMode", GIDebug_Get_cycleMode)                         \
    X("VelkaEngineInternal.GIDebugVisualisation::get_pauseCycleMode", GIDebug_Get_pauseCycleMode)               \
    X("VelkaEngineInternal.GIDebugVisualisation::get_texType", GIDebug_Get_texType)                             \
    X("VelkaEngineInternal.GIDebugVisualisation::set_texType", GIDebug_Set_texType)                             \
    X("VelkaEngineInternal.GIDebugVisualisation::CycleSkipInstances", GIDebug_CycleSkipInstances)               \
    X("VelkaEngineInternal.GIDebugVisualisation::CycleSkipSystems", GIDebug_CycleSkipSystems)
VELKA_INTERNAL_CALL_TABLE(kGIDebugVisualisationBindings, VELKA_DYNAMIC_GI_DEBUG_VISUALISATION_BINDINGS_LIST)
#undef VELKA_DYNAMIC_GI_DEBUG_VISUALISATION_BINDINGS_LIST

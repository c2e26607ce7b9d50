// The camera library's render loops read lights through the camera table's
// renderLoopLights group; these rows answer it with the per-object light
// sets, the forward, vertex and no-light set-up, the render settings'
// ambient light, and the scene's sun and skybox material for the sky.
#include <cstring>
#include <new>

#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ObjectLights.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"

namespace
{
int ObjectFlags(uint32_t forwardFlags)
{
    int flags = 0;
    if ((forwardFlags & kForwardLightLightmapped) != 0)
        flags |= kObjectLightStaticLightmap;
    if ((forwardFlags & kForwardLightVertexLitSubShader) != 0)
        flags |= kObjectLightVertexLit;
    if ((forwardFlags & kForwardLightNoAdditivePass) != 0)
        flags |= kObjectLightNoAddPixelLights;
    // Which probe-lit renderers the scene's probes can light.
    if (const LightmapSettings* lightmaps = GetLightmapSettingsPtr())
    {
        if (lightmaps->HasTetrahedralizedLightProbes())
            flags |= kObjectLightBlendProbesAvailable;
        if (lightmaps->HasLightProbes())
            flags |= kObjectLightProxyProbesAvailable;
    }
    return flags;
}

void BuildRecord(const CullResults& results, int visibleRendererIndex, const ForwardLightParams& params, ForwardLightRecord& out)
{
    ObjectLightSettings settings;
    settings.flags = ObjectFlags(params.flags);
    settings.pixelLightLimit = params.pixelLightCount;
    static_assert(sizeof(settings.ambientSH.sh) == sizeof(params.ambientSH));
    std::memcpy(settings.ambientSH.sh, params.ambientSH, sizeof(params.ambientSH));

    // Without lists (a camera that culled without lighting) the renderer
    // has no lights, only the ambient harmonics.
    const ForwardLightEntry* list = nullptr;
    int count = 0;
    const size_t index = size_t(visibleRendererIndex);
    if (index + 1 < results.forwardLightOffsets.size() && index < results.visibleRenderers.size())
    {
        const int first = results.forwardLightOffsets[index];
        count = results.forwardLightOffsets[index + 1] - first;
        list = results.forwardLights.data() + first;
    }
    if (index >= results.visibleRenderers.size())
    {
        out = ForwardLightRecord();
        std::memcpy(out.sh, params.ambientSH, sizeof(out.sh));
        return;
    }
    // The set is built in room on the stack, enough for the 64 pixel and the
    // vertex lights a set can take: a temporary heap block per renderer cost
    // more than the set. A larger one would move to the heap as before.
    constexpr size_t kLightsInRoom = 64 + kMaxFixedVertexLights;
    alignas(ObjectLightSet) uint8_t storage[sizeof(ObjectLightSet) + sizeof(const ActiveLight*) * kLightsInRoom];
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign_external(storage, sizeof(storage));
    buffer.resize_uninitialized(0);
    const size_t offset = BuildObjectLightSet(buffer, list, count, results.activeLights, results.visibleRenderers[index], settings);
    const auto& set = *reinterpret_cast<const ObjectLightSet*>(buffer.data() + offset);
    std::memcpy(out.sh, set.sh.sh, sizeof(out.sh));
    out.mainLight = set.mainLight;
    const int total = set.pixelLightCount + set.vertexLightCount;
    const int kept = total < kMaxForwardRecordLights ? total : kMaxForwardRecordLights;
    out.pixelLightCount = set.pixelLightCount < kept ? set.pixelLightCount : kept;
    out.vertexLightCount = kept - out.pixelLightCount;
    out.lastPixelLightFade = set.pixelFade;
    out.secondFade = set.vertexFade;
    // Every field is written here, the unused light slots cleared: a whole
    // cleared record first cost more than the set for one light.
    const ActiveLight* const* lights = set.GetLights();
    for (int i = 0; i < kMaxForwardRecordLights; ++i)
        out.lights[i] = i < kept ? lights[i] : nullptr;
}

void SetupBaseLights(const ForwardLightRecord& record, Corvex::ShaderPassContext&)
{
    // The set in the layout the set-up reads: the block, then its lights.
    alignas(ObjectLightSet) uint8_t storage[sizeof(ObjectLightSet) + sizeof(const ActiveLight*) * kMaxForwardRecordLights];
    auto* set = new (storage) ObjectLightSet();
    std::memcpy(set->sh.sh, record.sh, sizeof(record.sh));
    set->mainLight = record.mainLight;
    set->pixelLightCount = record.pixelLightCount;
    set->vertexLightCount = record.vertexLightCount;
    set->pixelFade = record.lastPixelLightFade;
    set->vertexFade = record.secondFade;
    auto** lights = reinterpret_cast<const ActiveLight**>(set + 1);
    for (int i = 0; i < record.pixelLightCount + record.vertexLightCount; ++i)
        lights[i] = record.lights[i];
    SetupForwardBaseLights(*set);
}

void SetupAddLight(const ActiveLight& light, float fade, Corvex::ShaderPassContext&)
{
    if (light.light != nullptr)
        SetupForwardAddLight(*light.light, fade);
}

void SetupVertexLights(int count, const ActiveLight* const* lights, Corvex::ShaderPassContext& context)
{
    SetupObjectVertexLights(count, lights, context);
}

void SetupPassWithoutLights(Corvex::ShaderPassContext&) { SetupNoLights(); }

void SetupSceneAmbient()
{
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient();
}

void SceneAmbientSH(float out[27])
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
    {
        std::memset(out, 0, sizeof(float) * 27);
        return;
    }
    std::memcpy(out, settings->GetFinalAmbientProbe().sh, sizeof(float) * 27);
}
Velka::Material* SceneSkyboxMaterial(Camera&)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? static_cast<Velka::Material*>(settings->GetSkyboxMaterial()) : nullptr;
}

bool SceneSun(ColorRGBAf& color, Vector3f& direction)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun == nullptr)
        return false;
    color = sun->GetFinalColor();
    const Velka::GameObject* go = sun->GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    direction = transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
    return true;
}
} // namespace

namespace
{
constexpr HookRow kRenderLoopLightHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.buildObjectLightSet, &BuildRecord),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.setupForwardBaseLights, &SetupBaseLights),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.setupForwardAddLight, &SetupAddLight),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.setupVertexLights, &SetupVertexLights),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.setupNoLights, &SetupPassWithoutLights),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.setupAmbient, &SetupSceneAmbient),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.getAmbientSH, &SceneAmbientSH),
    VELKA_HOOK_ROW(CameraHooks, renderLoopLights.getSun, &SceneSun),
    VELKA_HOOK_ROW(CameraHooks, renderLoop.getSkyboxMaterial, &SceneSkyboxMaterial),
};
} // namespace

std::span<const HookRow> RenderLoopLightHookRows() { return HookRows(kRenderLoopLightHookRows); }

/*
 * Answers small questions for drawing code from the current device, quality settings, player
 * settings and camera hooks, looked up afresh on each call. Subshader choice and the pass option
 * test read the parsed shader. Lightmap decoding starts from built-in vectors that a hook may
 * replace. Probe lighting goes from the visible entry to its renderer's probe mode, then to a
 * hook, and ends at the caller's defaults when no probe answers.
 */
#include "Runtime/Camera/RendererDrawHelpers.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"

void SetupObjectMatrix(const Matrix4x4f& matrix, TransformType transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

int GetSubShaderIndexForReplacement(const Shader& shader, const Shader* replacement, int tagNameID, int tagValueID)
{
    if (replacement == nullptr)
        return shader.GetActiveSubShaderIndex();
    // With no tag to match on, the replacement's first subshader serves every object.
    if (tagNameID < 0)
        return 0;
    // A negative value means the object's own shader supplies it. If that shader lacks the tag
    // too, the result is -1 and the replacement is not searched.
    if (tagValueID < 0)
    {
        const Corvex::IntShader* parsed = shader.GetParsedShader();
        tagValueID = parsed != nullptr ? parsed->GetTag(tagNameID, true) : -1;
        if (tagValueID < 0)
            return -1;
    }
    return replacement->FindSubShaderWithTag(tagNameID, tagValueID);
}

bool IsSoftVegetationEnabled()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

bool IsPassRequireOptionsSatisfied(int passIndex, const Velka::Material& material)
{
    const Shader* shader = material.GetShader();
    const Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // A missing shader or an out-of-range pass counts as satisfied, so false only ever means an
    // unmet option. The empty check comes before the active subshader is fetched.
    if (parsed == nullptr || parsed->subShaders.empty())
        return true;
    const Corvex::SubShader& sub = parsed->GetActiveSubShader();
    if (passIndex < 0 || size_t(passIndex) >= sub.passes.size())
        return true;
    const unsigned mask = sub.passes[size_t(passIndex)]->RequiresSoftVegetation() ? 1u : 0u;
    const unsigned enabled = IsSoftVegetationEnabled() ? 1u : 0u;
    // Every required bit must be enabled: mask 1 with enabled 0 gives 0, not 1, so the pass fails,
    // while mask 0 passes under any setting.
    return (mask & enabled) == mask;
}

void SetLightmapDecodeValues(Corvex::ShaderPassContext& context)
{
    // Without lightmap settings: the decode values of no texture, and the
    // realtime lightmap's for the active colour space.
    Vector4f staticDecode(1.0f, 0.01f, 0.0f, 0.0f);
    int colorSpace = 1;
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        colorSpace = settings->GetValidatedColorSpace();
    Vector4f dynamicDecode(5.0f, colorSpace == 0 ? 0.45454547f : 1.0f, 0.0f, 0.0f);
    const CameraHooks& hooks = GetCameraHooks();
    // Runs after both defaults are filled in, so a vector the hook leaves alone keeps its default.
    if (hooks.getLightmapDecodeValues != nullptr)
        hooks.getLightmapDecodeValues(staticDecode, dynamicDecode);
    context.properties.SetVector(Corvex::FastPropertyName("velka_Lightmap_HDR"), staticDecode);
    context.properties.SetVector(Corvex::FastPropertyName("velka_DynamicLightmap_HDR"), dynamicDecode);
}

bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& position, SphericalHarmonicsL2& out)
{
    const CameraHooks& hooks = GetCameraHooks();
    switch (renderer.GetLightProbeMode())
    {
    case kLightProbeUsageBlendProbes:
    {
        if (hooks.getInterpolatedLightProbe == nullptr)
            return false;
        // A probe anchor overrides the caller's position, so renderers sharing one are sampled at
        // the same point.
        Vector3f at = position;
        if (Transform* anchor = renderer.GetProbeAnchor())
            at = anchor->GetPosition();
        return hooks.getInterpolatedLightProbe(at, renderer.GetLastLightProbeTetIndex(), out);
    }
    // Looks the probe up by the renderer's stored index; position and anchor play no part.
    case kLightProbeUsageUseProxy:
        return hooks.getLightProbe != nullptr && hooks.getLightProbe(renderer.GetSpecifiedLightProbeIndex(), out);
    default: return false;
    }
}

void GetVisibleRendererLightProbeSH(const VisibleRenderer& visible, const SphericalHarmonicsL2& defaults, bool useProbes,
                                    SphericalHarmonicsL2& out)
{
    if (useProbes && visible.renderer != nullptr &&
        GetRendererLightProbeSH(*visible.renderer, visible.transformInfo.worldAABB.GetCenter(), out))
        return;
    // Assigned whole, so nothing a failed lookup left in the output survives.
    out = defaults;
}

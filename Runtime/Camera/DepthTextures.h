#pragma once
// Drawing into a camera's depth texture (every opaque material's
// "SHADOWCASTER" pass, its own or its fallback's) and depth-normals texture
// ("Hidden/Camera-DepthNormalTexture" as a replacement shader with the tag
// "RenderType"), from culled renderers or from render-queue entries.
// Threading: main thread, with the target already bound.
// Errors: none logged; materials that are missing, have no matching
// sub-shader or no shadow-caster pass are skipped.
#include <cstdint>

#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class RenderTexture;
class Shader;
namespace Corvex
{
class ShaderPassContext;
}
namespace Velka
{
class Material;
}

inline constexpr const char* kDepthNormalsShaderName = "Hidden/Camera-DepthNormalTexture";

struct DepthDrawItem
{
    uint32_t sortKey = 0;
    int32_t subShaderIndex = 0;
    Velka::Material* material = nullptr;
    const VisibleRenderer* visibleRenderer = nullptr;
    Shader* shader = nullptr;
    int32_t materialIndex = 0;
    uint32_t layering = 0x80008000u;
    uint16_t distanceSortPriority = 0;
};

// Sub-shader 27-31, static batch 19-26, depth 9-18, material 4-8.
uint32_t MakeDepthSortKey(int subShaderIndex, int staticBatchIndex, float depth, int materialInstanceID);

// The shader that draws depth-normals, when it is known and supported.
Shader* FindDepthNormalsShader();

void RenderDepthTextureObjects(const dynamic_array<VisibleRenderer>& visible, Shader* replacement, int replacementTag,
                               bool noDynamicBatching, Corvex::ShaderPassContext& context);
void RenderDepthTextureEntries(const dynamic_array<RenderQueueEntry>& entries, Shader* replacement, int replacementTag,
                               bool noDynamicBatching, Corvex::ShaderPassContext& context);
void RenderDepthNormalsObjects(const dynamic_array<VisibleRenderer>& visible, Shader* replacement, const char* tagName,
                               Corvex::ShaderPassContext& context);
void RenderDepthNormalsEntries(const dynamic_array<RenderQueueEntry>& entries, Shader* replacement, const char* tagName,
                               Corvex::ShaderPassContext& context);
void DrawDepthItems(const Matrix4x4f& view, dynamic_array<DepthDrawItem>& items, bool noDynamicBatching,
                    Corvex::ShaderPassContext& context);
void DrawDepthNormalsItems(const Matrix4x4f& view, dynamic_array<DepthDrawItem>& items, Corvex::ShaderPassContext& context);
void RenderDepthAfterTransparency(RenderTexture* depth, RenderTexture* depthNormals, const dynamic_array<RenderQueueEntry>& transparent,
                                  Shader* replacement, int replacementTag, bool depthHasOwnSurfaces, Camera& camera,
                                  Corvex::ShaderPassContext& context);

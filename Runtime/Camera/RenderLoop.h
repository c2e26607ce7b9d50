#pragma once
// A camera's render loop: turns the culling results into render-queue
// entries split at queue 2500, draws the opaque list along the camera's
// rendering path, the skybox, the opaque image effects and the transparent
// list, and keeps the 15 built-in render-texture slots of the render and
// the camera's image filters.
// Threading: main thread; only the pass-record sorts run jobs.
// Ownership: the camera owns its loop (CreateRenderLoop / DeleteRenderLoop);
// entries point into the cull results and at materials and shaders that
// must outlive DoRenderLoop. Slot textures come from the temporary pool and
// go back in ReleaseBuiltinTextures.
// Errors: nothing is logged per frame; an empty or unloadable material slot
// draws with the default material, an unmatched replacement sub-shader
// drops the slot.
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Shader;
class RenderTexture;
struct CullResults;
struct ShadowCullContext;
namespace Corvex
{
class ShaderPassContext;
}

enum RenderingPath : int
{
    kRenderPathVertex = 0,
    kRenderPathForward = 1,
    kRenderPathPrePass = 2,
    kRenderPathDeferred = 3,
};

inline constexpr int kBuiltinRenderTextureTypeCount = 15;
inline constexpr int kQueueOpaqueLast = 2500;
inline constexpr int kQueueTransparentFirst = 2501;
inline constexpr int kQueueTransparentLast = 5000;

struct RenderLoop
{
    Camera* camera = nullptr;
    CullResults* cullResults = nullptr;
    ShadowCullContext* shadowCullData = nullptr;
    void* shadowMapCache = nullptr;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Rectf renderRect;
    Vector3f cameraPosition{0, 0, 0};
    bool sortByViewDepth = false;
    bool hasReplacementShader = false;
    int firstQueue = 0;
    int lastQueue = 0;
    dynamic_array<RenderQueueEntry> opaqueList{kMemDynamicArray};
    dynamic_array<RenderQueueEntry> transparentList{kMemDynamicArray};
    RenderTexture* builtinTextures[kBuiltinRenderTextureTypeCount] = {};
    ImageFilters imageFilters;
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);
void PrepareRenderLoop(RenderLoop& loop, bool hasReplacementShader);
// The camera's image-filter set.
inline ImageFilters& GetRenderLoopImageFilters(RenderLoop& loop) { return loop.imageFilters; }
// Fills both lists from the results (step 3 of DoRenderLoop).
void BuildRenderQueueEntries(RenderLoop& loop, CullResults& results);
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, void* shadowMapCache);
void RenderImageEffects(RenderLoop& loop, RenderTexture* targetTexture, bool opaqueOnly);
RenderTexture* GrabScreenForImageEffects(RenderLoop& loop, bool needsRT, bool opaqueOnly);
void SetBuiltinTexture(RenderLoop& loop, int type, RenderTexture* texture);
RenderTexture* GetBuiltinTexture(const RenderLoop& loop, int type);
void ReleaseBuiltinTextures(RenderLoop& loop);

// The sort distance and view depth of a bounds centre for the loop's camera.
void CalculateEntryDistances(const RenderLoop& loop, const Vector3f& center, float& sortDistance, float& viewDepth);
// The replacement shader's sub-shader for a material: without a replacement
// the material shader's active one, without a tag 0, else the first whose
// tag value matches the material's override (or its shader's value); -1
// when none matches.
int ChooseReplacementSubShader(Shader* materialShader, Shader* replacement, int tag, int materialOverrideTag);

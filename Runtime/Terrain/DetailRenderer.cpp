/*
 * Draws a terrain's detail patches from a cache of meshes, one map per render mode. Render
 * advances the wave clock and frame counter, then visits patches: GetPatchRender builds or reuses
 * a mesh and stamps it with the counter, and a distance and frustum test sets its visible flag. A
 * second pass queues a renderer for stamped, visible meshes, and with collect a last pass erases
 * entries without the current stamp. The stamp links these passes, so their order matters. The
 * reload methods just drop entries, which a later Render builds again when it visits them.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
constexpr int kDetailMaterialHideFlags = 61;
// Indexed by DetailRenderMode, so the order must stay billboard, lit mesh, grass mesh. The same
// index picks the material and the patch map.
const char* const kDetailShaderNames[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                           "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"};

Shader* FindShaderNamed(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(VelkaStr(name)) : nullptr;
}

// Returns zero for a vector too short to divide by. Render meets this when the camera looks
// straight up or down and its flattened up vector vanishes.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position) : m_TerrainData(terrainData), m_Position(position)
{
    bool missing = false;
    for (int mode = 0; mode < 3; ++mode)
    {
        Shader* shader = FindShaderNamed(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            // The fallback lookup can also give null, which is why Render checks both the material
            // and its shader before it asks for billboard support.
            shader = FindShaderNamed("Diffuse");
            missing = true;
        }
        Velka::Material* material = Velka::Material::CreateMaterial(shader, kDetailMaterialHideFlags);
        if (material != nullptr)
            material->SetFloat(Corvex::FastPropertyName("_Cutoff"), 0.375f);
        m_Materials[mode] = material;
    }
    // Reported after the loop, so several absent shaders still give one error.
    if (missing)
        ErrorString(
            "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

DetailRenderer::~DetailRenderer() { Cleanup(); }

// Destroys the mesh before its entry goes, since the map holds a bare pointer. The iterator is
// invalid afterwards, so loops must take the next one before calling.
void DetailRenderer::Erase(PatchMap& map, PatchMap::iterator at)
{
    if (at->second.mesh != nullptr)
        DestroySingleObject(at->second.mesh);
    map.erase(at);
}

// Pointers are nulled and entries marked uninitialised, so the destructor can run this again after
// an explicit call without destroying anything twice. The map entries themselves stay.
void DetailRenderer::Cleanup()
{
    for (Velka::Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroySingleObject(material);
        material = nullptr;
    }
    for (PatchMap& map : m_Patches)
        for (auto& [key, patch] : map)
        {
            if (patch.mesh != nullptr)
                DestroySingleObject(patch.mesh);
            patch.mesh = nullptr;
            patch.initialised = false;
        }
}

void DetailRenderer::ReloadAllDetails()
{
    for (PatchMap& map : m_Patches)
        while (!map.empty())
            Erase(map, map.begin());
}

// Must run while the database's dirty flags are still set; SetLayers clears them once it has
// notified the owner. The range test comes first, so keys outside the present grid never reach
// IsPatchDirty.
void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    const int N = details.GetPatchCount();
    for (PatchMap& map : m_Patches)
        for (auto at = map.begin(); at != map.end();)
        {
            const auto next = std::next(at);
            const DetailPatchRender& patch = at->second;
            // A resolution change leaves keys beyond the patches: they go too.
            if (patch.x >= N || patch.z >= N || details.IsPatchDirty(patch.x, patch.z))
                Erase(map, at);
            at = next;
        }
}

// Finds or creates the entry for a patch and mode. The key is x + z * N, so with N = 16 patch (3,
// 2) has key 35, which names another patch under another N. Needs a live TerrainData and
// m_TerrainSize already set by Render. Density matters only when the mesh is built; a kept mesh
// retains the density it was built with.
DetailPatchRender& DetailRenderer::GetPatchRender(int x, int z, int renderMode, float density)
{
    TerrainData* data = m_TerrainData;
    DetailDatabase& details = data->GetDetailDatabase();
    DetailPatchRender& patch = m_Patches[renderMode][x + z * details.GetPatchCount()];
    if (!patch.initialised)
    {
        patch.mesh = details.BuildPatchMesh(x, z, m_TerrainSize, renderMode, density);
        patch.meshMissing = patch.mesh == nullptr;
        patch.x = x;
        patch.z = z;
        // Set even when the build gave null, so a patch with nothing to draw in this mode is not
        // built again at each visit.
        patch.initialised = true;
    }
    patch.lastUsedFrame = m_FrameCounter;
    return patch;
}

void DetailRenderer::Render(const DetailCameraView& camera, float distance, int layer, float density, bool collect)
{
    density = std::clamp(density, 0.0f, 1.0f);
    const TimeManager* time = GetTimeManagerPtr();
    if (IsWorldPlaying() && time != nullptr)
    {
        TerrainData* waving = m_TerrainData;
        // Runs before the early returns, so the waves advance even when nothing is drawn. With
        // strength 0.5 and a frame of 0.02 s the step is 0.5 * 0.02 * 0.05 = 0.0005.
        if (waving != nullptr)
            m_WaveTime += waving->GetDetailDatabase().GetWavingGrassStrength() * time->GetDeltaTime() * 0.05f;
    }
    ++m_FrameCounter;
    TerrainData* data = m_TerrainData;
    if (data == nullptr || camera.output == nullptr)
        return;
    m_TerrainSize = data->GetHeightmap().GetSize();
    DetailDatabase& details = data->GetDetailDatabase();
    const int N = details.GetPatchCount();
    // A terrain of no extent has no patch to be in.
    if (N == 0 || !(m_TerrainSize.x > 0.0f) || !(m_TerrainSize.z > 0.0f))
        return;
    // Meshes of another grid lie on other patches than their keys now name.
    if (N != m_BuiltPatchCount || details.GetPatchSamples() != m_BuiltPatchSamples)
    {
        ReloadAllDetails();
        m_BuiltPatchCount = N;
        m_BuiltPatchSamples = details.GetPatchSamples();
    }
    // Has to come before the atlas is fetched and before patch meshes are built, because both
    // depend on the refreshed prototypes.
    details.RefreshPrototypesIfDirty();
    const Corvex::FastPropertyName mainTex("_MainTex");
    for (Velka::Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(mainTex))
            material->SetTexture(mainTex, details.GetAtlasTexture());

    // The camera in terrain space; the terrain has an offset but no rotation. Patch bounds are in
    // this space too.
    const Vector3f L = camera.position - m_Position;
    // Rounds to the nearest patch border. With N = 16, size 1000 and L.x = 500 this is floor(8.5)
    // = 8. A distance of 80 spans 1.28 patches, so rx is 2 + 1 = 3 and columns 5 to 11 are
    // visited; the extra patch covers the rounding.
    const int cx = int(std::floor(float(N) * L.x / m_TerrainSize.x + 0.5f));
    const int cz = int(std::floor(float(N) * L.z / m_TerrainSize.z + 0.5f));
    const int rx = int(std::ceil(float(N) * distance / m_TerrainSize.x)) + 1;
    const int rz = int(std::ceil(float(N) * distance / m_TerrainSize.z)) + 1;
    // The range is only needed with collect; its ends stay in the grid.
    const int x0 = std::clamp(cx - rx, 0, N - 1), x1 = std::clamp(cx + rx, 0, N - 1);
    // A camera far off the terrain clamps both ends to the same edge row, so the range is never
    // empty and the distance test decides what shows.
    const int z0 = std::clamp(cz - rz, 0, N - 1), z1 = std::clamp(cz + rz, 0, N - 1);

    const bool billboards =
        m_Materials[0] != nullptr && m_Materials[0]->GetShader() != nullptr && m_Materials[0]->GetShader()->IsSupported();
    // Without billboard support mode 0 is not visited. Its older entries then lack the current
    // stamp and are not drawn.
    const int firstMode = billboards ? 0 : 1;
    Plane planes[6];
    ExtractProjectionPlanes(camera.worldToClip, planes);
    const float distanceSqr = distance * distance;
    // Empty patches return before GetPatchRender, so they get no entry or stamp. Distance is
    // tested in terrain space, but the planes are in world space, hence the box moved by
    // m_Position.
    auto visit = [&](int x, int z) {
        if (details.IsPatchEmpty(x, z))
            return;
        for (int mode = firstMode; mode < 3; ++mode)
        {
            DetailPatchRender& patch = GetPatchRender(x, z, mode, density);
            if (patch.mesh == nullptr)
            {
                patch.visible = false;
                continue;
            }
            const AABB& local = patch.mesh->GetLocalAABB();
            patch.visible = CalculateSqrDistance(L, local) <= distanceSqr &&
                            IntersectAABBFrustumFull(AABB(local.GetCenter() + m_Position, local.GetExtent()), planes);
        }
    };
    if (collect)
    {
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                visit(x, z);
    }
    else
    {
        // Without collect the whole grid is built at once and the final sweep is skipped, so the
        // meshes stay for later frames.
        for (int z = 0; z < N; ++z)
            for (int x = 0; x < N; ++x)
                visit(x, z);
    }

    const Vector3f worldUp(0, 1, 0);
    // Drops the depth part of world up in camera space, leaving the up direction within the view
    // plane. For an identity rotation this gives up (0, 1, 0) and right (1, 0, 0).
    Vector3f localUp = RotateVectorByQuat(Inverse(camera.rotation), worldUp);
    localUp.z = 0;
    const Vector3f up = NormalizeOrZero(RotateVectorByQuat(camera.rotation, localUp));
    const Vector3f right = NormalizeOrZero(Cross(RotateVectorByQuat(camera.rotation, Vector3f(0, 0, -1)), up));

    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    const DetailDatabase& settings = details;
    for (int mode = 0; mode < 3; ++mode)
    {
        MaterialPropertyBlock block(kMemTempAlloc);
        block.AddPropertyFloat(Corvex::FastPropertyName("_maxDistanceSqr"), distanceSqr);
        block.AddPropertyVector(Corvex::FastPropertyName("_CameraPosition"), Vector4f(L.x, L.y, L.z, 1.0f / distanceSqr));
        // The lit mesh mode gets a wave amount of 0. The other modes at the default settings get
        // speed 0.5 * 0.4 = 0.2 and amount 0.5 * 6 = 3.
        block.AddPropertyVector(Corvex::FastPropertyName("_WaveAndDistance"),
                                Vector4f(m_WaveTime, settings.GetWavingGrassSpeed() * 0.4f,
                                         mode == 1 ? 0.0f : settings.GetWavingGrassAmount() * 6.0f, distanceSqr));
        block.AddPropertyColor(Corvex::FastPropertyName("_WavingTint"), settings.GetWavingGrassTint());
        block.AddPropertyVector(Corvex::FastPropertyName("_CameraRight"), Vector4f(right.x, right.y, right.z, 0));
        block.AddPropertyVector(Corvex::FastPropertyName("_CameraUp"), Vector4f(up.x, up.y, up.z, 0));
        block.ComputeHash();
        for (auto& [key, patch] : m_Patches[mode])
        {
            // A patch not visited this frame keeps an old flag: not drawn.
            if (!patch.visible || patch.mesh == nullptr || patch.lastUsedFrame != m_FrameCounter)
                continue;
            auto* renderer = new MeshIntermediateRenderer;
            if (renderer == nullptr)
                break;
            renderer->Initialize(matrix, patch.mesh, patch.mesh->GetLocalAABB(), PPtr<Velka::Material>(m_Materials[mode]), layer,
                                 kShadowCastingOff, true, 0);
            renderer->SetCustomPropertiesShared(&block);
            // 0xFFFF is the 16-bit mark for no lightmap and must become -1; a plain cast would
            // pass 65535 as an index.
            renderer->SetLightmapIndexIntNoDirty(m_LightmapIndex == 0xFFFF ? -1 : int(m_LightmapIndex), kStaticLightmap);
            renderer->SetLightmapIndexIntNoDirty(m_DynamicLightmapIndex == 0xFFFF ? -1 : int(m_DynamicLightmapIndex), kDynamicLightmap);
            renderer->SetLightmapSTNoDirty(m_LightmapScaleOffset, kStaticLightmap);
            renderer->SetLightmapSTNoDirty(m_DynamicLightmapScaleOffset, kDynamicLightmap);
            camera.output->Add(renderer);
        }
    }

    // Comes after the draw pass and spares entries stamped this frame, so no mesh just queued is
    // destroyed. Patches in range but out of view are stamped too, so turning the camera does not
    // rebuild them.
    if (collect)
        for (PatchMap& map : m_Patches)
            for (auto at = map.begin(); at != map.end();)
            {
                const auto next = std::next(at);
                if (at->second.lastUsedFrame < m_FrameCounter)
                    Erase(map, at);
                at = next;
            }
}

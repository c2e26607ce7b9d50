// The GI debug view; see GIDebugVisualisation.h.
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/ITerrainManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Null before Initialize and again after Cleanup, so callers of Get must be ready for null.
GIDebugVisualisation* s_DebugVisualisation = nullptr;

const ColorRGBAf kGIDebugOverlayColour(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
const ColorRGBAf kGIDebugBorderColour(1, 1, 1, 1);

// Made once from its shader and kept; null while the shader is missing.
// Held by instance ID: one destroyed meanwhile (a scene reset) is made again.
Velka::Material* GIDebugMaterial(const char* shaderName, int& slot)
{
    // The cast turns an ID whose object is gone into null, and the test for 0 keeps an empty slot
    // from matching anything.
    if (auto* kept = dynamic_cast<Velka::Material*>(Object::IDToPointer(slot)); kept != nullptr && slot != 0)
        return kept;
    // Cleared before the attempt, so a failed one leaves the slot empty and the next call tries
    // again.
    slot = 0;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(VelkaStr(shaderName)) : nullptr;
    Velka::Material* made = shader != nullptr ? Velka::Material::CreateMaterial(shader, 61) : nullptr;
    if (made != nullptr)
        slot = made->GetInstanceID();
    return made;
}
// Instance IDs of the kept materials, 0 while not made. The colour material serves both the box
// and the panel border, so each use sets its colour again first.
int s_TextureMaterial = 0;
int s_ColourMaterial = 0;
int s_UVMaterial = 0;

RectT<int> ToViewport(const GIDebugRect& r) { return RectT<int>(r.x, r.y, r.width, r.height); }

// Draws the square from (0, 0) to (1, 1) with texture coordinates equal to the positions. Where it
// lands on screen is decided by the caller's matrices and viewport.
void DrawGIDebugUnitQuad(GfxDevice& device, const ChannelAssigns* channels)
{
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& c : kCorners)
    {
        device.ImmediateTexCoordAll(c[0], c[1], 0);
        device.ImmediateVertex(c[0], c[1], 0);
    }
    device.ImmediateEnd();
}

// The 12 edges of the box grown by 1 % of its half size.
void DrawGIDebugBounds(GfxDevice& device, const AABB& bounds)
{
    Velka::Material* colour = GIDebugMaterial("Unlit/Color", s_ColourMaterial);
    if (colour == nullptr)
        return;
    colour->SetColor(Corvex::FastPropertyName("_Color"), kGIDebugOverlayColour);
    // The bounds are already in world space, so the world matrix is set to identity for the lines
    // and put back at the end. Draw relies on that when it saves the camera's matrices afterwards.
    const Matrix4x4f world = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    const ChannelAssigns* channels = colour->SetPassSlow(0, GetDefaultPassContext(), 0, true);
    const Vector3f c = bounds.GetCenter();
    // A box-shaped mesh can fill its bounds exactly; the growth keeps the lines off its faces.
    const Vector3f e = bounds.GetExtent() * 1.01f;
    // Bits 0, 1 and 2 of the corner number choose the positive side in x, y and z. Corner 5 is
    // therefore +x, -y, +z.
    auto corner = [&](int i) { return Vector3f(c.x + ((i & 1) ? e.x : -e.x), c.y + ((i & 2) ? e.y : -e.y), c.z + ((i & 4) ? e.z : -e.z)); };
    device.ImmediateBegin(kPrimitiveLines, channels);
    // Two corners share an edge when their numbers differ in one bit. Going only from a clear bit
    // to a set one draws each edge once: corner 0 starts three edges, corner 5 only the one to 7,
    // corner 7 none, 12 in total.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if ((i & bit) == 0)
            {
                const Vector3f a = corner(i), b = corner(i | bit);
                device.ImmediateVertex(a.x, a.y, a.z);
                device.ImmediateVertex(b.x, b.y, b.z);
            }
    device.ImmediateEnd();
    device.SetWorldMatrix(world);
}

// Sets up the material for one texture type and must run before its pass is set. The result is
// true for every type.
bool SetupGIDebugTextureMaterial(Velka::Material& material, Texture2D& texture, int type)
{
    material.SetTexture(Corvex::FastPropertyName("_MainTex"), &texture);
    material.SetFloat(Corvex::FastPropertyName("_StaticUV1"), (type == 5 || type == 6) ? 1.0f : 0.0f);
    // Types 3 and 5 decode with 5, type 2 with 97 and the rest with -1. The linear conversion
    // below follows a different grouping: types 2 and 3, and only in gamma colour space.
    const float decode = (type == 3 || type == 5) ? 5.0f : type == 2 ? 97.0f : -1.0f;
    material.SetColor(Corvex::FastPropertyName("_Decode_HDR"), ColorRGBAf(decode, 1, 0, 0));
    material.SetFloat(Corvex::FastPropertyName("_ConvertToLinearSpace"),
                      ((type == 2 || type == 3) && GetActiveColorSpace() == kGammaColorSpace) ? 1.0f : 0.0f);
    // Identity scale and offset show the whole texture on the quad. Draw replaces both vectors
    // with the renderer's own values before it draws the UV wireframe.
    SetBuiltinVector("velka_LightmapST", Vector4f(1, 1, 0, 0));
    SetBuiltinVector("velka_DynamicLightmapST", Vector4f(1, 1, 0, 0));
    return true;
}
} // namespace

// Takes the smaller of two heights, the one the screen height allows and the one the screen width
// allows at the texture's aspect, then derives the width from it. On a 1920 x 1080 screen a 1024 x
// 256 texture has ratio 0.25, so the heights are 1070 and 477 and the inner panel is 1908 x 477 at
// (5, 5); the outer one is 1910 x 479 at (4, 4). A texture without area gives an empty layout.
GIDebugPanelLayout CalculateGIDebugPanelLayout(float screenWidth, float screenHeight, int textureWidth, int textureHeight)
{
    constexpr int kBorder = 1, kMargin = 4, kGap = kBorder + kMargin;
    GIDebugPanelLayout layout;
    if (textureWidth <= 0 || textureHeight <= 0)
        return layout;
    const int h1 = int(std::floor(screenHeight - 2.0f * kGap + 0.5f));
    const float ratio = float(textureHeight) / float(textureWidth);
    const int h2 = int(std::floor(std::floor(screenWidth - 2.0f * kGap + 0.5f) * ratio));
    const int height = std::min(h1, h2);
    const int width = int(std::floor(float(height) / ratio));
    layout.inner = {kGap, kGap, width, height};
    layout.outer = {kMargin, kMargin, width + 2 * kBorder, height + 2 * kBorder};
    return layout;
}

GIDebugVisualisation* GIDebugVisualisation::Get() { return s_DebugVisualisation; }

void GIDebugVisualisation::Initialize()
{
    if (s_DebugVisualisation == nullptr)
        s_DebugVisualisation = VELKA_NEW(GIDebugVisualisation, kMemGI)();
}

// The texture is destroyed first because deleting the singleton does not do it: the class only
// holds a plain pointer. Calling this without an instance does nothing.
void GIDebugVisualisation::Cleanup()
{
    if (s_DebugVisualisation == nullptr)
        return;
    s_DebugVisualisation->ResetTexture();
    VELKA_DELETE(s_DebugVisualisation, kMemGI);
    s_DebugVisualisation = nullptr;
}

// The list is built afresh from the scene mapping on each call, so its length and order can change
// between calls. That is why the stepping methods fit m_CurrentIndex to the new size.
std::vector<GIDebugVisualisation::Entry> GIDebugVisualisation::BuildRendererList()
{
    std::vector<Entry> entries;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return entries;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenSceneMapping::Renderers& renderers = mapping.GetRenderers();
    const EnlightenSceneMapping::Systems& systems = mapping.GetSystems();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        const EnlightenRendererInformation& record = renderers[i];
        const int instanceID = record.renderer.GetInstanceID();
        int firstChunkSystem = 0;
        if (mapping.GetTerrainChunks(instanceID, firstChunkSystem))
        {
            // A chunked terrain has several records, and only the one its first chunk system
            // points back to is kept. If that system is number 2 and its rendererIndex is 3,
            // record 3 is listed and the terrain's other records are skipped.
            if (firstChunkSystem < 0 || size_t(firstChunkSystem) >= systems.size() || systems[size_t(firstChunkSystem)].rendererIndex != i)
                continue;
        }
        // A record whose system number is out of range is still listed, with a zero hash as its
        // system.
        const Hash128 system =
            record.systemId >= 0 && size_t(record.systemId) < systems.size() ? systems[size_t(record.systemId)].inputSystemHash : Hash128();
        entries.push_back({instanceID, system});
    }
    return entries;
}

// Version and texture are cleared together; a version left behind would make UpdateTexture believe
// the texture is still current.
void GIDebugVisualisation::ResetTexture()
{
    m_TextureVersion = Hash128();
    if (m_Texture != nullptr)
        DestroySingleObject(m_Texture);
    m_Texture = nullptr;
}

void GIDebugVisualisation::SetCycleMode(bool on) { SetCycleMode(on, GetTimeSinceStartup()); }

void GIDebugVisualisation::SetCycleMode(bool on, double now)
{
    // Switching in either direction drops the selection and the texture. Calling with the mode
    // already on keeps the current index, restarts the timer and selects that entry again.
    if (on != m_CycleMode)
    {
        m_CurrentIndex = 0;
        m_SelectedRenderer = 0;
        ResetTexture();
        m_SelectedSystem = Hash128();
    }
    m_CycleMode = on;
    if (on)
    {
        m_NextCycleTime = now + double(m_CycleInterval);
        // A skip of 0 selects the entry at the current index, so something is shown at once and
        // not only after the first interval.
        CycleSkipInstances(0);
    }
}

void GIDebugVisualisation::Select(const std::vector<Entry>& entries, int index)
{
    m_CurrentIndex = index;
    m_SelectedRenderer = entries[size_t(index)].rendererInstanceID;
    m_SelectedSystem = entries[size_t(index)].system;
}

void GIDebugVisualisation::CycleSkipInstances(int count)
{
    const std::vector<Entry> entries = BuildRendererList();
    if (entries.empty())
        return;
    const int size = int(entries.size());
    // The remainder keeps the step shorter than the list, so one correction wraps it. With 5
    // entries, index 4 and count 7 give 4 + 2 = 6, which becomes 1; index 1 and count -7 give -1,
    // which becomes 4.
    int index = m_CurrentIndex + count % size;
    if (index < 0)
        index += size;
    else if (index >= size)
        index -= size;
    // The clamp matters when the list has shrunk since the last call: index 9 with 3 entries and
    // count 0 becomes 6 after the wrap and then 2.
    Select(entries, std::clamp(index, 0, size - 1));
}

// Walks the list entry by entry and counts only entries whose system differs from the selected
// one. With systems A, A, B, C, index 0 and A selected, a count of 2 passes the second A, selects
// B and ends on C. Going backwards, it stops at the last entry of a run of equal systems, not at
// its first.
void GIDebugVisualisation::CycleSkipSystems(int count)
{
    const std::vector<Entry> entries = BuildRendererList();
    if (entries.empty() || count == 0)
        return;
    const int size = int(entries.size());
    const int step = count > 0 ? 1 : -1;
    const int wanted = count > 0 ? count : -count;
    int start = std::clamp(m_CurrentIndex, 0, size - 1);
    int index = start;
    for (int found = 0; found < wanted;)
    {
        // Adding the size keeps the sum from going negative when stepping back from index 0.
        index = (index + step + size) % size;
        if (entries[size_t(index)].system != m_SelectedSystem)
        {
            // Select also changes m_SelectedSystem, so the next comparison is against the system
            // just found. Moving start along with it gives each search a full round of the list
            // before it gives up.
            Select(entries, index);
            start = index;
            ++found;
        }
        else if (index == start)
            break; // round the list without another system
    }
}

void GIDebugVisualisation::UpdateCycle(double now)
{
    if (!m_CycleMode || m_CyclePaused || now <= m_NextCycleTime)
        return;
    // Counted from now and not from the missed time, so a long frame or a pause leads to one step
    // and no catching up. With the interval of 2 s, a step taken at 12.5 sets the next limit to
    // 14.5.
    m_NextCycleTime = now + double(m_CycleInterval);
    CycleSkipInstances(1);
}

void GIDebugVisualisation::UpdateTexture()
{
    EnlightenRuntimeManager* manager = EnlightenRuntimeManager::Get();
    const Hash128 version = manager != nullptr ? manager->GetDebugTextureVersionHash(m_SelectedSystem, m_TextureType) : Hash128();
    // Without a manager the version is the zero hash, which also equals the state after
    // ResetTexture, so nothing is done when there is no texture either.
    if (version == m_TextureVersion)
        return;
    ResetTexture();
    m_Texture = manager != nullptr ? manager->CreateDebugTexture(m_SelectedSystem, m_TextureType) : nullptr;
    // Stored after ResetTexture, which clears it. It is stored even when no texture could be made,
    // so the attempt is not repeated for each camera until the version changes.
    m_TextureVersion = version;
}

void GIDebugVisualisation::RenderForCamera(Camera& camera)
{
    GIDebugVisualisation* self = Get();
    if (self == nullptr || !IsWorldPlaying() || !EnlightenRuntimeManager::IsAvailable())
        return;
    self->UpdateCycle(GetTimeSinceStartup());
    // The selected ID may be 0 or belong to an object destroyed since. It must still name a mesh
    // renderer, or a terrain while the terrain module is present, before any texture is made.
    if (FindMeshRendererByInstanceID(self->m_SelectedRenderer) == nullptr &&
        (GetITerrainManager() == nullptr || FindTerrainByInstanceID(self->m_SelectedRenderer) == nullptr))
        return;
    self->UpdateTexture();
    if (self->m_Texture == nullptr)
        return;
    // The view's filter mode is applied only around the drawing, and the texture then gets its own
    // back.
    const int filterMode = self->m_Texture->GetFilterMode();
    self->m_Texture->SetFilterMode(self->m_FilterMode);
    self->Draw(camera);
    self->m_Texture->SetFilterMode(filterMode);
}

void GIDebugVisualisation::Draw(Camera&)
{
    MeshRenderer* renderer = FindMeshRendererByInstanceID(m_SelectedRenderer);
    // A terrain is drawn through the terrain module: its bounds and its quad.
    Velka::Component* terrain = renderer == nullptr ? FindTerrainByInstanceID(m_SelectedRenderer) : nullptr;
    ITerrainManager* terrains = terrain != nullptr ? GetITerrainManager() : nullptr;
    if ((renderer == nullptr && terrains == nullptr) || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    AABB bounds;
    if (renderer != nullptr)
        renderer->GetWorldAABB(bounds);
    else
        terrains->GetTerrainBoundsForGI(bounds, *terrain);
    // Drawn before the matrices are replaced, because the box belongs in the scene and needs the
    // camera's view and projection.
    DrawGIDebugBounds(device, bounds);

    RectT<int> viewport;
    device.GetViewport(&viewport);
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();

    int screenWidth = 0, screenHeight = 0;
    if (GetCameraHooks().getScreenSize != nullptr)
        GetCameraHooks().getScreenSize(&screenWidth, &screenHeight);
    const GIDebugPanelLayout layout =
        CalculateGIDebugPanelLayout(float(screenWidth), float(screenHeight), m_Texture->GetDataWidth(), m_Texture->GetDataHeight());
    Matrix4x4f ortho, identity;
    // Both axes run over 0 to 1, so the unit quad, and UVs in that range, fill whatever viewport
    // is set. Size and place of the panel come from the viewport alone.
    ortho.SetOrtho(0, 1, 1, 0, -1, 1);
    identity.SetIdentity();
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);

    Velka::Material* colour = GIDebugMaterial("Unlit/Color", s_ColourMaterial);
    Velka::Material* textured = GIDebugMaterial("Hidden/GIDebug/TextureUV", s_TextureMaterial);
    Velka::Material* uvs = GIDebugMaterial("Hidden/GIDebug/UV1sAsPositions", s_UVMaterial);
    if (colour != nullptr && textured != nullptr)
    {
        colour->SetColor(Corvex::FastPropertyName("_Color"), kGIDebugBorderColour);
        // The border is a filled quad one pixel larger on each side. The texture is drawn over it
        // next and leaves only the rim visible, so this order must stay.
        device.SetViewport(ToViewport(layout.outer));
        DrawGIDebugUnitQuad(device, colour->SetPassSlow(0, GetDefaultPassContext(), 0, true));
        SetupGIDebugTextureMaterial(*textured, *m_Texture, m_TextureType);
        device.SetViewport(ToViewport(layout.inner));
        DrawGIDebugUnitQuad(device, textured->SetPassSlow(0, GetDefaultPassContext(), 0, true));
        if (uvs != nullptr)
        {
            const LightmapSettings* settings = GetLightmapSettingsPtr();
            const EnlightenRendererInformation* record =
                settings != nullptr ? settings->GetEnlightenSceneMapping().GetRenderer(m_SelectedRenderer) : nullptr;
            // The terrain module gives no terrain's own scale and offset, so
            // a terrain outside the mapping keeps the whole unit square.
            const Vector4f st =
                record != nullptr ? EnlightenSceneMapping::CalculateRendererDynamicLightmapST(renderer, *record) : Vector4f(1, 1, 0, 0);
            uvs->SetColor(Corvex::FastPropertyName("_Color"), kGIDebugOverlayColour);
            uvs->SetFloat(Corvex::FastPropertyName("_StaticUV1"), 0.0f);
            // These replace the identity values set for the texture pass, so the wireframe lands
            // on the part of the texture that belongs to this renderer. The viewport is still the
            // inner panel.
            SetBuiltinVector("velka_LightmapST", st);
            SetBuiltinVector("velka_DynamicLightmapST", st);
            device.SetWireframe(true);
            if (renderer != nullptr)
            {
                // One draw for each material, through its subset index, so the UVs of all those
                // subsets appear.
                for (int i = 0; i < renderer->GetMaterialCount(); ++i)
                    if (const ChannelAssigns* channels = uvs->SetPassSlow(0, GetDefaultPassContext(), 0, true))
                        renderer->Render(renderer->GetSubsetIndex(i), *channels);
            }
            else if (Mesh* quad = terrains->GetTerrainQuadMesh(*terrain))
            {
                if (const ChannelAssigns* channels = uvs->SetPassSlow(0, GetDefaultPassContext(), 0, true))
                    DrawUtil::DrawMeshRaw(*channels, quad->GetDrawInterface(), 0, m_SelectedRenderer, nullptr);
            }
            device.SetWireframe(false);
        }
    }
    // The device is shared with whatever renders after this hook, so viewport and matrices go back
    // to the camera's values.
    device.SetViewport(viewport);
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

namespace
{
void GIDebugRenderForCamera(Camera& camera) { GIDebugVisualisation::RenderForCamera(camera); }

// Ties the singleton's lifetime to engine start-up and clean-up through a static object, so no
// other code here has to create it.
const InitAndCleanupRegistration s_GIDebugVisualisationRegistration(
    ProcessStatic::GIDebugVisualisation, [](void*) { GIDebugVisualisation::Initialize(); }, [](void*) { GIDebugVisualisation::Cleanup(); });

// This row is what makes the view run: it puts the drawing function into the camera's after-render
// hook.
const HookRow kGIEnlightenHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, renderLoop.afterCameraRender, &GIDebugRenderForCamera),
};
} // namespace

std::span<const HookRow> GIEnlightenHookRows() { return HookRows(kGIEnlightenHookRows); }

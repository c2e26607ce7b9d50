// The realtime GI's surface input; see GIMaterialInput.h.
#include "Runtime/GI/Enlighten/GIMaterialInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "External/Enlighten/EmissionRaster.h"
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SkyboxProjection.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

// Supplies realtime GI with surface colours and with the ambient environment. Material changes
// only mark input systems dirty; RenderDirtyMaterials later draws the albedo and emission of each
// one into its radiosity data and queues it for upload, while SetEmissive writes one renderer's
// emission straight away and joins the same upload queue. The environment takes a separate path:
// UpdateEnvironmentInput compares a hash, CaptureEnvironment fills six faces of linear RGBA
// floats, and ProjectEnvironment reduces them to the 27 coefficients handed to the update manager.
const char* const kGIAlbedoNeedsDeviceMessage = "Error: Global Illumination requires a graphics device to render albedo.";

namespace
{
// Points into the current lightmap settings, so callers fetch it anew for each operation and must
// handle null when there are no settings.
const EnlightenSceneMapping* CurrentSceneMapping()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// Renders at twice the albedo size, then dilates once and halves.
bool RenderMetaInto(int mode, const GIMetaRenderers& renderers, int flags, int w, int h, const ChartMap* chartMap, uint8_t* out)
{
    Image render(2 * w, 2 * h, kTexFormatARGB32);
    // A failed render returns before post-processing, so out is untouched. For a 64 x 32 albedo
    // the render image is 128 x 64.
    if (!render.HasPixels() || !RenderGIMeta(mode, renderers, flags, render))
        return false;
    PostProcessGIMeta(render, out, 1, 1, true, chartMap);
    return true;
}

// A null renderer counts as unusable even though its device exists, because it draws nothing that
// could be read back.
bool UsableAlbedoDevice() { return IsGfxDeviceCreated() && int(GetGfxDevice().GetRenderer()) != kGfxRendererNull; }

// The sRGB curve below 1, with a plain 2.2 power from 1 upwards for HDR values; both give 1 at 1.
// For example 0.5 becomes about 0.214 and 2 about 4.59. Negative input stays on the linear segment
// and never reaches pow.
float SRGBToLinear(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return std::pow((v + 0.055f) / 1.055f, 2.4f);
    return std::pow(v, 2.2f);
}

// Four floats per texel; the six faces lie back to back, so face f starts at f times this value.
// The casts come before the multiplication so that it is done in size_t, not int.
size_t EnvironmentFaceFloats(int resolution) { return size_t(resolution) * size_t(resolution) * 4; }

void FillEnvironmentFace(float* face, int resolution, const ColorRGBAf& linear)
{
    for (size_t i = 0; i < size_t(resolution) * size_t(resolution); ++i)
    {
        face[4 * i + 0] = linear.r;
        face[4 * i + 1] = linear.g;
        face[4 * i + 2] = linear.b;
        face[4 * i + 3] = 1.0f;
    }
}

// One trilight face: clamped, quantised to 8 bits, then converted as a
// read-back would be.
void TrilightFace(float* face, int resolution, const ColorRGBAf& colour, float intensity)
{
    // Intensity is applied before the clamp, so bright colours saturate: 0.5 at intensity 1 gives
    // 128, and at intensity 2 or more gives 255.
    auto quantise = [&](float v) { return uint8_t(std::clamp(v * intensity, 0.0f, 1.0f) * 255.0f + 0.5f); };
    Image image(resolution, resolution, kTexFormatARGB32);
    for (int y = 0; y < resolution; ++y)
        for (int x = 0; x < resolution; ++x)
        {
            uint8_t* t = image.GetRowPtr(y) + x * 4;
            // Bytes are in A, R, G, B order, the layout ConvertEnvironmentFace expects; it ignores
            // the alpha byte and writes 1 instead.
            t[0] = quantise(colour.a);
            t[1] = quantise(colour.r);
            t[2] = quantise(colour.g);
            t[3] = quantise(colour.b);
        }
    // The intensity is already in the bytes, so 1 is passed here; passing it again would apply it
    // twice.
    ConvertEnvironmentFace(image, 1.0f, face);
}

// The sun transform's negative z axis in world space, which points back towards the light. If the
// settings, sun, game object or transform is missing, the unrotated (0, 0, -1) is used.
Vector3f EnvironmentSunDirection()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    Velka::GameObject* go = sun != nullptr ? sun->GetGameObjectPtr() : nullptr;
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
}

// Draws the sky once per cube face into a temporary target, reading each face back before the next
// one overwrites it. If it returns false, texels may hold some faces already converted, so the
// caller must not use them.
bool CaptureSkybox(Velka::Material& skybox, float intensity, int resolution, float* texels)
{
    if (!IsGfxDeviceCreated() || !RenderTexture::IsEnabled())
        return false;
    GfxDevice& device = GetGfxDevice();
    GfxDeviceFrameScope frame(device);
    if (!frame.IsUsable() || !device.IsValidState())
        return false;
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    // The target's precision decides the image format below, and through it how
    // ConvertEnvironmentFace decodes the texels: float with half-float support, 8-bit otherwise.
    const bool halfFloat = gGraphicsCaps.supportsRenderTextureFormat[kRTFmtARGBHalf];
    RenderTexture* target = pool != nullptr ? pool->GetTempBuffer(resolution, resolution, kDepthFormat16,
                                                                  halfFloat ? kRTFmtARGBHalf : kRTFmtARGB32, 0, kRTReadWriteDefault, 1)
                                            : nullptr;
    if (target == nullptr)
        return false;
    RenderStateSnapshot saved;
    // From here on there is no early return: each outcome must reach the restore and the release
    // at the end, or the capture's matrices and target would leak into later rendering.
    SaveRenderState(device, saved);
    bool done = false;
    {
        Image image(resolution, resolution, halfFloat ? kTexFormatARGBFloat : kTexFormatARGB32);
        if (RenderTexture::SetActive(target, 0, -1))
        {
            device.SetUserBackfaceMode(true);
            Matrix4x4f projection;
            // A 90 degree field of view with aspect 1 covers exactly one cube face, so the six
            // views meet without gap or overlap.
            projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
            device.SetProjectionMatrix(projection);
            const Vector3f sun = EnvironmentSunDirection();
            // With w at 0 the vector is a direction, not a position. The light colour is set to
            // black below, so a sky shader sees where the sun is but no colour for it.
            SetBuiltinVector("_WorldSpaceLightPos0", Vector4f(sun.x, sun.y, sun.z, 0.0f));
            SetBuiltinVector("_LightColor0", Vector4f(0, 0, 0, 0));
            // Exactly six passes are taken as one pass per face; with any other count the whole
            // sky mesh is drawn for each view.
            const bool facePasses = skybox.GetPassCount() == 6;
            Matrix4x4f identity;
            identity.SetIdentity();
            const float clearColor[4] = {0, 0, 0, 0};
            done = true;
            for (int face = 0; face < 6 && done; ++face)
            {
                const SkyboxFaceAxes& axes = kSkyboxFaceAxes[face];
                Matrix4x4f view;
                view.SetBasisTransposed(axes.first, axes.second, axes.third);
                device.SetViewMatrix(view);
                device.SetWorldMatrix(identity);
                device.Clear(kGfxClearAll, clearColor, 1.0f, 0);
                if (facePasses)
                    DrawSkyboxFacePass(&skybox, kSkyboxFacePasses[face]);
                else
                    DrawSkyboxMesh(&skybox);
                // The conversion runs only after a successful read-back, and a failure of either
                // ends the loop through done.
                done = device.ReadbackImage(image, 0, 0, resolution, resolution, 0, 0) &&
                       ConvertEnvironmentFace(image, intensity, texels + size_t(face) * EnvironmentFaceFloats(resolution));
            }
            device.SetUserBackfaceMode(false);
        }
    }
    RestoreRenderState(device, saved, GetDefaultPassContext());
    // The pool cannot be null here, since a null pool leaves target null and returns earlier.
    pool->ReleaseTempBuffer(target);
    return done;
}

bool IsFiniteColour(const ColorRGBAf& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a); }
} // namespace

// Turns a rectangle in fractions of the terrain into half-open chunk ranges, rounding outwards so
// partly covered chunks count. With 4 columns, x 0.3 and width 0.4, the edges 1.2 and 2.8 give
// first 1 and end 3, so columns 1 and 2. Clamping keeps rectangles that hang over the edge inside
// the grid.
GITerrainChunkRange CalculateTerrainChunkRange(int columns, int rows, float x, float y, float width, float height)
{
    GITerrainChunkRange r;
    r.firstColumn = std::clamp(int(std::floor(x * float(columns))), 0, columns);
    r.endColumn = std::clamp(int(std::ceil((x + width) * float(columns))), 0, columns);
    r.firstRow = std::clamp(int(std::floor(y * float(rows))), 0, rows);
    r.endRow = std::clamp(int(std::ceil((y + height) * float(rows))), 0, rows);
    return r;
}

// Builds the draw list for one system from its mapping records, in record order. Without a mapping
// or records the list is empty. A record whose object is not a BaseRenderer is still appended,
// with its instance ID and lightmap transform.
GIMetaRenderers CollectSystemRenderers(const Hash128& systemGuid)
{
    GIMetaRenderers out;
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    if (mapping == nullptr)
        return out;
    const int system = mapping->GetSystemIndex(systemGuid);
    const EnlightenRendererInformation* records = mapping->GetSystemRenderers(system);
    const int count = records != nullptr ? mapping->GetSystemRendererCount(system) : 0;
    for (int i = 0; i < count; ++i)
    {
        const EnlightenRendererInformation& record = records[i];
        GIMetaRenderer renderer;
        renderer.instanceID = record.renderer.GetInstanceID();
        const auto* base = dynamic_cast<const BaseRenderer*>(Object::IDToPointer(renderer.instanceID));
        renderer.lightmapST = EnlightenSceneMapping::CalculateRendererDynamicLightmapST(base, record);
        // A terrain split into chunk systems draws only this chunk's part.
        Vector4f chunk;
        if (base == nullptr && FindTerrainByInstanceID(renderer.instanceID) != nullptr &&
            mapping->GetTerrainChunkScaleOffset(chunk, renderer.instanceID, systemGuid))
            renderer.terrainChunkST = chunk;
        out.push_back(renderer);
    }
    return out;
}

bool RenderSystemAlbedoAndEmission(RadiositySystemData& data, const Hash128& systemGuid, bool emission, int emissionMode)
{
    uint8_t* albedo = RadiosityData::GetAlbedoTextureData(data);
    uint8_t* emissive = RadiosityData::GetEmissiveTextureData(data);
    int w = 0, h = 0;
    if (albedo == nullptr || emissive == nullptr || !RadiosityData::GetAlbedoTextureSize(data, w, h) || w <= 0 || h <= 0)
        return false;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    // Both passes render here first, so a failed pass leaves its destination texture as it was. If
    // albedo succeeds and emission fails, albedo is already replaced but the false result keeps
    // RenderDirtyMaterials from queueing the upload.
    std::vector<uint8_t> scratch(bytes, 0);
    const GIMetaRenderers renderers = CollectSystemRenderers(systemGuid);
    if (!UsableAlbedoDevice())
    {
        ErrorString(kGIAlbedoNeedsDeviceMessage);
        return false;
    }
    if (!RenderMetaInto(kGIMetaModeAlbedo, renderers, kGIMetaAlbedo, w, h, data.chartMap, scratch.data()))
        return false;
    std::memcpy(albedo, scratch.data(), bytes);
    if (!emission)
    {
        // With emission off the texture is cleared, since emission from an earlier render would
        // otherwise keep lighting the scene.
        std::memset(emissive, 0, bytes);
        return true;
    }
    if (!RenderMetaInto(kGIMetaModeEmission, renderers, emissionMode, w, h, data.chartMap, scratch.data()))
        return false;
    std::memcpy(emissive, scratch.data(), bytes);
    return true;
}

// Writes one renderer's uniform emission directly into the system's emissive texture; the instance
// hash tells the rasteriser which instance to fill. The colour comes in gamma space and is
// converted to linear, with alpha passed through unchanged.
bool FillRendererEmission(RadiositySystemData& data, const Hash128& instanceHash, const ColorRGBAf& colour)
{
    int w = 0, h = 0;
    uint8_t* emissive = RadiosityData::GetEmissiveTextureData(data);
    if (!RadiosityData::GetAlbedoTextureSize(data, w, h) || emissive == nullptr || data.albedoWorkspace == nullptr)
        return false;
    const float linear[4] = {GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g), GammaToLinearSpace(colour.b), colour.a};
    // At least one byte, because data() of an empty vector may be null.
    std::vector<uint8_t> scratch(std::max<size_t>(Enlighten::GetEmissionRasterScratchSize(data.albedoWorkspace), 1));
    Enlighten::EmissionRasterValues values;
    std::fill(std::begin(values.lanesA), std::end(values.lanesA), 97.0f);
    std::fill(std::begin(values.lanesB), std::end(values.lanesB), 97.0f);
    std::fill(std::begin(values.maskA), std::end(values.maskA), 0xffffffffu);
    std::fill(std::begin(values.maskB), std::end(values.maskB), 0xffffffffu);
    const Geo::GeoGuid instance{instanceHash.hashData.u64[0], instanceHash.hashData.u64[1]};
    return Enlighten::RasteriseEmission(data.albedoWorkspace, scratch.data(), emissive, w, h, instance, linear, values);
}

// Only marks the renderer's input system; the drawing waits for RenderDirtyMaterials. False means
// the renderer belongs to no mapped system.
bool EnlightenRuntimeManager::UpdateMaterialsForRenderer(int rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const Hash128 system = mapping != nullptr ? mapping->GetInputSystemHash(rendererInstanceID) : Hash128();
    if (!system.IsValid())
        return false;
    m_DirtyMaterialSystems.push_back(system);
    return true;
}

// Marks just the chunk systems touched by the rectangle, given in fractions of the terrain. A
// terrain without chunks is handled as a single renderer. For a chunked one the result is true
// even when the rectangle selects nothing.
bool EnlightenRuntimeManager::UpdateMaterialsForTerrain(int terrainInstanceID, float x, float y, float width, float height)
{
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    int firstSystem = 0, columns = 0, rows = 0;
    if (mapping == nullptr || !mapping->GetTerrainChunks(terrainInstanceID, firstSystem, &columns, &rows))
        return UpdateMaterialsForRenderer(terrainInstanceID);
    const GITerrainChunkRange range = CalculateTerrainChunkRange(columns, rows, x, y, width, height);
    const EnlightenSceneMapping::Systems& systems = mapping->GetSystems();
    for (int row = range.firstRow; row < range.endRow; ++row)
        for (int column = range.firstColumn; column < range.endColumn; ++column)
        {
            // Chunk systems are stored row by row from firstSystem: with firstSystem 10 and 4
            // columns, row 1 column 2 is system 16.
            const int index = firstSystem + row * columns + column;
            // A chunk group reaching past the system table names nothing there.
            if (index >= 0 && size_t(index) < systems.size())
                m_DirtyMaterialSystems.push_back(systems[size_t(index)].inputSystemHash);
        }
    return true;
}

void EnlightenRuntimeManager::UpdateAllMaterials()
{
    for (const GIAddedRecord& system : m_AddedSystems.sorted())
        m_DirtyMaterialSystems.push_back(system.guid);
}

// Sets a renderer's emission without drawing its material. RenderSystemAlbedoAndEmission rewrites
// the whole emissive texture, so the colour lasts only until that system is next rendered.
bool EnlightenRuntimeManager::SetEmissive(Renderer* renderer, const ColorRGBAf& colour)
{
    // A colour that is not a number would spread through every bounce.
    if (renderer == nullptr || !IsFiniteColour(colour))
        return false;
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const EnlightenRendererInformation* record = mapping != nullptr ? mapping->GetRenderer(renderer->GetInstanceID()) : nullptr;
    // The stored system ID is checked against the table before it is used as an index below.
    if (record == nullptr || record->systemId < 0 || record->systemId >= mapping->GetSystemCount())
        return false;
    const EnlightenSystemInformation& system = mapping->GetSystems()[size_t(record->systemId)];
    // Two hashes are in play: the radiosity hash finds the data, while the upload queue takes the
    // input system hash.
    RadiositySystemData* data = m_RadiosityData.GetSystemData(system.radiositySystemHash);
    if (data == nullptr || !FillRendererEmission(*data, record->instanceHash, colour))
        return false;
    m_PendingUploadSystems.push_back(system.inputSystemHash);
    return true;
}

void EnlightenRuntimeManager::RenderDirtyMaterials()
{
    if (m_DirtyMaterialSystems.empty())
        return;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // Missing settings count as both realtime and baked lightmaps enabled.
    const bool realtime = settings == nullptr || settings->GetGISettings().m_EnableRealtimeLightmaps;
    const bool baked = settings == nullptr || settings->GetGISettings().m_EnableBakedLightmaps;
    // Without baked lightmaps nothing else would carry emission marked as baked, so the realtime
    // pass draws both kinds.
    const int emissionMode = baked ? kGIMetaRealtimeEmission : kGIMetaRealtimeEmission | kGIMetaBakedEmission;
    for (const Hash128& guid : m_DirtyMaterialSystems.sorted())
    {
        const Hash128* dataHash = FindDataHash(guid);
        RadiositySystemData* data = m_RadiosityData.GetSystemData(dataHash != nullptr ? *dataHash : Hash128());
        if (data != nullptr && RenderSystemAlbedoAndEmission(*data, guid, realtime, emissionMode))
            m_PendingUploadSystems.push_back(guid);
    }
    // Systems without data or with a failed render are dropped as well; they are tried again only
    // once something marks them dirty.
    m_DirtyMaterialSystems.clear_dealloc();
}

// Converts an ARGB image to tightly packed linear RGBA floats with alpha 1, returning false before
// any write for another format, missing pixels or a null output.
bool ConvertEnvironmentFace(const ImageReference& face, float intensity, float* out)
{
    const int format = face.GetFormat();
    if ((format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || !face.HasPixels() || out == nullptr)
        return false;
    const bool isFloat = format == kTexFormatARGBFloat;
    const float scale = isFloat ? 1.0f : 0.003921569f;
    // Only float texels under linear colour space are already linear; 8-bit ones are decoded as
    // sRGB in either colour space. Byte 128 becomes 0.502 and then about 0.216, before the
    // intensity factor.
    const bool asLinear = isFloat && GetActiveColorSpace() == kLinearColorSpace;
    // The intensity is itself a gamma-space value, so it is converted before it multiplies linear
    // colour.
    const float factor = GammaToLinearSpace(intensity);
    for (int y = 0; y < face.GetHeight(); ++y)
        for (int x = 0; x < face.GetWidth(); ++x)
        {
            float argb[4];
            if (isFloat)
                std::memcpy(argb, face.GetRowPtr(y) + size_t(x) * 16, 16);
            else
                for (int c = 0; c < 4; ++c)
                    argb[c] = float(face.GetRowPtr(y)[size_t(x) * 4 + size_t(c)]);
            float* texel = out + (size_t(y) * size_t(face.GetWidth()) + size_t(x)) * 4;
            for (int c = 0; c < 3; ++c)
            {
                // The +1 skips alpha, which comes first in the source.
                const float v = argb[c + 1] * scale;
                texel[c] = (asLinear ? v : SRGBToLinear(v)) * factor;
            }
            texel[3] = 1.0f;
        }
    return true;
}

// Fills six faces from the sky material, the trilight colours or one flat colour, in that order of
// preference. Texels must hold six faces at this resolution.
bool CaptureEnvironment(int resolution, float* texels)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr || texels == nullptr || resolution <= 0)
        return false;
    const float intensity = settings->GetAmbientIntensity();
    const size_t faceFloats = EnvironmentFaceFloats(resolution);
    auto* skybox = static_cast<Velka::Material*>(settings->GetSkyboxMaterial());
    // Skybox mode without a material falls through to the flat sky colour at the end.
    if (settings->GetAmbientMode() == 0 && skybox != nullptr)
        return CaptureSkybox(*skybox, intensity, resolution, texels);
    if (settings->GetAmbientMode() == 1)
    {
        // Faces +X, -X, +Y, -Y, +Z, -Z: the sky above, the ground below.
        const ColorRGBAf* colours[6] = {&settings->GetAmbientEquatorColor(), &settings->GetAmbientEquatorColor(),
                                        &settings->GetAmbientSkyColor(),     &settings->GetAmbientGroundColor(),
                                        &settings->GetAmbientEquatorColor(), &settings->GetAmbientEquatorColor()};
        for (int face = 0; face < 6; ++face)
            TrilightFace(texels + size_t(face) * faceFloats, resolution, *colours[face], intensity);
        return true;
    }
    const ColorRGBAf sky = settings->GetAmbientSkyColor();
    // Scaled in gamma space and then converted, as for trilight, but without the clamp or 8-bit
    // rounding, so values above 1 survive.
    const ColorRGBAf linear = GammaToLinearSpace(ColorRGBAf(sky.r * intensity, sky.g * intensity, sky.b * intensity, 1.0f));
    for (int face = 0; face < 6; ++face)
        FillEnvironmentFace(texels + size_t(face) * faceFloats, resolution, linear);
    return true;
}

// Projects the six faces into second-order spherical harmonics, nine coefficients for each of
// three colour channels. Below a resolution of 2 no face is projected and the result is all zeros.
void ProjectEnvironment(int resolution, const float* texels, float coefficients[27])
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    // The faces as the sky projection reads them: float ARGB, linear.
    Image image(resolution, resolution, kTexFormatARGBFloat);
    const size_t faceFloats = EnvironmentFaceFloats(resolution);
    for (int face = 0; face < 6 && resolution >= 2; ++face)
    {
        const float* source = texels + size_t(face) * faceFloats;
        for (int y = 0; y < resolution; ++y)
            for (int x = 0; x < resolution; ++x)
            {
                const float* t = source + (size_t(y) * size_t(resolution) + size_t(x)) * 4;
                // The faces are stored RGBA, so alpha moves to the front here.
                const float argb[4] = {t[3], t[0], t[1], t[2]};
                std::memcpy(image.GetRowPtr(y) + size_t(x) * 16, argb, 16);
            }
        const SkyboxFaceAxes& axes = kSkyboxFaceAxes[face];
        ProjectSkyboxFace(image, true, true, axes.first, axes.second, axes.third * -1.0f, sh);
    }
    // The runtime reads a plain colour as the first coefficient: undo the
    // ambient weighting of the first band.
    SphericalHarmonicsL2 unit;
    unit.SetZero();
    unit.AddAmbientLight(ColorRGBAf(1, 1, 1, 1));
    // One divisor serves all 27 values, so the bands keep their proportions; the zero test below
    // avoids dividing by zero.
    const float dc = unit.sh[0];
    for (int i = 0; i < 27; ++i)
        coefficients[i] = dc != 0.0f ? sh.sh[i] / dc : sh.sh[i];
}

// Sends the environment only when its hash changes. Both a new environment and a removal reset the
// update counts of all systems and advance the counter, so their solutions are refreshed.
void EnlightenRuntimeManager::UpdateEnvironmentInput()
{
    if (m_UpdateManager == nullptr)
        return;
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    bool wanted = true;
    if (settings != nullptr)
    {
        const GISettings& gi = settings->GetGISettings();
        // With baked lightmaps on, the environment is wanted only in lighting mode 0 with realtime
        // lightmaps enabled; with them off it is wanted regardless. An unwanted environment gets
        // the zero hash, which leads to the removal below.
        wanted = (gi.m_EnvironmentLightingMode == 0 && gi.m_EnableRealtimeLightmaps) || !gi.m_EnableBakedLightmaps;
    }
    const Hash128 hash = wanted ? GetEnvironmentHash() : Hash128();
    if (hash == m_LastEnvironmentHash)
        return;
    const size_t floats = 6 * EnvironmentFaceFloats(kGIEnvironmentResolution);
    if (hash.IsValid())
    {
        if (m_EnvironmentTexels.size() != floats)
            m_EnvironmentTexels.resize_uninitialized(floats);
        // The size is tested again after the resize, so the capture never writes into a buffer of
        // the wrong length.
        if (m_EnvironmentTexels.size() == floats && CaptureEnvironment(kGIEnvironmentResolution, m_EnvironmentTexels.data()))
        {
            float coefficients[27];
            ProjectEnvironment(kGIEnvironmentResolution, m_EnvironmentTexels.data(), coefficients);
            m_UpdateManager->SetEnvironment(coefficients);
            m_UpdateManager->SetAllSystemUpdateCounts(-1);
            m_LastEnvironmentHash = hash;
            ++m_EnvironmentUpdateCounter;
            return;
        }
    }
    // Reached for a zero hash and for a failed capture, so a stale environment does not stay in
    // the runtime.
    m_UpdateManager->RemoveEnvironment();
    m_UpdateManager->SetAllSystemUpdateCounts(-1);
    // The hash is stored after a failed capture too, so the next attempt comes when the
    // environment's hash changes, not on each update.
    m_LastEnvironmentHash = hash;
    ++m_EnvironmentUpdateCounter;
}

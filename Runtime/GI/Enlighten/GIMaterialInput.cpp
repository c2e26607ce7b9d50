// The realtime GI's surface input; see GIMaterialInput.h.
#include "Runtime/GI/Enlighten/GIMaterialInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "External/Enlighten/EmissionRaster.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Textures/ImageReference.h"

const char* const kGIAlbedoNeedsDeviceMessage = "Error: Global Illumination requires a graphics device to render albedo.";

namespace
{
const EnlightenSceneMapping* CurrentSceneMapping()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// Renders at twice the albedo size, then dilates once and halves.
bool RenderMetaInto(int mode, const GIMetaRenderers& renderers, int flags, int w, int h, const ChartMap* chartMap, uint8_t* out)
{
    Image render(2 * w, 2 * h, kTexFormatARGB32);
    if (!render.HasPixels() || !RenderGIMeta(mode, renderers, flags, render))
        return false;
    PostProcessGIMeta(render, out, 1, 1, true, chartMap);
    return true;
}

bool UsableAlbedoDevice() { return IsGfxDeviceCreated() && int(GetGfxDevice().GetRenderer()) != kGfxRendererNull; }

bool IsFiniteColour(const ColorRGBAf& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a); }
} // namespace

GITerrainChunkRange CalculateTerrainChunkRange(int columns, int rows, float x, float y, float width, float height)
{
    GITerrainChunkRange r;
    r.firstColumn = std::clamp(int(std::floor(x * float(columns))), 0, columns);
    r.endColumn = std::clamp(int(std::ceil((x + width) * float(columns))), 0, columns);
    r.firstRow = std::clamp(int(std::floor(y * float(rows))), 0, rows);
    r.endRow = std::clamp(int(std::ceil((y + height) * float(rows))), 0, rows);
    return r;
}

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
        std::memset(emissive, 0, bytes);
        return true;
    }
    if (!RenderMetaInto(kGIMetaModeEmission, renderers, emissionMode, w, h, data.chartMap, scratch.data()))
        return false;
    std::memcpy(emissive, scratch.data(), bytes);
    return true;
}

bool FillRendererEmission(RadiositySystemData& data, const Hash128& instanceHash, const ColorRGBAf& colour)
{
    int w = 0, h = 0;
    uint8_t* emissive = RadiosityData::GetEmissiveTextureData(data);
    if (!RadiosityData::GetAlbedoTextureSize(data, w, h) || emissive == nullptr || data.albedoWorkspace == nullptr)
        return false;
    const float linear[4] = {GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g), GammaToLinearSpace(colour.b), colour.a};
    std::vector<uint8_t> scratch(std::max<size_t>(Enlighten::GetEmissionRasterScratchSize(data.albedoWorkspace), 1));
    Enlighten::EmissionRasterValues values;
    std::fill(std::begin(values.lanesA), std::end(values.lanesA), 97.0f);
    std::fill(std::begin(values.lanesB), std::end(values.lanesB), 97.0f);
    std::fill(std::begin(values.maskA), std::end(values.maskA), 0xffffffffu);
    std::fill(std::begin(values.maskB), std::end(values.maskB), 0xffffffffu);
    const Geo::GeoGuid instance{instanceHash.hashData.u64[0], instanceHash.hashData.u64[1]};
    return Enlighten::RasteriseEmission(data.albedoWorkspace, scratch.data(), emissive, w, h, instance, linear, values);
}

bool EnlightenRuntimeManager::UpdateMaterialsForRenderer(int rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const Hash128 system = mapping != nullptr ? mapping->GetInputSystemHash(rendererInstanceID) : Hash128();
    if (!system.IsValid())
        return false;
    m_DirtyMaterialSystems.push_back(system);
    return true;
}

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
            const int index = firstSystem + row * columns + column;
            // A chunk group reaching past the system table names nothing there.
            if (index >= 0 && size_t(index) < systems.size())
                m_DirtyMaterialSystems.push_back(systems[size_t(index)].inputSystemHash);
        }
    return true;
}

void EnlightenRuntimeManager::UpdateAllMaterials()
{
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    if (mapping == nullptr)
        return;
    for (const EnlightenSystemInformation& system : mapping->GetSystems())
        if (m_RadiosityData.GetSystemData(system.radiositySystemHash) != nullptr)
            m_DirtyMaterialSystems.push_back(system.inputSystemHash);
}

bool EnlightenRuntimeManager::SetEmissive(Renderer* renderer, const ColorRGBAf& colour)
{
    // A colour that is not a number would spread through every bounce.
    if (renderer == nullptr || !IsFiniteColour(colour))
        return false;
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    const EnlightenRendererInformation* record = mapping != nullptr ? mapping->GetRenderer(renderer->GetInstanceID()) : nullptr;
    if (record == nullptr || record->systemId < 0 || record->systemId >= mapping->GetSystemCount())
        return false;
    const EnlightenSystemInformation& system = mapping->GetSystems()[size_t(record->systemId)];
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
    const bool realtime = settings == nullptr || settings->GetGISettings().m_EnableRealtimeLightmaps;
    const bool baked = settings == nullptr || settings->GetGISettings().m_EnableBakedLightmaps;
    const int emissionMode = baked ? kGIMetaRealtimeEmission : kGIMetaRealtimeEmission | kGIMetaBakedEmission;
    const EnlightenSceneMapping* mapping = CurrentSceneMapping();
    for (const Hash128& guid : m_DirtyMaterialSystems.sorted())
    {
        const EnlightenSystemInformation* system = mapping != nullptr ? mapping->GetSystem(guid) : nullptr;
        RadiositySystemData* data = m_RadiosityData.GetSystemData(system != nullptr ? system->radiositySystemHash : Hash128());
        if (data != nullptr && RenderSystemAlbedoAndEmission(*data, guid, realtime, emissionMode))
            m_PendingUploadSystems.push_back(guid);
    }
    m_DirtyMaterialSystems.clear_dealloc();
}

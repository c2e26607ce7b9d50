// The realtime GI output textures and atlased systems; see AtlasTextures.h.
#include "Runtime/GI/Enlighten/AtlasTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "External/Enlighten/InputSamples.h"
#include "External/Enlighten/PrecomputedBlocks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GICubemapOutput.h"
#include "Runtime/GI/Enlighten/HLRTUpdateManager.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/Texture2D.h"

// Places each GI system's output in the atlas its scene mapping names and publishes the finished
// texels. RequestOutput has the manager find or create the atlas and count a use, while the
// runtime gets a separate back buffer to write. CommitWrittenOutputs later copies written buffers
// into the textures and marks their slots dirty, ApplyOutputTextures applies those slots, and
// ReleaseUnusedAtlasTextures then frees atlases without uses. The use count ties these steps
// together: an output that got a pointer holds one use until its system is destroyed. The debug
// functions at the end build standalone textures from the same atlases and the loaded system data.
const char* const kAtlasTextureInUseMessage = "Attempting to release atlas texture that is in use. Cannot release texture.";

namespace
{
constexpr const char* kRGBMTextureName = "Velka GI SystemTex RGBM";
constexpr const char* kNormalTextureName = "Velka GI SystemTex Directionality";
constexpr int kAtlasTexelBytes = 4;

// ID 0 means no texture. The ID is resolved on every call instead of keeping a pointer, and an
// object of another type gives null through the dynamic_cast.
Texture2D* TextureOfID(int instanceID) { return instanceID != 0 ? dynamic_cast<Texture2D*>(Object::IDToPointer(instanceID)) : nullptr; }

// The result points into the current LightmapSettings, so it is fetched again for each operation
// and not stored. Callers must handle null, which means there are no settings.
const EnlightenSceneMapping* CurrentMapping()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// Copies rows of width × height texels into the texture's pixels at (x, y),
// clipped to the texture.
void BlitIntoTexture(Texture2D& texture, int x, int y, const uint8_t* texels, int width, int height, int sourcePitch)
{
    // Unsharing comes before the pointer is taken, here and in GetSystemOutputPointer, so the
    // pointer that is written through belongs to the data after that call.
    texture.UnshareTextureData();
    uint8_t* pixels = texture.GetWritableImageData(0);
    const int size = texture.GetDataWidth();
    // Only the right and bottom edges are clipped. A block that starts at a negative position, or
    // past the texture, is dropped whole.
    if (pixels == nullptr || x < 0 || y < 0 || x >= size || y >= texture.GetDataHeight())
        return;
    // The clip shortens the copied part but not the source step. A 10 texel wide block at x = 250
    // in a 256 wide texture copies 6 texels per row, and the next row still starts sourcePitch
    // bytes on.
    const int rows = std::min(height, texture.GetDataHeight() - y);
    const int columns = std::min(width, size - x);
    for (int row = 0; row < rows; ++row)
        std::memcpy(pixels + (size_t(y + row) * size_t(size) + size_t(x)) * kAtlasTexelBytes, texels + size_t(row) * size_t(sourcePitch),
                    size_t(columns) * kAtlasTexelBytes);
}
} // namespace

Texture2D* AtlasTextures::GetTexture(int slot) const { return slot >= 0 && slot < kSlotCount ? TextureOfID(textures[slot]) : nullptr; }

int AtlasTextures::ApplyDirty()
{
    int applied = 0;
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        if (!dirty[slot])
            continue;
        // The flag is cleared before the texture is looked up, so a slot without a texture is not
        // tried again each frame and does not count as applied.
        dirty[slot] = false;
        if (Texture2D* texture = GetTexture(slot))
        {
            texture->Apply(false, false);
            ++applied;
        }
    }
    return applied;
}

bool AtlasTextures::Release()
{
    // A positive count means some output still holds an address inside these textures, and
    // destroying them would leave that address dangling. Nothing is changed on this path, so the
    // call can be repeated once the uses are gone.
    if (useCount.load(std::memory_order_acquire) > 0)
    {
        ErrorString(kAtlasTextureInUseMessage);
        return false;
    }
    for (int& id : textures)
    {
        if (Texture2D* texture = TextureOfID(id))
            DestroySingleObject(texture);
        // With the ID back at 0, GetTexture gives null and a second Release finds nothing to
        // destroy.
        id = 0;
    }
    return true;
}

// AtlasedSystem

AtlasedSystem::~AtlasedSystem()
{
    // One use is returned for each output that got a pointer, matching the one use
    // GetSystemOutputPointer counted for it. Without this the count would stay above zero and the
    // atlas would not be freed as unused.
    for (int i = 0; i < kOutputCount; ++i)
        if (m_Pointers[i] != nullptr && m_Atlas != nullptr)
            m_Atlas->RemoveUse();
    m_Atlas = nullptr;
}

void AtlasedSystem::RequestOutput(int index)
{
    // An output that already has its pointer is left alone. Asking twice would count a second use,
    // while the destructor gives back only one per output.
    if (index < 0 || index >= kOutputCount || m_Manager == nullptr || m_Pointers[index] != nullptr)
        return;
    const Hash128 guid = FromGeoGuid(GetGuid());
    m_Pitches[index] = m_Manager->GetSystemOutputPitch(guid, index);
    AtlasTextures* atlas = nullptr;
    m_Pointers[index] = m_Manager->GetSystemOutputPointer(guid, index, atlas);
    if (m_Pointers[index] == nullptr)
    {
        // Pointer and pitch are kept in step: a null texture pointer goes with a pitch of 0.
        m_Pitches[index] = 0;
        return;
    }
    m_Atlas = atlas;
    // The runtime writes a buffer of the system's own; a finished update's
    // buffer is copied into the texture on the main thread (Commit).
    m_Back[index].assign(size_t(std::max(GetOutputWidth(), 0)) * size_t(std::max(GetOutputHeight(), 0)) * kAtlasTexelBytes, 0);
}

// This is the address in the back buffer, not in the texture; GetTextureOutputPointer gives the
// latter. It is null until RequestOutput succeeded, and also for an output of zero size, whose
// buffer is empty.
uint8_t* AtlasedSystem::GetOutputPointer(int index) const
{
    return index >= 0 && index < kOutputCount && m_Pointers[index] != nullptr && !m_Back[index].empty()
               ? const_cast<uint8_t*>(m_Back[index].data())
               : nullptr;
}

// Rows in the back buffer are packed without gaps, so a 64 texel wide output has a pitch of 256
// bytes. The texture pitch is that of the whole atlas, and the two must not be mixed.
int AtlasedSystem::GetOutputPitch(int index) const { return GetOutputPointer(index) != nullptr ? GetOutputWidth() * kAtlasTexelBytes : 0; }

uint8_t* AtlasedSystem::GetTextureOutputPointer(int index) const
{
    return index >= 0 && index < kOutputCount ? m_Pointers[index] : nullptr;
}

int AtlasedSystem::GetTextureOutputPitch(int index) const { return index >= 0 && index < kOutputCount ? m_Pitches[index] : 0; }

// Copies each output marked as written into its atlas slot, then clears the marks so the same
// result is not copied again. It reads the back buffers, so the worker must not be writing them at
// that time.
void AtlasedSystem::CommitWrittenOutputs()
{
    for (int i = 0; i < kOutputCount; ++i)
    {
        if (!IsOutputWritten(i))
            continue;
        const int slot = i == 1 ? AtlasTextures::kDirectionalitySlot : AtlasTextures::kIrradianceSlot;
        if (m_Atlas != nullptr && m_Manager != nullptr && m_Pointers[i] != nullptr)
        {
            const EnlightenSceneMapping* mapping = CurrentMapping();
            // The position comes from the current mapping and not from the address stored in
            // m_Pointers, so a system that the mapping no longer lists has nothing copied.
            const EnlightenSystemInformation* record = mapping != nullptr ? mapping->GetSystem(FromGeoGuid(GetGuid())) : nullptr;
            Texture2D* texture = m_Atlas->GetTexture(slot);
            if (record != nullptr && texture != nullptr)
                BlitIntoTexture(*texture, record->atlasOffsetX, record->atlasOffsetY, m_Back[i].data(), GetOutputWidth(), GetOutputHeight(),
                                GetOutputWidth() * kAtlasTexelBytes);
            m_Atlas->dirty[slot] = true;
        }
    }
    ClearWrittenOutputs();
}

// The manager's atlas operations

uint8_t* EnlightenRuntimeManager::GetSystemOutputPointer(const Hash128& systemGuid, int outputIndex, AtlasTextures*& atlas)
{
    // The caller's atlas is cleared first, so every early return leaves it null together with the
    // null result. It is set only when a use has been counted, and cleared again if that use is
    // given back.
    atlas = nullptr;
    const EnlightenSceneMapping* mapping = CurrentMapping();
    const EnlightenSystemInformation* system = mapping != nullptr ? mapping->GetSystem(systemGuid) : nullptr;
    if (system == nullptr || !CheckSystemRecord(*system))
        return nullptr;
    const EnlightenSystemAtlasInformation* atlasRecord = mapping->GetSystemAtlas(system);
    // Only outputs 0 and 1 have a texture; a request for another gets nowhere to write.
    if (atlasRecord == nullptr || atlasRecord->atlasSize <= 0 || outputIndex < 0 || outputIndex > 1)
        return nullptr;
    // The subscript adds a null entry for an unknown hash, which the next lines fill at once. A
    // new AtlasTextures starts with a use count of 1, and that is this output's use; only an
    // existing atlas needs AddUse.
    AtlasTextures*& entry = m_Atlases[atlasRecord->atlasHash];
    if (entry == nullptr)
        entry = VELKA_NEW_ALIGNED(AtlasTextures, kMemGI, 16)();
    else
        entry->AddUse();
    atlas = entry;
    const int size = atlasRecord->atlasSize;
    const int slot = outputIndex;
    // The first system to ask for this slot creates the texture for the whole atlas, and later
    // ones find its ID. If creation fails the ID stays 0, so the lookup further down gives null
    // and the use is returned.
    if (entry->textures[slot] == 0)
    {
        if (Texture2D* texture = CreateGITexture2D(size, size, kTexFormatRGBA32, TextureUsageMode(2), kRGBMTextureName))
            entry->textures[slot] = texture->GetInstanceID();
        // A new texture is marked dirty so that it is applied once even if no system has finished
        // an update yet.
        entry->dirty[slot] = true;
    }
    if (outputIndex == 1)
    {
        // The normals go along with directionality, so this slot is filled only when output 1 is
        // requested. They come from the loaded system data and not from the runtime, and so are
        // copied straight into the texture without a back buffer.
        if (entry->textures[AtlasTextures::kNormalSlot] == 0)
            if (Texture2D* texture = CreateGITexture2D(size, size, kTexFormatRGBA32, kTexUsageNone, kNormalTextureName))
                entry->textures[AtlasTextures::kNormalSlot] = texture->GetInstanceID();
        RadiositySystemData* data = m_RadiosityData.GetSystemData(system->radiositySystemHash);
        Texture2D* normals = entry->GetTexture(AtlasTextures::kNormalSlot);
        if (data != nullptr && data->normalTexture != nullptr && normals != nullptr)
            BlitIntoTexture(*normals, system->atlasOffsetX, system->atlasOffsetY, data->normalTexture->texels, data->normalTexture->width,
                            data->normalTexture->height, data->normalTexture->width * kAtlasTexelBytes);
        entry->dirty[AtlasTextures::kNormalSlot] = true;
    }
    Texture2D* texture = entry->GetTexture(slot);
    uint8_t* pixels = nullptr;
    if (texture != nullptr)
    {
        texture->UnshareTextureData();
        pixels = texture->GetWritableImageData(0);
    }
    // The offset must lie inside the atlas, since the address returned below is computed from it
    // without another check.
    if (pixels == nullptr || system->atlasOffsetX < 0 || system->atlasOffsetY < 0 || system->atlasOffsetX >= size ||
        system->atlasOffsetY >= size)
    {
        // No output, no use: the atlas can still go when its users leave.
        entry->RemoveUse();
        atlas = nullptr;
        return nullptr;
    }
    // Texels are 4 bytes and rows span the whole atlas. In a 512 wide atlas, offset (64, 32) gives
    // 64 * 4 + 32 * 512 * 4 = 65792 bytes from the start.
    return pixels + size_t(system->atlasOffsetX) * kAtlasTexelBytes + size_t(system->atlasOffsetY) * size_t(size) * kAtlasTexelBytes;
}

int EnlightenRuntimeManager::GetSystemOutputPitch(const Hash128& systemGuid, int outputIndex) const
{
    const EnlightenSceneMapping* mapping = CurrentMapping();
    const EnlightenSystemAtlasInformation* atlas = mapping != nullptr ? mapping->GetSystemAtlas(systemGuid) : nullptr;
    if (atlas == nullptr || outputIndex < 0 || outputIndex > 1)
        return 0;
    // The step between rows is that of the atlas and not of the system's block: 512 texels give
    // 2048 bytes.
    return atlas->atlasSize * kAtlasTexelBytes;
}

AtlasTextures* EnlightenRuntimeManager::FindAtlasTextures(const Hash128& atlasHash)
{
    // Uses find and not the subscript, because a lookup must not leave a null entry behind: the
    // loops that apply and release atlases use every entry without a null check.
    auto it = m_Atlases.find(atlasHash);
    return it != m_Atlases.end() ? it->second : nullptr;
}

Texture2D* EnlightenRuntimeManager::GetSystemTexture(const Hash128& dataHash, int slot)
{
    // The key is the hash of the system's data, while the mapping is searched by guid, so the
    // record of the added system translates one into the other. A system that was not added to the
    // runtime has no texture here.
    const GIAddedRecord* added = m_AddedSystems.find(dataHash);
    const EnlightenSceneMapping* mapping = CurrentMapping();
    if (added == nullptr || mapping == nullptr)
        return nullptr;
    const EnlightenSystemAtlasInformation* atlas = mapping->GetSystemAtlas(added->guid);
    AtlasTextures* textures = atlas != nullptr ? FindAtlasTextures(atlas->atlasHash) : nullptr;
    return textures != nullptr ? textures->GetTexture(slot) : nullptr;
}

void EnlightenRuntimeManager::UpdateRendererDynamicLightmaps()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    std::vector<RealtimeLightmapTextures> table;
    // The table gets exactly one entry per atlas, in the mapping's order, because realtime indices
    // count atlases.
    table.reserve(mapping.GetSystemAtlases().size());
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        Texture2D* slots[AtlasTextures::kSlotCount] = {};
        const bool firstOk = atlas.firstSystemId >= 0 && atlas.firstSystemId < mapping.GetSystemCount();
        // Reported once only; LoadSceneData resets the flag, so a newly loaded mapping can report
        // again.
        if (!firstOk && !m_MappingErrorLogged)
        {
            m_MappingErrorLogged = true;
            ErrorString(
                Format("GI scene mapping: atlas %s points past the system table and is skipped.", Hash128ToString(atlas.atlasHash).c_str())
                    .c_str());
        }
        if (firstOk)
        {
            // All systems of an atlas share its textures, so the first system is enough to find
            // the three slots.
            const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(atlas.firstSystemId)];
            for (int slot = 0; slot < AtlasTextures::kSlotCount; ++slot)
                slots[slot] = GetSystemTexture(system.radiositySystemHash, slot);
            if (slots[0] == nullptr)
                WarningString(Format("GI output for inputsystem: %s (%s) is missing.", Hash128ToString(system.inputSystemHash).c_str(),
                                     Hash128ToString(system.radiositySystemHash).c_str())
                                  .c_str());
        }
        // A skipped atlas keeps its place, so later realtime indices still match.
        RealtimeLightmapTextures triple;
        // A missing slot is passed to GetTextureIDOrBlack as null. The second and third can be
        // missing even when the first is there, since they are created only when output 1 is
        // requested.
        triple.lightmap = GetTextureIDOrBlack(slots[0]);
        triple.directionality = GetTextureIDOrBlack(slots[1]);
        triple.normal = GetTextureIDOrBlack(slots[2]);
        table.push_back(triple);
    }
    settings->SetRealtimeLightmapTextures(table.data(), int(table.size()));
}

void EnlightenRuntimeManager::ApplyOutputTextures()
{
    int applied = 0;
    for (auto& [hash, atlas] : m_Atlases)
        applied += atlas->ApplyDirty();
    // The counter rises once per call, however many textures were applied. It is hashed in
    // GetDebugTextureVersionHash, so debug textures made from older outputs can be recognised as
    // stale.
    if (applied > 0)
        ++m_OutputVersionCounter;
}

void EnlightenRuntimeManager::ReleaseUnusedAtlasTextures()
{
    for (auto it = m_Atlases.begin(); it != m_Atlases.end();)
    {
        AtlasTextures* atlas = it->second;
        // A count of zero also covers an atlas whose only request failed, since
        // GetSystemOutputPointer returned that use.
        if (atlas->useCount.load(std::memory_order_acquire) != 0)
        {
            ++it;
            continue;
        }
        atlas->Release();
        VELKA_DELETE(atlas, kMemGI);
        // erase returns the next entry, so the iterator is advanced by hand only for an atlas that
        // is kept.
        it = m_Atlases.erase(it);
    }
}

// Deletes every atlas object whatever its use count, so the systems must be gone first. The
// manager's destructor calls it after removing the systems and releasing the update manager.
void EnlightenRuntimeManager::ReleaseAllAtlasTextures()
{
    for (auto& [hash, atlas] : m_Atlases)
    {
        atlas->Release();
        VELKA_DELETE(atlas, kMemGI);
    }
    m_Atlases.clear();
}

// Debug textures

bool EnlightenRuntimeManager::GetDebugTextureSize(const Hash128& systemGuid, int type, int& width, int& height)
{
    const Hash128* dataHash = FindDataHash(systemGuid);
    RadiositySystemData* data = dataHash != nullptr ? m_RadiosityData.GetSystemData(*dataHash) : nullptr;
    if (data == nullptr)
        return false;
    switch (type)
    {
    case kGIDebugAlbedo:
    case kGIDebugEmissive:
        if ((type == kGIDebugAlbedo ? data->albedoTextureData : data->emissiveTextureData) == nullptr)
            return false;
        return RadiosityData::GetAlbedoTextureSize(*data, width, height);
    case kGIDebugNone:
    case kGIDebugIrradiance:
    case kGIDebugDirectionality: return Enlighten::GetOutputTextureSize(data->systemCore, width, height) && width > 0 && height > 0;
    case kGIDebugInputLighting:
    {
        const int samples = Enlighten::GetNumInputSamples(data->inputWorkspace);
        // The samples are laid out in a nearly square image: 10 samples give width 3 and height 10
        // / 3 + 1 = 4, which is 12 texels. The extra row makes sure all samples fit, and the
        // minimum of 1 avoids dividing by zero when there are none.
        width = std::max(1, int(std::sqrt(double(samples))));
        height = samples / width + 1;
        return true;
    }
    default: return false;
    }
}

bool EnlightenRuntimeManager::GetDebugTextureData(const Hash128& systemGuid, int type, ColorRGBA32* texels, int width, int height)
{
    int w = 0, h = 0;
    const Hash128* dataHash = FindDataHash(systemGuid);
    RadiositySystemData* data = dataHash != nullptr ? m_RadiosityData.GetSystemData(*dataHash) : nullptr;
    // GetDebugTextureSize must run before the comparison because it fills w and h, and it also
    // rejects a missing albedo or emissive buffer. The caller's size has to match exactly, since
    // the copies below trust it.
    if (data == nullptr || texels == nullptr || !GetDebugTextureSize(systemGuid, type, w, h) || w != width || h != height)
        return false;
    const size_t count = size_t(width) * size_t(height);
    if (type == kGIDebugAlbedo || type == kGIDebugEmissive)
    {
        std::memcpy(texels, type == kGIDebugAlbedo ? data->albedoTextureData : data->emissiveTextureData, count * sizeof(ColorRGBA32));
        return true;
    }
    // Irradiance and directionality are not served here; CreateDebugTexture reads those from the
    // atlas texture.
    if (type != kGIDebugInputLighting)
        return false;
    // The samples are read once the worker is idle: it reads the workspace while it runs.
    const int samples = Enlighten::GetNumInputSamples(data->inputWorkspace);
    std::vector<float> lighting(size_t(samples) * 4);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    if (samples > 0 && !Enlighten::GetInputLightingSamples(data->inputWorkspace, lighting.data(), samples))
        return false;
    // The image usually has more texels than samples, so the rest gets a defined value. With no
    // samples at all the result is this fill, and the call still succeeds.
    std::fill(texels, texels + count, ColorRGBA32());
    for (size_t i = 0; i < size_t(samples) && i < count; ++i)
        texels[i] = ColorRGBA32(uint8_t(NormalizedToByte(lighting[i * 4])), uint8_t(NormalizedToByte(lighting[i * 4 + 1])),
                                uint8_t(NormalizedToByte(lighting[i * 4 + 2])), uint8_t(NormalizedToByte(lighting[i * 4 + 3])));
    return true;
}

Texture2D* EnlightenRuntimeManager::CreateDebugTexture(const Hash128& systemGuid, int type)
{
    int width = 0, height = 0;
    // GetDebugTextureSize accepts kGIDebugNone and gives it the output size, so that type has to
    // be refused here.
    if (type == kGIDebugNone || !GetDebugTextureSize(systemGuid, type, width, height))
        return nullptr;
    const EnlightenSceneMapping* mapping = CurrentMapping();
    const int systemIndex = mapping != nullptr ? mapping->GetSystemIndex(systemGuid) : -1;
    if (systemIndex < 0)
        return nullptr;
    const EnlightenSystemInformation& system = mapping->GetSystems()[size_t(systemIndex)];
    // A terrain's chunks are shown together, starting from its first chunk.
    int chunksX = 1, chunksY = 1;
    const bool chunked = mapping->GetTerrainChunkCounts(systemGuid, chunksX, chunksY) && chunksX > 0 && chunksY > 0;
    // The lookup may have written only one usable count before it was rejected, so both go back to
    // 1.
    if (!chunked)
        chunksX = chunksY = 1;
    int textureWidth = width * chunksX, textureHeight = height * chunksY;
    std::vector<ColorRGBA32> texels;
    if (type == kGIDebugIrradiance || type == kGIDebugDirectionality)
    {
        // Neighbouring chunks share their edge texels in the atlas.
        if (chunked)
        {
            // Each chunk after the first adds one texel less than its width: two chunks of 33 give
            // 32 * 2 + 1 = 65. The other types have no shared edge, and there the same chunks give
            // 66.
            textureWidth = (width - 1) * chunksX + 1;
            textureHeight = (height - 1) * chunksY + 1;
        }
        texels.resize(size_t(textureWidth) * size_t(textureHeight));
        Texture2D* source = GetSystemTexture(system.radiositySystemHash, type == kGIDebugIrradiance ? 0 : 1);
        if (source == nullptr ||
            !source->GetPixels(system.atlasOffsetX, system.atlasOffsetY, textureWidth, textureHeight, 0, texels.data()))
            return nullptr;
    }
    else if (chunked)
    {
        texels.resize(size_t(textureWidth) * size_t(textureHeight));
        std::vector<ColorRGBA32> tile(size_t(width) * size_t(height));
        const int terrain = system.rendererIndex < mapping->GetRenderers().size()
                                ? mapping->GetRenderers()[system.rendererIndex].renderer.GetInstanceID()
                                : 0;
        for (int j = 0; j < chunksX * chunksY; ++j)
        {
            // The chunks of a terrain are taken as consecutive systems, so systemGuid has to name
            // the first of them. Another chunk would make the loop run into systems beyond the
            // terrain.
            const size_t chunkIndex = size_t(systemIndex) + size_t(j);
            if (chunkIndex >= mapping->GetSystems().size())
                return nullptr;
            const Hash128& chunk = mapping->GetSystems()[chunkIndex].inputSystemHash;
            Vector4f scaleOffset;
            if (!GetDebugTextureData(chunk, type, tile.data(), width, height) ||
                !mapping->GetTerrainChunkScaleOffset(scaleOffset, terrain, chunk) || scaleOffset.x <= 0.0f || scaleOffset.y <= 0.0f)
                return nullptr;
            // The offset divided by the scale is the chunk's place in the grid: scale 0.25 and
            // offset 0.75 give column 3. Rounding absorbs small float errors that truncation would
            // turn into the wrong column.
            const int column = int(std::lround(scaleOffset.z / scaleOffset.x));
            const int row = int(std::lround(scaleOffset.w / scaleOffset.y));
            if (column < 0 || column >= chunksX || row < 0 || row >= chunksY)
                return nullptr;
            for (int y = 0; y < height; ++y)
                std::copy(tile.begin() + y * width, tile.begin() + (y + 1) * width,
                          texels.begin() + (size_t(row * height + y) * size_t(textureWidth) + size_t(column * width)));
        }
    }
    else
    {
        texels.resize(size_t(width) * size_t(height));
        if (!GetDebugTextureData(systemGuid, type, texels.data(), width, height))
            return nullptr;
    }
    // Emissive and irradiance get the same usage mode as the output textures; the others get mode
    // 0 and an sRGB colour space.
    const bool rgbm = type == kGIDebugEmissive || type == kGIDebugIrradiance;
    Texture2D* texture = CreateGITexture2D(textureWidth, textureHeight, kTexFormatRGBA32, TextureUsageMode(rgbm ? 2 : 0),
                                           Format("Velka GI textype:%d (%dx%d)", type, textureWidth, textureHeight).c_str());
    if (texture == nullptr)
        return nullptr;
    if (!rgbm)
        texture->SetStoredColorSpace(kTexColorSpaceSRGB);
    texture->SetPixels32(0, texels.data(), int(texels.size()));
    texture->Apply(false, false);
    if (type == kGIDebugAlbedo || type == kGIDebugEmissive || type == kGIDebugInputLighting)
        texture->SetFilterMode(0);
    return texture;
}

Hash128 EnlightenRuntimeManager::GetDebugTextureVersionHash(const Hash128& systemGuid, int type) const
{
    uint64_t h1 = 0, h2 = 0;
    SpookyHash::Hash128(&systemGuid, sizeof(systemGuid), &h1, &h2);
    // SpookyHash takes h1 and h2 as seeds and writes the result back into them, so each call
    // continues from the one before and the order of the calls is part of the hash.
    SpookyHash::Hash128(&type, sizeof(type), &h1, &h2);
    // Each type mixes in only the counter of the data it shows. An albedo upload leaves the
    // irradiance hash alone, and newly applied outputs leave the albedo hash alone.
    if (type == kGIDebugAlbedo || type == kGIDebugEmissive)
        SpookyHash::Hash128(&m_AlbedoUploadCounter, sizeof(m_AlbedoUploadCounter), &h1, &h2);
    else if (type == kGIDebugIrradiance || type == kGIDebugDirectionality || type == kGIDebugInputLighting)
        SpookyHash::Hash128(&m_OutputVersionCounter, sizeof(m_OutputVersionCounter), &h1, &h2);
    Hash128 hash;
    hash.hashData.u64[0] = h1;
    hash.hashData.u64[1] = h2;
    return hash;
}

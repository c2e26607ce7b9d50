#include "Runtime/Renderers/BillboardBatchManager.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
BillboardBatchManager* s_Manager = nullptr;

void WaitOnFence(uint32_t& fence)
{
    if (fence != 0 && IsGfxDeviceCreated())
        GetGfxDevice().WaitOnCPUFence(fence);
    fence = 0;
}

BillboardAsset* ResolveAsset(int instanceID)
{
    Object* object = PPtr<Object>(instanceID);
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(BillboardAsset)) ? static_cast<BillboardAsset*>(object) : nullptr;
}
void CameraRenderCallback(Camera* camera)
{
    if (s_Manager == nullptr || camera == nullptr)
        return;
    const QualitySettings* quality = GetQualitySettingsPtr();
    s_Manager->OnCameraRender(camera->GetCameraToWorldMatrix(), quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition);
}

void EngineCleanupCallback()
{
    if (s_Manager != nullptr)
        s_Manager->ReleaseUnusedAssets();
}
} // namespace

uint32_t ComputeBillboardDataChecksum(const BillboardAssetRenderData& data)
{
    uint32_t crc = kCRC32Start;
    crc = CRC32Update(crc, &data.width, sizeof(float));
    crc = CRC32Update(crc, &data.height, sizeof(float));
    crc = CRC32Update(crc, &data.bottom, sizeof(float));
    if (data.imageCount != 0)
    {
        crc = CRC32Update(crc, data.imageTexCoords, sizeof(Vector4f) * data.imageCount);
        crc = CRC32Update(crc, data.rotated, data.imageCount);
    }
    return CRC32Finish(crc);
}

int WriteBillboardGeometry(BillboardVertex* vertexOut, uint16_t* indexOut, uint32_t baseVertex, const BillboardAssetRenderData* records,
                           const float* instances, int instanceFloatCount)
{
    const int count = instanceFloatCount / kBillboardInstanceFloats;
    auto slotOf = [&](int i) {
        uint32_t word;
        std::memcpy(&word, &instances[i * kBillboardInstanceFloats + 3], sizeof(word));
        return word >> 24;
    };
    for (int i = 0; i < count; ++i)
    {
        const uint32_t slot = slotOf(i);
        if (slot >= uint32_t(BillboardBatchManager::kSlots))
            continue;
        const BillboardAssetRenderData& r = records[slot];
        for (uint32_t k = 0; k < r.indexCount; ++k)
            *indexOut++ = uint16_t(r.indices[k] + baseVertex);
        baseVertex += r.vertexCount;
    }
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t slot = slotOf(i);
        if (slot >= uint32_t(BillboardBatchManager::kSlots))
            continue;
        const float* in = &instances[i * kBillboardInstanceFloats];
        uint32_t word;
        std::memcpy(&word, &in[3], sizeof(word));
        // Bytes 0 and 2 exchanged; the slot stays in the top (alpha) byte.
        const uint32_t color = (word & 0xFF00FF00u) | ((word & 0xFFu) << 16) | ((word >> 16) & 0xFFu);
        const BillboardAssetRenderData& r = records[slot];
        for (uint32_t k = 0; k < r.vertexCount; ++k)
        {
            BillboardVertex& v = *vertexOut++;
            v.x = in[0], v.y = in[1], v.z = in[2];
            v.color = color;
            v.u = r.vertices[k].x, v.v = r.vertices[k].y;
            v.scaleX = in[4], v.scaleY = in[5], v.rotation = in[6], v.extra = in[7];
        }
        ++written;
    }
    return written;
}

BillboardBatchManager::BillboardBatchManager()
    : m_EntryHandles(kMemTerrain), m_GroupHandles(kMemTerrain), m_CameraProperties(new MaterialPropertyBlock(kMemTerrain))
{
    GlobalCallbacks::Get().beforeCameraRender.Register(&CameraRenderCallback);
    GlobalCallbacks::Get().beforeEngineCleanup.Register(&EngineCleanupCallback);
}

BillboardBatchManager::~BillboardBatchManager()
{
    GlobalCallbacks::Get().beforeCameraRender.Unregister(&CameraRenderCallback);
    GlobalCallbacks::Get().beforeEngineCleanup.Unregister(&EngineCleanupCallback);
    for (AssetEntry& entry : m_Entries)
        FreeData(entry);
    for (Group& group : m_Groups)
    {
        DestroySingleObject(group.rendererMaterial);
        DestroySingleObject(group.terrainMaterial);
    }
    delete m_CameraProperties;
}

int BillboardBatchManager::AddBillboardAsset(PPtr<BillboardAsset> asset)
{
    const int id = asset.GetInstanceID();
    if (id == 0)
        return -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].asset == id)
        {
            ++m_Entries[i].refCount;
            return int(i);
        }
    const uint32_t index = m_EntryHandles.AllocateIndex();
    if (index >= m_Entries.size())
        m_Entries.resize(index + 1);
    AssetEntry& entry = m_Entries[index];
    entry.asset = id;
    entry.refCount = 1;
    if (BillboardAsset* resolved = ResolveAsset(id))
        entry.data = CopyBillboardRenderData(resolved->GetRenderData(), kMemTerrain);
    AssignToGroup(int(index));
    return int(index);
}

void BillboardBatchManager::ReleaseBillboardAsset(int entry)
{
    if (entry >= 0 && size_t(entry) < m_Entries.size() && m_Entries[size_t(entry)].refCount > 0)
        --m_Entries[size_t(entry)].refCount;
}

int BillboardBatchManager::GetSlot(int entry) const
{
    const int group = m_Entries[size_t(entry)].group;
    if (group < 0)
        return -1;
    for (int k = 0; k < kSlots; ++k)
        if (m_Groups[size_t(group)].slots[k] == entry)
            return k;
    return -1;
}

uint32_t BillboardBatchManager::GroupImageCount(const Group& group, int except) const
{
    uint32_t images = 0;
    for (int slot : group.slots)
        if (slot >= 0 && slot != except)
            images += m_Entries[size_t(slot)].data.imageCount;
    return images;
}

bool BillboardBatchManager::AssignToGroup(int index)
{
    AssetEntry& entry = m_Entries[size_t(index)];
    Velka::Material* material = entry.data.material;
    // An outline without vertices has nothing to expand; it waits like an
    // asset without images.
    if (material == nullptr || entry.data.imageCount == 0 || entry.data.vertexCount == 0)
        return false;
    if (entry.data.imageCount > kMaxBillboardImages)
    {
        ErrorStringObject(Format("Tree has too many billboard images (max %d).", int(kMaxBillboardImages)).c_str(), entry.asset);
        return false;
    }
    const uint32_t key = ComputeBillboardMaterialCRC(material);
    int chosen = -1;
    for (size_t g = 0; g < m_Groups.size() && chosen < 0; ++g)
    {
        const Group& group = m_Groups[g];
        bool hasFree = false, used = false;
        for (int slot : group.slots)
            (slot < 0 ? hasFree : used) = true;
        if (used && group.key == key && hasFree && GroupImageCount(group, -1) + entry.data.imageCount <= kMaxBillboardImages)
            chosen = int(g);
    }
    if (chosen < 0)
    {
        const uint32_t g = m_GroupHandles.AllocateIndex();
        if (g >= m_Groups.size())
            m_Groups.resize(g + 1);
        m_Groups[g].key = key;
        chosen = int(g);
    }
    Group& group = m_Groups[size_t(chosen)];
    group.rendererDirty = group.terrainDirty = true;
    for (int& slot : group.slots)
        if (slot < 0)
        {
            slot = index;
            break;
        }
    entry.group = chosen;
    entry.checksum = ComputeBillboardDataChecksum(entry.data);
    return true;
}

void BillboardBatchManager::RemoveFromGroup(int index)
{
    AssetEntry& entry = m_Entries[size_t(index)];
    if (entry.group < 0)
        return;
    Group& group = m_Groups[size_t(entry.group)];
    bool empty = true;
    for (int& slot : group.slots)
    {
        if (slot == index)
            slot = -1;
        empty = empty && slot < 0;
    }
    if (empty)
    {
        DestroySingleObject(group.rendererMaterial);
        DestroySingleObject(group.terrainMaterial);
        group = Group();
        m_GroupHandles.FreeIndex(uint32_t(entry.group));
    }
    else
        group.rendererDirty = group.terrainDirty = true;
    entry.checksum = 0;
    entry.group = -1;
}

void BillboardBatchManager::FreeData(AssetEntry& entry)
{
    WaitOnFence(entry.fence);
    FreeBillboardRenderData(entry.data, kMemTerrain);
}

void BillboardBatchManager::ReplaceData(AssetEntry& entry, const BillboardAssetRenderData& source)
{
    FreeData(entry);
    entry.data = CopyBillboardRenderData(source, kMemTerrain);
}

void BillboardBatchManager::ReleaseUnusedAssets()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        AssetEntry& entry = m_Entries[i];
        if (entry.asset == 0 || entry.refCount != 0)
            continue;
        RemoveFromGroup(int(i));
        entry.asset = 0;
        FreeData(entry);
        m_EntryHandles.FreeIndex(uint32_t(i));
    }
}

void BillboardBatchManager::UpdateAssets(bool faceCameraPosition)
{
    const bool toggled = faceCameraPosition != m_FaceCameraPosition;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const int index = int(i);
        AssetEntry& entry = m_Entries[i];
        if (entry.asset == 0)
            continue;
        BillboardAsset* asset = ResolveAsset(entry.asset);
        if (entry.group < 0)
        {
            // The copy may predate the asset's load or edit.
            if (asset != nullptr)
                ReplaceData(entry, asset->GetRenderData());
            if (!AssignToGroup(index))
                continue;
        }
        if (asset == nullptr)
        {
            RemoveFromGroup(index);
            continue;
        }
        const BillboardAssetRenderData current = asset->GetRenderData();
        const uint32_t key = ComputeBillboardMaterialCRC(current.material);
        Group* group = &m_Groups[size_t(entry.group)];
        if (key != group->key || toggled)
        {
            bool shared = false;
            for (int slot : group->slots)
                shared = shared || (slot >= 0 && slot != index);
            if (shared)
            {
                RemoveFromGroup(index);
                ReplaceData(entry, current);
                if (!AssignToGroup(index))
                    continue;
                group = &m_Groups[size_t(entry.group)];
            }
            else
            {
                group->key = key;
                group->rendererDirty = group->terrainDirty = true;
            }
        }
        if (current.imageCount != entry.data.imageCount && GroupImageCount(*group, index) + current.imageCount > kMaxBillboardImages)
        {
            RemoveFromGroup(index);
            ReplaceData(entry, current);
            if (!AssignToGroup(index))
                continue;
            group = &m_Groups[size_t(entry.group)];
        }
        const uint32_t checksum = ComputeBillboardDataChecksum(current);
        if (checksum != entry.checksum)
        {
            group->rendererDirty = group->terrainDirty = true;
            entry.checksum = checksum;
            ReplaceData(entry, current);
        }
    }
    m_FaceCameraPosition = faceCameraPosition;
}

void BillboardBatchManager::OnCameraRender(const Matrix4x4f& cameraToWorld, bool faceCameraPosition)
{
    ReleaseUnusedAssets();
    UpdateAssets(faceCameraPosition);
    m_CameraProperties->Clear();
    SetBillboardCameraProperties(cameraToWorld, *m_CameraProperties);
    m_CameraProperties->ComputeHash();
}

void BillboardBatchManager::UpdateGroupMaterial(Group& group, Velka::Material*& material)
{
    if (material == nullptr)
    {
        material = Velka::Material::CreateMaterial(static_cast<Shader*>(nullptr), 61);
        material->SetName("BillboardBatchManager Material");
    }
    Velka::Material* source = nullptr;
    for (int slot : group.slots)
        if (slot >= 0)
        {
            source = m_Entries[size_t(slot)].data.material;
            break;
        }
    if (source == nullptr)
    {
        material->SetShader(nullptr);
        return;
    }
    material->GetSavedProperties() = source->GetSavedProperties();
    int running = 0;
    for (int k = 0; k < kSlots; ++k)
        if (group.slots[k] >= 0)
            SetBillboardTreeProperties(material->GetSavedProperties(), m_Entries[size_t(group.slots[k])].data, k, running);
    material->SetShader(source->GetShader());
    material->SetShaderKeywords(source->GetShaderKeywordSet());
    if (m_FaceCameraPosition)
        material->EnableKeyword(kBillboardFaceCameraPosKeyword);
    else
        material->DisableKeyword(kBillboardFaceCameraPosKeyword);
    material->ClearProperties();
}

Velka::Material* BillboardBatchManager::GetRendererMaterial(int index)
{
    if (index < 0 || size_t(index) >= m_Entries.size() || m_Entries[size_t(index)].group < 0)
        return nullptr;
    Group& group = m_Groups[size_t(m_Entries[size_t(index)].group)];
    if (group.rendererDirty)
    {
        UpdateGroupMaterial(group, group.rendererMaterial);
        group.rendererDirty = false;
    }
    return group.rendererMaterial;
}

Velka::Material* BillboardBatchManager::GetTerrainMaterial(int index)
{
    if (index < 0 || size_t(index) >= m_Entries.size() || m_Entries[size_t(index)].group < 0)
        return nullptr;
    Group& group = m_Groups[size_t(m_Entries[size_t(index)].group)];
    if (group.terrainDirty)
    {
        UpdateGroupMaterial(group, group.terrainMaterial);
        group.terrainDirty = false;
    }
    return group.terrainMaterial;
}

BillboardBatchManager& GetBillboardBatchManager()
{
    if (s_Manager == nullptr)
        s_Manager = new BillboardBatchManager();
    return *s_Manager;
}

void DestroyBillboardBatchManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

/*
 * Batches billboards by letting assets with the same material key share a group, whose material
 * carries the tree properties of each occupied slot. Entries hold their own copies of asset data;
 * before a camera renders, OnCameraRender drops unreferenced entries, brings the rest up to date
 * and marks changed groups dirty. Materials are rebuilt lazily when requested. Drawing goes
 * through BeginBatch, AddInstance and EndBatch, or through RenderSingle for one billboard. Batches
 * hand the device pointers into the entries' copies, so a fence delays freeing them.
 */
#include "Runtime/Renderers/BillboardBatchManager.h"

#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
// Created on demand by GetBillboardBatchManager and null before that and after
// DestroyBillboardBatchManager, which is why the callbacks test it.
BillboardBatchManager* s_Manager = nullptr;

// Zero stands for no outstanding draw. The fence is cleared afterwards, so a second call for the
// same entry does not wait again.
void WaitOnFence(uint32_t& fence)
{
    if (fence != 0 && IsGfxDeviceCreated())
        GetGfxDevice().WaitOnCPUFence(fence);
    fence = 0;
}

// Entries keep instance IDs and resolve them at each use, so a deleted asset shows up as null
// instead of a stale pointer. The class is checked because the ID is looked up as a plain Object.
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
    // Without quality settings the billboards do not face the camera position.
    s_Manager->OnCameraRender(camera->GetCameraToWorldMatrix(), quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition);
}

void EngineCleanupCallback()
{
    if (s_Manager != nullptr)
        s_Manager->ReleaseUnusedAssets();
}
} // namespace

// Covers the size and image values that SetBillboardTreeProperties writes into a group material,
// so a different checksum means that the group's materials have to be rebuilt.
uint32_t ComputeBillboardDataChecksum(const BillboardAssetRenderData& data)
{
    uint32_t crc = kCRC32Start;
    crc = CRC32Update(crc, &data.width, sizeof(float));
    crc = CRC32Update(crc, &data.height, sizeof(float));
    crc = CRC32Update(crc, &data.bottom, sizeof(float));
    // Both image pointers can be null when there are no images, so they are left out of the
    // checksum then.
    if (data.imageCount != 0)
    {
        crc = CRC32Update(crc, data.imageTexCoords, sizeof(Vector4f) * data.imageCount);
        crc = CRC32Update(crc, data.rotated, data.imageCount);
    }
    return CRC32Finish(crc);
}

// Expands each instance into the outline of its slot's record. The caller provides room for the
// summed vertex and index counts of all instances, and records must have kSlots elements. Returns
// the number of instances expanded.
int WriteBillboardGeometry(BillboardVertex* vertexOut, uint16_t* indexOut, uint32_t baseVertex, const BillboardAssetRenderData* records,
                           const float* instances, int instanceFloatCount)
{
    // Integer division, so an incomplete record at the end is ignored.
    const int count = instanceFloatCount / kBillboardInstanceFloats;
    auto slotOf = [&](int i) {
        uint32_t word;
        // The fourth float carries packed bits, not a number. memcpy takes them over unchanged,
        // and the slot is the top byte.
        std::memcpy(&word, &instances[i * kBillboardInstanceFloats + 3], sizeof(word));
        return word >> 24;
    };
    for (int i = 0; i < count; ++i)
    {
        const uint32_t slot = slotOf(i);
        // The vertex pass below skips by the same test. If the two differed, the indices of later
        // instances would point at the wrong vertices.
        if (slot >= uint32_t(BillboardBatchManager::kSlots))
            continue;
        const BillboardAssetRenderData& r = records[slot];
        // Each instance's indices are shifted past the vertices before it: with baseVertex 0 and
        // an outline of 6 vertices, index 2 of the second instance becomes 8. The sum has to fit
        // into 16 bits.
        for (uint32_t k = 0; k < r.indexCount; ++k)
            *indexOut++ = uint16_t(r.indices[k] + baseVertex);
        baseVertex += r.vertexCount;
    }
    int written = 0;
    // Vertices follow in a second pass over the same instances in the same order, which is what
    // the advancing baseVertex above relies on.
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
            // A word of 0x02AABBCC becomes 0x02CCBBAA, still naming slot 2. Words made by
            // AppendInstance have zeros below the top byte, so the exchange leaves them as they
            // are.
            v.color = color;
            v.u = r.vertices[k].x, v.v = r.vertices[k].y;
            v.scaleX = in[4], v.scaleY = in[5], v.rotation = in[6], v.extra = in[7];
        }
        ++written;
    }
    return written;
}

// The threaded device copies the records as bytes of this size.
static_assert(sizeof(BillboardAssetRenderData) == kGfxBillboardRecordSize);

// The form in which the device calls the expansion, with untyped vertex memory and any number of
// records.
int WriteBillboardBatchGeometry(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const BillboardAssetRenderData* records,
                                int recordCount, const float* instances, int instanceFloatCount)
{
    // Slots without a passed record keep zero counts, so an instance that names one of them writes
    // no vertices or indices.
    BillboardAssetRenderData slots[BillboardBatchManager::kSlots];
    for (int k = 0; k < BillboardBatchManager::kSlots && k < recordCount; ++k)
        slots[k] = records[k];
    return WriteBillboardGeometry(reinterpret_cast<BillboardVertex*>(vertexWrite), indexWrite, baseVertex, slots, instances,
                                  instanceFloatCount);
}

// The offsets must match the fields of BillboardVertex: 12 bytes of position, 4 of colour from 12,
// 8 of outline coordinates from 16, and 16 from 24 for the two scales, rotation and extra, 40
// bytes in total.
VertexDeclaration* GetBillboardVertexDeclaration()
{
    VertexChannelsLayout layout = {};
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelTexCoord1] = {0, 24, kChannelFormatFloat, 4};
    return GetGfxDevice().GetVertexDeclaration(layout);
}

BillboardBatchManager::BillboardBatchManager()
    : m_EntryHandles(kMemTerrain), m_GroupHandles(kMemTerrain), m_CameraProperties(new MaterialPropertyBlock(kMemTerrain))
{
    GlobalCallbacks::Get().beforeCameraRender.Register(&CameraRenderCallback);
    GlobalCallbacks::Get().beforeEngineCleanup.Register(&EngineCleanupCallback);
    SetBillboardGeometryWriter(&WriteBillboardBatchGeometry);
}

BillboardBatchManager::~BillboardBatchManager()
{
    GlobalCallbacks::Get().beforeCameraRender.Unregister(&CameraRenderCallback);
    GlobalCallbacks::Get().beforeEngineCleanup.Unregister(&EngineCleanupCallback);
    // The writer is cleared only while it is still this one, so a different writer set in the
    // meantime stays in place.
    if (GetBillboardGeometryWriter() == &WriteBillboardBatchGeometry)
        SetBillboardGeometryWriter(nullptr);
    // FreeData waits for each entry's fence, so the copies are not released while a submitted
    // batch may still read them.
    for (AssetEntry& entry : m_Entries)
        FreeData(entry);
    for (Group& group : m_Groups)
    {
        // The groups own both materials that UpdateGroupMaterial created for them.
        DestroySingleObject(group.rendererMaterial);
        DestroySingleObject(group.terrainMaterial);
    }
    delete m_CameraProperties;
}

// The returned index is the caller's handle and stays valid until its reference is released.
// Adding the same asset twice gives the same index with a count of 2, and each add needs its own
// ReleaseBillboardAsset.
int BillboardBatchManager::AddBillboardAsset(PPtr<BillboardAsset> asset)
{
    const int id = asset.GetInstanceID();
    if (id == 0)
        return -1;
    // Freed entries have asset 0, which cannot match because a zero ID was already turned away.
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].asset == id)
        {
            ++m_Entries[i].refCount;
            return int(i);
        }
    const uint32_t index = m_EntryHandles.AllocateIndex();
    // A reused index lies inside the vector; only a new one makes it grow. Growing may move the
    // entries, so the reference is taken afterwards.
    if (index >= m_Entries.size())
        m_Entries.resize(index + 1);
    AssetEntry& entry = m_Entries[index];
    entry.asset = id;
    entry.refCount = 1;
    // An asset that does not resolve yet leaves the data empty. The entry then stays outside any
    // group, and UpdateAssets tries again before each camera.
    if (BillboardAsset* resolved = ResolveAsset(id))
        entry.data = CopyBillboardRenderData(resolved->GetRenderData(), kMemTerrain);
    AssignToGroup(int(index));
    return int(index);
}

// Only lowers the count. The entry keeps its copy and group until ReleaseUnusedAssets runs, so an
// asset added again before that costs no new copy.
void BillboardBatchManager::ReleaseBillboardAsset(int entry)
{
    if (entry >= 0 && size_t(entry) < m_Entries.size() && m_Entries[size_t(entry)].refCount > 0)
        --m_Entries[size_t(entry)].refCount;
}

// The entry index is not checked here; callers must pass a valid one. The result is -1 for an
// entry outside any group.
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

// Passing -1 as except counts every occupied slot, because free slots are skipped anyway.
uint32_t BillboardBatchManager::GroupImageCount(const Group& group, int except) const
{
    uint32_t images = 0;
    for (int slot : group.slots)
        if (slot >= 0 && slot != except)
            images += m_Entries[size_t(slot)].data.imageCount;
    return images;
}

// Expects an entry that is in no group. On false the entry's group stays -1, and UpdateAssets
// retries it with fresh data.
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
        // The first fitting group wins. Its images and the new ones share one table of 32 entries:
        // a group holding 20 images accepts an asset with 12 but not one with 13. Requiring a used
        // slot keeps released groups out, since they must first be claimed through m_GroupHandles.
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
    // Taken only now, because the resize above may have moved the groups.
    Group& group = m_Groups[size_t(chosen)];
    group.rendererDirty = group.terrainDirty = true;
    for (int& slot : group.slots)
        if (slot < 0)
        {
            slot = index;
            break;
        }
    entry.group = chosen;
    // Recorded from the copied data, so the next UpdateAssets sees a difference only if the asset
    // has changed since the copy.
    entry.checksum = ComputeBillboardDataChecksum(entry.data);
    return true;
}

// Does nothing for an entry without a group. The other entries keep their slots, so the slot
// numbers they put into instances stay the same.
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
    // The last entry takes the group with it: the materials are destroyed and the record is reset
    // before its index is handed back for reuse.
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

// The wait has to come first, because EndBatch passes the device records that point into these
// arrays.
void BillboardBatchManager::FreeData(AssetEntry& entry)
{
    WaitOnFence(entry.fence);
    FreeBillboardRenderData(entry.data, kMemTerrain);
}

// The old arrays are released before the copy is made, so source must not point into entry.data.
// The callers pass a view of the asset's own arrays.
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
        // Leaving the group needs the entry's group index, and the asset ID is cleared to mark the
        // entry as free. The element stays in the vector, so the indices held for other entries
        // remain valid.
        RemoveFromGroup(int(i));
        entry.asset = 0;
        FreeData(entry);
        m_EntryHandles.FreeIndex(uint32_t(i));
    }
}

void BillboardBatchManager::UpdateAssets(bool faceCameraPosition)
{
    // A change of this mode alters a keyword in the group materials, so all groups in use must be
    // rebuilt even if no asset changed.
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
        // The entry of a deleted asset leaves its group but keeps its index and references until
        // its users release it.
        if (asset == nullptr)
        {
            RemoveFromGroup(index);
            continue;
        }
        const BillboardAssetRenderData current = asset->GetRenderData();
        const uint32_t key = ComputeBillboardMaterialCRC(current.material);
        Group* group = &m_Groups[size_t(entry.group)];
        // A group may hold only assets with its own key. An asset that shares the group moves to a
        // matching or new one, while an asset alone in its group keeps it and gives it the new
        // key.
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
                // AssignToGroup may have resized m_Groups, so the earlier pointer can no longer be
                // used.
                group = &m_Groups[size_t(entry.group)];
            }
            else
            {
                group->key = key;
                group->rendererDirty = group->terrainDirty = true;
            }
        }
        // Counts the other members plus this asset's new images. If the others hold 20 and this
        // one grows from 8 to 16, the sum is 36, above the limit of 32, and the asset has to find
        // another group.
        if (current.imageCount != entry.data.imageCount && GroupImageCount(*group, index) + current.imageCount > kMaxBillboardImages)
        {
            RemoveFromGroup(index);
            ReplaceData(entry, current);
            if (!AssignToGroup(index))
                continue;
            group = &m_Groups[size_t(entry.group)];
        }
        const uint32_t checksum = ComputeBillboardDataChecksum(current);
        // An entry that was just reassigned already carries the checksum of the current data and
        // is not copied a second time.
        if (checksum != entry.checksum)
        {
            group->rendererDirty = group->terrainDirty = true;
            entry.checksum = checksum;
            ReplaceData(entry, current);
        }
    }
    // Stored after the loop, because toggled compares against the old value. The dirty materials
    // are rebuilt later, on request, and then read the new one.
    m_FaceCameraPosition = faceCameraPosition;
}

void BillboardBatchManager::OnCameraRender(const Matrix4x4f& cameraToWorld, bool faceCameraPosition)
{
    // Unused entries go first, so they are not updated for nothing and their slots are free for
    // the assets being assigned.
    ReleaseUnusedAssets();
    UpdateAssets(faceCameraPosition);
    m_CameraProperties->Clear();
    SetBillboardCameraProperties(cameraToWorld, *m_CameraProperties);
    m_CameraProperties->ComputeHash();
}

// Takes the pointer by reference, so the material is created on first use and then refilled in
// place; callers keep the same pointer across rebuilds.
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
            // Any member could serve as the source, since a group is formed by equal material
            // keys; the first occupied slot is taken.
            source = m_Entries[size_t(slot)].data.material;
            break;
        }
    if (source == nullptr)
    {
        material->SetShader(nullptr);
        return;
    }
    // Copying the sheet overwrites all earlier properties, including the per-tree ones, so the
    // tree values have to be written after it.
    material->GetSavedProperties() = source->GetSavedProperties();
    int running = 0;
    // Free slots use up no image entries: with 8 images each in slots 0 and 2, slot 2 starts at
    // entry 8 but still fills the properties numbered 2.
    for (int k = 0; k < kSlots; ++k)
        if (group.slots[k] >= 0)
            SetBillboardTreeProperties(material->GetSavedProperties(), m_Entries[size_t(group.slots[k])].data, k, running);
    material->SetShader(source->GetShader());
    material->SetShaderKeywords(source->GetShaderKeywordSet());
    // Has to follow SetShaderKeywords, which brings in the source material's keyword set.
    if (m_FaceCameraPosition)
        material->EnableKeyword(kBillboardFaceCameraPosKeyword);
    else
        material->DisableKeyword(kBillboardFaceCameraPosKeyword);
    material->ClearProperties();
}

// Null tells the caller that the asset is in no group at the moment. The group keeps ownership of
// the material and destroys it when its last entry leaves, so the pointer should be requested anew
// and not stored.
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
    // The terrain material has its own flag, so rebuilding one of the two materials does not hide
    // the pending change from the other.
    if (group.terrainDirty)
    {
        UpdateGroupMaterial(group, group.terrainMaterial);
        group.terrainDirty = false;
    }
    return group.terrainMaterial;
}

void BillboardBatchManager::ApplyShaderProperties(const MaterialPropertyBlock* block)
{
    GfxDevice& device = GetGfxDevice();
    device.SetShaderProperties(*m_CameraProperties);
    if (block != nullptr && block != m_CameraProperties)
        device.SetShaderProperties(*block);
}

// The material must be one handed out by GetRendererMaterial or GetTerrainMaterial, as the group
// is found by comparing pointers. On false no batch state has changed.
bool BillboardBatchManager::BeginBatch(Velka::Material* material, const ChannelAssigns& channels)
{
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        const Group& group = m_Groups[g];
        // A group's material is null until first requested, so a null argument would otherwise
        // match such a group.
        if (material == nullptr || (group.rendererMaterial != material && group.terrainMaterial != material))
            continue;
        m_BatchGroup = int(g);
        m_BatchChannels = channels;
        m_Instances.clear();
        m_BatchVertices = m_BatchIndices = 0;
        return true;
    }
    return false;
}

namespace
{
void AppendInstance(std::vector<float>& out, const Vector3f& position, uint32_t slot, float widthScale, float heightScale, float rotation,
                    float extra)
{
    // Slot 2 becomes 0x02000000. The bits are copied into a float unchanged, and
    // WriteBillboardGeometry takes them out the same way.
    const uint32_t word = slot << 24;
    float packed;
    std::memcpy(&packed, &word, sizeof(packed));
    const float record[kBillboardInstanceFloats] = {position.x, position.y, position.z, packed, widthScale, heightScale, rotation, extra};
    out.insert(out.end(), record, record + kBillboardInstanceFloats);
}
} // namespace

bool BillboardBatchManager::AddInstance(int index, const Vector3f& position, float widthScale, float heightScale, float rotation,
                                        float extra)
{
    // Written as "not greater" so that NaN scales are refused too.
    if (index < 0 || size_t(index) >= m_Entries.size() || !(widthScale > 0.0f) || !(heightScale > 0.0f))
        return false;
    const AssetEntry& entry = m_Entries[size_t(index)];
    // Refuses assets of other groups, because their slot number would refer to a different record
    // in this batch. The caller has to start a batch with that group's material.
    if (m_BatchGroup < 0 || entry.group != m_BatchGroup)
        return false;
    AppendInstance(m_Instances, position, uint32_t(GetSlot(index)), widthScale, heightScale, rotation, extra);
    // These totals size the dynamic buffers in EndBatch, so they must add up exactly what the
    // expansion writes for each instance.
    m_BatchVertices += entry.data.vertexCount;
    m_BatchIndices += entry.data.indexCount;
    return true;
}

void BillboardBatchManager::EndBatch()
{
    if (m_BatchGroup >= 0 && !m_Instances.empty())
    {
        GfxDevice& device = GetGfxDevice();
        // The number is fetched before the draw so that the entries can be marked with it; the
        // matching InsertCPUFence follows the batch, so waiting on it covers the device's use of
        // the records.
        const uint32_t fence = device.GetNextCPUFence();
        BillboardAssetRenderData records[kSlots];
        for (int k = 0; k < kSlots; ++k)
        {
            const int slot = m_Groups[size_t(m_BatchGroup)].slots[k];
            if (slot < 0)
                continue;
            // Copies pointers, not arrays, which is why the entry is given the fence. Free slots
            // keep an empty record.
            records[k] = m_Entries[size_t(slot)].data;
            m_Entries[size_t(slot)].fence = fence;
        }
        device.BeginDynamicBatching(m_BatchChannels, kBillboardChannelMask, kBillboardVertexStride, GetBillboardVertexDeclaration(),
                                    m_BatchVertices, m_BatchIndices, kPrimitiveTriangles);
        device.DynamicBatchBillboards(records, kSlots, m_Instances.data(), int(m_Instances.size()), int(m_BatchVertices),
                                      int(m_BatchIndices));
        device.EndDynamicBatching(0);
        device.InsertCPUFence();
    }
    // The state is reset even if nothing was added, so AddInstance refuses instances until the
    // next BeginBatch.
    m_BatchGroup = -1;
    m_BatchChannels = ChannelAssigns();
    // Swapping with an empty vector gives the memory back, which clear would keep.
    std::vector<float>().swap(m_Instances);
    m_BatchVertices = m_BatchIndices = 0;
}

// Draws one entry around the origin without a batch, and works for entries outside any group. Like
// AddInstance, it refuses scales that are zero, negative or NaN.
void BillboardBatchManager::RenderSingle(const ChannelAssigns& channels, int index, float widthScale, float heightScale, float rotation,
                                         float extra)
{
    if (index < 0 || size_t(index) >= m_Entries.size() || !(widthScale > 0.0f) || !(heightScale > 0.0f))
        return;
    const BillboardAssetRenderData& data = m_Entries[size_t(index)].data;
    if (data.vertexCount == 0 || data.indexCount == 0)
        return;
    std::vector<float> instance;
    AppendInstance(instance, Vector3f(0.0f, 0.0f, 0.0f), 0, widthScale, heightScale, rotation, extra);
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(kBillboardVertexStride, data.vertexCount, data.indexCount, kPrimitiveTriangles, chunk))
        return;
    // The instance names slot 0, so the data goes into record 0 whatever slot the entry has in its
    // group.
    BillboardAssetRenderData records[kSlots];
    records[0] = data;
    // The geometry is written straight into the chunk here, so the entry's arrays are not needed
    // after this call and no fence is stored.
    WriteBillboardGeometry(static_cast<BillboardVertex*>(chunk.vertices), chunk.indices, 0, records, instance.data(),
                           kBillboardInstanceFloats);
    vbo.ReleaseChunk(chunk, data.vertexCount, data.indexCount);
    vbo.DrawChunk(chunk, channels, GetBillboardVertexDeclaration(), 0, 0, 0, 0, 0);
}

BillboardBatchManager& GetBillboardBatchManager()
{
    if (s_Manager == nullptr)
        s_Manager = new BillboardBatchManager();
    return *s_Manager;
}

// Does not create the manager, so callers must expect null.
BillboardBatchManager* GetBillboardBatchManagerPtr() { return s_Manager; }

void DestroyBillboardBatchManager()
{
    delete s_Manager;
    s_Manager = nullptr;
}

#pragma once
// The billboard batch manager: one process-wide service that keeps a copy of
// each billboard asset's render data in use, groups up to four assets that
// share a material key (32 images at most per group) behind one generated
// material, and expands billboard instances of a group into one vertex and
// index stream.
// Threading: main thread only; copies handed to a threaded device record its
// CPU fence, and the fence is waited on before a copy is replaced or freed.
// Ownership: the manager owns its data copies and generated materials.
// Errors: "Tree has too many billboard images (max 32)." at every attempt to
// group an asset with more images; such an asset never gets a group.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector3.h"

#include "Runtime/Core/Utilities/HandleManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Renderers/BillboardAsset.h"

class MaterialPropertyBlock;
class VertexDeclaration;

// The keyword that makes billboards face the camera's position, not its plane.
inline constexpr const char* kBillboardFaceCameraPosKeyword = "BILLBOARD_FACE_CAMERA_POS";
// 40-byte vertices: position, colour, TexCoord0 (2 floats), TexCoord1 (4 floats).
inline constexpr uint32_t kBillboardVertexStride = 40;
inline constexpr uint32_t kBillboardChannelMask = 29;
// Instance record: position (3 floats), the slot word, four floats.
inline constexpr int kBillboardInstanceFloats = 8;

struct BillboardVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
    float scaleX, scaleY, rotation, extra;
};
static_assert(sizeof(BillboardVertex) == kBillboardVertexStride);

// CRC-32 over width, height and bottom, then the image rectangles and flags:
// what makes a group's material stale.
uint32_t ComputeBillboardDataChecksum(const BillboardAssetRenderData& data);

// Writes every index of each instance's slot record (plus the running base
// vertex), then every vertex; returns the number of instances written.
// records holds the group's four slots; an instance naming a slot past 3 is
// skipped.
int WriteBillboardGeometry(BillboardVertex* vertexOut, uint16_t* indexOut, uint32_t baseVertex, const BillboardAssetRenderData* records,
                           const float* instances, int instanceFloatCount);

// The same writer in the device's form (GfxDevice::DynamicBatchBillboards);
// fewer than four records count the missing slots as empty.
int WriteBillboardBatchGeometry(uint8_t* vertexWrite, uint16_t* indexWrite, uint32_t baseVertex, const BillboardAssetRenderData* records,
                                int recordCount, const float* instances, int instanceFloatCount);
// The device's declaration of the 40-byte vertex.
VertexDeclaration* GetBillboardVertexDeclaration();

class BillboardBatchManager
{
public:
    static constexpr int kSlots = 4;

    struct AssetEntry
    {
        int asset = 0; // instance ID; 0 = free
        int refCount = 0;
        BillboardAssetRenderData data;
        uint32_t fence = 0;
        uint32_t checksum = 0;
        int group = -1;
    };
    struct Group
    {
        uint32_t key = 0;
        Velka::Material* rendererMaterial = nullptr;
        bool rendererDirty = true;
        Velka::Material* terrainMaterial = nullptr;
        bool terrainDirty = true;
        int slots[kSlots] = {-1, -1, -1, -1};
    };

    BillboardBatchManager();
    ~BillboardBatchManager();
    BillboardBatchManager(const BillboardBatchManager&) = delete;
    BillboardBatchManager& operator=(const BillboardBatchManager&) = delete;

    // Entry index, or -1 for a null reference; the same asset shares one entry.
    int AddBillboardAsset(PPtr<BillboardAsset> asset);
    // The entry is freed at the next camera update once no one holds it.
    void ReleaseBillboardAsset(int entry);
    const BillboardAssetRenderData& GetRenderData(int entry) const { return m_Entries[size_t(entry)].data; }
    // Null for an ungrouped entry; rebuilt first when stale.
    Velka::Material* GetRendererMaterial(int entry);
    Velka::Material* GetTerrainMaterial(int entry);

    // Before a camera renders: frees released entries, refreshes the assets
    // and fills the camera block for that camera.
    void OnCameraRender(const Matrix4x4f& cameraToWorld, bool faceCameraPosition);
    void ReleaseUnusedAssets();
    void UpdateAssets(bool faceCameraPosition);
    const MaterialPropertyBlock& GetCameraProperties() const { return *m_CameraProperties; }

    // The camera block, then block when it is another one.
    void ApplyShaderProperties(const MaterialPropertyBlock* block);
    // Opens a batch for the group that owns material (as renderer or
    // terrain material); false when none does.
    bool BeginBatch(Velka::Material* material, const ChannelAssigns& channels);
    // False, adding nothing, for a bad entry, a scale not above 0 or an
    // entry of another group than the open batch's.
    bool AddInstance(int entry, const Vector3f& position, float widthScale, float heightScale, float rotation, float extra);
    // Draws the open batch in one dynamic batch and closes it.
    void EndBatch();
    // One instance at the origin of the world matrix the caller has set.
    void RenderSingle(const ChannelAssigns& channels, int entry, float widthScale, float heightScale, float rotation, float extra);
    int GetBatchInstanceCount() const { return int(m_Instances.size()) / kBillboardInstanceFloats; }

    // For the draws and tests.
    const AssetEntry& GetEntry(int entry) const { return m_Entries[size_t(entry)]; }
    const Group& GetGroup(int group) const { return m_Groups[size_t(group)]; }
    size_t GetEntryTableSize() const { return m_Entries.size(); }
    size_t GetGroupTableSize() const { return m_Groups.size(); }
    // The slot of the entry in its group, or -1.
    int GetSlot(int entry) const;

private:
    bool AssignToGroup(int entry);
    void RemoveFromGroup(int entry);
    uint32_t GroupImageCount(const Group& group, int except) const;
    void UpdateGroupMaterial(Group& group, Velka::Material*& material);
    void ReplaceData(AssetEntry& entry, const BillboardAssetRenderData& source);
    void FreeData(AssetEntry& entry);

    HandleManager m_EntryHandles;
    std::vector<AssetEntry> m_Entries;
    HandleManager m_GroupHandles;
    std::vector<Group> m_Groups;
    MaterialPropertyBlock* m_CameraProperties;
    bool m_FaceCameraPosition = false;
    // The open batch.
    int m_BatchGroup = -1;
    ChannelAssigns m_BatchChannels;
    std::vector<float> m_Instances;
    uint32_t m_BatchVertices = 0;
    uint32_t m_BatchIndices = 0;
};

// The single manager, made on first use.
BillboardBatchManager& GetBillboardBatchManager();
// The manager, or null when none was made.
BillboardBatchManager* GetBillboardBatchManagerPtr();
// Deletes the manager (shutdown and tests).
void DestroyBillboardBatchManager();

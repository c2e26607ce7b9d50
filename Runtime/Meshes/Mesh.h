#pragma once
// Mesh (class 43): vertex data in up to eight channels, a 16-bit index
// buffer cut into sub-meshes, bind poses, bone weights and blend shapes, the
// collision data cooked from it and the device buffers it is drawn from.
// Vertex, index, sub-mesh, bind-pose and skin data live in SharedMeshData,
// which the device and jobs hold by reference while the main thread edits:
// every write first makes the mesh's copy private (UnshareMeshData).
// Threading: main thread, except AwakeFromLoadThreaded (loading thread,
// collision data only); holders of an acquired block read it anywhere.
// Errors: logged with the mesh's instance ID; the operation is skipped.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/ThreadSharedObject.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"

class VertexFormat;
struct ColorRGBA32;
struct ColorRGBAf;
struct Vector2f;

// What the mesh passes with its buffer updates.
enum MeshBufferUpdateFlags : uint32_t
{
    kMeshBufferDataStaysValid = 1, // the device may read the data later (a reference is held)
    kMeshBufferHideFromStats = 2,  // left out of the runtime statistics
};

struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneInfluence) == 32);

struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};
static_assert(sizeof(BoneInfluence2) == 16);

struct SubMesh
{
    int32_t topology = kPrimitiveTriangles; // GfxPrimitiveType
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
    uint32_t triangleListFirstByte = 0;
    uint32_t triangleListIndexCount = 0;
    AABB localAABB;
};

using MeshIndexBuffer = std::vector<uint8_t, stl_allocator<uint8_t, MemLabelIdentifier::kMemVertexData, 16>>;
using MeshSubMeshes = std::vector<SubMesh, stl_allocator<SubMesh, MemLabelIdentifier::kMemGeometry>>;

class SharedMeshData : public ThreadSharedObject
{
public:
    explicit SharedMeshData(MemLabelId label);
    // The deep copy UnshareMeshData makes: one allocation and one copy per array.
    SharedMeshData(const SharedMeshData& other);
    ~SharedMeshData() override = default;

    VertexData m_VertexData;
    MeshIndexBuffer m_IndexBuffer;
    MeshSubMeshes m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_CachedSkin2;
    dynamic_array<int32_t> m_CachedSkin1;
};

// Drops one reference; the last frees the block (kMemVertexData).
void ReleaseSharedMeshData(SharedMeshData* data);
// Drops count of the references held (count > 0) at once.
void ReleaseSharedMeshData(SharedMeshData* data, int count);

class Mesh;

// What drawing sees of a mesh (the device library's narrow interface).
class MeshDrawInterface : public DrawUtilMesh
{
public:
    explicit MeshDrawInterface(Mesh& mesh) : m_Mesh(mesh) {}
    Mesh& GetMesh() const { return m_Mesh; }

    unsigned GetSubMeshCount() const override;
    DrawBuffersRange GetSubMeshDrawBuffersRange(unsigned subMesh, bool tessellated) const override;
    // The additional streams are another mesh's interface.
    bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawUtilMesh* additionalStreams) override;
    // Only a mesh whose vertices lie in one stream offers them.
    const void* GetVertexData() const override;
    uint32_t GetVertexCount() const override;
    uint32_t GetVertexStride() const override;
    const uint16_t* GetIndexData16() const override;
    uint32_t GetIndexBytes() const override;
    VertexDeclaration* GetVertexDeclaration(uint32_t channelMask) override;
    uint32_t GetChannelMask() const override;
    ChannelInfo GetChannelInfo(int channel) const override;
    const VertexBufferData* GetVertexBufferData() const override;
    const uint16_t* GetSubMeshBuffer16(unsigned subMesh) const override;
    ThreadSharedObject* AcquireSharedMeshData() override;

private:
    Mesh& m_Mesh;
    mutable VertexBufferData m_BufferData = {};
};

class Mesh : public NamedObject
{
    REGISTER_DERIVED_CLASS(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    int GetRuntimeMemorySize() const override { return 0; }
    void ThreadedCleanup();

    // Sharing.
    SharedMeshData* AcquireSharedMeshData();
    void UnshareMeshData();
    SharedMeshData& GetSharedData() { return *m_SharedData; }
    const SharedMeshData& GetSharedData() const { return *m_SharedData; }

    // Users.
    void AddObjectUser(ListNode<Object>& node);
    void AddIntermediateUser(ListNode<Object>& node);
    bool HasObjectUser(const Object& object) const;
    const ListHead& GetObjectUserList() const { return m_ObjectUsers; }
    const ListHead& GetIntermediateUserList() const { return m_IntermediateUsers; }
    void NotifyObjectUsers(const MessageIdentifier& message);

    // Vertex data.
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    VertexData& GetVertexData() { return m_SharedData->m_VertexData; }
    uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
    bool HasVertexData() const { return GetVertexData().GetDataPtr() != nullptr; }
    uint8_t* GetVertexDataPointer() const { return GetVertexData().GetDataPtr(); }
    size_t GetVertexDataSize() const { return GetVertexData().GetDataSize(); }
    uint32_t GetVertexSize() const { return GetVertexData().GetVertexSize(); }
    uint32_t GetAvailableChannels() const { return GetVertexData().GetChannelMask(); }
    bool HasChannel(ShaderChannel channel) const { return GetVertexData().GetChannel(channel).dimension != 0; }
    uint32_t GetStride(ShaderChannel channel) const { return GetVertexData().GetChannelStride(channel); }
    uint8_t* GetChannelPointer(ShaderChannel channel) const { return GetVertexData().GetChannelPointer(channel); }
    uint8_t* GetChannelPointer(ShaderChannel channel, uint32_t vertex) const
    {
        return GetChannelPointer(channel) + size_t(vertex) * GetStride(channel);
    }
    VertexStreamsLayout CalculateStreamsLayout() const;
    // Replaces the vertex count and channel set through the mesh's streams layout.
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, const VertexChannelsLayout& formats = kVertexChannelsDefault);

    // Indices and sub-meshes.
    const MeshIndexBuffer& GetIndexBuffer() const { return m_SharedData->m_IndexBuffer; }
    uint32_t GetTotalIndexCount() const { return uint32_t(GetIndexBuffer().size() / 2); }
    const MeshSubMeshes& GetSubMeshes() const { return m_SharedData->m_SubMeshes; }
    unsigned GetSubMeshCount() const { return unsigned(GetSubMeshes().size()); }
    const SubMesh& GetSubMeshFast(unsigned index) const { return GetSubMeshes()[index]; }
    int GetSubMeshIndex(int index) const;
    const SubMesh& GetSubMesh(int index) const { return GetSubMeshes()[size_t(GetSubMeshIndex(index))]; }
    const AABB& GetBounds(unsigned index) const { return GetSubMeshes()[index].localAABB; }
    uint32_t GetSubMeshBufferByteSize(unsigned index) const { return GetSubMeshes()[index].indexCount * 2; }
    const uint16_t* GetSubMeshBuffer16(unsigned index) const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(GfxPrimitiveType topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    int GetPrimitiveCount() const;
    // Replaces every sub-mesh and the index buffer: one sub-mesh per list, placed one after another.
    void SetSubMeshes(const std::vector<std::vector<uint16_t>>& indices, const std::vector<GfxPrimitiveType>& topologies);

    // Skin.
    const dynamic_array<Matrix4x4f>& GetBindpose() const { return m_SharedData->m_BindPose; }
    size_t GetBindposeCount() const { return GetBindpose().size(); }
    const Matrix4x4f* GetBindposes() const { return GetBindpose().empty() ? nullptr : GetBindpose().data(); }
    const dynamic_array<BoneInfluence>& GetSkin() const { return m_SharedData->m_Skin; }
    const BoneInfluence* GetBoneWeights() const { return GetSkin().empty() ? nullptr : GetSkin().data(); }
    const void* GetSkinInfluence(int bonesPerVertex);
    VertexBuffer* QueryGpuSkinSourceBuffer(int bonesPerVertex);
    void InvalidateGpuSkinSourceBuffers();
    void ClearSkinCache();

    // Editing (MeshEditing.cpp). Refusals log one error (with the mesh's
    // instance ID where the message concerns the mesh) and change nothing.
    // At most 65,535 vertices, the largest 16-bit index, although the
    // message says 65000: the text is kept as scripts have always seen it.
    enum AppendTrianglesReturnCode
    {
        kAppendTrianglesOutOfRange = 1,
        kAppendTrianglesBadTopology = 4,
        kAppendTrianglesSuccess = 8,
    };
    // SetIndicesComplex flags.
    enum
    {
        kIndices16Bit = 1,
        kIndicesDefault = 4,
        kIndicesReserveOnly = 8,
        kIndicesCoverAllVertices = 16,
        kIndicesDontRecalculateBounds = 32,
    };
    // Nothing when count and channels stay; otherwise also resizes the skin
    // (new entries zero), empties the skin caches made for the old vertices
    // and tells the collision data. No message.
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t extraChannels, const VertexChannelsLayout& formats,
                        const VertexStreamsLayout& streams);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t extraChannels, const VertexChannelsLayout& formats);
    void InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channels);
    // These three neither mark the mesh changed nor notify.
    void CreateDefaultFormatChannel(ShaderChannel channel);
    void CreateCustomFormatChannel(ShaderChannel channel, uint8_t format, uint8_t dimension);
    void RemoveChannel(ShaderChannel channel);
    void SetChannelsDirty(uint32_t channels, bool indicesChanged);
    void SetVertices(const Vector3f* positions, size_t count);
    void SetNormals(const Vector3f* normals, size_t count);
    void SetTangents(const Vector4f* tangents, size_t count);
    void SetUv(int set, const float* uvs, int components, size_t count);
    void SetUv(int set, const Vector2f* uvs, size_t count);
    void SetColors(const ColorRGBA32* colors, size_t count);
    void SetColors(const ColorRGBAf* colors, size_t count);
    // The caller's arrays hold one element per vertex; a missing channel gives zeros.
    void ExtractVertexArray(Vector3f* out) const;
    void ExtractNormalArray(Vector3f* out) const;
    void ExtractUvArray(int set, float* out, int components) const;
    void ExtractTangentArray(Vector4f* out) const;
    void ExtractColorArray(ColorRGBA32* out) const;
    void ExtractColorArray(ColorRGBAf* out) const;
    void SetVertexData(const void* data, size_t elementSize, size_t count, size_t destinationVertex, int stream);
    void GetVertexData(void* destination, size_t elementSize, size_t count, int stream) const;
    bool SetIndicesComplex(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology, int flags);
    bool SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology);
    bool SetIndices(const uint16_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology);
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void UpdateSubMeshVertexRange(uint32_t subMesh);
    // Null indices: the whole index buffer.
    bool ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, size_t count) const;
    void ByteSwapIndices();
    void GetIndices(std::vector<uint32_t>& out, uint32_t subMesh) const;
    void GetTriangles(std::vector<uint32_t>& out) const;
    void GetTriangles(std::vector<uint32_t>& out, uint32_t subMesh) const;
    void AppendTriangles(std::vector<uint32_t>& out, uint32_t subMesh) const;
    static AppendTrianglesReturnCode AppendTriangles(std::vector<uint32_t>& out, uint32_t subMesh, const MeshSubMeshes& subMeshes,
                                                     const SharedMeshData& data);
    bool ExtractTriangle(uint32_t triangle, uint32_t out[3]) const;
    // Neither notifies nor clears a cache.
    void SetBindposes(const Matrix4x4f* poses, size_t count);
    bool SetBoneWeights(const BoneInfluence* weights, size_t count);
    bool VerifyBoneIndices(int boneCount);
    void Clear(bool keepVertexLayout);
    void CopyTransformed(const Mesh& source, const Matrix4x4f& transform);

    // Bounds, normals and bone bounds (MeshBounds.cpp). An empty mesh or
    // sub-mesh gets zero bounds; blend shapes widen only the mesh's.
    void RecalculateBounds();
    void RecalculateBoundsInternal();
    void RecalculateSubmeshBounds(unsigned subMesh);
    void RecalculateSubmeshBoundsInternal(unsigned subMesh);
    void SetBounds(const AABB& box);
    void SetBounds(unsigned subMesh, const AABB& box);
    void RecalculateNormals();
    // One box per bind pose in that bone's space; empty (and logged on every
    // call) while the skin names a bone beyond the bind poses.
    const dynamic_array<MinMaxAABB>& GetCachedBonesBounds();

    // Texture coordinates.
    ShaderChannel GetPreferredTexCoordChannel(ShaderChannel channel) const;
    ShaderChannel GetTexCoordChannelForAlbedo() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord0); }
    ShaderChannel GetTexCoordChannelForBakedGI() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord1); }
    ShaderChannel GetTexCoordChannelForRealtimeGI() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord2); }

    // Blend shapes.
    const BlendShapeData& GetBlendShapeData() const { return m_Shapes; }
    BlendShapeData& GetWriteBlendShapeDataInternal() { return m_Shapes; }
    size_t GetBlendShapeChannelCount() const { return m_Shapes.channels.size(); }
    void SwapBlendShapeData(const BlendShapeData& data);

    // Upload and device buffers.
    void CreateMesh();
    void CreateMeshIfNeeded()
    {
        if (m_VerticesDirty || m_IndicesDirty)
            CreateMesh();
    }
    void UploadMeshData(bool markNoLongerReadable);
    bool GetMeshBuffers(MeshBuffers& out, uint32_t wantedChannels, Mesh* additional, bool appendOnly);
    void GetVertexBufferData(VertexBufferData& out) const { GetVertexData().FillBufferData(out); }
    void CheckIfBuffersLost();
    void UnloadFromGfxDevice();
    // Rebuilds from the CPU copy, or has the persistent manager re-read a mesh whose copy was freed.
    void ReloadToGfxDevice();
    void UpdateVertexFormat();
    void SwizzleVertexColorsIfNeeded(bool convert);
    void UnswizzleVertexColors(bool convert);
    DrawBuffersRange GetSubMeshDrawBuffersRange(unsigned subMesh, bool tessellated) const;
    bool IsSuitableSizeForDynamicBatching() const;
    void MarkDynamic() { m_IsDynamic = true; }
    void SetHideFromRuntimeStats(bool hide) { m_HideFromRuntimeStats = hide; }
    VertexFormat* GetVertexFormat() const { return m_VertexFormat; }
    IndexBuffer* GetDeviceIndexBuffer() const { return m_DeviceIndexBuffer; }
    VertexBuffer* GetDeviceVertexBuffer(int stream) const { return m_DeviceVertexStreams[stream].buffer; }
    bool AreVerticesDirty() const { return m_VerticesDirty; }
    bool AreIndicesDirty() const { return m_IndicesDirty; }

    // The declaration of the mesh's format for the channels of the mask.
    VertexDeclaration* GetVertexDeclaration(uint32_t channelMask);
    MeshDrawInterface& GetDrawInterface() { return m_DrawInterface; }

    // Members without side effects.
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t value) { m_MeshCompression = value; }
    bool GetIsReadable() const { return m_IsReadable; }
    bool CanAccessFromScript() const { return m_IsReadable; }
    void SetIsReadable(bool value) { m_IsReadable = value; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool value) { m_KeepVertices = value; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool value) { m_KeepIndices = value; }
    // One hash of a bone's path per bind pose, for binding bones by name.
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    void SetBoneNameHashes(const uint32_t* hashes, size_t count) { m_BoneNameHashes.assign(hashes, hashes + count); }
    uint32_t GetRootBonePathHash() const { return m_RootBoneNameHash; }
    void SetRootBonePathHash(uint32_t value) { m_RootBoneNameHash = value; }
    bool GetVertexColorsSwizzled() const { return m_VertexColorsSwizzled; }
    void SetVertexColorsSwizzled(bool value) { m_VertexColorsSwizzled = value; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    const AABB& GetBounds() const { return m_LocalAABB; }
    void SetLocalAABB(const AABB& box) { m_LocalAABB = box; }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int flags) { m_MeshUsageFlags = flags; }
    uint32_t GetInternalMeshID() const { return m_InternalMeshID; }
    int GetOwnerInstanceID() const { return m_Owner; }
    Object* GetOwner() const;

    // Collision data.
    void RebuildCollisionTriangles();
    bool IsSharedPhysicsMeshDirty() const;
    void* GetSharedPxMesh();
    void* GetSharedPxConvexMesh();
    IMeshCollisionData* GetCollisionData() const { return m_CollisionMesh; }

    // The mesh the owner may change privately (" Instance" of the source).
    static Mesh* GetInstantiatedMesh(Mesh* mesh, Object* owner);

private:
    // Serialization and decompression rebuild the shared data in place.
    friend class CompressedMesh;
    template<class TransferFunction>
    void TransferMeshData(TransferFunction& transfer, bool& decompressed);
    // Sub-mesh ranges and skin checked against what was read.
    void CheckLoadedMeshData();

    struct DeviceStream
    {
        VertexBuffer* buffer = nullptr;
        uint32_t stride = 0;
    };

    void DeleteDeviceBuffers();
    void ExchangeColorBytes();
    void SetIndexData(uint32_t subMesh, uint32_t count, const void* indices, GfxPrimitiveType topology, int flags);
    void NotifyBoundsChanged();
    void CopyContentsFrom(const Mesh& source);

    IndexBuffer* m_DeviceIndexBuffer = nullptr;
    DeviceStream m_DeviceVertexStreams[kMaxVertexStreams];
    SharedMeshData* m_SharedData = nullptr;
    VertexFormat* m_VertexFormat = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    bool m_IsDynamic = false;
    bool m_HideFromRuntimeStats = false;
    bool m_VertexColorsSwizzled = false;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    VertexBuffer* m_GpuSkinSourceBuffers[3] = {};
    IMeshCollisionData* m_CollisionMesh = nullptr;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_InternalMeshID = 0;
    ListHead m_ObjectUsers;
    ListHead m_IntermediateUsers;
    int32_t m_Owner = 0;
    MeshDrawInterface m_DrawInterface{*this};
};

void RegisterClass_Mesh();

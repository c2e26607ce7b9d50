/*
 * Keeps a mesh's CPU geometry in a reference-counted SharedMeshData block and mirrors it into
 * device buffers. Edits such as SetSubMeshes call UnshareMeshData first, so a job that holds a
 * reference keeps reading the old bytes. m_VerticesDirty and m_IndicesDirty record what the device
 * lacks; CreateMesh uploads it, and GetMeshBuffers asks for that before it hands out streams.
 * Loading goes through AwakeFromLoad, which uploads and may then free the CPU copy. Objects that
 * use the mesh sit in linked lists and hear of changes and deletion by message.
 */
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Utilities/HandleManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

IMPLEMENT_REGISTER_CLASS(Mesh)

namespace
{
MeshHooks s_MeshHooks;

// Created on first use by GetMeshIDs. The registered cleanup resets it to null, so that a later
// call would make a new manager instead of using a deleted one.
HandleManager* s_MeshIDs = nullptr;
void DestroyMeshIDs(void*)
{
    VELKA_DELETE(s_MeshIDs, kMemResource);
    s_MeshIDs = nullptr;
}
InitAndCleanupRegistration s_MeshIDsRegistration(ProcessStatic::MeshIDs, nullptr, &DestroyMeshIDs);

HandleManager& GetMeshIDs()
{
    if (s_MeshIDs == nullptr)
        s_MeshIDs = VELKA_NEW(HandleManager, kMemResource)(kMemResource);
    return *s_MeshIDs;
}

// Swaps with an empty temporary of the same label, which takes the old storage and frees it at the
// end of the statement. Clearing alone need not give the memory back.
template<class T>
void FreeArray(dynamic_array<T>& array)
{
    dynamic_array<T>(array.get_memory_label()).swap(array);
}

// Integer division drops an incomplete last primitive: 8 triangle indices give 2. Quads count as
// two triangles each, so 10 quad indices give 4, and a strip of 5 indices gives 3.
int PrimitiveCount(int32_t topology, int n)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return n / 3;
    case kPrimitiveTriangleStrip: return n - 2;
    case kPrimitiveQuads: return (n / 4) * 2;
    case kPrimitiveLines: return n / 2;
    case kPrimitiveLineStrip: return n - 1;
    case kPrimitivePoints: return n;
    default: return 0;
    }
}

// Each removal makes the next node the first, so the loop ends with an empty list. The nodes are
// only unlinked here, not deleted.
void UnlinkAllNodes(ListHead& list)
{
    while (!list.empty())
        list.begin()->RemoveFromList();
}

using TempIndices = std::vector<uint16_t, stl_allocator<uint16_t, MemLabelIdentifier::kMemTempAlloc>>;

// Appends the triangle-list form of a strip or quad sub-mesh.
void AppendTriangleList(const uint16_t* indices, SubMesh& subMesh, TempIndices& out)
{
    const size_t before = out.size();
    // Other topologies, and quads or strips too short for one primitive, reach the return below
    // and leave both the output and the triangle-list fields as they were.
    if (subMesh.topology == kPrimitiveQuads && subMesh.indexCount >= 4)
    {
        // The bound leaves out an incomplete last quad: 10 indices give quads at 0 and 4 only.
        for (uint32_t q = 0; q + 4 <= subMesh.indexCount; q += 4)
        {
            const uint16_t* i = indices + q;
            // Quad 0 1 2 3 becomes triangles 0 1 2 and 0 2 3, which share a diagonal and keep the
            // quad's winding.
            out.insert(out.end(), {i[0], i[1], i[2], i[0], i[2], i[3]});
        }
    }
    else if (subMesh.topology == kPrimitiveTriangleStrip && subMesh.indexCount >= 3)
    {
        for (uint32_t k = 0; k + 3 <= subMesh.indexCount; ++k)
        {
            const uint16_t a = indices[k], b = indices[k + 1], c = indices[k + 2];
            // A triangle with a repeated index has no area and is dropped. k still advances, so
            // the even and odd winding of the later triangles stays right.
            if (a == b || b == c || a == c)
                continue;
            // Every second triangle of a strip runs the other way round, so its first two indices
            // are exchanged: strip 0 1 2 3 gives 0 1 2 and then 2 1 3.
            if ((k & 1) == 0)
                out.insert(out.end(), {a, b, c});
            else
                out.insert(out.end(), {b, a, c});
        }
    }
    else
        return;
    // Two bytes per index: a list appended behind 6 indices starts at byte 12.
    subMesh.triangleListFirstByte = uint32_t(before * 2);
    subMesh.triangleListIndexCount = uint32_t(out.size() - before);
}
} // namespace

const MeshHooks& GetMeshHooks() { return s_MeshHooks; }
// Affects only meshes constructed afterwards, since the constructor is where createCollisionData
// is called.
void SetMeshHooks(const MeshHooks& hooks) { s_MeshHooks = hooks; }

SharedMeshData::SharedMeshData(MemLabelId label) : m_BindPose(label), m_Skin(label), m_CachedSkin2(label), m_CachedSkin1(label) {}

// The base is default-constructed, not copied: the new block needs a reference count of its own,
// not the count of the other block's holders.
SharedMeshData::SharedMeshData(const SharedMeshData& other)
    : ThreadSharedObject()
    , m_IndexBuffer(other.m_IndexBuffer)
    , m_SubMeshes(other.m_SubMeshes)
    , m_BindPose(other.m_BindPose)
    , m_Skin(other.m_Skin)
    , m_CachedSkin2(other.m_CachedSkin2)
    , m_CachedSkin1(other.m_CachedSkin1)
{
    m_VertexData.CopyWithChannels(other.m_VertexData, 0xFFu);
}

// Deletes the block only when the last holder lets go, so a job may outlive the mesh's interest in
// it. Null is accepted, which lets the destructor run after MainThreadCleanup has cleared the
// pointer.
void ReleaseSharedMeshData(SharedMeshData* data)
{
    if (data != nullptr && data->DropReference())
        VELKA_DELETE(data, kMemVertexData);
}

void ReleaseSharedMeshData(SharedMeshData* data, int count)
{
    if (data != nullptr && data->DropReferences(count))
        VELKA_DELETE(data, kMemVertexData);
}

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_BoneNameHashes(label), m_CachedBonesAABB(label)
{
    m_SharedData = VELKA_NEW_ALIGNED(SharedMeshData, kMemVertexData, 16)(label);
    // One default sub-mesh, so that sub-mesh 0 can be asked for before any data is set.
    m_SharedData->m_SubMeshes.push_back(SubMesh());
    // Without the hook there is no collision object, which is why methods such as ThreadedCleanup
    // test the pointer.
    if (s_MeshHooks.createCollisionData != nullptr)
        m_CollisionMesh = s_MeshHooks.createCollisionData();
}

Mesh::~Mesh()
{
    ThreadedCleanup();
    // Normally empty after MainThreadCleanup; never leave a node pointing here.
    UnlinkAllNodes(m_ObjectUsers);
    UnlinkAllNodes(m_IntermediateUsers);
    VELKA_DELETE(m_CollisionMesh, kMemGeometry);
    m_CollisionMesh = nullptr;
    // Deleting buffers needs a device, and there may be none when the mesh is destroyed.
    if (IsGfxDeviceCreated())
        DeleteDeviceBuffers();
    // A mesh destroyed without MainThreadCleanup still gives its block back.
    ReleaseSharedMeshData(m_SharedData);
    m_SharedData = nullptr;
}

void Mesh::ThreadedCleanup()
{
    if (m_CollisionMesh != nullptr)
        m_CollisionMesh->Cleanup();
}

void Mesh::MainThreadCleanup()
{
    MessageData data;
    data.SetPointer(this, CLASS_ID(Mesh));
    // Users are told first, while the mesh still has its data. The next node is read before the
    // message, as a handler may unlink its own node.
    for (ListElement* e = m_ObjectUsers.begin(); e != m_ObjectUsers.end();)
    {
        ListElement* next = e->GetNext();
        SendMessageToObject(static_cast<ListNode<Object>*>(e)->GetData(), kDidDeleteMesh, data);
        e = next;
    }
    // Takes care of users that did not unlink themselves in their handler; their nodes must not
    // stay tied to this list.
    UnlinkAllNodes(m_ObjectUsers);
    // The one-frame renderers' own notice belongs to the renderer library.
    UnlinkAllNodes(m_IntermediateUsers);
    if (m_CollisionMesh != nullptr)
        m_CollisionMesh->Cleanup();
    if (IsGfxDeviceCreated())
        DeleteDeviceBuffers();
    m_VertexFormat = nullptr;
    m_VerticesDirty = m_IndicesDirty = true;
    // From here on the mesh has no block, so methods that read geometry must not be called any
    // more.
    ReleaseSharedMeshData(m_SharedData);
    m_SharedData = nullptr;
    // Zero means that no ID is held, so a repeated cleanup does not free the same ID twice.
    if (m_InternalMeshID != 0)
    {
        GetMeshIDs().FreeIndex(m_InternalMeshID);
        m_InternalMeshID = 0;
    }
    Super::MainThreadCleanup();
}

void Mesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A mesh that is not readable passes true and may lose its CPU copy right after the upload.
    UploadMeshData(!m_IsReadable);
    // A mesh can awake more than once, for example through ReloadToGfxDevice. It keeps the ID it
    // got the first time.
    if (m_InternalMeshID == 0)
        m_InternalMeshID = GetMeshIDs().AllocateIndex();
}

void Mesh::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    if (m_CollisionMesh != nullptr)
        m_CollisionMesh->AwakeFromLoadThreaded(*this, m_MeshUsageFlags);
}

// The caller owns the added reference and must give it back, by ReleaseSharedMeshData or, as
// CreateMesh does, through the device. While it is held, UnshareMeshData copies the block instead
// of letting it be changed in place.
SharedMeshData* Mesh::AcquireSharedMeshData()
{
    m_SharedData->AddRef();
    return m_SharedData;
}

// Copy on write: call this before changing the block, and fetch pointers and references into the
// block only afterwards, because the copy lives at another address.
void Mesh::UnshareMeshData()
{
    // Sole owner: the count's acquire read orders the other holders' reads
    // (a job may have dropped its reference just now) before our writes.
    if (m_SharedData->GetRefCount() == 1)
        return;
    // With one job holding a reference the count is 2: the mesh moves on to the copy and the job
    // keeps the old block.
    SharedMeshData* copy = VELKA_NEW_ALIGNED(SharedMeshData, kMemVertexData, 16)(*m_SharedData);
    // Released only after the copy is complete. If the other holder has let go in the meantime,
    // this call deletes the old block.
    ReleaseSharedMeshData(m_SharedData);
    m_SharedData = copy;
}

void Mesh::AddObjectUser(ListNode<Object>& node) { m_ObjectUsers.push_front(node); }
void Mesh::AddIntermediateUser(ListNode<Object>& node) { m_IntermediateUsers.push_front(node); }

bool Mesh::HasObjectUser(const Object& object) const
{
    for (const ListElement* e = m_ObjectUsers.begin(); e != m_ObjectUsers.end(); e = e->GetNext())
        if (static_cast<const ListNode<Object>*>(e)->GetData() == &object)
            return true;
    return false;
}

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    data.SetPointer(this, CLASS_ID(Mesh));
    for (ListElement* e = m_ObjectUsers.begin(); e != m_ObjectUsers.end();)
    {
        // The successor first: the user may unlink itself.
        ListElement* next = e->GetNext();
        SendMessageToObject(static_cast<ListNode<Object>*>(e)->GetData(), message, data);
        e = next;
    }
}

VertexStreamsLayout Mesh::CalculateStreamsLayout() const
{
    // Skin or blend shapes decide the layout whatever the present streams look like;
    // UpdateVertexFormat moves the channels when the two differ.
    if (!GetSkin().empty() || !m_Shapes.channels.empty())
        return kVertexStreamsSkinned;
    VertexStreamsLayout layout = GetVertexData().GetStreamsLayout();
    // Stream 0 takes each channel bit that streams 1 to 3 do not claim, so a newly added channel
    // has a place. If stream 1 holds 0x06 and the others nothing, stream 0 gets 0xF9.
    layout.channelMasks[0] = 0xFFu & ~(layout.channelMasks[1] | layout.channelMasks[2] | layout.channelMasks[3]);
    return layout;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, const VertexChannelsLayout& formats)
{
    ResizeVertices(vertexCount, channels, 0, formats, CalculateStreamsLayout());
}

// Only the upper end is clamped: with 2 sub-meshes, index 5 gives 1. A mesh without sub-meshes
// gives 0.
int Mesh::GetSubMeshIndex(int index) const
{
    const int count = int(GetSubMeshes().size());
    if (count == 0)
        return 0;
    return std::min(index, count - 1);
}

// Null when the CPU indices are gone or the sub-mesh starts at or past their end. The index must
// be in range; MeshDrawInterface checks it before calling.
const uint16_t* Mesh::GetSubMeshBuffer16(unsigned index) const
{
    const MeshIndexBuffer& buffer = GetIndexBuffer();
    const uint32_t first = GetSubMeshes()[index].firstByte;
    if (buffer.empty() || first >= buffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(buffer.data() + first);
}

uint32_t Mesh::GetTopologyMask() const
{
    uint32_t mask = 0;
    // Bit t is set when some sub-mesh has topology t. The mask keeps the shift below 32, beyond
    // which it would be undefined, whatever topology value is stored.
    for (const SubMesh& s : GetSubMeshes())
        mask |= 1u << (uint32_t(s.topology) & 31u);
    return mask;
}

int Mesh::GetPrimitiveCount() const
{
    int count = 0;
    for (const SubMesh& s : GetSubMeshes())
        count += PrimitiveCount(s.topology, int(s.indexCount));
    return count;
}

void Mesh::SetSubMeshes(const std::vector<std::vector<uint16_t>>& indices, const std::vector<GfxPrimitiveType>& topologies)
{
    UnshareMeshData();
    // Bound after UnshareMeshData, which may have replaced the block.
    SharedMeshData& data = *m_SharedData;
    data.m_IndexBuffer.clear();
    data.m_SubMeshes.clear();
    for (size_t i = 0; i < indices.size(); ++i)
    {
        SubMesh s;
        // A topology list shorter than the index lists is allowed; the remaining sub-meshes become
        // triangles.
        s.topology = i < topologies.size() ? topologies[i] : kPrimitiveTriangles;
        // Taken in bytes before the append: after a first list of 6 indices the second sub-mesh
        // starts at byte 12.
        s.firstByte = uint32_t(data.m_IndexBuffer.size());
        s.indexCount = uint32_t(indices[i].size());
        if (!indices[i].empty())
        {
            // Indices 4, 9 and 6 give firstVertex 4 and vertexCount 6, with unused vertices in
            // between counted. An empty list must not get here, since there would be no minimum to
            // read.
            const auto [low, high] = std::minmax_element(indices[i].begin(), indices[i].end());
            s.firstVertex = *low;
            s.vertexCount = uint32_t(*high) - *low + 1;
        }
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(indices[i].data());
        data.m_IndexBuffer.insert(data.m_IndexBuffer.end(), bytes, bytes + indices[i].size() * 2);
        data.m_SubMeshes.push_back(s);
    }
    m_IndicesDirty = true;
    ClearSkinCache();
    RebuildCollisionTriangles();
    // Users are told last, when indices, caches and collision state already agree.
    NotifyObjectUsers(kDidModifyMesh);
}

// Returns the skin for 4, 2 or 1 bones per vertex, and null for other counts or a mesh without a
// skin. The 2- and 1-bone forms are built on first use and stay cached in the block until
// ClearSkinCache.
const void* Mesh::GetSkinInfluence(int bonesPerVertex)
{
    if (GetSkin().empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return GetSkin().data();
    if (bonesPerVertex == 2)
    {
        if (m_SharedData->m_CachedSkin2.empty())
        {
            // Filling the cache writes to the block, so it must be unshared although the skin
            // itself stays the same.
            UnshareMeshData();
            SharedMeshData& data = *m_SharedData;
            data.m_CachedSkin2.resize_uninitialized(data.m_Skin.size());
            for (size_t v = 0; v < data.m_Skin.size(); ++v)
            {
                const BoneInfluence& in = data.m_Skin[v];
                BoneInfluence2& out = data.m_CachedSkin2[v];
                // Dropping the last two weights can leave a sum below 1, so the first two are
                // scaled up: 0.5 and 0.3 become 0.625 and 0.375.
                const float sum = in.weight[0] + in.weight[1];
                // Two zero weights stay zero instead of dividing by zero.
                out.weight[0] = sum != 0.0f ? in.weight[0] / sum : 0.0f;
                out.weight[1] = sum != 0.0f ? in.weight[1] / sum : 0.0f;
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return m_SharedData->m_CachedSkin2.data();
    }
    if (bonesPerVertex == 1)
    {
        if (m_SharedData->m_CachedSkin1.empty())
        {
            UnshareMeshData();
            SharedMeshData& data = *m_SharedData;
            data.m_CachedSkin1.resize_uninitialized(data.m_Skin.size());
            // A single bone needs no weight. The first influence is taken as it stands, without
            // comparing weights.
            for (size_t v = 0; v < data.m_Skin.size(); ++v)
                data.m_CachedSkin1[v] = data.m_Skin[v].boneIndex[0];
        }
        return m_SharedData->m_CachedSkin1.data();
    }
    return nullptr;
}

VertexBuffer* Mesh::QueryGpuSkinSourceBuffer(int bonesPerVertex)
{
    const void* form = GetSkinInfluence(bonesPerVertex);
    if (form == nullptr)
        return nullptr;
    MeshBuffers buffers;
    // Runs a pending upload before the skin buffer is made. CreateMesh deletes the skin source
    // buffers, so one created earlier would be lost again.
    if (!GetMeshBuffers(buffers, GetAvailableChannels(), nullptr, false) || buffers.indexBuffer == nullptr)
        return nullptr;
    // Slots 0, 1 and 2 hold the 4-, 2- and 1-bone forms; GetSkinInfluence has already turned other
    // counts away with null.
    const int slot = bonesPerVertex == 4 ? 0 : (bonesPerVertex == 2 ? 1 : 2);
    const size_t elementSize =
        bonesPerVertex == 4 ? sizeof(BoneInfluence) : (bonesPerVertex == 2 ? sizeof(BoneInfluence2) : sizeof(int32_t));
    if (m_GpuSkinSourceBuffers[slot] == nullptr)
    {
        const size_t size = elementSize * GetSkin().size();
        if (size > size_t(INT_MAX))
            return nullptr;
        GfxDevice& device = GetGfxDevice();
        m_GpuSkinSourceBuffers[slot] = device.CreateVertexBuffer();
        // If the device could not create a buffer the slot stays null, the caller gets null, and
        // the next query tries again.
        if (m_GpuSkinSourceBuffers[slot] != nullptr)
            device.UpdateVertexBuffer(m_GpuSkinSourceBuffers[slot], kGfxBufferModeStatic, 0, int(size), form, 0);
    }
    return m_GpuSkinSourceBuffers[slot];
}

void Mesh::InvalidateGpuSkinSourceBuffers()
{
    for (VertexBuffer*& buffer : m_GpuSkinSourceBuffers)
        if (buffer != nullptr)
        {
            GetGfxDevice().DeleteVertexBuffer(buffer);
            buffer = nullptr;
        }
}

void Mesh::ClearSkinCache()
{
    FreeArray(m_CachedBonesAABB);
    // Unshares only when there is a cache to free; otherwise a block held by a job would be copied
    // for nothing.
    if (!m_SharedData->m_CachedSkin2.empty() || !m_SharedData->m_CachedSkin1.empty())
    {
        UnshareMeshData();
        FreeArray(m_SharedData->m_CachedSkin2);
        FreeArray(m_SharedData->m_CachedSkin1);
    }
    m_MaxBoneIndex = -1;
    InvalidateGpuSkinSourceBuffers();
}

ShaderChannel Mesh::GetPreferredTexCoordChannel(ShaderChannel channel) const
{
    // Requests past the fourth texture coordinate start the search at the fourth. A channel before
    // the first gives a negative k and so none.
    const int k = std::min(int(channel) - int(kShaderChannelTexCoord0), 3);
    if (k < 0)
        return kShaderChannelNone;
    // Falls back to lower sets: asking for the third when only the first two exist returns the
    // second.
    for (int j = k; j >= 0; --j)
        if (HasChannel(ShaderChannel(kShaderChannelTexCoord0 + j)))
            return ShaderChannel(kShaderChannelTexCoord0 + j);
    return kShaderChannelNone;
}

// Copies the arrays into the mesh; the caller's data is not changed.
void Mesh::SwapBlendShapeData(const BlendShapeData& data)
{
    UnshareMeshData();
    m_Shapes.vertices = data.vertices;
    m_Shapes.shapes = data.shapes;
    m_Shapes.channels = data.channels;
    m_Shapes.fullWeights = data.fullWeights;
    NotifyObjectUsers(kDidModifyMesh);
}

// Leaves the dirty flags alone. A caller that goes on using the mesh must set them, as
// UnloadFromGfxDevice does, or the buffers would not be filled again.
void Mesh::DeleteDeviceBuffers()
{
    GfxDevice& device = GetGfxDevice();
    if (m_DeviceIndexBuffer != nullptr)
    {
        device.DeleteIndexBuffer(m_DeviceIndexBuffer);
        m_DeviceIndexBuffer = nullptr;
    }
    for (DeviceStream& stream : m_DeviceVertexStreams)
    {
        if (stream.buffer != nullptr)
            device.DeleteVertexBuffer(stream.buffer);
        stream = DeviceStream();
    }
    InvalidateGpuSkinSourceBuffers();
}

void Mesh::CreateMesh()
{
    GfxDevice& device = GetGfxDevice();
    const int mode = m_IsDynamic ? kGfxBufferModeDynamic : kGfxBufferModeStatic;
    const uint32_t hidden = m_HideFromRuntimeStats ? kMeshBufferHideFromStats : 0u;
    // Keeps the block alive, and makes UnshareMeshData copy it, while the device may still read
    // bytes that the updates below declare as staying valid.
    SharedMeshData* held = AcquireSharedMeshData();
    bool verticesPending = false;
    if (m_VerticesDirty)
    {
        VertexBufferData vertices;
        GetVertexBufferData(vertices);
        InvalidateGpuSkinSourceBuffers();
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            DeviceStream& entry = m_DeviceVertexStreams[s];
            const StreamInfo& stream = vertices.streams[s];
            // Computed in size_t, so a large mesh is caught by the INT_MAX test below instead of
            // wrapping in 32 bits. The device takes sizes as int.
            const size_t size = size_t(stream.stride) * size_t(vertices.vertexCount);
            if (stream.channelMask != 0 && vertices.vertexCount > 0)
            {
                // Without a CPU copy (freed after upload) there is nothing to send.
                if (vertices.buffer == nullptr || size > size_t(INT_MAX) || size_t(stream.offset) + size > vertices.bufferSize)
                {
                    // A missing CPU copy keeps the vertices marked dirty after this pass, so that
                    // a later one can send them.
                    verticesPending = vertices.buffer == nullptr;
                    continue;
                }
                if (entry.buffer == nullptr)
                    entry.buffer = device.CreateVertexBuffer();
                if (entry.buffer == nullptr)
                    continue;
                device.UpdateVertexBuffer(entry.buffer, mode, 0, int(size), vertices.buffer + stream.offset,
                                          kMeshBufferDataStaysValid | hidden);
                device.SetVertexBufferName(entry.buffer, GetName());
                entry.stride = stream.stride;
            }
            else if (entry.buffer != nullptr)
            {
                // A stream that no longer holds channels gives up its buffer; left here,
                // GetMeshBuffers would still bind it.
                device.DeleteVertexBuffer(entry.buffer);
                entry = DeviceStream();
            }
        }
        // Looked up from the channels just uploaded, so that declarations made from it match the
        // buffers.
        m_VertexFormat = GetVertexFormatCache().GetVertexFormat(GetVertexData().GetChannels());
    }
    if (m_IndicesDirty)
    {
        SharedMeshData& data = *m_SharedData;
        const size_t n = data.m_IndexBuffer.size() / 2;
        if (n == 0)
        {
            if (m_DeviceIndexBuffer != nullptr)
            {
                device.DeleteIndexBuffer(m_DeviceIndexBuffer);
                m_DeviceIndexBuffer = nullptr;
            }
        }
        else
        {
            if (m_DeviceIndexBuffer == nullptr)
                m_DeviceIndexBuffer = device.CreateIndexBuffer();
            if (m_DeviceIndexBuffer != nullptr)
            {
                const uint32_t mask = GetTopologyMask();
                // Quads and strips also need a triangle list, because GetSubMeshDrawBuffersRange
                // switches to it for quads without tessellation and for strips with it.
                const bool needsLists = (mask & ((1u << kPrimitiveQuads) | (1u << kPrimitiveTriangleStrip))) != 0;
                if (needsLists)
                {
                    const uint16_t* indices = reinterpret_cast<const uint16_t*>(data.m_IndexBuffer.data());
                    // Starts as a copy of the original indices, so that firstByte stays valid for
                    // every sub-mesh, and the lists go behind them. A lone sub-mesh of 8 quad
                    // indices gets a list of 12 indices starting at byte 16.
                    TempIndices upload(indices, indices + n);
                    for (SubMesh& s : data.m_SubMeshes)
                    {
                        // Only the indices inside the buffer.
                        if (size_t(s.firstByte) / 2 + s.indexCount > n)
                            continue;
                        AppendTriangleList(indices + s.firstByte / 2, s, upload);
                    }
                    // The upload array dies at the end of this block, so this update does not
                    // claim that the data stays valid. The branch below sends the shared block
                    // itself and can.
                    if (upload.size() * 2 <= size_t(INT_MAX))
                        device.UpdateIndexBuffer(m_DeviceIndexBuffer, mode, 0, int(upload.size() * 2), upload.data(), hidden);
                }
                else if (n * 2 <= size_t(INT_MAX))
                    device.UpdateIndexBuffer(m_DeviceIndexBuffer, mode, 0, int(n * 2), data.m_IndexBuffer.data(),
                                             kMeshBufferDataStaysValid | hidden);
                device.SetIndexBufferName(m_DeviceIndexBuffer, GetName());
            }
        }
    }
    // Hands the reference taken at the start over to the device, after the last update that reads
    // from the block.
    device.ReleaseVertexData(held);
    m_VerticesDirty = verticesPending;
    m_IndicesDirty = false;
    InvalidateGpuSkinSourceBuffers();
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCache();
    // Must come before the upload: it converts channels to formats the device can read and may
    // mark the vertices dirty, which the next call then acts on.
    UpdateVertexFormat();
    CreateMeshIfNeeded();
    // A readable or skinned mesh keeps all its CPU data; the two keep flags matter only to the
    // others.
    if (m_IsReadable || !GetSkin().empty())
        return;
    // A job or the device may still hold the block just uploaded. Freeing in place would take the
    // data from under it.
    UnshareMeshData();
    SharedMeshData& data = *m_SharedData;
    if (!m_KeepVertices)
        data.m_VertexData.FreeData();
    // Swapping with a temporary gives the storage back. The sub-mesh records stay, since draw
    // ranges are still made from them.
    if (!m_KeepIndices)
        MeshIndexBuffer().swap(data.m_IndexBuffer);
}

bool Mesh::GetMeshBuffers(MeshBuffers& out, uint32_t wantedChannels, Mesh* additional, bool appendOnly)
{
    // Other meshes may have freed their CPU copy after the upload, so their present buffers are
    // used as they are.
    if (m_IsReadable || m_KeepVertices)
    {
        CheckIfBuffersLost();
        CreateMeshIfNeeded();
    }
    uint32_t available = GetAvailableChannels();
    if (m_VertexFormat == nullptr || GetVertexCount() == 0)
    {
        // A failure empties the output entirely, even streams an earlier call put there for an
        // append.
        out = MeshBuffers();
        return false;
    }
    // With appendOnly the caller's index buffer and streams stay and this mesh's streams go behind
    // them. Default streams and the declaration are then not made here.
    if (!appendOnly)
    {
        out.indexBuffer = m_DeviceIndexBuffer;
        out.streamCount = 0;
    }
    // Stops at the first stream without a buffer or when the output is full, so the entries lie
    // without gaps.
    for (const DeviceStream& stream : m_DeviceVertexStreams)
    {
        if (stream.buffer == nullptr || out.streamCount >= kMaxVertexStreams)
            break;
        out.streams[out.streamCount++] = VertexStreamSource{stream.buffer, stream.stride};
    }
    VertexFormat* second = nullptr;
    if (additional != nullptr)
    {
        const int before = out.streamCount;
        for (const DeviceStream& stream : additional->m_DeviceVertexStreams)
        {
            if (stream.buffer == nullptr || out.streamCount >= kMaxVertexStreams)
                break;
            out.streams[out.streamCount++] = VertexStreamSource{stream.buffer, stream.stride};
        }
        // The second mesh's channels count only if at least one of its streams was added;
        // otherwise the declaration would name channels that no bound stream supplies.
        if (out.streamCount > before)
        {
            available |= additional->GetAvailableChannels();
            second = additional->m_VertexFormat;
        }
    }
    if (!appendOnly)
    {
        // Needs the merged channel mask and comes after both meshes' streams, so that a channel
        // supplied by the second mesh is not taken for missing.
        AddDefaultVertexStreams(out, int(GetVertexCount()), wantedChannels, available);
        out.declaration = m_VertexFormat->GetVertexDeclaration(wantedChannels, second);
    }
    return out.indexBuffer != nullptr || out.streamCount > 0;
}

// Only marks lost buffers of a dynamic mesh as dirty. GetMeshBuffers calls it just before
// CreateMeshIfNeeded, which fills them again from the CPU copy.
void Mesh::CheckIfBuffersLost()
{
    if (!m_IsDynamic)
        return;
    for (const DeviceStream& stream : m_DeviceVertexStreams)
        if (stream.buffer != nullptr && stream.buffer->IsLost())
            m_VerticesDirty = true;
    if (m_DeviceIndexBuffer != nullptr && m_DeviceIndexBuffer->IsLost())
        m_IndicesDirty = true;
}

void Mesh::UnloadFromGfxDevice()
{
    DeleteDeviceBuffers();
    m_VertexFormat = nullptr;
    m_VerticesDirty = m_IndicesDirty = true;
}

void Mesh::ReloadToGfxDevice()
{
    m_VerticesDirty = m_IndicesDirty = true;
    // With CPU data at hand the upload simply runs again. A mesh that has freed it must be read
    // from its file once more, which takes a PersistentManager.
    if (m_IsReadable || HasVertexData())
        AwakeFromLoad(kDefaultAwakeFromLoad);
    else if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(*this);
    SwizzleVertexColorsIfNeeded(true);
}

void Mesh::UpdateVertexFormat()
{
    VertexChannelsLayout layout = GetVertexData().GetChannelsLayout();
    uint32_t convert = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        ChannelInfo& c = layout.channels[i];
        if (c.dimension == 0)
            continue;
        // Half-float and byte channels that the device cannot read become floats. Their bits are
        // collected so that Resize converts the stored values too, not just the description.
        if ((c.format == kChannelFormatFloat16 && !gGraphicsCaps.hasHalfFloatVertexData) ||
            (c.format == kChannelFormatByte && !gGraphicsCaps.hasByteVertexChannels))
        {
            c.format = kChannelFormatFloat;
            convert |= 1u << i;
        }
    }
    // Float normals have three components, so a half-float normal stored with four does not carry
    // the fourth along when widened.
    if (layout.channels[kShaderChannelNormal].format == kChannelFormatFloat && layout.channels[kShaderChannelNormal].dimension != 0)
        layout.channels[kShaderChannelNormal].dimension = 3;
    // A skin or blend shapes call for their own streams; channels move when that changed.
    const VertexStreamsLayout streams = CalculateStreamsLayout();
    const VertexStreamsLayout current = GetVertexData().GetStreamsLayout();
    bool moved = false;
    // Compares only channels the mesh really has, since a layout may also list absent ones.
    // Without CPU vertices the loop does not run, as there is nothing to move.
    for (int s = 0; s < kMaxVertexStreams && HasVertexData(); ++s)
        moved |= (streams.channelMasks[s] & GetAvailableChannels()) != current.channelMasks[s];
    if (convert != 0 || moved)
    {
        UnshareMeshData();
        GetVertexData().Resize(GetVertexCount(), convert, 0, streams, layout);
        m_VerticesDirty = true;
    }
    SwizzleVertexColorsIfNeeded(true);
}

// Exchanges the first and third byte of each colour, which turns red-first into blue-first and
// back again: 10 20 30 255 becomes 30 20 10 255. The changed vertices must be uploaded again.
void Mesh::ExchangeColorBytes()
{
    UnshareMeshData();
    // Fetched after UnshareMeshData, or it could point into the block that other holders still
    // read.
    uint8_t* color = GetChannelPointer(kShaderChannelColor);
    if (color == nullptr)
        return;
    const uint32_t stride = GetStride(kShaderChannelColor);
    for (uint32_t v = 0; v < GetVertexCount(); ++v, color += stride)
        std::swap(color[0], color[2]);
    m_VerticesDirty = true;
}

void Mesh::SwizzleVertexColorsIfNeeded(bool convert)
{
    const ChannelInfo& color = GetVertexData().GetChannel(kShaderChannelColor);
    // Without a channel in the packed colour format there are no bytes to exchange, and a flag
    // left set would make a later call swap colours that were never swapped.
    if (color.dimension == 0 || color.format != kChannelFormatColor)
    {
        m_VertexColorsSwizzled = false;
        return;
    }
    const bool wanted = gGraphicsCaps.needsToSwizzleVertexColors;
    if (wanted == m_VertexColorsSwizzled)
        return;
    if (convert)
        ExchangeColorBytes();
    // With convert false only the flag changes, which is right only if the caller knows that the
    // bytes already have the wanted order.
    m_VertexColorsSwizzled = wanted;
}

// Returns the colours to red-first order. The cleared flag makes a second call do nothing, where a
// second exchange would undo the first.
void Mesh::UnswizzleVertexColors(bool convert)
{
    if (!m_VertexColorsSwizzled)
        return;
    if (convert)
        ExchangeColorBytes();
    m_VertexColorsSwizzled = false;
}

// Quads are drawn from their triangle list unless tessellated; strips only when tessellated. The
// list fields are filled by CreateMesh, so such a range is right only after an upload. The index
// must be in range.
DrawBuffersRange Mesh::GetSubMeshDrawBuffersRange(unsigned subMesh, bool tessellated) const
{
    const SubMesh& s = GetSubMeshes()[subMesh];
    DrawBuffersRange range = {uint32_t(s.topology), s.firstByte, s.indexCount, s.baseVertex, s.firstVertex, s.vertexCount, s.reserved};
    if ((tessellated && s.topology == kPrimitiveTriangleStrip) || (!tessellated && s.topology == kPrimitiveQuads))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = s.triangleListFirstByte;
        range.indexCount = s.triangleListIndexCount;
    }
    return range;
}

// One large sub-mesh rules out the whole mesh: 300 vertices are still accepted, 301 are not.
bool Mesh::IsSuitableSizeForDynamicBatching() const
{
    for (const SubMesh& s : GetSubMeshes())
        if (s.vertexCount > 300)
            return false;
    return true;
}

VertexDeclaration* Mesh::GetVertexDeclaration(uint32_t channelMask)
{
    // Devices that stream the CPU copy (text on Direct3D 12) ask before any
    // upload, or after the vertices changed: the declaration describes the
    // data as it is, not as it was last uploaded.
    if (m_VertexFormat == nullptr || m_VerticesDirty)
        m_VertexFormat = GetVertexFormatCache().GetVertexFormat(GetVertexData().GetChannels());
    return m_VertexFormat->GetVertexDeclaration(channelMask, nullptr);
}

// The owner is stored as an instance ID and looked up on each call, so no pointer to it is kept.
Object* Mesh::GetOwner() const { return m_Owner != 0 ? Object::IDToPointer(m_Owner) : nullptr; }

void Mesh::RebuildCollisionTriangles()
{
    if (m_CollisionMesh != nullptr)
        m_CollisionMesh->VertexDataHasChanged();
}

bool Mesh::IsSharedPhysicsMeshDirty() const { return m_CollisionMesh != nullptr && m_CollisionMesh->HasChanged(); }
void* Mesh::GetSharedPxMesh() { return m_CollisionMesh != nullptr ? m_CollisionMesh->GetSharedNxMesh(*this) : nullptr; }
void* Mesh::GetSharedPxConvexMesh() { return m_CollisionMesh != nullptr ? m_CollisionMesh->GetSharedNxConvexMesh(*this) : nullptr; }

// Gives this mesh a block of its own with the source's contents. Name, owner, users and device
// buffers are not taken over; GetInstantiatedMesh sets name and owner itself.
void Mesh::CopyContentsFrom(const Mesh& source)
{
    // Copied before the old block is released, which also makes a copy from the mesh itself work.
    SharedMeshData* copy = VELKA_NEW_ALIGNED(SharedMeshData, kMemVertexData, 16)(*source.m_SharedData);
    ReleaseSharedMeshData(m_SharedData);
    m_SharedData = copy;
    m_MeshCompression = source.m_MeshCompression;
    m_IsReadable = source.m_IsReadable;
    m_KeepVertices = source.m_KeepVertices;
    m_KeepIndices = source.m_KeepIndices;
    m_LocalAABB = source.m_LocalAABB;
    m_Shapes.vertices = source.m_Shapes.vertices;
    m_Shapes.shapes = source.m_Shapes.shapes;
    m_Shapes.channels = source.m_Shapes.channels;
    m_Shapes.fullWeights = source.m_Shapes.fullWeights;
    m_BoneNameHashes = source.m_BoneNameHashes;
    m_RootBoneNameHash = source.m_RootBoneNameHash;
    m_MeshUsageFlags = source.m_MeshUsageFlags;
    // The colour bytes came over in the source's order, so the flag must match it, or the next
    // swizzle check would decide wrongly.
    m_VertexColorsSwizzled = source.m_VertexColorsSwizzled;
    m_VerticesDirty = m_IndicesDirty = true;
}

// Gives the owner a mesh of its own to change. A mesh it already owns is returned as it is, so
// repeated calls do not pile up copies.
Mesh* Mesh::GetInstantiatedMesh(Mesh* mesh, Object* owner)
{
    // No owner counts as ID 0, so in that case a mesh without an owner is returned uncopied.
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    if (mesh != nullptr && mesh->m_Owner == ownerID)
        return mesh;
    if (!IsWorldPlaying())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use "
                          "MeshFilter.sharedMesh instead.",
                          ownerID);
    if (mesh != nullptr && mesh->HasVertexData())
    {
        Mesh* instance = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        if (instance == nullptr)
            return nullptr;
        instance->CopyContentsFrom(*mesh);
        // Comes after the copy, so that format conversion and upload work on the copied data.
        instance->AwakeFromLoad(kDefaultAwakeFromLoad);
        instance->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        instance->m_Owner = ownerID;
        return instance;
    }
    // With no CPU vertices to copy, the given mesh itself is emptied and handed to the owner. Only
    // null leads to a new one.
    Mesh* target = mesh;
    if (target == nullptr)
    {
        target = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        if (target == nullptr)
            return nullptr;
    }
    target->Reset();
    target->SetName(owner != nullptr ? owner->GetName() : "");
    target->m_Owner = ownerID;
    target->AwakeFromLoad(AwakeFromLoadMode(4));
    return target;
}

// The narrow interface drawing sees.
unsigned MeshDrawInterface::GetSubMeshCount() const { return m_Mesh.GetSubMeshCount(); }

DrawBuffersRange MeshDrawInterface::GetSubMeshDrawBuffersRange(unsigned subMesh, bool tessellated) const
{
    return m_Mesh.GetSubMeshDrawBuffersRange(subMesh, tessellated);
}

bool MeshDrawInterface::GetMeshBuffers(MeshBuffers& out, uint32_t channelMask, DrawUtilMesh* additionalStreams)
{
    // The cast is unchecked: the extra streams must come from another MeshDrawInterface.
    Mesh* additional = additionalStreams != nullptr ? &static_cast<MeshDrawInterface*>(additionalStreams)->GetMesh() : nullptr;
    return m_Mesh.GetMeshBuffers(out, channelMask, additional, false);
}

// One pointer and one stride can describe the vertices only if they all lie in stream 0. If
// streams 1 to 3 are used this gives null, and the count and stride below then give 0.
const void* MeshDrawInterface::GetVertexData() const
{
    const VertexData& data = m_Mesh.GetVertexData();
    return data.GetStream(1).stride == 0 && data.GetStream(2).stride == 0 && data.GetStream(3).stride == 0 ? data.GetDataPtr() : nullptr;
}

uint32_t MeshDrawInterface::GetVertexCount() const { return GetVertexData() != nullptr ? m_Mesh.GetVertexCount() : 0; }
uint32_t MeshDrawInterface::GetVertexStride() const { return GetVertexData() != nullptr ? m_Mesh.GetVertexData().GetStream(0).stride : 0; }

const uint16_t* MeshDrawInterface::GetIndexData16() const
{
    const MeshIndexBuffer& buffer = m_Mesh.GetIndexBuffer();
    return buffer.empty() ? nullptr : reinterpret_cast<const uint16_t*>(buffer.data());
}

uint32_t MeshDrawInterface::GetIndexBytes() const { return uint32_t(m_Mesh.GetIndexBuffer().size()); }
VertexDeclaration* MeshDrawInterface::GetVertexDeclaration(uint32_t channelMask) { return m_Mesh.GetVertexDeclaration(channelMask); }
uint32_t MeshDrawInterface::GetChannelMask() const { return m_Mesh.GetAvailableChannels(); }
ChannelInfo MeshDrawInterface::GetChannelInfo(int channel) const { return m_Mesh.GetVertexData().GetChannel(channel); }

const VertexBufferData* MeshDrawInterface::GetVertexBufferData() const
{
    if (!m_Mesh.HasVertexData())
        return nullptr;
    // Filled into a member, so the returned pointer lives as long as this interface and the next
    // call overwrites what it points to.
    m_Mesh.GetVertexBufferData(m_BufferData);
    return &m_BufferData;
}

const uint16_t* MeshDrawInterface::GetSubMeshBuffer16(unsigned subMesh) const
{
    // The range test belongs here because Mesh::GetSubMeshBuffer16 indexes the sub-meshes without
    // one.
    return subMesh < m_Mesh.GetSubMeshCount() ? m_Mesh.GetSubMeshBuffer16(subMesh) : nullptr;
}

// The reference passes to the caller, who must release it.
ThreadSharedObject* MeshDrawInterface::AcquireSharedMeshData() { return m_Mesh.AcquireSharedMeshData(); }

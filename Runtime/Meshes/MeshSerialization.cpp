// The stored form of a mesh: one field list for every transfer kind, the
// compressed form for levels above 0, colours always in red-first order,
// and the per-channel arrays of the oldest layouts read by name.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Meshes/BlendShapeDataTransfer.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshEditing.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Meshes/VertexDataTransfer.h"
#include "Runtime/Serialize/BaseClasses/ObjectMessageName.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE_KIND(Mesh, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Mesh, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Mesh, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Mesh, RemapPPtrTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Mesh, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(Mesh, StreamedBinaryWrite<false>)
// The engine never writes the other byte order, but a writer that reaches
// a mesh through the object must get its fields, not an empty record.
IMPLEMENT_OBJECT_SERIALIZE_KIND(Mesh, StreamedBinaryWrite<true>)

namespace
{
template<class TransferFunction>
constexpr bool kByName = std::is_same_v<TransferFunction, SafeBinaryRead>;

// A field read by name that was absent keeps what the mesh had.
template<class TransferFunction>
bool FieldWasRead(TransferFunction& transfer)
{
    if constexpr (kByName<TransferFunction>)
        return transfer.DidReadLastProperty();
    else
        return true;
}

// Any stored byte other than 0 is true.
bool StoredBool(const bool& value)
{
    unsigned char byte;
    std::memcpy(&byte, &value, 1);
    return byte != 0;
}

void SwapIndexBytes(uint8_t* bytes, size_t size)
{
    // An odd trailing byte stays as it is.
    for (size_t i = 0; i + 1 < size; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

template<class TransferFunction, class Buffer>
void TransferIndexBuffer(TransferFunction& transfer, Buffer& buffer)
{
    if (transfer.IsWriting() && transfer.ConvertEndianess())
    {
        Buffer swapped(buffer);
        SwapIndexBytes(swapped.data(), swapped.size());
        transfer.Transfer(swapped, "m_IndexBuffer");
    }
    else
        transfer.Transfer(buffer, "m_IndexBuffer");
    transfer.Align();
    if (transfer.IsReading() && transfer.ConvertEndianess() && FieldWasRead(transfer))
        SwapIndexBytes(buffer.data(), buffer.size());
}

template<class TransferFunction>
void TransferSkin(TransferFunction& transfer, dynamic_array<BoneInfluence>& skin)
{
    std::vector<StoredBoneInfluence> stored;
    if (!transfer.IsReading())
    {
        stored.resize(skin.size());
        for (size_t i = 0; i < skin.size(); ++i)
            stored[i].b = skin[i];
    }
    transfer.Transfer(stored, "m_Skin");
    if (!transfer.IsReading() || !FieldWasRead(transfer))
        return;
    skin.resize_uninitialized(stored.size());
    for (size_t i = 0; i < stored.size(); ++i)
        skin[i] = stored[i].b;
}

// Copies count values of dimension floats (or 32-bit colours) into a
// channel that has the format and at least the dimension expected.
template<class Stored>
void CopyLegacyChannel(Mesh& mesh, ShaderChannel channel, const std::vector<Stored>& values, uint8_t format, int dimension)
{
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
    uint8_t* out = mesh.GetChannelPointer(channel);
    if (out == nullptr || info.format != format || info.dimension < dimension)
        return;
    const uint32_t stride = mesh.GetStride(channel);
    const size_t count = std::min<size_t>(mesh.GetVertexCount(), values.size());
    for (size_t v = 0; v < count; ++v, out += stride)
        std::memcpy(out, &values[v], sizeof(Stored));
}

struct LegacyChannels
{
    std::vector<StoredVector3> vertices, normals;
    std::vector<StoredVector2> uv, uv1;
    std::vector<StoredVector4> tangents;
    std::vector<StoredColorRGBA> colors;
};
static_assert(sizeof(StoredVector3) == 12 && sizeof(StoredVector2) == 8 && sizeof(StoredVector4) == 16 && sizeof(StoredColorRGBA) == 4);

// The oldest layouts kept one array per channel; their lengths give the
// vertex count and the channel set, and short arrays fill leading vertices.
void ReadLegacyChannels(Mesh& mesh, const LegacyChannels& arrays)
{
    uint32_t mask = 0;
    mask |= arrays.vertices.empty() ? 0u : 1u << kShaderChannelVertex;
    mask |= arrays.normals.empty() ? 0u : 1u << kShaderChannelNormal;
    mask |= arrays.colors.empty() ? 0u : 1u << kShaderChannelColor;
    mask |= arrays.uv.empty() ? 0u : 1u << kShaderChannelTexCoord0;
    mask |= arrays.uv1.empty() ? 0u : 1u << kShaderChannelTexCoord1;
    mask |= arrays.tangents.empty() ? 0u : 1u << kShaderChannelTangent;
    const uint32_t count = uint32_t(arrays.vertices.size());
    if (count != mesh.GetVertexCount() || mask != mesh.GetAvailableChannels())
        mesh.ResizeVertices(count, mask);
    CopyLegacyChannel(mesh, kShaderChannelVertex, arrays.vertices, kChannelFormatFloat, 3);
    CopyLegacyChannel(mesh, kShaderChannelNormal, arrays.normals, kChannelFormatFloat, 3);
    CopyLegacyChannel(mesh, kShaderChannelTexCoord0, arrays.uv, kChannelFormatFloat, 2);
    CopyLegacyChannel(mesh, kShaderChannelTexCoord1, arrays.uv1, kChannelFormatFloat, 2);
    CopyLegacyChannel(mesh, kShaderChannelTangent, arrays.tangents, kChannelFormatFloat, 4);
    CopyLegacyChannel(mesh, kShaderChannelColor, arrays.colors, kChannelFormatColor, 4);
}

// Every channel a whole number of 4-byte words, so each one starts on a
// multiple of 4 (offsets and strides are the sums of channel sizes).
bool ChannelsAreWordSized(const VertexData& vertexData)
{
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (vertexData.HasChannel(ShaderChannel(i)) && GetChannelSize(vertexData.GetChannel(i)) % 4 != 0)
            return false;
    return true;
}

// A refused mesh by name, else by its path ID in the file it is read from:
// an unnamed mesh's instance id differs from run to run and names nothing a
// reader of the data can look up.
VelkaStr DescribeLoadedMesh(const Mesh& mesh)
{
    const char* name = mesh.GetName();
    PersistentManager* manager = GetPersistentManagerPtr();
    SerializedObjectIdentifier identifier;
    if ((name == nullptr || name[0] == 0) && manager != nullptr &&
        manager->InstanceIDToSerializedObjectIdentifier(mesh.GetInstanceID(), identifier))
        return Format("unnamed Mesh, path ID %lld in '%s'", static_cast<long long>(identifier.localIdentifierInFile),
                      manager->PathIDToPathName(identifier.serializedFileIndex).c_str());
    return DescribeObjectForMessage(mesh);
}
} // namespace

void Mesh::CheckLoadedMeshData()
{
    SharedMeshData& data = *m_SharedData;
    if (GetVertexCount() > kMeshMaxVertexCount)
    {
        // A count no mesh can hold (a stored block of zero-size vertices
        // passes the size check) would let editing allocate it.
        ErrorStringObject("Mesh has more vertices than a mesh may hold", GetInstanceID());
        VertexData none;
        data.m_VertexData.Swap(none);
    }
    else if (!ChannelsAreWordSized(data.m_VertexData))
    {
        // A stored channel of 1 to 3 (or 6) bytes, which no writer makes,
        // would leave the channels after it where floats cannot be read in
        // place; its bytes cannot be told apart from the later channels'.
        const VelkaStr message = Format("Mesh vertex channels are not aligned to 4 bytes (%s)", DescribeLoadedMesh(*this).c_str());
        ErrorStringObject(message.c_str(), GetInstanceID());
        VertexData none;
        data.m_VertexData.Swap(none);
    }
    const uint64_t indexBytes = data.m_IndexBuffer.size();
    const uint32_t vertexCount = GetVertexCount();
    const uint8_t* indexData = data.m_IndexBuffer.data();
    for (size_t number = 0; number < data.m_SubMeshes.size(); ++number)
    {
        SubMesh& s = data.m_SubMeshes[number];
        if (s.indexCount == 0)
            continue;
        const bool inside = (s.firstByte & 1u) == 0 && uint64_t(s.firstByte) + uint64_t(s.indexCount) * 2 <= indexBytes;
        bool reachable = inside;
        for (uint32_t i = 0; reachable && i < s.indexCount; ++i)
        {
            uint16_t index;
            std::memcpy(&index, indexData + s.firstByte + size_t(i) * 2, 2);
            reachable = index < vertexCount;
        }
        if (reachable)
            continue;
        // Nothing is drawn or read from a range that is not there.
        if (inside)
            ErrorStringObject("Mesh indices refer to vertices the mesh does not have", GetInstanceID());
        else
        {
            const VelkaStr message = Format("Mesh sub-mesh lies outside the index buffer (%s): sub-mesh %zu has %u indices from byte %u, "
                                            "the buffer has %llu bytes of 2-byte indices",
                                            DescribeObjectForMessage(*this).c_str(), number, s.indexCount, s.firstByte,
                                            static_cast<unsigned long long>(indexBytes));
            ErrorStringObject(message.c_str(), GetInstanceID());
        }
        s.firstByte = 0;
        s.indexCount = 0;
    }
    if (!data.m_Skin.empty() && data.m_Skin.size() != vertexCount)
    {
        ErrorStringObject("Mesh bone weights do not match its vertex count", GetInstanceID());
        dynamic_array<BoneInfluence>(data.m_Skin.get_memory_label()).swap(data.m_Skin);
    }
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // References: a mesh holds none.
    if (transfer.IsRemapPPtrTransfer())
        return;

    UnshareMeshData();
    const bool wasSwizzled = m_VertexColorsSwizzled;
    UnswizzleVertexColors(true);
    bool decompressed = false;
    TransferMeshData(transfer, decompressed);
    if (wasSwizzled && !m_VertexColorsSwizzled && !decompressed)
    {
        const ChannelInfo& color = GetVertexData().GetChannel(kShaderChannelColor);
        if (color.dimension != 0 && color.format == kChannelFormatColor)
            ExchangeColorBytes();
        m_VertexColorsSwizzled = true;
    }

    StoredAABB box(m_LocalAABB);
    transfer.Transfer(box, "m_LocalAABB");
    if (transfer.IsReading() && FieldWasRead(transfer))
        m_LocalAABB = box.ToAABB();
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");

    // Cooked collision bytes: written empty; read and dropped, since the
    // physics module's cooking interface takes meshes, not cooked bytes.
    std::vector<UInt8> convex, triangles;
    transfer.Transfer(convex, "m_BakedConvexCollisionMesh");
    transfer.Align();
    transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh");
    transfer.Align();

    if (transfer.IsReading())
    {
        CheckLoadedMeshData();
        m_VerticesDirty = m_IndicesDirty = true;
        ClearSkinCache();
        RebuildCollisionTriangles();
    }
}

template<class TransferFunction>
void Mesh::TransferMeshData(TransferFunction& transfer, bool& decompressed)
{
    SharedMeshData& data = *m_SharedData;

    std::vector<StoredSubMesh> subMeshes;
    if (!transfer.IsReading())
        for (const SubMesh& s : data.m_SubMeshes)
            subMeshes.push_back(StoredSubMesh{s});
    transfer.Transfer(subMeshes, "m_SubMeshes");
    if (transfer.IsReading() && FieldWasRead(transfer))
    {
        data.m_SubMeshes.clear();
        for (const StoredSubMesh& s : subMeshes)
        {
            SubMesh read;
            read.topology = s.s.topology;
            read.firstByte = s.s.firstByte;
            read.indexCount = s.s.indexCount;
            read.firstVertex = s.s.firstVertex;
            read.vertexCount = s.s.vertexCount;
            read.localAABB = s.s.localAABB;
            data.m_SubMeshes.push_back(read);
        }
    }

    BlendShapeDataField shapes{m_Shapes};
    transfer.Transfer(shapes, "m_Shapes");

    std::vector<StoredMatrix4x4> poses;
    if (!transfer.IsReading())
        for (const Matrix4x4f& m : data.m_BindPose)
            poses.push_back(StoredMatrix4x4{m});
    transfer.Transfer(poses, "m_BindPose");
    if (transfer.IsReading() && FieldWasRead(transfer))
    {
        data.m_BindPose.clear();
        for (const StoredMatrix4x4& p : poses)
            data.m_BindPose.push_back(p.m);
    }

    std::vector<UInt32> hashes(m_BoneNameHashes.begin(), m_BoneNameHashes.end());
    transfer.Transfer(hashes, "m_BoneNameHashes");
    if (transfer.IsReading() && FieldWasRead(transfer))
        m_BoneNameHashes.assign(hashes.begin(), hashes.end());
    transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash");

    transfer.Transfer(m_MeshCompression, "m_MeshCompression");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_KeepVertices, "m_KeepVertices");
    transfer.Transfer(m_KeepIndices, "m_KeepIndices");
    transfer.Align();
    if (transfer.IsReading())
    {
        m_IsReadable = StoredBool(m_IsReadable);
        m_KeepVertices = StoredBool(m_KeepVertices);
        m_KeepIndices = StoredBool(m_KeepIndices);
    }

    // The level just transferred decides; a copy in memory keeps everything.
    const bool full = m_MeshCompression == 0 || (transfer.GetFlags() & kSerializeForInMemoryCopy) != 0;
    if (full)
    {
        TransferIndexBuffer(transfer, data.m_IndexBuffer);
        TransferSkin(transfer, data.m_Skin);
        bool legacy = false;
        if constexpr (kByName<TransferFunction>)
            legacy = transfer.IsVersionSmallerOrEqual(5);
        if constexpr (kByName<TransferFunction>)
        {
            if (legacy)
            {
                LegacyChannels arrays;
                transfer.Transfer(arrays.vertices, "m_Vertices");
                transfer.Transfer(arrays.uv, "m_UV");
                transfer.Transfer(arrays.uv1, "m_UV1");
                transfer.Transfer(arrays.tangents, "m_Tangents");
                transfer.Transfer(arrays.normals, "m_Normals");
                transfer.Transfer(arrays.colors, "m_Colors");
                ReadLegacyChannels(*this, arrays);
            }
        }
        if (!legacy)
            transfer.Transfer(data.m_VertexData, "m_VertexData");
    }
    else if (!transfer.IsReading())
    {
        MeshIndexBuffer noIndices;
        dynamic_array<BoneInfluence> noSkin(kMemTempAlloc);
        VertexData noVertices;
        TransferIndexBuffer(transfer, noIndices);
        TransferSkin(transfer, noSkin);
        transfer.Transfer(noVertices, "m_VertexData");
    }
    else
    {
        // Whatever a compressed mesh stores here is not its data.
        MeshIndexBuffer ignoredIndices;
        dynamic_array<BoneInfluence> ignoredSkin(kMemTempAlloc);
        VertexData ignoredVertices;
        TransferIndexBuffer(transfer, ignoredIndices);
        TransferSkin(transfer, ignoredSkin);
        transfer.Transfer(ignoredVertices, "m_VertexData");
    }
    transfer.Align();

    CompressedMesh compressed;
    if (!full && transfer.IsWriting())
        compressed.Compress(*this, GetMeshCompressionBitSizes(m_MeshCompression));
    transfer.Transfer(compressed, "m_CompressedMesh");
    if (!full && transfer.IsReading() && FieldWasRead(transfer))
        decompressed = compressed.Decompress(*this);
}

/*
 * Edits and reads back a mesh's vertex channels, index buffer, sub-meshes and skin, all held in a
 * data block that several meshes may share. A typical edit calls UnshareMeshData first, so that
 * the write lands in a block of this mesh's own, then resizes or converts channels, copies the
 * caller's packed data in, and ends in SetChannelsDirty, which sets the dirty flags and notifies
 * users. Positions come first: the per-channel setters and bone weights must match the current
 * vertex count, and indices are checked against it. The readers copy out, converting formats or
 * expanding topologies to triangle lists.
 */
#include "Runtime/Meshes/MeshEditing.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"

namespace
{
constexpr uint32_t kVertexBit = 1u << kShaderChannelVertex;

// Swaps the array with an empty temporary made with the same memory label. The temporary takes the
// old storage with it when the statement ends, so the memory is released and not just the size set
// to 0.
template<class T>
void FreeEditedStorage(dynamic_array<T>& array)
{
    dynamic_array<T>(array.get_memory_label()).swap(array);
}

// The indices of a sub-mesh that lie inside the buffer.
uint32_t IndicesInBuffer(const SubMesh& subMesh, const MeshIndexBuffer& buffer)
{
    // Also keeps the subtraction below from wrapping, since both sides are unsigned.
    if (subMesh.firstByte >= buffer.size())
        return 0;
    // Two bytes per index. With a 20-byte buffer, firstByte 12 and indexCount 6, only (20 - 12) /
    // 2 = 4 indices are counted.
    return std::min<uint32_t>(subMesh.indexCount, uint32_t((buffer.size() - subMesh.firstByte) / 2));
}

// Does no range check: callers here use the pointer only once IndicesInBuffer has returned more
// than 0.
const uint16_t* IndexPointer(const SubMesh& subMesh, const MeshIndexBuffer& buffer)
{
    return reinterpret_cast<const uint16_t*>(buffer.data() + subMesh.firstByte);
}

// The guard for code that copies raw floats in and out of a channel: a channel in another format,
// or with too few components, must not be read that way.
bool IsFloatChannel(const ChannelInfo& info, int minimumDimension)
{
    return info.format == kChannelFormatFloat && info.dimension >= minimumDimension;
}

// Unit length, or zero for a vector of length 0.00001 or less.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f::zero;
}
} // namespace

// Brings the vertex count and channel set to what is asked, keeping the skin at the same length.
// The channels argument is the full set wanted afterwards, while extraChannels are passed on for
// creation even when already present. Contents of added vertices are the caller's business;
// SetVertices fills them with defaults.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t extraChannels, const VertexChannelsLayout& formats,
                          const VertexStreamsLayout& streams)
{
    const uint32_t present = GetAvailableChannels();
    // With present 0011, channels 0101 and no extras, add is 0100 and remove is 0010. The mask
    // keeps the eight channel bits.
    const uint32_t add = (extraChannels | (channels & ~present)) & 0xFFu;
    const uint32_t remove = present & ~channels;
    if (vertexCount == GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshData();
    const uint32_t colorBit = 1u << kShaderChannelColor;
    // Colour can be in both masks only through extraChannels. Red and blue exchange applies to the
    // packed colour format alone, so the order is put back before the channel leaves that format.
    if ((present & colorBit) != 0 && (add & colorBit) != 0 && formats.channels[kShaderChannelColor].format != kChannelFormatColor)
        UnswizzleVertexColors(true);
    GetVertexData().Resize(vertexCount, add, remove, streams, formats);
    dynamic_array<BoneInfluence>& skin = m_SharedData->m_Skin;
    if (!skin.empty() && skin.size() != vertexCount)
    {
        // The skin holds one influence per vertex. Entries gained by growing are uninitialised
        // memory until the memset gives them bone 0 and weight 0; shrinking just drops the tail.
        const size_t before = skin.size();
        skin.resize_uninitialized(vertexCount);
        if (vertexCount > before)
            std::memset(skin.data() + before, 0, (vertexCount - before) * sizeof(BoneInfluence));
    }
    m_VerticesDirty = true;
    // The skin forms and bone bounds were made for the old vertices.
    ClearSkinCache();
    RebuildCollisionTriangles();
}

// Keeps the stream arrangement that CalculateStreamsLayout gives for the mesh as it is before the
// resize.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t extraChannels, const VertexChannelsLayout& formats)
{
    ResizeVertices(vertexCount, channels, extraChannels, formats, CalculateStreamsLayout());
}

void Mesh::InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channels)
{
    UnshareMeshData();
    SetDefaultVertexValues(firstVertex, count, channels, GetVertexData());
}

// Resizes to the same vertex count with this one channel in the add mask, so it takes the default
// format. Like the two methods below, it sets no dirty flag and notifies no one; callers here
// follow up with SetChannelsDirty.
void Mesh::CreateDefaultFormatChannel(ShaderChannel channel)
{
    UnshareMeshData();
    GetVertexData().Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(), kVertexChannelsDefault);
}

void Mesh::CreateCustomFormatChannel(ShaderChannel channel, uint8_t format, uint8_t dimension)
{
    UnshareMeshData();
    // Starts from the default layout and changes one entry. The others are not consulted for new
    // channels, as only this channel's bit is in the add mask.
    VertexChannelsLayout layout = kVertexChannelsDefault;
    layout.channels[channel].format = format;
    layout.channels[channel].dimension = dimension;
    GetVertexData().Resize(GetVertexCount(), 1u << channel, 0, CalculateStreamsLayout(), layout);
}

void Mesh::RemoveChannel(ShaderChannel channel)
{
    UnshareMeshData();
    GetVertexData().Resize(GetVertexCount(), 0, 1u << channel, CalculateStreamsLayout(), kVertexChannelsDefault);
}

// The closing step of an edit. Call it after the data is written, because the collision rebuild
// and the notified users may look at the mesh straight away.
void Mesh::SetChannelsDirty(uint32_t channels, bool indicesChanged)
{
    if (channels != 0)
        m_VerticesDirty = true;
    if (indicesChanged)
        m_IndicesDirty = true;
    // Collision triangles and the cached bone boxes depend on positions and indices only, so a
    // change to, say, normals or colours leaves both alone. The notification below goes out in
    // either case.
    if ((channels & kVertexBit) != 0 || indicesChanged)
    {
        RebuildCollisionTriangles();
        FreeEditedStorage(m_CachedBonesAABB);
    }
    NotifyObjectUsers(kDidModifyMesh);
}

// Packed elements into the channel, one copy when the channel is packed too.
static void CopyPackedIntoMeshChannel(Mesh& mesh, ShaderChannel channel, const void* data, size_t count, size_t elementSize,
                                      bool exchangeRedBlue)
{
    // Leaves before the channel pointer is asked for. SetVertices relies on this: it passes a
    // count of 0 when the positions are null or the mesh has no vertex memory.
    if (count == 0)
        return;
    uint8_t* to = mesh.GetChannelPointer(channel);
    const size_t stride = mesh.GetStride(channel);
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // A stride equal to the element size means no other channel lies between the elements, so one
    // block copy covers them. The red and blue exchange needs the loop.
    if (stride == elementSize && !exchangeRedBlue)
    {
        std::memcpy(to, from, count * elementSize);
        return;
    }
    // Steps by the stride on the mesh side and writes only elementSize bytes, leaving the
    // interleaved channels in between untouched.
    for (size_t v = 0; v < count; ++v, from += elementSize, to += stride)
    {
        std::memcpy(to, from, elementSize);
        // Exchanges bytes 0 and 2 in the mesh's copy, so the caller's array keeps its order. This
        // is meaningful only for four-byte colours.
        if (exchangeRedBlue)
            std::swap(to[0], to[2]);
    }
}

// Replaces the positions and, when the count differs, resizes every other channel with them. Both
// refusals come before UnshareMeshData, so a rejected call leaves the mesh as it was.
void Mesh::SetVertices(const Vector3f* positions, size_t count)
{
    if (count > kMeshMaxVertexCount)
    {
        VELKA_ERROR_OBJECT_RETURN("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.", GetInstanceID(), );
    }
    const uint32_t n = uint32_t(count);
    const uint32_t oldCount = GetVertexCount();
    // Only shrinking can leave an index dangling. The null pointer makes ValidateVertexCount look
    // at the mesh's own buffer: going from 10 vertices to 8 is refused if index 8 or 9 is in use.
    if (n < oldCount && !ValidateVertexCount(n, nullptr, 0))
    {
        VELKA_ERROR_OBJECT_RETURN(
            "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.",
            GetInstanceID(), );
    }
    UnshareMeshData();
    if (n != oldCount)
    {
        // The channel set is read before the resize, because the vertices added to channels that
        // already existed need default values. Positions are left out, as the copy below
        // overwrites them.
        const uint32_t present = GetAvailableChannels();
        ResizeVertices(n, present | kVertexBit, 0, kVertexChannelsDefault, CalculateStreamsLayout());
        const uint32_t others = present & ~kVertexBit;
        if (oldCount != 0 && n > oldCount && others != 0)
            InitChannelsToDefaultValues(oldCount, n - oldCount, others);
    }
    // The copy below writes packed Vector3f elements, so the channel must be exactly three floats.
    // A wider or differently formatted one is recreated first.
    if (!IsFloatChannel(GetVertexData().GetChannel(kShaderChannelVertex), 3) ||
        GetVertexData().GetChannel(kShaderChannelVertex).dimension != 3)
        CreateDefaultFormatChannel(kShaderChannelVertex);
    const uint32_t copied = positions != nullptr && GetVertexDataPointer() != nullptr ? std::min(GetVertexCount(), n) : 0;
    CopyPackedIntoMeshChannel(*this, kShaderChannelVertex, positions, copied, sizeof(Vector3f), false);
    SetChannelsDirty(kVertexBit, false);
    // Bounds are recomputed only when the number copied differs from the old count. Moving the
    // same number of vertices leaves the stored bounds alone, and a caller who needs them to
    // follow must recalculate them.
    if (copied != oldCount)
        RecalculateBounds();
}

namespace
{
// The channel a setter writes, the format and component count it must have, and the property name
// used in the error text.
struct ChannelSetter
{
    ShaderChannel channel;
    uint8_t format;
    uint8_t dimension;
    const char* name;
};
} // namespace

// The shared body of the per-channel setters; false when refused or removed.
static bool SetChannelData(Mesh& mesh, const ChannelSetter& setter, const void* data, size_t count, size_t elementSize,
                           bool exchangeRedBlue)
{
    mesh.UnshareMeshData();
    const uint32_t bit = 1u << setter.channel;
    // Removal comes before the count check, so clearing a channel works whatever the vertex count
    // is.
    if (data == nullptr || count == 0)
    {
        mesh.RemoveChannel(setter.channel);
        mesh.SetChannelsDirty(bit, false);
        return false;
    }
    if (count != mesh.GetVertexCount())
    {
        VELKA_ERROR_RETURN(
            Format("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", setter.name)
                .c_str(),
            false);
    }
    // The packed elements are copied without conversion, so format and component count must match
    // exactly. The reference is not used after the channel is recreated, which may change the
    // layout it points into.
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(setter.channel);
    if (info.format != setter.format || info.dimension != setter.dimension)
        mesh.CreateCustomFormatChannel(setter.channel, setter.format, setter.dimension);
    if (mesh.GetVertexDataPointer() != nullptr)
        CopyPackedIntoMeshChannel(mesh, setter.channel, data, count, elementSize, exchangeRedBlue);
    mesh.SetChannelsDirty(bit, false);
    return true;
}

void Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    SetChannelData(*this, {kShaderChannelNormal, kChannelFormatFloat, 3, "normals"}, normals, count, sizeof(Vector3f), false);
}

void Mesh::SetTangents(const Vector4f* tangents, size_t count)
{
    SetChannelData(*this, {kShaderChannelTangent, kChannelFormatFloat, 4, "tangents"}, tangents, count, sizeof(Vector4f), false);
}

// The component count becomes the channel's dimension, so setting three-component data over a
// two-component set recreates the channel. An out-of-range set or component count is ignored
// without a message.
void Mesh::SetUv(int set, const float* uvs, int components, size_t count)
{
    if (set < 0 || set >= kMeshTexCoordSetCount || components < 1 || components > kMeshMaxTexCoordComponents)
        return;
    const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + set);
    SetChannelData(*this, {channel, kChannelFormatFloat, uint8_t(components), set == 1 ? "uv2" : "uv"}, uvs, count,
                   sizeof(float) * size_t(components), false);
}

void Mesh::SetUv(int set, const Vector2f* uvs, size_t count) { SetUv(set, reinterpret_cast<const float*>(uvs), 2, count); }

void Mesh::SetColors(const ColorRGBA32* colors, size_t count)
{
    // Read once, so that the byte order written and the flag recorded below agree.
    const bool swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
    const bool set =
        SetChannelData(*this, {kShaderChannelColor, kChannelFormatColor, 4, "colors"}, colors, count, sizeof(ColorRGBA32), swizzle);
    // Three outcomes: data written records the order used, a removed channel resets the flag, and
    // a refused call keeps it, because the old colours are still in place.
    if (set)
        m_VertexColorsSwizzled = swizzle;
    else if (colors == nullptr || count == 0)
        m_VertexColorsSwizzled = false;
}

// Float colours are stored in the caller's order whatever the device asks for, so the flag is
// cleared on success as well as on removal.
void Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    const bool set =
        SetChannelData(*this, {kShaderChannelColor, kChannelFormatFloat, 4, "colors"}, colors, count, sizeof(ColorRGBAf), false);
    if (set || colors == nullptr || count == 0)
        m_VertexColorsSwizzled = false;
}

namespace
{
// Copies one channel of the mesh into a caller's array of vertexCount
// elements, converting the format; zeros where the mesh lacks it.
void ExtractChannel(const VertexData& source, ShaderChannel channel, void* out, uint8_t format, uint8_t dimension)
{
    const uint32_t n = source.GetVertexCount();
    // Dresses the caller's array as vertex data with a single channel, so that the general channel
    // copy does the format conversion straight into it.
    VertexData wrapper;
    wrapper.WrapExternalChannel(out, n, channel, format, dimension);
    if (source.HasChannel(channel) && source.GetDataPtr() != nullptr)
        CopyVertexDataChannels(n, 1u << channel, source, wrapper);
    else
        std::memset(out, 0, size_t(n) * size_t(GetChannelFormatSize(format)) * dimension);
    // The memory belongs to the caller, so the wrapper must let go of it before it is destroyed.
    wrapper.ReleaseExternalChannel();
}
} // namespace

void Mesh::ExtractVertexArray(Vector3f* out) const { ExtractChannel(GetVertexData(), kShaderChannelVertex, out, kChannelFormatFloat, 3); }
void Mesh::ExtractNormalArray(Vector3f* out) const { ExtractChannel(GetVertexData(), kShaderChannelNormal, out, kChannelFormatFloat, 3); }
void Mesh::ExtractTangentArray(Vector4f* out) const { ExtractChannel(GetVertexData(), kShaderChannelTangent, out, kChannelFormatFloat, 4); }

void Mesh::ExtractUvArray(int set, float* out, int components) const
{
    if (set < 0 || set >= kMeshTexCoordSetCount || components < 1 || components > kMeshMaxTexCoordComponents)
        return;
    ExtractChannel(GetVertexData(), ShaderChannel(kShaderChannelTexCoord0 + set), out, kChannelFormatFloat, uint8_t(components));
}

void Mesh::ExtractColorArray(ColorRGBA32* out) const
{
    ExtractChannel(GetVertexData(), kShaderChannelColor, out, kChannelFormatColor, 4);
    // Undoes the exchange in the caller's copy only; the mesh keeps the device's order. The flag
    // counts only while the stored channel has the packed colour format.
    if (m_VertexColorsSwizzled && GetVertexData().GetChannel(kShaderChannelColor).format == kChannelFormatColor)
        for (uint32_t v = 0; v < GetVertexCount(); ++v)
            std::swap(out[v].r, out[v].b);
}

void Mesh::ExtractColorArray(ColorRGBAf* out) const
{
    // The conversion to float keeps the stored component order, so packed colours held with red
    // and blue exchanged still need the swap below.
    ExtractChannel(GetVertexData(), kShaderChannelColor, out, kChannelFormatFloat, 4);
    if (m_VertexColorsSwizzled && GetVertexData().GetChannel(kShaderChannelColor).format == kChannelFormatColor)
        for (uint32_t v = 0; v < GetVertexCount(); ++v)
            std::swap(out[v].r, out[v].b);
}

// Writes raw bytes into one stream, starting at destinationVertex. Nothing is converted and no
// colour bytes are exchanged, so the caller's elements must already have the stream's exact
// layout.
void Mesh::SetVertexData(const void* data, size_t elementSize, size_t count, size_t destinationVertex, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid stream index in SetVertexData", GetInstanceID(), );
    }
    const StreamInfo& info = GetVertexData().GetStream(stream);
    if (elementSize != info.stride)
    {
        VELKA_ERROR_RETURN_VOID(
            Format("Array in SetVertexData() has wrong element size. Got %zu but expected %d.", elementSize, int(info.stride)).c_str());
    }
    const size_t vertexCount = GetVertexCount();
    if (destinationVertex > vertexCount)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid destOffset in SetVertexDataRange()", GetInstanceID(), );
    }
    // The check above makes the subtraction unable to wrap, and comparing this way avoids an
    // overflowing sum. With 100 vertices and destinationVertex 90, at most 10 elements fit;
    // destinationVertex 100 passes only with a count of 0.
    if (count > vertexCount - destinationVertex)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid count in SetVertexDataRange()", GetInstanceID(), );
    }
    // Unsharing may give this mesh another block, so the stream is looked up again below and the
    // earlier reference is not used for the write.
    UnshareMeshData();
    // A mesh whose processor copy was freed has nothing to write into.
    const StreamInfo& target = GetVertexData().GetStream(stream);
    if (data != nullptr && count != 0 && GetVertexDataPointer() != nullptr)
        std::memcpy(GetVertexDataPointer() + target.offset + destinationVertex * target.stride, data, elementSize * count);
    // The stream's whole mask is passed on, as a raw write may have touched each of its channels.
    // If positions are among them, the collision triangles are rebuilt.
    SetChannelsDirty(target.channelMask, false);
}

// The counterpart for reading, but without a range: the count must equal the vertex count. A mesh
// with no vertex memory gives zeros, so the destination is filled either way.
void Mesh::GetVertexData(void* destination, size_t elementSize, size_t count, int stream) const
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        VELKA_ERROR_OBJECT_RETURN("Invalid stream index in GetVertexData", GetInstanceID(), );
    }
    const StreamInfo& info = GetVertexData().GetStream(stream);
    if (elementSize != info.stride)
    {
        VELKA_ERROR_RETURN_VOID(
            Format("Array in GetVertexData() has wrong element size. Got %zu but expected %d.", elementSize, int(info.stride)).c_str());
    }
    if (count != GetVertexCount())
    {
        VELKA_ERROR_RETURN_VOID(
            Format("Array in GetVertexData() has wrong size. Got %zu but expected %zu.", count, size_t(GetVertexCount())).c_str());
    }
    if (GetVertexDataPointer() != nullptr)
        std::memcpy(destination, GetVertexDataPointer() + info.offset, elementSize * count);
    else
        std::memset(destination, 0, elementSize * count);
}

// Validates, then lets SetIndexData change the buffer, then refreshes the sub-mesh's vertex range
// and box. The checks come first because SetIndexData makes none, so a refused call leaves the
// indices as they were.
bool Mesh::SetIndicesComplex(const void* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology, int flags)
{
    UnshareMeshData();
    const bool reserveOnly = (flags & kIndicesReserveOnly) != 0;
    if (indices == nullptr && count > 0 && !reserveOnly)
    {
        VELKA_ERROR_OBJECT_RETURN("failed setting triangles. triangles is NULL", GetInstanceID(), false);
    }
    if (subMesh >= GetSubMeshCount())
    {
        VELKA_ERROR_OBJECT_RETURN("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID(), false);
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        VELKA_ERROR_OBJECT_RETURN("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
                                  GetInstanceID(), false);
    }
    // Reserving supplies no indices to check. Otherwise the loops stop at the first index at or
    // past the vertex count. The check also matters for 32-bit input, which is stored in 16 bits:
    // an index below a count of at most 65535 fits.
    if (!reserveOnly)
    {
        const uint32_t vertexCount = GetVertexCount();
        bool inRange = true;
        if ((flags & kIndices16Bit) != 0)
        {
            const uint16_t* p = static_cast<const uint16_t*>(indices);
            for (uint32_t i = 0; i < count && inRange; ++i)
                inRange = p[i] < vertexCount;
        }
        else
        {
            const uint32_t* p = static_cast<const uint32_t*>(indices);
            for (uint32_t i = 0; i < count && inRange; ++i)
                inRange = p[i] < vertexCount;
        }
        if (!inRange)
        {
            VELKA_ERROR_OBJECT_RETURN(
                Format("Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d",
                       int(count), int(vertexCount))
                    .c_str(),
                GetInstanceID(), false);
        }
    }
    SetIndexData(subMesh, count, indices, topology, flags);
    if ((flags & kIndicesCoverAllVertices) != 0)
    {
        SubMesh& first = m_SharedData->m_SubMeshes[0];
        first.firstVertex = 0;
        first.vertexCount = GetVertexCount();
        first.localAABB = m_LocalAABB;
    }
    else
    {
        UpdateSubMeshVertexRange(subMesh);
        if ((flags & kIndicesDontRecalculateBounds) == 0)
            RecalculateSubmeshBounds(subMesh);
    }
    SetChannelsDirty(0, true);
    return true;
}

// Resizes one sub-mesh's range inside the common index buffer and moves the later ranges along.
// The caller must already have unshared the data and checked subMesh and the indices.
void Mesh::SetIndexData(uint32_t subMesh, uint32_t count, const void* indices, GfxPrimitiveType topology, int flags)
{
    MeshIndexBuffer& buffer = m_SharedData->m_IndexBuffer;
    MeshSubMeshes& subMeshes = m_SharedData->m_SubMeshes;
    SubMesh& target = subMeshes[subMesh];
    // A range reaching past the buffer counts only what lies inside it.
    target.firstByte = std::min<uint32_t>(target.firstByte, uint32_t(buffer.size()));
    const size_t oldBytes = size_t(IndicesInBuffer(target, buffer)) * 2;
    const size_t newBytes = size_t(count) * 2;
    // Growth inserts zero bytes at the end of the old range, so the later sub-meshes' indices
    // shift without changing. Going from 6 to 9 indices inserts 18 - 12 = 6 bytes.
    if (newBytes > oldBytes)
        buffer.insert(buffer.begin() + target.firstByte + oldBytes, newBytes - oldBytes, uint8_t(0));
    else if (newBytes < oldBytes)
        buffer.erase(buffer.begin() + target.firstByte, buffer.begin() + target.firstByte + (oldBytes - newBytes));
    target.indexCount = count;
    target.topology = topology;
    // Sub-meshes lie back to back in order, so each later start follows from its predecessor: one
    // starting at byte 0 with 9 indices puts the next at byte 18.
    for (size_t i = size_t(subMesh) + 1; i < subMeshes.size(); ++i)
        subMeshes[i].firstByte = subMeshes[i - 1].firstByte + 2 * subMeshes[i - 1].indexCount;
    if ((flags & kIndicesReserveOnly) != 0)
        return;
    // Taken only after the insert or erase, which can move the buffer's storage.
    uint16_t* out = reinterpret_cast<uint16_t*>(buffer.data() + target.firstByte);
    if ((flags & kIndices16Bit) != 0)
    {
        // No indices into an empty buffer: there is nothing to copy from or to.
        if (newBytes != 0)
            std::memcpy(out, indices, newBytes);
    }
    else
    {
        const uint32_t* in = static_cast<const uint32_t*>(indices);
        for (uint32_t i = 0; i < count; ++i)
            out[i] = uint16_t(in[i]);
    }
}

bool Mesh::SetIndices(const uint32_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, kIndicesDefault);
}

bool Mesh::SetIndices(const uint16_t* indices, uint32_t count, uint32_t subMesh, GfxPrimitiveType topology)
{
    return SetIndicesComplex(indices, count, subMesh, topology, kIndicesDefault | kIndices16Bit);
}

// Finds the span of vertices the sub-mesh uses by scanning its indices. Indices 4, 7, 5 give
// firstVertex 4 and vertexCount 7 - 4 + 1 = 4, counting vertex 6 though no index names it.
void Mesh::UpdateSubMeshVertexRange(uint32_t subMesh)
{
    UnshareMeshData();
    SubMesh& s = m_SharedData->m_SubMeshes[subMesh];
    const uint32_t n = IndicesInBuffer(s, GetIndexBuffer());
    // Without indices there is no smallest or largest element to dereference, so the range becomes
    // empty.
    if (n == 0)
    {
        s.firstVertex = s.vertexCount = 0;
        return;
    }
    const uint16_t* p = IndexPointer(s, GetIndexBuffer());
    const auto [low, high] = std::minmax_element(p, p + n);
    s.firstVertex = *low;
    s.vertexCount = uint32_t(*high) - *low + 1;
}

// Shrinking drops the last sub-meshes together with their indices; growing adds empty ones and
// leaves the buffer alone. The bounds are recalculated only on growth, and only if asked.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    MeshIndexBuffer& buffer = m_SharedData->m_IndexBuffer;
    MeshSubMeshes& subMeshes = m_SharedData->m_SubMeshes;
    const size_t before = subMeshes.size();
    if (count == 0)
    {
        MeshIndexBuffer().swap(buffer);
        subMeshes.clear();
        // The device copy no longer matches.
        m_IndicesDirty = true;
        return;
    }
    if (count < before)
    {
        // Ranges lie in order, so cutting at the start of the first dropped sub-mesh removes the
        // indices of all that follow. The minimum keeps resize from enlarging the buffer when that
        // start lies past its end.
        buffer.resize(std::min<size_t>(subMeshes[count].firstByte, buffer.size()));
        subMeshes.resize(count);
        m_IndicesDirty = true;
        return;
    }
    if (count == before)
        return;
    for (size_t i = before; i < count; ++i)
    {
        SubMesh s;
        // An empty sub-mesh starts at the buffer's end, where SetIndexData will later insert its
        // indices.
        s.firstByte = uint32_t(buffer.size());
        subMeshes.push_back(s);
    }
    if (recalculateBounds)
        RecalculateBounds();
}

// Tells whether every index is below vertexCount. With null indices the mesh's own buffer is
// checked and the count argument is replaced.
bool Mesh::ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices, size_t count) const
{
    if (indices == nullptr)
    {
        indices = GetIndexBuffer().empty() ? nullptr : reinterpret_cast<const uint16_t*>(GetIndexBuffer().data());
        count = GetTotalIndexCount();
    }
    for (size_t i = 0; i < count; ++i)
        if (indices[i] >= vertexCount)
            return false;
    return true;
}

// Exchanges the two bytes of each index, turning 0x0102 into 0x0201, so a second call restores the
// buffer. The loop condition leaves an odd last byte alone.
void Mesh::ByteSwapIndices()
{
    UnshareMeshData();
    MeshIndexBuffer& buffer = m_SharedData->m_IndexBuffer;
    for (size_t b = 0; b + 1 < buffer.size(); b += 2)
        std::swap(buffer[b], buffer[b + 1]);
}

void Mesh::GetIndices(std::vector<uint32_t>& out, uint32_t subMesh) const
{
    // Cleared before the check, so a failed call gives an empty list and not the caller's old
    // contents.
    out.clear();
    if (subMesh >= GetSubMeshCount())
    {
        VELKA_ERROR_OBJECT_RETURN("Failed getting indices. Submesh index is out of bounds.", GetInstanceID(), );
    }
    const SubMesh& s = GetSubMeshFast(subMesh);
    const uint32_t n = IndicesInBuffer(s, GetIndexBuffer());
    // With nothing to read the pointer stays null, and null plus 0 is a valid empty range for
    // assign.
    const uint16_t* p = n != 0 ? IndexPointer(s, GetIndexBuffer()) : nullptr;
    out.assign(p, p + n);
}

// Adds to the end of out, as triangle lists, and reports problems by return code without logging.
// Lines and points have no triangles and leave out unchanged.
Mesh::AppendTrianglesReturnCode Mesh::AppendTriangles(std::vector<uint32_t>& out, uint32_t subMesh, const MeshSubMeshes& subMeshes,
                                                      const SharedMeshData& data)
{
    if (subMesh >= subMeshes.size())
        return kAppendTrianglesOutOfRange;
    const SubMesh& s = subMeshes[subMesh];
    const uint32_t n = IndicesInBuffer(s, data.m_IndexBuffer);
    const uint16_t* p = n != 0 ? IndexPointer(s, data.m_IndexBuffer) : nullptr;
    switch (s.topology)
    {
    case kPrimitiveTriangles: out.insert(out.end(), p, p + n); return kAppendTrianglesSuccess;
    case kPrimitiveTriangleStrip: Destripify(p, int(n), out); return kAppendTrianglesSuccess;
    case kPrimitiveQuads:
        // Each quad is split along the diagonal from its first to its third corner: 0, 1, 2, 3
        // becomes 0, 1, 2 and 0, 2, 3, keeping the winding. Fewer than four indices at the end are
        // dropped.
        for (uint32_t q = 0; q + 4 <= n; q += 4)
            out.insert(out.end(), {p[q], p[q + 1], p[q + 2], p[q], p[q + 2], p[q + 3]});
        return kAppendTrianglesSuccess;
    default: return kAppendTrianglesBadTopology;
    }
}

void Mesh::AppendTriangles(std::vector<uint32_t>& out, uint32_t subMesh) const
{
    const AppendTrianglesReturnCode code = AppendTriangles(out, subMesh, GetSubMeshes(), GetSharedData());
    if (code == kAppendTrianglesOutOfRange)
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
    else if (code == kAppendTrianglesBadTopology)
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
}

void Mesh::GetTriangles(std::vector<uint32_t>& out, uint32_t subMesh) const
{
    out.clear();
    AppendTriangles(out, subMesh);
}

void Mesh::GetTriangles(std::vector<uint32_t>& out) const
{
    out.clear();
    // A sub-mesh of lines or points logs an error and adds nothing, and the loop goes on. Triangle
    // numbers in the result therefore count across the triangle-bearing sub-meshes in order.
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        AppendTriangles(out, s);
}

// Builds the whole triangle list on each call to read one entry. Code that visits many triangles
// is better off calling GetTriangles once.
bool Mesh::ExtractTriangle(uint32_t triangle, uint32_t out[3]) const
{
    std::vector<uint32_t> triangles;
    GetTriangles(triangles);
    // Triangle 1 needs entries 3 to 5, so at least 6. The size_t cast keeps the sum and product
    // from wrapping at 32 bits for a very large triangle number.
    if (triangles.size() < 3 * (size_t(triangle) + 1))
        return false;
    for (int i = 0; i < 3; ++i)
        out[i] = triangles[3 * size_t(triangle) + i];
    return true;
}

// Does not compare the number of poses with the bone indices in the skin; VerifyBoneIndices
// answers that for a given bone count.
void Mesh::SetBindposes(const Matrix4x4f* poses, size_t count)
{
    UnshareMeshData();
    m_SharedData->m_BindPose.assign(poses, poses + count);
}

// A count of 0 removes the skin and frees its memory. Otherwise there must be one influence per
// vertex, so the vertices have to be set first.
bool Mesh::SetBoneWeights(const BoneInfluence* weights, size_t count)
{
    UnshareMeshData();
    ClearSkinCache();
    if (count > 0)
    {
        if (count != GetVertexCount() || weights == nullptr)
        {
            VELKA_ERROR_OBJECT_RETURN(
                "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                GetInstanceID(), false);
        }
        m_SharedData->m_Skin.assign(weights, weights + count);
        NotifyObjectUsers(kDidModifyMesh);
    }
    else
        FreeEditedStorage(m_SharedData->m_Skin);
    // With the skin present or gone the channels move to the streams it calls for.
    UpdateVertexFormat();
    return true;
}

// The scan's result is kept in m_MaxBoneIndex: 0 or more is the largest bone index found, -2 means
// a negative index was found, and another negative value leads to a scan. A largest index of 3
// passes for 4 bones and fails for 3.
bool Mesh::VerifyBoneIndices(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex >= 0)
        return m_MaxBoneIndex < boneCount;
    // Set before the scan, so that the early return on a negative index leaves the failure
    // recorded; a full scan overwrites it.
    m_MaxBoneIndex = -2;
    int32_t maximum = 0;
    for (const BoneInfluence& influence : GetSkin())
        for (int32_t bone : influence.boneIndex)
        {
            if (bone < 0)
                return false;
            maximum = std::max(maximum, bone);
        }
    m_MaxBoneIndex = maximum;
    return maximum < boneCount;
}

// Empties the mesh down to a single empty sub-mesh. With keepVertexLayout the channels survive at
// 0 vertices, ready for refilling; without it the vertex data is replaced by a fresh object.
void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Read before anything is emptied, so that the final SetChannelsDirty names the channels the
    // mesh had.
    const uint32_t channels = GetAvailableChannels();
    MeshSubMeshes& subMeshes = m_SharedData->m_SubMeshes;
    subMeshes.clear();
    subMeshes.push_back(SubMesh());
    BlendShapeData::Clear(m_Shapes);
    MeshIndexBuffer().swap(m_SharedData->m_IndexBuffer);
    if (GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            ResizeVertices(0, channels, 0, kVertexChannelsDefault, CalculateStreamsLayout());
        else
        {
            VertexData empty;
            GetVertexData().Swap(empty);
            m_VerticesDirty = true;
        }
    }
    FreeEditedStorage(m_SharedData->m_Skin);
    m_VertexColorsSwizzled = false;
    ClearSkinCache();
    SetChannelsDirty(channels, true);
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& transform)
{
    // A reference of our own keeps the source's block readable while ours is
    // rebuilt, also when the source is this mesh.
    SharedMeshData* from = const_cast<Mesh&>(source).AcquireSharedMeshData();
    // Copied out before this mesh is changed, since source may be this mesh.
    const bool sourceSwizzled = source.m_VertexColorsSwizzled;
    const AABB sourceBounds = source.m_LocalAABB;
    UnshareMeshData();
    VertexData copy;
    copy.CopyWithChannels(from->m_VertexData, 0xFFu);
    GetVertexData().Swap(copy);

    const uint32_t n = GetVertexCount();
    VertexData& vd = GetVertexData();
    if (vd.GetDataPtr() != nullptr)
    {
        // Positions in another format, or with fewer than three components, are copied over
        // untransformed. The memcpy in and out avoids assuming that the address is aligned for a
        // Vector3f.
        if (IsFloatChannel(vd.GetChannel(kShaderChannelVertex), 3))
            for (uint32_t v = 0; v < n; ++v)
            {
                Vector3f p;
                uint8_t* at = GetChannelPointer(kShaderChannelVertex, v);
                std::memcpy(&p, at, sizeof(p));
                p = transform.MultiplyPoint3(p);
                std::memcpy(at, &p, sizeof(p));
            }
        if (IsFloatChannel(vd.GetChannel(kShaderChannelNormal), 3))
        {
            // Normals need the inverse transpose to stay perpendicular under uneven scale. Scaling
            // x by 2 turns the normal (1, 1, 0) into (0.5, 1, 0), about (0.447, 0.894, 0) at unit
            // length, where the plain matrix would tilt it towards x.
            Matrix3x3f normalMatrix(transform);
            normalMatrix.InvertTranspose();
            for (uint32_t v = 0; v < n; ++v)
            {
                Vector3f normal;
                uint8_t* at = GetChannelPointer(kShaderChannelNormal, v);
                std::memcpy(&normal, at, sizeof(normal));
                normal = NormalizeOrZero(normalMatrix.MultiplyVector3(normal));
                std::memcpy(at, &normal, sizeof(normal));
            }
        }
        if (IsFloatChannel(vd.GetChannel(kShaderChannelTangent), 4))
            for (uint32_t v = 0; v < n; ++v)
            {
                Vector3f tangent;
                uint8_t* at = GetChannelPointer(kShaderChannelTangent, v);
                std::memcpy(&tangent, at, sizeof(tangent));
                // Tangents lie along the surface, so they take the matrix itself, as directions
                // without its translation.
                tangent = NormalizeOrZero(transform.MultiplyVector3(tangent));
                std::memcpy(at, &tangent, sizeof(tangent)); // w stays
            }
    }
    m_SharedData->m_IndexBuffer = from->m_IndexBuffer;
    m_SharedData->m_SubMeshes = from->m_SubMeshes;
    m_SharedData->m_Skin = from->m_Skin;
    // Released only after the last read from the block; it may be freed here if no other mesh
    // holds it.
    ReleaseSharedMeshData(from);
    m_VertexColorsSwizzled = sourceSwizzled;
    m_LocalAABB = sourceBounds;
    ClearSkinCache();
    SetChannelsDirty(GetAvailableChannels(), true);
}

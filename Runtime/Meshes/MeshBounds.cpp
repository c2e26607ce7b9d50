/*
 * Computes boxes around a mesh's vertices, for the whole mesh, per sub-mesh and per bone, and
 * rebuilds vertex normals from the triangles. The walks read positions straight from the vertex
 * channel and gather them in a MinMaxAABB, which BoundsOf turns into the stored AABB for meshes
 * and sub-meshes. The Internal methods do that work silently, and their namesakes add one
 * notification. Sub-mesh boxes and normals lie in the shared block, so their writers call
 * UnshareMeshData first; the mesh box and the bone boxes are members of the Mesh itself.
 */
#include "Runtime/Meshes/MeshBounds.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// Copies the bytes, so the position may lie at any address or stride.
Vector3f LoadVector3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The positions the walks read: float with at least three components.
const uint8_t* UsablePositions(const Mesh& mesh)
{
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(kShaderChannelVertex);
    if (info.format != kChannelFormatFloat || info.dimension < 3)
        return nullptr;
    return mesh.GetChannelPointer(kShaderChannelVertex);
}

// An empty walk (no usable positions) gives zero bounds too.
AABB BoundsOf(const MinMaxAABB& box, bool any)
{
    // A box nothing was added to has its minimum above its maximum. The negated test also turns a
    // NaN in x into zero bounds.
    if (!any || !(box.m_Min.x <= box.m_Max.x))
        return AABB::zero;
    return AABB(box);
}

// Scratch arrays under 2000 bytes live on the stack, larger ones in the temporary allocator.
class TempVectors
{
public:
    explicit TempVectors(size_t count)
    {
        const size_t bytes = count * sizeof(Vector3f);
        // With 12-byte vectors, 166 elements take 1992 bytes and stay on the stack; 167 take 2004
        // and are allocated.
        if (bytes < sizeof(m_Stack))
            m_Data = reinterpret_cast<Vector3f*>(m_Stack);
        else
            m_Data = static_cast<Vector3f*>(VELKA_MALLOC(kMemTempAlloc, bytes));
    }
    ~TempVectors()
    {
        if (m_Data != nullptr && m_Data != reinterpret_cast<Vector3f*>(m_Stack))
            VELKA_FREE(kMemTempAlloc, m_Data);
    }
    // A copy would point into the other object's stack array or free the same allocation twice.
    TempVectors(const TempVectors&) = delete;
    TempVectors& operator=(const TempVectors&) = delete;
    Vector3f* Get() const { return m_Data; }

private:
    alignas(16) unsigned char m_Stack[2000];
    Vector3f* m_Data = nullptr;
};

// Swaps with an empty temporary that keeps the memory label; the temporary takes the old storage
// and releases it at the end of the statement.
template<class T>
void FreeBoundsStorage(dynamic_array<T>& array)
{
    dynamic_array<T>(array.get_memory_label()).swap(array);
}
} // namespace

// Sums face normals into each corner's vertex, then scales the sums to unit length. Positions and
// normals may be interleaved in one buffer, since each is stepped by its own stride.
void CalculateAreaWeightedNormals(const uint8_t* positions, size_t positionStride, uint8_t* normals, size_t normalStride,
                                  uint32_t vertexCount, const uint32_t* triangles, size_t indexCount)
{
    // Channels start at multiples of 4 bytes (loading refuses other stored
    // layouts): the floats may be read in place.
    auto position = [&](uint32_t v) -> const Vector3f& { return *reinterpret_cast<const Vector3f*>(positions + v * positionStride); };
    auto normal = [&](uint32_t v) -> Vector3f& { return *reinterpret_cast<Vector3f*>(normals + v * normalStride); };
    // The faces are added on top of what is stored, so old normals must be cleared first.
    for (uint32_t v = 0; v < vertexCount; ++v)
        normal(v) = Vector3f::zero;
    // Leftover indices that make no full triangle are ignored: 7 indices give two triangles.
    for (size_t t = 0; t + 3 <= indexCount; t += 3)
    {
        const uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
        // One bad index drops the whole triangle, before anything is read or written through it.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        // Legs of 3 and 4 at a right angle give a vector of length 12, legs of 1 and 1 a length of
        // 1, so at a shared vertex the first face counts twelve times as much.
        const Vector3f p0 = position(i0);
        // Not normalized: the length is twice the area, so larger triangles weigh more.
        const Vector3f n = Cross(position(i1) - p0, position(i2) - p0);
        normal(i0) += n;
        normal(i1) += n;
        normal(i2) += n;
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        Vector3f& n = normal(v);
        const float squared = n.x * n.x + n.y * n.y + n.z * n.z;
        // A vertex without triangles, or whose faces cancel out, keeps a zero normal instead of
        // being divided by zero.
        if (squared != 0.0f)
            n *= 1.0f / std::sqrt(squared);
    }
}

// Indices at or beyond vertexCount are skipped. If none is left, the box comes back untouched and
// BoundsOf makes it zero.
MinMaxAABB CalculateIndexedBounds(const uint8_t* positions, size_t positionStride, uint32_t vertexCount, const uint16_t* indices,
                                  size_t indexCount)
{
    MinMaxAABB box;
    for (size_t i = 0; i < indexCount; ++i)
        if (indices[i] < vertexCount)
            box.Encapsulate(LoadVector3(positions + indices[i] * positionStride));
    return box;
}

void Mesh::NotifyBoundsChanged()
{
    NotifyObjectUsers(kDidModifyBounds);
    // The one-frame renderers' bounds notice belongs to the renderer library.
}

void Mesh::RecalculateBoundsInternal()
{
    MinMaxAABB box;
    const uint32_t n = GetVertexCount();
    const uint8_t* positions = UsablePositions(*this);
    if (positions != nullptr)
    {
        const uint32_t stride = GetStride(kShaderChannelVertex);
        for (uint32_t v = 0; v < n; ++v)
            box.Encapsulate(LoadVector3(positions + size_t(v) * stride));
        // Every shape frame at full weight.
        for (const BlendShapeVertex& shape : m_Shapes.vertices)
            if (shape.index < n)
                box.Encapsulate(LoadVector3(positions + size_t(shape.index) * stride) + shape.vertex);
    }
    m_LocalAABB = n != 0 ? BoundsOf(box, positions != nullptr) : AABB::zero;
    // The Internal variant is used here so that listeners get one message from the caller, not one
    // per sub-mesh.
    for (unsigned s = 0; s < GetSubMeshCount(); ++s)
        RecalculateSubmeshBoundsInternal(s);
}

void Mesh::RecalculateSubmeshBoundsInternal(unsigned subMesh)
{
    if (subMesh >= GetSubMeshCount())
        return;
    // Must come before the references and pointers below are taken, because unsharing may replace
    // the block they point into.
    UnshareMeshData();
    SubMesh& s = m_SharedData->m_SubMeshes[subMesh];
    const MeshIndexBuffer& buffer = GetIndexBuffer();
    const uint8_t* positions = UsablePositions(*this);
    size_t count = 0;
    // Clamps the range to the buffer: with 20 bytes, firstByte 12 and indexCount 6, only (20 - 12)
    // / 2 = 4 indices are read. The test above keeps the unsigned subtraction from wrapping.
    if (s.firstByte < buffer.size())
        count = std::min<size_t>(s.indexCount, (buffer.size() - s.firstByte) / 2);
    if (s.indexCount == 0 || positions == nullptr || count == 0)
    {
        s.localAABB = AABB::zero;
        return;
    }
    const MinMaxAABB box = CalculateIndexedBounds(positions, GetStride(kShaderChannelVertex), GetVertexCount(),
                                                  reinterpret_cast<const uint16_t*>(buffer.data() + s.firstByte), count);
    s.localAABB = BoundsOf(box, true);
}

void Mesh::RecalculateBounds()
{
    RecalculateBoundsInternal();
    NotifyBoundsChanged();
}

void Mesh::RecalculateSubmeshBounds(unsigned subMesh)
{
    RecalculateSubmeshBoundsInternal(subMesh);
    NotifyBoundsChanged();
}

void Mesh::SetBounds(const AABB& box)
{
    // Needs no unsharing, as this box is outside the shared block. Sub-mesh boxes stay as they
    // are.
    m_LocalAABB = box;
    NotifyBoundsChanged();
}

void Mesh::SetBounds(unsigned subMesh, const AABB& box)
{
    if (subMesh >= GetSubMeshCount())
        return;
    UnshareMeshData();
    m_SharedData->m_SubMeshes[subMesh].localAABB = box;
    NotifyBoundsChanged();
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t n = GetVertexCount();
    if (n != 0)
    {
        const VertexData& vd = GetVertexData();
        const ChannelInfo& position = vd.GetChannel(kShaderChannelVertex);
        const ChannelInfo& normal = vd.GetChannel(kShaderChannelNormal);
        const uint32_t wanted = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        // CalculateAreaWeightedNormals reads and writes whole Vector3f values, so both channels
        // must be present as exactly three floats.
        if (position.format != kChannelFormatFloat || position.dimension != 3 || normal.format != kChannelFormatFloat ||
            normal.dimension != 3 || (vd.GetChannelMask() & wanted) != wanted)
            GetVertexData().Resize(n, wanted, 0, CalculateStreamsLayout(), kVertexChannelsDefault);
        std::vector<uint32_t> triangles;
        GetTriangles(triangles);
        // Channel pointers are fetched only now, since the Resize above may have moved the vertex
        // storage.
        if (GetVertexDataPointer() != nullptr)
            CalculateAreaWeightedNormals(GetChannelPointer(kShaderChannelVertex), GetStride(kShaderChannelVertex),
                                         GetChannelPointer(kShaderChannelNormal), GetStride(kShaderChannelNormal), n, triangles.data(),
                                         triangles.size());
    }
    // Makes the next CreateMeshIfNeeded call CreateMesh.
    m_VerticesDirty = true;
    NotifyObjectUsers(kDidModifyMesh);
}

const dynamic_array<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    const size_t boneCount = GetBindposeCount();
    // The size alone decides whether the cache is valid. An edit that keeps the bind pose count
    // must empty the array to get new boxes. Without bind poses this returns the empty array at
    // once.
    if (m_CachedBonesAABB.size() == boneCount)
        return m_CachedBonesAABB;
    if (!VerifyBoneIndices(int(boneCount)))
    {
        ErrorStringObject("Bone influences index is not within the number of bones.", GetInstanceID());
        // Size 0 differs from the bone count, so the next call checks the skin again.
        FreeBoundsStorage(m_CachedBonesAABB);
        return m_CachedBonesAABB;
    }
    const size_t before = m_CachedBonesAABB.size();
    m_CachedBonesAABB.resize_uninitialized(boneCount);
    // The resize leaves new elements uninitialized; each must be an empty box before Encapsulate
    // can widen it.
    for (size_t b = before; b < boneCount; ++b)
        m_CachedBonesAABB[b] = MinMaxAABB();

    const uint8_t* positions = UsablePositions(*this);
    const dynamic_array<BoneInfluence>& skin = GetSkin();
    if (positions == nullptr || skin.empty())
        return m_CachedBonesAABB;
    const uint32_t stride = GetStride(kShaderChannelVertex);
    // The loops index positions and skin by the same vertex number, so the shorter of the two sets
    // the limit.
    const uint32_t n = std::min<uint32_t>(GetVertexCount(), uint32_t(skin.size()));
    const Matrix4x4f* poses = GetBindpose().data();
    if (m_Shapes.vertices.empty())
    {
        for (uint32_t v = 0; v < n; ++v)
        {
            const Vector3f p = LoadVector3(positions + size_t(v) * stride);
            // Unused influences have weight 0 and must not widen the box of the bone they happen
            // to name.
            for (int j = 0; j < 4; ++j)
                if (skin[v].weight[j] > 0.0f)
                {
                    const int32_t bone = skin[v].boneIndex[j];
                    m_CachedBonesAABB[bone].Encapsulate(poses[bone].MultiplyPoint3(p));
                }
        }
        return m_CachedBonesAABB;
    }
    // With blend shapes each vertex first gets the box of all its shape positions.
    TempVectors minima(n), maxima(n);
    if (minima.Get() == nullptr || maxima.Get() == nullptr)
        return m_CachedBonesAABB;
    // Starting from the base position keeps the unshaped vertex inside its own range.
    for (uint32_t v = 0; v < n; ++v)
        minima.Get()[v] = maxima.Get()[v] = LoadVector3(positions + size_t(v) * stride);
    for (const BlendShapeVertex& shape : m_Shapes.vertices)
    {
        if (shape.index >= n)
            continue;
        const Vector3f p = LoadVector3(positions + size_t(shape.index) * stride) + shape.vertex;
        // Works per component: a base x of 1 with offsets 2 and -3 gives a range from -2 to 3.
        minima.Get()[shape.index] = min(minima.Get()[shape.index], p);
        maxima.Get()[shape.index] = max(maxima.Get()[shape.index], p);
    }
    for (uint32_t v = 0; v < n; ++v)
        for (int j = 0; j < 4; ++j)
            if (skin[v].weight[j] > 0.0f)
            {
                const int32_t bone = skin[v].boneIndex[j];
                m_CachedBonesAABB[bone].Encapsulate(poses[bone].MultiplyPoint3(minima.Get()[v]));
                m_CachedBonesAABB[bone].Encapsulate(poses[bone].MultiplyPoint3(maxima.Get()[v]));
            }
    return m_CachedBonesAABB;
}

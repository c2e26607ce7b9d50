/*
 * Converts a mesh to and from bit-packed vectors. Compress reads channels as floats through
 * ChannelAsFloats, packs them, and drops what can be worked out again: the z of normals and
 * tangents and the fourth bone weight. Decompress first runs Validate, which checks the vectors
 * against each other and leaves the unpacked indices and skin items in a Layout; only then is the
 * mesh changed. Compress, Validate and Decompress each walk the skin streams, so they must agree
 * on where a vertex's weights end. Channel formats are not kept: channels come back as floats,
 * except colours within 0 to 1, which come back as bytes.
 */
#include "Runtime/Meshes/CompressedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
template<class T>
using CompressTempArray = std::vector<T, stl_allocator<T, MemLabelIdentifier::kMemTempAlloc>>;

// Weights are stored in steps of 1/31, and a running total of 31 is also what ends a vertex's
// weight list, so encoder and decoder both depend on this value.
constexpr int kWeightSteps = 31;

// Copying the bytes lets p have any alignment, which a read through a cast pointer would not.
float ReadPackedFloat(const uint8_t* p)
{
    float value;
    std::memcpy(&value, p, sizeof(float));
    return value;
}

void WritePackedFloat(uint8_t* p, float value) { std::memcpy(p, &value, sizeof(float)); }

// A channel as dimension floats per vertex, whatever its stored format;
// components it lacks read as 0.
CompressTempArray<float> ChannelAsFloats(const Mesh& mesh, ShaderChannel channel, int dimension)
{
    const uint32_t n = mesh.GetVertexCount();
    // The zero fill also covers a channel without data, which returns just below, and formats the
    // switch does not handle.
    CompressTempArray<float> out(size_t(n) * size_t(dimension), 0.0f);
    const ChannelInfo& info = mesh.GetVertexData().GetChannel(channel);
    const uint8_t* source = mesh.GetChannelPointer(channel);
    if (source == nullptr)
        return out;
    const uint32_t stride = mesh.GetStride(channel);
    // Asking for 3 components of a two-component channel gives x, y, 0; asking for 3 of a
    // four-component one drops the last.
    const int common = std::min<int>(info.dimension, dimension);
    for (uint32_t v = 0; v < n; ++v, source += stride)
        for (int c = 0; c < common; ++c)
        {
            float value = 0.0f;
            switch (info.format)
            {
            case kChannelFormatFloat: value = ReadPackedFloat(source + 4 * c); break;
            case kChannelFormatFloat16:
            {
                uint16_t h;
                std::memcpy(&h, source + 2 * c, 2);
                value = Meshes::HalfToFloat(h);
                break;
            }
            case kChannelFormatColor: value = float(source[c]) / 255.0f; break;
            case kChannelFormatByte: value = float(int8_t(source[c])) / 127.0f; break;
            default: break;
            }
            out[size_t(v) * dimension + c] = value;
        }
    return out;
}

// z of a unit vector from x and y; (x, y) renormalised when they are too long.
void CompleteUnitVector(float& x, float& y, float& z, bool positive)
{
    // For (0.6, 0) zz is 0.64 and z becomes 0.8. Quantised x and y can overshoot: (0.8, 0.8) gives
    // -0.28, whose square root would be NaN, so the other branch scales them to about (0.707,
    // 0.707) with z at 0.
    const float zz = 1.0f - x * x - y * y;
    if (zz >= 0.0f)
        z = std::sqrt(zz);
    else
    {
        z = 0.0f;
        const float length = std::sqrt(x * x + y * y);
        if (length > 0.0f)
        {
            x /= length;
            y /= length;
        }
    }
    if (!positive)
        z = -z;
}
} // namespace

// What Validate learns, handed on so that Decompress need not unpack indices, weights and bone
// indices again. An entry of uvDimension has meaning only where uvPresent is true.
struct CompressedMesh::Layout
{
    uint32_t vertexCount = 0;
    bool uvPresent[4] = {};
    int uvDimension[4] = {};
    CompressTempArray<uint16_t> indices;
    CompressTempArray<uint32_t> weights;
    CompressTempArray<uint32_t> boneIndices;
};

// The values are in field order: vertex, normal, uv, color. Level 2 thus gives positions 16 bits
// and colours 6. Negative levels also fall to the default case.
MeshCompressionBitSizes GetMeshCompressionBitSizes(int level)
{
    switch (level)
    {
    case 0: return {};
    case 1: return {20, 8, 16, 8};
    case 2: return {16, 8, 10, 6};
    default: return {10, 6, 8, 4};
    }
}

// Starts from an empty object, so a channel the mesh lacks leaves its vector empty, which is how
// Decompress knows to leave that channel out.
void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionBitSizes& bitSizes)
{
    *this = CompressedMesh();
    const uint32_t n = mesh.GetVertexCount();
    const int count = int(n);

    if (mesh.HasChannel(kShaderChannelVertex))
    {
        const CompressTempArray<float> positions = ChannelAsFloats(mesh, kShaderChannelVertex, 3);
        // The vertex count is not stored by itself: Validate takes it from this vector as items /
        // 3 and measures the other channels against it.
        m_Vertices.PackFloats(positions.data(), 3, 12, count, bitSizes.vertex, false);
    }

    const MeshIndexBuffer& buffer = mesh.GetIndexBuffer();
    // The buffer holds bytes and each index takes two, so 12 bytes give 6 indices.
    CompressTempArray<uint16_t> indices(buffer.size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), buffer.data(), indices.size() * 2);
    m_Triangles.PackInts(indices.data(), indices.size());

    CompressTempArray<float> uvs;
    for (int k = 0; k < 4; ++k)
    {
        const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + k);
        const int d = mesh.GetVertexData().GetChannel(channel).dimension;
        if (d <= 0 || !mesh.HasChannel(channel))
            continue;
        const int dimension = std::min(d, 4);
        // Four bits per set: the low two hold dimension - 1 and bit 2 marks the set as present. A
        // two-component set gives 1 | 4 = 5, so sets 0 and 1 together make 0x55.
        m_UVInfo |= UInt32((dimension - 1) | 4) << (4 * k);
        const CompressTempArray<float> set = ChannelAsFloats(mesh, channel, dimension);
        // Sets are stored whole, one after the other, not interleaved by vertex; Decompress steps
        // through them in the same order.
        uvs.insert(uvs.end(), set.begin(), set.end());
    }
    // One vector holds all sets, so they share one quantisation range, and a set with large
    // coordinates costs the others precision.
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), int(uvs.size()), 0, 1, bitSizes.uv, true);

    if (mesh.HasChannel(kShaderChannelNormal))
    {
        const CompressTempArray<float> normals = ChannelAsFloats(mesh, kShaderChannelNormal, 3);
        CompressTempArray<float> xy(size_t(n) * 2);
        CompressTempArray<uint32_t> signs(n);
        for (uint32_t v = 0; v < n; ++v)
        {
            xy[2 * v] = normals[3 * v];
            xy[2 * v + 1] = normals[3 * v + 1];
            // Only the sign of z survives, and the vector's length is lost, since the decoder
            // assumes length 1. A z of 0 counts as not positive.
            signs[v] = normals[3 * v + 2] > 0.0f ? 1u : 0u;
        }
        m_Normals.PackFloats(xy.data(), 2, 8, count, bitSizes.normal, false);
        m_NormalSigns.PackInts(signs.data(), signs.size());
    }

    if (mesh.HasChannel(kShaderChannelTangent))
    {
        const CompressTempArray<float> tangents = ChannelAsFloats(mesh, kShaderChannelTangent, 4);
        CompressTempArray<float> xy(size_t(n) * 2);
        CompressTempArray<uint32_t> signs(size_t(n) * 2);
        for (uint32_t v = 0; v < n; ++v)
        {
            xy[2 * v] = tangents[4 * v];
            xy[2 * v + 1] = tangents[4 * v + 1];
            signs[2 * v] = tangents[4 * v + 2] > 0.0f ? 1u : 0u;
            // w is reduced to its sign too: 0.5 comes back as 1, and 0 as -1.
            signs[2 * v + 1] = tangents[4 * v + 3] > 0.0f ? 1u : 0u;
        }
        m_Tangents.PackFloats(xy.data(), 2, 8, count, bitSizes.normal, false);
        m_TangentSigns.PackInts(signs.data(), signs.size());
    }

    if (mesh.HasChannel(kShaderChannelColor))
    {
        CompressTempArray<float> colors = ChannelAsFloats(mesh, kShaderChannelColor, 4);
        // Always red first, whatever order the device keeps.
        if (mesh.GetVertexData().GetChannel(kShaderChannelColor).format == kChannelFormatColor && mesh.GetVertexColorsSwizzled())
            for (uint32_t v = 0; v < n; ++v)
                std::swap(colors[4 * v], colors[4 * v + 2]);
        m_FloatColors.PackFloats(colors.data(), 4, 16, count, bitSizes.color, false);
    }

    const dynamic_array<BoneInfluence>& skin = mesh.GetSkin();
    // The skin streams have no marks between vertices; a vertex is found only by walking from the
    // start. A skin whose count differs from the vertex count is therefore left out.
    if (!skin.empty() && skin.size() == n)
    {
        CompressTempArray<uint32_t> weights, bones;
        for (const BoneInfluence& influence : skin)
        {
            // Slots before the last nonzero weight are stored even when they are zero, because the
            // decoder fills slots in order.
            int last = 0;
            for (int j = 1; j < 4; ++j)
                if (influence.weight[j] != 0.0f)
                    last = j;
            int total = 0;
            // Weights 0.4, 0.3, 0.2, 0.1 scale and floor to 12, 9, 6, a total of 27. The fourth is
            // not stored; the decoder takes it as 31 - 27 = 4 steps.
            for (int u = 0; u < 3 && u <= last && total < kWeightSteps; ++u)
            {
                const float scaled = std::floor(influence.weight[u] * float(kWeightSteps));
                // NaN and negative weights become 0 and weights of 1 or more become 31 before the
                // conversion to int, which is undefined for floats out of range.
                const int w = scaled > 0.0f ? (scaled < float(kWeightSteps) ? int(scaled) : kWeightSteps) : 0;
                weights.push_back(uint32_t(w));
                bones.push_back(uint32_t(influence.boneIndex[u]));
                total += w;
            }
            // A total below 31 after three weights makes the decoder read a fourth bone index, so
            // one must be stored.
            if (last == 3 && total < kWeightSteps)
                bones.push_back(uint32_t(influence.boneIndex[3]));
            else if (last < 3 && total < kWeightSteps)
                weights.back() += uint32_t(kWeightSteps - total);
        }
        m_Weights.PackInts(weights.data(), weights.size());
        m_BoneIndices.PackInts(bones.data(), bones.size());
    }
}

// Each check protects the next: consistent vectors before any unpacking, then counts against the
// vertex count, then contents. On false the layout may be half filled and must not be used.
bool CompressedMesh::Validate(Layout& layout) const
{
    const PackedFloatVector* floats[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_FloatColors};
    const PackedIntVector* ints[] = {&m_Weights, &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles};
    for (const PackedFloatVector* v : floats)
        if (!v->IsConsistent())
            return false;
    for (const PackedIntVector* v : ints)
        if (!v->IsConsistent())
            return false;

    if (m_Vertices.m_NumItems % 3 != 0 || m_Vertices.m_NumItems / 3 > kMaxCompressedMeshVertices)
        return false;
    const uint64_t n = m_Vertices.m_NumItems / 3;
    layout.vertexCount = uint32_t(n);
    // Decompress unpacks into buffers sized from n, so these counts must match it exactly.
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n)
        return false;

    // Texture coordinates: the sets named must take exactly the stored items.
    uint64_t uvItems = 0;
    if (m_UVInfo != 0)
    {
        for (int k = 0; k < 4; ++k)
        {
            const UInt32 group = (m_UVInfo >> (4 * k)) & 0xF;
            layout.uvPresent[k] = (group & 4) != 0;
            layout.uvDimension[k] = int(group & 3) + 1;
            if (layout.uvPresent[k])
                uvItems += n * uint64_t(layout.uvDimension[k]);
        }
        if (uvItems != m_UV.m_NumItems)
            return false;
    }
    else if (m_UV.m_NumItems != 0)
    {
        // With m_UVInfo at 0 the item count alone decides: for 100 vertices, 200 items are one
        // two-component set and 400 are two.
        if (m_UV.m_NumItems != 2 * n && m_UV.m_NumItems != 4 * n)
            return false;
        layout.uvPresent[0] = true;
        layout.uvPresent[1] = m_UV.m_NumItems == 4 * n;
        layout.uvDimension[0] = layout.uvDimension[1] = 2;
    }

    // Checked before the arrays below are sized, so a damaged count cannot ask for unbounded
    // memory.
    if (m_Triangles.m_NumItems > kMaxCompressedMeshItems || m_Weights.m_NumItems > kMaxCompressedMeshItems ||
        m_BoneIndices.m_NumItems > kMaxCompressedMeshItems)
        return false;
    layout.indices.resize(m_Triangles.m_NumItems);
    CompressTempArray<uint32_t> wide(m_Triangles.m_NumItems);
    if (!m_Triangles.UnpackInts(wide.data()))
        return false;
    for (size_t i = 0; i < wide.size(); ++i)
    {
        // n is at most 65535 here, so an index that passes also fits uint16_t.
        if (wide[i] >= n)
            return false;
        layout.indices[i] = uint16_t(wide[i]);
    }

    // The weights must describe exactly one influence set per vertex, with
    // one bone index per weight and one per implied fourth weight.
    if (m_Weights.m_NumItems == 0)
        return m_BoneIndices.m_NumItems == 0;
    layout.weights.resize(m_Weights.m_NumItems);
    layout.boneIndices.resize(m_BoneIndices.m_NumItems);
    if (!m_Weights.UnpackInts(layout.weights.data()) || !m_BoneIndices.UnpackInts(layout.boneIndices.data()))
        return false;
    uint64_t vertex = 0, bones = 0;
    uint32_t sum = 0, read = 0;
    for (uint32_t w : layout.weights)
    {
        if (vertex >= n)
            return false;
        ++bones;
        // The clamp keeps a huge item from wrapping the sum: 30 + 0xFFFFFFFF would give 29, and
        // the vertex would seem unfinished.
        sum += std::min<uint32_t>(w, kWeightSteps);
        ++read;
        // Weights 31, 15, 16, 12, 9, 6 are three vertices, which need 1 + 2 + 4 bone indices.
        if (sum >= uint32_t(kWeightSteps) || read == 3)
        {
            if (sum < uint32_t(kWeightSteps))
                ++bones;
            ++vertex;
            sum = read = 0;
        }
    }
    // read must be 0, or the list stopped in the middle of a vertex.
    return vertex == n && read == 0 && bones == m_BoneIndices.m_NumItems;
}

// Does the full validation, unpacking included, and drops the result; Decompress repeats that
// work.
bool CompressedMesh::IsValid() const
{
    Layout layout;
    return Validate(layout);
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    Layout layout;
    if (!Validate(layout))
    {
        VELKA_ERROR_OBJECT_RETURN("Corrupt compressed mesh", mesh.GetInstanceID(), false);
    }
    const uint32_t n = layout.vertexCount;

    // The first change to the mesh. It must stay below the validation, or a refused mesh would be
    // left half changed.
    mesh.UnshareMeshData();
    SharedMeshData& data = mesh.GetSharedData();
    data.m_IndexBuffer.resize(layout.indices.size() * 2);
    if (!layout.indices.empty())
        std::memcpy(data.m_IndexBuffer.data(), layout.indices.data(), layout.indices.size() * 2);
    mesh.m_IndicesDirty = true;

    // The unpacking below writes floats straight into the channels, so it relies on the default
    // formats wherever they are not overridden here.
    VertexChannelsLayout formats = kVertexChannelsDefault;
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems != 0)
        channels |= 1u << kShaderChannelVertex;
    if (m_Normals.m_NumItems != 0)
        channels |= 1u << kShaderChannelNormal;
    for (int k = 0; k < 4; ++k)
        if (layout.uvPresent[k])
        {
            channels |= 1u << (kShaderChannelTexCoord0 + k);
            formats.channels[kShaderChannelTexCoord0 + k].dimension = uint8_t(layout.uvDimension[k]);
        }
    if (m_Tangents.m_NumItems != 0)
        channels |= 1u << kShaderChannelTangent;
    // Stored values run from m_Start to m_Start + m_Range. Start 0 with range 1 gives byte
    // colours; range 2 gives floats, which keep values above 1.
    const bool byteColors = m_FloatColors.m_Start >= 0.0f && m_FloatColors.m_Start + m_FloatColors.m_Range <= 1.0f;
    if (m_FloatColors.m_NumItems != 0)
    {
        channels |= 1u << kShaderChannelColor;
        formats.channels[kShaderChannelColor] = ChannelInfo{0, 0, uint8_t(byteColors ? kChannelFormatColor : kChannelFormatFloat), 4};
    }

    // Exactly these channels in exactly these formats: drop what is there first.
    mesh.ResizeVertices(0, 0);
    mesh.ResizeVertices(n, channels, formats);
    // Colours are written red first below, so the flag has to say so until they are converted to
    // the device's order.
    mesh.SetVertexColorsSwizzled(false);
    // Nothing is left to unpack, but an old skin must be cleared here because the skin code is
    // past this return.
    if (n == 0)
    {
        data.m_Skin.clear();
        return true;
    }

    m_Vertices.UnpackFloats(reinterpret_cast<float*>(mesh.GetChannelPointer(kShaderChannelVertex)), 3,
                            int(mesh.GetStride(kShaderChannelVertex)), 0, int(n));

    int start = 0;
    for (int k = 0; k < 4; ++k)
    {
        if (!layout.uvPresent[k])
            continue;
        const ShaderChannel channel = ShaderChannel(kShaderChannelTexCoord0 + k);
        m_UV.UnpackFloats(reinterpret_cast<float*>(mesh.GetChannelPointer(channel)), layout.uvDimension[k], int(mesh.GetStride(channel)),
                          start, int(n));
        // start counts floats, not vertices: after a two-component set of 100 vertices the next
        // set begins at 200.
        start += int(n) * layout.uvDimension[k];
    }

    if (m_Normals.m_NumItems != 0)
    {
        CompressTempArray<float> xy(size_t(n) * 2);
        CompressTempArray<uint32_t> signs(n);
        m_Normals.UnpackFloats(xy.data(), 2, 8, 0, int(n));
        m_NormalSigns.UnpackInts(signs.data());
        uint8_t* out = mesh.GetChannelPointer(kShaderChannelNormal);
        const uint32_t stride = mesh.GetStride(kShaderChannelNormal);
        for (uint32_t v = 0; v < n; ++v, out += stride)
        {
            float x = xy[2 * v], y = xy[2 * v + 1], z;
            CompleteUnitVector(x, y, z, signs[v] != 0);
            WritePackedFloat(out, x);
            WritePackedFloat(out + 4, y);
            WritePackedFloat(out + 8, z);
        }
    }

    if (m_Tangents.m_NumItems != 0)
    {
        CompressTempArray<float> xy(size_t(n) * 2);
        CompressTempArray<uint32_t> signs(size_t(n) * 2);
        m_Tangents.UnpackFloats(xy.data(), 2, 8, 0, int(n));
        m_TangentSigns.UnpackInts(signs.data());
        uint8_t* out = mesh.GetChannelPointer(kShaderChannelTangent);
        const uint32_t stride = mesh.GetStride(kShaderChannelTangent);
        for (uint32_t v = 0; v < n; ++v, out += stride)
        {
            float x = xy[2 * v], y = xy[2 * v + 1], z;
            CompleteUnitVector(x, y, z, signs[2 * v] != 0);
            WritePackedFloat(out, x);
            WritePackedFloat(out + 4, y);
            WritePackedFloat(out + 8, z);
            WritePackedFloat(out + 12, signs[2 * v + 1] != 0 ? 1.0f : -1.0f);
        }
    }

    if (m_FloatColors.m_NumItems != 0)
    {
        CompressTempArray<float> colors(size_t(n) * 4);
        m_FloatColors.UnpackFloats(colors.data(), 4, 16, 0, int(n));
        uint8_t* out = mesh.GetChannelPointer(kShaderChannelColor);
        const uint32_t stride = mesh.GetStride(kShaderChannelColor);
        for (uint32_t v = 0; v < n; ++v, out += stride)
            for (int c = 0; c < 4; ++c)
            {
                const float value = colors[4 * v + c];
                if (byteColors)
                {
                    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
                    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128, where plain
                    // truncation would give 127.
                    out[c] = uint8_t(clamped * 255.0f + 0.5f);
                }
                else
                    WritePackedFloat(out + 4 * c, value);
            }
        if (byteColors)
            mesh.SwizzleVertexColorsIfNeeded(true);
    }

    if (!layout.weights.empty())
    {
        data.m_Skin.resize_initialized(n, BoneInfluence{});
        // The two cursors move apart, since a vertex has one to three stored weights but up to
        // four bone indices. Neither needs a bounds check, because Validate has proved that both
        // streams end with the last vertex.
        size_t w = 0, b = 0;
        for (uint32_t v = 0; v < n; ++v)
        {
            BoneInfluence& influence = data.m_Skin[v];
            influence = BoneInfluence{};
            uint32_t sum = 0;
            for (int j = 0; j < 3; ++j)
            {
                const uint32_t item = std::min<uint32_t>(layout.weights[w++], kWeightSteps);
                influence.weight[j] = float(item) / float(kWeightSteps);
                influence.boneIndex[j] = int32_t(layout.boneIndices[b++]);
                sum += item;
                if (sum >= uint32_t(kWeightSteps))
                    break;
            }
            // After 12, 9, 6 the fourth weight is 4 / 31, about 0.129 for an original 0.1. The
            // four weights then add up to 1.
            if (sum < uint32_t(kWeightSteps))
            {
                influence.weight[3] = float(kWeightSteps - sum) / float(kWeightSteps);
                influence.boneIndex[3] = int32_t(layout.boneIndices[b++]);
            }
        }
        mesh.ClearSkinCache();
    }
    return true;
}

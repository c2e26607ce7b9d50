/*
 * Merges mesh instances in two steps that share one instance list: vertices first, then indices.
 * CombineMeshes filters the list, and CombineMeshVertices gathers each channel into local arrays
 * before it rewrites the target. CombineMeshIndices then shifts each instance's triangles to where
 * its vertices landed. Both steps skip instances by the same IsValid test and walk the list in the
 * same order, which is what keeps indices and vertices matched. The vertex step must come first,
 * because it clears the target.
 */
#include "Runtime/Meshes/Renderers/MeshCombiner.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshEditing.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
// The additional mesh must match in vertex count because its channels are written into the same
// range of n vertices as those of the main mesh.
bool IsValid(const CombineInstance& c)
{
    return c.mesh != nullptr && c.mesh->HasVertexData() && c.subMeshIndex >= 0 && unsigned(c.subMeshIndex) < c.mesh->GetSubMeshCount() &&
           (c.additionalMesh == nullptr || c.additionalMesh->GetVertexCount() == c.mesh->GetVertexCount());
}

bool IsIdentityScaleOffset(const Vector4f& v) { return v.x == 1.0f && v.y == 1.0f && v.z == 0.0f && v.w == 0.0f; }

// The mesh an instance takes a channel from: the additional one when it has it.
const Mesh& SourceOf(const CombineInstance& c, ShaderChannel channel)
{
    return c.additionalMesh != nullptr && c.additionalMesh->HasChannel(channel) ? *c.additionalMesh : *c.mesh;
}

int Dimension(const Mesh& mesh, ShaderChannel channel) { return mesh.GetVertexData().GetChannel(channel).dimension; }

bool HasChannel(const CombineInstance& c, ShaderChannel channel)
{
    return c.mesh->HasChannel(channel) || (c.additionalMesh != nullptr && c.additionalMesh->HasChannel(channel));
}

// Vectors no longer than epsilon become zero, so a collapsed normal or tangent never leads to a
// division by almost nothing.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > Vector3f::epsilon ? v / length : Vector3f(0, 0, 0);
}

// Works on the upper 3x3 part, so translation has no influence. Its caller uses just the sign: a
// scale of (-1, 1, 1) gives -1, a mirroring transform, while an all-zero matrix gives 0 and does
// not count as one.
float Determinant3x3(const Matrix4x4f& m)
{
    const float* p = m.GetPtr();
    return p[0] * (p[5] * p[10] - p[9] * p[6]) - p[4] * (p[1] * p[10] - p[9] * p[2]) + p[8] * (p[1] * p[6] - p[5] * p[2]);
}
} // namespace

// The first pass over the instances settles the vertex count, the channels and the texture
// coordinate widths; the second fills arrays of exactly that shape. One instance with a channel is
// enough for the whole target to get it, and the others are padded with defaults.
bool CombineMeshVertices(const std::vector<CombineInstance>& instances, const char* name, Mesh& target, bool useMatrices)
{
    size_t vertexCount = 0;
    bool has[kShaderChannelCount] = {};
    int uvDimension[kMeshTexCoordSetCount] = {};
    bool skin = false;
    for (const CombineInstance& c : instances)
    {
        if (!IsValid(c))
            continue;
        vertexCount += c.mesh->GetVertexCount();
        for (int ch = 0; ch < kShaderChannelCount; ++ch)
            has[ch] = has[ch] || HasChannel(c, ShaderChannel(ch));
        int dims[kMeshTexCoordSetCount];
        for (int s = 0; s < kMeshTexCoordSetCount; ++s)
        {
            const ShaderChannel ch = ShaderChannel(kShaderChannelTexCoord0 + s);
            dims[s] = HasChannel(c, ch) ? Dimension(SourceOf(c, ch), ch) : 0;
        }
        // Lightmap coordinates are made from set 0 when the mesh has none.
        const Vector4f* scaleOffsets[2] = {&c.lightmapScaleOffset, &c.realtimeLightmapScaleOffset};
        // Only a scale and offset that changes something is worth a new set. A mesh with just a
        // two-wide set 0 and a lightmap scale of (0.5, 0.5, 0, 0) counts as having a two-wide set
        // 1, which the second pass fills from set 0.
        for (int s = 1; s <= 2; ++s)
            if (dims[0] != 0 && dims[s] == 0 && !IsIdentityScaleOffset(*scaleOffsets[s - 1]))
            {
                dims[s] = dims[0];
                has[kShaderChannelTexCoord0 + s] = true;
            }
        for (int s = 0; s < kMeshTexCoordSetCount; ++s)
            uvDimension[s] = std::max(uvDimension[s], dims[s]);
        // Bone indices mean nothing without bind poses, so a mesh needs both to make the result
        // skinned.
        if (!c.mesh->GetSkin().empty() && c.mesh->GetBindposeCount() != 0)
            skin = true;
    }
    // The edited mesh addresses its vertices with 16-bit indices.
    if (vertexCount > kMeshMaxVertexCount)
    {
        VELKA_ERROR_OBJECT_RETURN(Format("Cannot combine meshes into %s: %zu vertices are more than a mesh can hold (%u).",
                                         target.GetName(), vertexCount, unsigned(kMeshMaxVertexCount))
                                      .c_str(),
                                  target.GetInstanceID(), false);
    }
    // A mesh lacking a set is filled from a lower one, so a used set is made at least as wide as
    // the one directly below it. Widths 3, 2, 0, 0 become 3, 3, 0, 0; unused sets stay at 0.
    for (int s = 1; s < kMeshTexCoordSetCount; ++s)
        if (uvDimension[s] != 0)
            uvDimension[s] = std::max(uvDimension[s], uvDimension[s - 1]);

    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<ColorRGBA32> colors;
    std::vector<float> uvs[kMeshTexCoordSetCount];
    std::vector<BoneInfluence> weights;
    std::vector<Matrix4x4f> bindposes;
    std::vector<uint32_t> boneHashes;
    positions.reserve(vertexCount);
    size_t poseBase = 0;
    for (const CombineInstance& c : instances)
    {
        if (!IsValid(c))
            continue;
        const Mesh& mesh = *c.mesh;
        const size_t n = mesh.GetVertexCount();
        // Start of this instance's range in every per-vertex array. Each array is resized to first
        // + n whether or not the instance has the channel, so one vertex number means the same
        // vertex in all of them.
        const size_t first = positions.size();
        positions.resize(first + n);
        mesh.ExtractVertexArray(positions.data() + first);
        if (useMatrices)
            TransformPoints3x4(c.transform, positions.data() + first, positions.data() + first, n);

        // Without matrices the type is no scale, so neither matrix below is adjusted or applied.
        const int scaleType = useMatrices ? ComputeMatrixScaleType(c.transform) : kNoScaleTransform;
        Matrix3x3f rotation(c.transform);
        Matrix3x3f normalMatrix = rotation;
        // Under uneven scale the plain matrix would tilt normals off their surface; the inverse
        // transpose keeps them perpendicular but not of unit length, hence the normalizing further
        // down. Even scale is cheaper: with a scale of 2 the first axis has length 2, and dividing
        // by it once leaves unit vectors at unit length.
        if (scaleType == kNonUniformScaleTransform)
            normalMatrix.InvertTranspose();
        else if (scaleType == kUniformScaleTransform)
        {
            const float scale = Magnitude(Vector3f(c.transform.GetPtr()[0], c.transform.GetPtr()[1], c.transform.GetPtr()[2]));
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col)
                {
                    normalMatrix.Get(r, col) /= scale;
                    rotation.Get(r, col) /= scale;
                }
        }
        if (has[kShaderChannelNormal])
        {
            const Mesh& source = SourceOf(c, kShaderChannelNormal);
            // Instances without normals keep this up vector as it is: the transform is applied
            // only to normals that were read from a mesh.
            normals.resize(first + n, Vector3f(0, 1, 0));
            if (source.HasChannel(kShaderChannelNormal))
            {
                source.ExtractNormalArray(normals.data() + first);
                if (useMatrices)
                    for (size_t v = first; v < first + n; ++v)
                    {
                        normals[v] = normalMatrix.MultiplyVector3(normals[v]);
                        if (scaleType == kNonUniformScaleTransform)
                            normals[v] = NormalizeOrZero(normals[v]);
                    }
            }
        }
        if (has[kShaderChannelTangent])
        {
            const Mesh& source = SourceOf(c, kShaderChannelTangent);
            tangents.resize(first + n, Vector4f(1, 0, 0, 1));
            if (source.HasChannel(kShaderChannelTangent))
            {
                source.ExtractTangentArray(tangents.data() + first);
                if (useMatrices)
                    for (size_t v = first; v < first + n; ++v)
                    {
                        // Tangents lie along the surface, so they follow the transform itself and
                        // not the inverse transpose. The w component is no part of the direction
                        // and is carried over unchanged.
                        Vector3f t = rotation.MultiplyVector3(Vector3f(tangents[v].x, tangents[v].y, tangents[v].z));
                        if (scaleType == kNonUniformScaleTransform)
                            t = NormalizeOrZero(t);
                        tangents[v] = Vector4f(t.x, t.y, t.z, tangents[v].w);
                    }
            }
        }
        for (int s = 0; s < kMeshTexCoordSetCount; ++s)
        {
            const int dim = uvDimension[s];
            if (!has[kShaderChannelTexCoord0 + s] || dim == 0)
                continue;
            std::vector<float>& out = uvs[s];
            // The zero fill is what a vertex keeps where its mesh has no set to offer or has fewer
            // components than the target.
            out.resize((first + n) * size_t(dim), 0.0f);
            // The set itself, else the highest lower set the mesh has.
            int from = -1;
            const Mesh* source = nullptr;
            // For set 2 of a mesh that has only set 0, k runs 2, 1, 0 and stops at 0. Each step
            // also looks at the additional mesh, which wins where it has the set.
            for (int k = s; k >= 0 && from < 0; --k)
            {
                const ShaderChannel ch = ShaderChannel(kShaderChannelTexCoord0 + k);
                if (HasChannel(c, ch))
                {
                    from = k;
                    source = &SourceOf(c, ch);
                }
            }
            if (from >= 0)
            {
                const int sourceDim = std::min(Dimension(*source, ShaderChannel(kShaderChannelTexCoord0 + from)), dim);
                // Read tightly packed, then spread to the target's width. From two to three
                // components, vertex 1 moves from read[2] and read[3] to the first two floats of
                // its slot, and the third stays 0.
                std::vector<float> read(n * size_t(sourceDim));
                source->ExtractUvArray(from, read.data(), sourceDim);
                for (size_t v = 0; v < n; ++v)
                    for (int k = 0; k < sourceDim; ++k)
                        out[(first + v) * size_t(dim) + size_t(k)] = read[v * size_t(sourceDim) + size_t(k)];
            }
            // Scale is in x and y, offset in z and w: with (0.5, 0.5, 0.25, 0) the coordinate (1,
            // 1) becomes (0.75, 0.5). The stepping by two below relies on the width test.
            const Vector4f* st = s == 1 ? &c.lightmapScaleOffset : s == 2 ? &c.realtimeLightmapScaleOffset : nullptr;
            if (st != nullptr && dim == 2 && !IsIdentityScaleOffset(*st))
                for (size_t v = first; v < first + n; ++v)
                {
                    out[v * 2] = out[v * 2] * st->x + st->z;
                    out[v * 2 + 1] = out[v * 2 + 1] * st->y + st->w;
                }
        }
        if (has[kShaderChannelColor])
        {
            const Mesh& source = SourceOf(c, kShaderChannelColor);
            // White leaves the look of an instance without colors unchanged where a shader
            // multiplies by vertex color.
            colors.resize(first + n, ColorRGBA32(255, 255, 255, 255));
            if (source.HasChannel(kShaderChannelColor))
                source.ExtractColorArray(colors.data() + first);
        }
        if (skin)
        {
            weights.resize(first + n, BoneInfluence{});
            if (!mesh.GetSkin().empty())
                for (size_t v = 0; v < n; ++v)
                {
                    BoneInfluence b = mesh.GetSkin()[v];
                    // Bind poses of all instances end up in one list, so bone numbers move by the
                    // poses already in it: after a mesh with 20 poses, bone 3 becomes 23.
                    for (int& index : b.boneIndex)
                        index += int(poseBase);
                    weights[first + v] = b;
                }
            bindposes.insert(bindposes.end(), mesh.GetBindpose().begin(), mesh.GetBindpose().end());
            // Hashes that do not name every bind pose are no use for binding.
            const dynamic_array<uint32_t>& hashes = mesh.GetBoneNameHashes();
            if (hashes.size() == mesh.GetBindposeCount())
                boneHashes.insert(boneHashes.end(), hashes.begin(), hashes.end());
            else
                boneHashes.resize(boneHashes.size() + mesh.GetBindposeCount(), 0u);
            poseBase += mesh.GetBindposeCount();
        }
    }

    // Everything needed from the sources is in local arrays by now; the failure return above comes
    // before this point, so it leaves the target as it was.
    target.Clear(false);
    target.SetName(name);
    target.SetVertexColorsSwizzled(false);
    // Every channel laid out once, so the writes below never move the data again.
    uint32_t channels = 1u << kShaderChannelVertex;
    VertexChannelsLayout formats = kVertexChannelsDefault;
    // Starts at 1 because the position channel is already in the mask. A texture coordinate set
    // with no width is left out.
    for (int ch = 1; ch < kShaderChannelCount; ++ch)
        if (has[ch] && (ch < kShaderChannelTexCoord0 || ch > kShaderChannelTexCoord3 || uvDimension[ch - kShaderChannelTexCoord0] != 0))
            channels |= 1u << ch;
    for (int s = 0; s < kMeshTexCoordSetCount; ++s)
        if (uvDimension[s] != 0)
            formats.channels[kShaderChannelTexCoord0 + s].dimension = uint8_t(uvDimension[s]);
    target.ResizeVertices(uint32_t(vertexCount), channels, formats);
    target.SetVertices(positions.data(), positions.size());
    if (has[kShaderChannelNormal])
        target.SetNormals(normals.data(), normals.size());
    if (has[kShaderChannelTangent])
        target.SetTangents(tangents.data(), tangents.size());
    for (int s = 0; s < kMeshTexCoordSetCount; ++s)
        if (has[kShaderChannelTexCoord0 + s] && uvDimension[s] != 0)
            target.SetUv(s, uvs[s].data(), uvDimension[s], vertexCount);
    // Standard byte order in; SetColors converts to the device's.
    if (has[kShaderChannelColor])
        target.SetColors(colors.data(), colors.size());
    if (skin)
    {
        target.SetBindposes(bindposes.data(), bindposes.size());
        target.SetBoneNameHashes(boneHashes.data(), boneHashes.size());
        target.SetBoneWeights(weights.data(), weights.size());
        // The first instance alone decides the root bone; those of the others are not looked at.
        target.SetRootBonePathHash(!instances.empty() && instances[0].mesh != nullptr ? instances[0].mesh->GetRootBonePathHash() : 0);
    }
    return true;
}

// Expects the target's vertices to be in place already. Without merging, sub-mesh i belongs to
// instance i, and a skipped instance leaves its sub-mesh empty instead of moving later ones down.
void CombineMeshIndices(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes, bool useStoredOffsets)
{
    std::vector<std::vector<uint32_t>> lists(mergeSubMeshes ? 1 : instances.size());
    std::vector<uint32_t> triangles;
    uint32_t runningVertices = 0;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& c = instances[i];
        if (!IsValid(c))
            continue;
        triangles.clear();
        c.mesh->GetTriangles(triangles, uint32_t(c.subMeshIndex));
        // The running base follows the layout made by CombineMeshVertices: meshes of 4 and 6
        // vertices get bases 0 and 4, so index 2 of the second becomes 6. Stored offsets are for
        // vertices already placed by the caller.
        const uint32_t base = useStoredOffsets ? c.vertexOffset : runningVertices;
        runningVertices += c.mesh->GetVertexCount();
        for (uint32_t& index : triangles)
            index += base;
        // A mirroring transform turns every triangle over: reversing the list turns them back.
        if (Determinant3x3(c.transform) < 0.0f)
            std::reverse(triangles.begin(), triangles.end());
        std::vector<uint32_t>& out = lists[mergeSubMeshes ? 0 : i];
        out.insert(out.end(), triangles.begin(), triangles.end());
    }
    target.SetSubMeshCount(uint32_t(lists.size()), false);
    for (size_t s = 0; s < lists.size(); ++s)
    {
        // Narrowing loses nothing for running bases, since the vertex step refuses counts beyond
        // the limit. With stored offsets the caller must keep every shifted index within 16 bits.
        std::vector<uint16_t> indices(lists[s].begin(), lists[s].end());
        target.SetIndicesComplex(indices.data(), uint32_t(indices.size()), uint32_t(s), kPrimitiveTriangles, Mesh::kIndices16Bit);
    }
}

void CombineMeshes(const std::vector<CombineInstance>& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.CanAccessFromScript())
    {
        VELKA_ERROR_OBJECT_RETURN(Format("Cannot combine into mesh that does not allow access: %s", target.GetName()).c_str(),
                                  target.GetInstanceID(), );
    }
    std::vector<CombineInstance> valid;
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& c = instances[i];
        if (c.mesh == nullptr)
        {
            WarningString(Format("Combine mesh instance %zu is null.", i).c_str());
            continue;
        }
        // Ends the whole call, unlike the other checks, because the target would be cleared while
        // serving as a source. Nothing has been written at this point.
        if (c.mesh == &target)
        {
            VELKA_ERROR_OBJECT_RETURN(
                Format("Cannot combine into a mesh that is also in the CombineInstances input: %s", target.GetName()).c_str(),
                target.GetInstanceID(), );
        }
        if (c.subMeshIndex < 0 || unsigned(c.subMeshIndex) >= c.mesh->GetSubMeshCount())
        {
            WarningStringObject(Format("Submesh index %d is invalid for mesh %s.", c.subMeshIndex, c.mesh->GetName()).c_str(),
                                c.mesh->GetInstanceID());
            continue;
        }
        if (!c.mesh->CanAccessFromScript())
        {
            WarningStringObject(Format("Cannot combine mesh that does not allow access: %s", c.mesh->GetName()).c_str(),
                                c.mesh->GetInstanceID());
            continue;
        }
        // An empty mesh adds nothing, so it is dropped without a warning; this has to come before
        // the IsValid test, whose failure does warn.
        if (c.mesh->GetVertexCount() == 0)
            continue;
        if (!IsValid(c))
        {
            WarningStringObject(Format("Cannot combine mesh: %s", c.mesh->GetName()).c_str(), c.mesh->GetInstanceID());
            continue;
        }
        // Sub-meshes are numbered by this filtered list: if instance 1 of 0, 1, 2 is dropped,
        // instance 2 ends up as sub-mesh 1. With no instance left, the target is still cleared and
        // rewritten as an empty mesh.
        valid.push_back(c);
    }
    const VelkaStr name(target.GetName());
    if (!CombineMeshVertices(valid, name.c_str(), target, useMatrices))
        return;
    CombineMeshIndices(valid, target, mergeSubMeshes, false);
    // Bounds come last because they depend on the new vertices and sub-meshes.
    target.RecalculateBounds();
    target.UpdateVertexFormat();
}

/*
 * Gathers a mesh's positions and the triangles of all its sub-meshes into one 16-bit index list,
 * then welds the result. Each sub-mesh is appended and range-checked before the next one, and the
 * first failure ends the extraction. The output may be partly filled by then, so it is only
 * meaningful when true is returned. A mesh without vertices fails silently; the other refusals are
 * logged with the mesh's description.
 */
#include "Runtime/Physics/CollisionMeshData.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TriangleStrips.h"
#include "Runtime/Meshes/VertexWelding.h"
#include "Runtime/Scene/GameObjectQueries.h"

namespace
{
void LogMeshError(const Mesh& mesh, const VelkaStr& text)
{
    const VelkaStr full = text + " " + DescribeMeshForLog(mesh);
    ErrorStringObject(full.c_str(), mesh.GetInstanceID());
}
} // namespace

const char* PrimitiveTypeName(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return "Triangles";
    case kPrimitiveTriangleStrip: return "TriangleStrip";
    case kPrimitiveQuads: return "Quads";
    case kPrimitiveLines: return "Lines";
    case kPrimitiveLineStrip: return "LineStrip";
    case kPrimitivePoints: return "Points";
    default: return "Unknown type";
    }
}

VelkaStr DescribeMeshForLog(const Mesh& mesh)
{
    // The cast is needed because DescribeHierarchyPath takes a non-const object.
    VelkaStr text = DescribeHierarchyPath(const_cast<Mesh*>(&mesh));
    if (!text.empty())
        text += ", ";
    text += "Mesh asset path \"\" Mesh name \"";
    text += mesh.GetName();
    text += "\"";
    return text;
}

bool ExtractCollisionTriangles(const Mesh& mesh, CollisionMeshTriangles& out)
{
    out.vertices.clear();
    out.indices.clear();
    out.remap.clear();
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0 || !mesh.HasVertexData())
        return false;
    if (!mesh.GetIsReadable())
    {
        LogMeshError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    out.vertices.resize_uninitialized(vertexCount);
    mesh.ExtractVertexArray(out.vertices.data());
    // Sub-mesh ranges are checked against this in bytes, two per index: firstByte 12 with 6
    // indices needs a buffer of at least 24.
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    for (unsigned s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& sub = mesh.GetSubMeshes()[s];
        const uint16_t* buffer = mesh.GetSubMeshBuffer16(s);
        // A range running past the index buffer counts as missing.
        if (buffer == nullptr || size_t(sub.firstByte) + size_t(sub.indexCount) * 2 > indexBytes)
        {
            LogMeshError(mesh, Format("Failed getting triangles. Submesh %u has no indices.", s));
            return false;
        }
        // Marks where this sub-mesh starts, both for appending and for the range check below.
        const size_t first = out.indices.size();
        if (sub.topology == kPrimitiveTriangles)
        {
            // Drops an incomplete last triangle: 8 indices yield 6.
            const uint32_t count = sub.indexCount - sub.indexCount % 3;
            out.indices.resize_uninitialized(first + count);
            std::copy(buffer, buffer + count, out.indices.data() + first);
        }
        else if (sub.topology == kPrimitiveTriangleStrip)
        {
            // The count sizes the output that DestripifyIndices then fills, so both must agree on
            // which degenerate triangles to skip.
            const int triangles = CountTrianglesInStrip(buffer, int(sub.indexCount));
            out.indices.resize_uninitialized(first + size_t(triangles) * 3);
            DestripifyIndices(buffer, int(sub.indexCount), out.indices.data() + first);
        }
        else
        {
            VelkaStr text = Format(
                "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please use either \"%s\" or \"%s\".",
                s, PrimitiveTypeName(sub.topology), "TriangleStrip", "Triangles");
            if (sub.topology == kPrimitiveQuads)
                text += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            LogMeshError(mesh, text);
            return false;
        }
        // Runs before welding, which uses these indices to address the vertices.
        for (size_t i = first; i < out.indices.size(); ++i)
            if (out.indices[i] >= vertexCount)
            {
                LogMeshError(mesh, Format("Failed getting triangles. Submesh %u has indices outside its vertices.", s));
                return false;
            }
    }
    // Done once, after all sub-meshes, so equal vertices are merged across sub-mesh borders as
    // well.
    WeldVertexArray(out.vertices, out.indices, out.remap);
    return true;
}

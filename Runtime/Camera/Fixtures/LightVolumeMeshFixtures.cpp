/*
 * Builds three light-volume shapes as plain position and index lists, then turns them into meshes
 * and serialized files. A name picks the shape, its triangles are turned outward and the two
 * spheres are scaled up; MakeLightVolumeMesh then copies the lists into a new Mesh and adds
 * normals. That mesh belongs to the caller, and AddLightVolumeMeshes destroys each one once it is
 * in the description.
 */
#include "Runtime/Camera/Fixtures/LightVolumeMeshFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

#include "Runtime/Meshes/Fixtures/MeshFixtures.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
struct VolumeGeometry
{
    std::vector<Vector3f> positions;
    std::vector<uint16_t> triangles;
};

VolumeGeometry Icosahedron()
{
    // The golden ratio, about 1.618. The corners (±1, ±t, 0) and their cyclic shifts form a
    // regular icosahedron, about 1.902 from the centre until normalized.
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    VolumeGeometry g;
    g.positions = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                   {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    for (Vector3f& p : g.positions)
        p = Normalize(p);
    g.triangles = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
                   3, 9,  4, 3, 4, 2, 3, 2, 6, 3, 6, 8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
    return g;
}

// Every triangle into four, the new corners pushed out to the unit sphere.
VolumeGeometry Subdivided(const VolumeGeometry& in)
{
    VolumeGeometry g;
    // The old corners keep their indices, so the input's triangles can index g directly and new
    // corners follow after them.
    g.positions = in.positions;
    // Neighbouring triangles must share the corner on their common edge. The icosahedron's 30
    // edges give 12 + 30 = 42 vertices; without the map there would be 72.
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> middles;
    const auto middle = [&](uint16_t a, uint16_t b) {
        // Two neighbours may name an edge in opposite directions; ordering the pair makes 0, 11
        // and 11, 0 one key.
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        const auto found = middles.find(key);
        if (found != middles.end())
            return found->second;
        const uint16_t index = uint16_t(g.positions.size());
        g.positions.push_back(Normalize(g.positions[a] + g.positions[b]));
        middles.emplace(key, index);
        return index;
    };
    for (size_t i = 0; i + 2 < in.triangles.size(); i += 3)
    {
        const uint16_t a = in.triangles[i], b = in.triangles[i + 1], c = in.triangles[i + 2];
        const uint16_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
        // Three corner triangles and the middle one, in the parent's winding; 20 faces become 80.
        const uint16_t faces[12] = {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca};
        g.triangles.insert(g.triangles.end(), faces, faces + 12);
    }
    return g;
}

VolumeGeometry Pyramid()
{
    VolumeGeometry g;
    g.positions = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    g.triangles = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3};
    return g;
}

// Clockwise seen from outside: the triangle's cross product points away
// from the inside point.
void WindOutward(VolumeGeometry& g, const Vector3f& inside)
{
    for (size_t i = 0; i + 2 < g.triangles.size(); i += 3)
    {
        const Vector3f& a = g.positions[g.triangles[i]];
        const Vector3f& b = g.positions[g.triangles[i + 1]];
        const Vector3f& c = g.positions[g.triangles[i + 2]];
        // Works for a convex shape with the point strictly inside. For the pyramid's 0, 1, 2 the
        // cross product is (0, 2, 2) and the centre offset (0, -0.667, -0.083); the dot product is
        // -1.5, so the corners become 0, 2, 1.
        if (Dot(Cross(b - a, c - a), (a + b + c) * (1.0f / 3.0f) - inside) < 0.0f)
            std::swap(g.triangles[i + 1], g.triangles[i + 2]);
    }
}

// Scales a sphere mesh so that its nearest face plane is at distance 1.
void HoldUnitSphere(VolumeGeometry& g)
{
    float nearest = 1.0f;
    for (size_t i = 0; i + 2 < g.triangles.size(); i += 3)
    {
        const Vector3f& a = g.positions[g.triangles[i]];
        const Vector3f n = Normalize(Cross(g.positions[g.triangles[i + 1]] - a, g.positions[g.triangles[i + 2]] - a));
        // A plane's distance from the origin is the dot product of its unit normal with any of its
        // points. For the icosahedron it is about 0.795, so the corners move out to about 1.26.
        nearest = std::min(nearest, std::fabs(Dot(n, a)));
    }
    for (Vector3f& p : g.positions)
        p = p * (1.0f / nearest);
}

bool MakeGeometry(const char* name, VolumeGeometry& out)
{
    if (std::strcmp(name, "icosahedron.fbx") == 0)
        out = Icosahedron();
    else if (std::strcmp(name, "icosphere.fbx") == 0)
        out = Subdivided(Icosahedron());
    else if (std::strcmp(name, "pyramid.fbx") == 0)
    {
        out = Pyramid();
        // The apex is at the origin, so a point further in, the centroid, serves as the inside.
        // This branch returns before HoldUnitSphere: the side planes pass through the origin, and
        // the scale would divide by zero.
        WindOutward(out, Vector3f(0, 0, 0.75f));
        return true;
    }
    else
        return false;
    WindOutward(out, Vector3f(0, 0, 0));
    HoldUnitSphere(out);
    return true;
}

SInt64 LightVolumeLocalID(const char* name)
{
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
        if (row.classID == CLASS_ID(Mesh) && std::strcmp(row.name, name) == 0)
            return row.localFileID;
    // Zero means that the table has no mesh of this name.
    return 0;
}
} // namespace

Mesh* MakeLightVolumeMesh(const char* name)
{
    VolumeGeometry g;
    // Checked before a mesh is produced, so an unknown name leaves nothing to free.
    if (!MakeGeometry(name, g))
        return nullptr;
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    if (mesh == nullptr)
        return nullptr; // no producer for meshes in this process
    mesh->SetName(name);
    mesh->SetIsReadable(true);
    const uint32_t n = uint32_t(g.positions.size());
    mesh->ResizeVertices(n, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
    std::vector<Vector3f> normals(g.positions.size());
    // Normals point away from the centre, shared by all faces at a vertex. Measured from the
    // origin, the pyramid's apex would have a zero vector to normalize; from 0.75 it gets (0, 0,
    // -1).
    for (size_t i = 0; i < normals.size(); ++i)
        normals[i] = Normalize(g.positions[i] - (std::strcmp(name, "pyramid.fbx") == 0 ? Vector3f(0, 0, 0.75f) : Vector3f(0, 0, 0)));
    mesh->SetVertices(g.positions.data(), n);
    mesh->SetNormals(normals.data(), n);
    mesh->SetSubMeshCount(1, false);
    mesh->SetIndices(g.triangles.data(), uint32_t(g.triangles.size()), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

void AddLightVolumeMeshes(SerializedFileDescription& description, const std::vector<const char*>& missing)
{
    for (const char* name : {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"})
    {
        if (std::any_of(missing.begin(), missing.end(), [name](const char* m) { return std::strcmp(m, name) == 0; }))
            continue;
        Mesh* mesh = MakeLightVolumeMesh(name);
        // The names in this loop are all known, so null means that no mesh can be made and the
        // rest would fail too.
        if (mesh == nullptr)
            return;
        AddMeshFixture(description, *mesh, LightVolumeLocalID(name));
        DeleteObjectUnlocked(mesh);
    }
}

void WriteLightVolumeMeshFile(SerializeByteArray& out, const std::vector<const char*>& missing)
{
    SerializedFileDescription description;
    description.typeTrees = true;
    AddLightVolumeMeshes(description, missing);
    // Written even when no mesh was added; the file then holds no objects.
    WriteSerializedFile(description, out);
}

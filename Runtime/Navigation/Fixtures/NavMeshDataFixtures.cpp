#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/StandInObjects.h"

namespace
{
struct TileBytes
{
    std::vector<UInt8> m_MeshData;
    static const char* GetTypeString() { return "NavMeshTileData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_MeshData, "m_MeshData");
        transfer.Align();
    }
};

// Borrows the five floats of StoredNavMeshData for one transfer. The names follow the order of
// that array, so values[3], 0.4 by default, is stored as walkableClimb.
struct ParamsField
{
    float* values;
    static const char* GetTypeString() { return "NavMeshParams"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const char* const names[5] = {"tileSize", "walkableHeight", "walkableRadius", "walkableClimb", "cellSize"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(values[i], names[i]);
    }
};

// Writes the two IDs of a reference as plain numbers, so a heightmap can name a terrain that was
// never created.
struct TerrainReference
{
    int32_t fileID;
    int64_t pathID;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

struct HeightmapRecord
{
    StoredHeightmap data;
    static const char* GetTypeString() { return "HeightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.position, "position");
        TerrainReference reference{data.terrainFileID, data.terrainPathID};
        transfer.Transfer(reference, "terrainData");
    }
};

struct NodeRecord
{
    StoredHeightMeshNode data;
    static const char* GetTypeString() { return "HeightMeshBVNode"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.min, "min");
        transfer.Transfer(data.max, "max");
        transfer.Transfer(data.i, "i");
        transfer.Transfer(data.n, "n");
    }
};

// Joins centre and extent, separate members of the mesh, into the one nested record stored as
// m_Bounds. It holds references, so it must not outlive the mesh.
struct BoundsField
{
    StoredVector3& center;
    StoredVector3& extent;
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(extent, "m_Extent");
    }
};

struct HeightMeshRecord
{
    StoredHeightMesh data;
    static const char* GetTypeString() { return "HeightMeshData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.vertices, "m_Vertices");
        transfer.Transfer(data.indices, "m_Indices");
        BoundsField bounds{data.center, data.extent};
        transfer.Transfer(bounds, "m_Bounds");
        std::vector<NodeRecord> nodes;
        for (const StoredHeightMeshNode& node : data.nodes)
            nodes.push_back({node});
        transfer.Transfer(nodes, "m_Nodes");
    }
};

// linkType takes two bytes, area and direction one each; together they fill four, so the record
// ends aligned without a call to Align.
struct LinkRecord
{
    StoredAutoLink data;
    static const char* GetTypeString() { return "AutoOffMeshLinkData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.start, "m_Start");
        transfer.Transfer(data.end, "m_End");
        transfer.Transfer(data.radius, "m_Radius");
        transfer.Transfer(data.linkType, "m_LinkType");
        transfer.Transfer(data.area, "m_Area");
        transfer.Transfer(data.direction, "m_LinkDirection");
    }
};

class NavMeshDataStandIn : public StandIn<NavMeshDataStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        VelkaStr name = data.name;
        transfer.Transfer(name, "m_Name");
        std::vector<TileBytes> tiles;
        for (const StoredNavTile& tile : data.tiles)
        {
            TileBytes bytes;
            if (tile.useRaw)
                bytes.m_MeshData.assign(tile.raw.begin(), tile.raw.end());
            else
            {
                // Tiles are built here because the byte order is known only from the transfer.
                // Changing a copy of desc leaves the stored tile as it was, so the same data can
                // go into files of both orders.
                NavTileDesc desc = tile.desc;
                desc.foreignByteOrder = transfer.ConvertEndianess();
                const std::vector<unsigned char> written = WriteNavMeshTile(desc, tile.soup);
                // The tile goes out as an array of single bytes, which have no order to swap, so
                // the tile writer must already have used the file's byte order for the values
                // inside.
                bytes.m_MeshData.assign(written.begin(), written.end());
            }
            tiles.push_back(std::move(bytes));
        }
        transfer.Transfer(tiles, "m_NavMeshTiles");
        ParamsField params{data.params};
        transfer.Transfer(params, "m_NavMeshParams");
        std::vector<HeightmapRecord> heightmaps;
        for (const StoredHeightmap& heightmap : data.heightmaps)
            heightmaps.push_back({heightmap});
        transfer.Transfer(heightmaps, "m_Heightmaps");
        std::vector<HeightMeshRecord> meshes;
        for (const StoredHeightMesh& mesh : data.heightMeshes)
            meshes.push_back({mesh});
        transfer.Transfer(meshes, "m_HeightMeshes");
        std::vector<LinkRecord> links;
        for (const StoredAutoLink& link : data.links)
            links.push_back({link});
        transfer.Transfer(links, "m_OffMeshLinks");
    }
    StoredNavMeshData data;
};

struct AreaRecord
{
    StoredNavMeshArea data;
    static const char* GetTypeString() { return "NavMeshAreaData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        VelkaStr name = data.name;
        transfer.Transfer(name, "name");
        transfer.Transfer(data.cost, "cost");
    }
};

class NavMeshAreasStandIn : public StandIn<NavMeshAreasStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        std::vector<AreaRecord> areas;
        for (const StoredNavMeshArea& area : data.areas)
            areas.push_back({area});
        transfer.Transfer(areas, "areas", kSettingsFlags);
    }
    StoredNavMeshAreas data;
};

const char* const kNavMeshDataPPtr = "PPtr<NavMeshData>";
const char* const kNavMeshObsoletePPtr = "PPtr<NavMeshObsolete>";

class NavMeshSettingsStandIn : public StandIn<NavMeshSettingsStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version decides which reference is written, never both: m_NavMeshData from 2 on,
        // m_NavMesh below that.
        transfer.SetVersion(data.version);
        if (data.version >= 2)
        {
            LocalReferenceOf<&kNavMeshDataPPtr> reference{data.dataLocalID};
            transfer.Transfer(reference, "m_NavMeshData");
        }
        else
        {
            LocalReferenceOf<&kNavMeshObsoletePPtr> reference{data.obsoleteLocalID};
            transfer.Transfer(reference, "m_NavMesh");
        }
    }
    StoredNavMeshSettings data;
};

class NavMeshObsoleteStandIn : public StandIn<NavMeshObsoleteStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data, "m_Name");
    }
    VelkaStr data;
};

// Another object of the class at localID goes, and with the last one of
// the class its type (a field-less stand-in's).
void RemoveObject(SerializedFileDescription& d, SInt64 localID, int classID)
{
    std::erase_if(d.objects, [&](const FixtureObject& o) { return o.localID == localID; });
    // Has to follow the erase, or the removed object would still count and keep its type. With
    // objects of class 238 at IDs 1 and 5, removing 1 leaves the type in place for 5.
    if (std::none_of(d.objects.begin(), d.objects.end(), [&](const FixtureObject& o) { return o.typeID == classID; }))
        std::erase_if(d.types, [&](const FixtureType& t) { return t.typeID == classID; });
}

// Removes first so that the local ID stays unique, then fills a temporary T and adds it. data must
// be assigned before AddObjectToDescription, and the object is gone once this returns.
template<class T, class Data>
void AddStandInObject(SerializedFileDescription& d, int classID, SInt64 localID, const Data& data)
{
    RemoveObject(d, localID, classID);
    T* object = MakeStandIn<T>(classID);
    object->data = data;
    AddObjectToDescription(d, *object, localID);
    DeleteObjectUnlocked(object);
}

// Appends the subtree for count triangles from first on, parent before children. A leaf stores its
// first triangle in i and its count in n; an inner node has n = 0 and i as minus the number of
// nodes in its subtree, itself included, so adding -i to its index skips the subtree. Eight
// triangles with leaf 4 give a root with i = -3 and leaves (0, 4) and (4, 4). leaf must be at
// least 1, or a single triangle would be split without end.
void BuildNodes(const StoredHeightMesh& mesh, int first, int count, int leaf, std::vector<StoredHeightMeshNode>& nodes)
{
    StoredHeightMeshNode node;
    // Inverted at first, so that the first vertex sets both ends; an empty range keeps these
    // values.
    node.min = {1e30f, 1e30f, 1e30f};
    node.max = {-1e30f, -1e30f, -1e30f};
    for (int t = first; t < first + count; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const StoredVector3& v = mesh.vertices[size_t(mesh.indices[size_t(3 * t + k)])];
            node.min = {std::min(node.min.x, v.x), std::min(node.min.y, v.y), std::min(node.min.z, v.z)};
            node.max = {std::max(node.max.x, v.x), std::max(node.max.y, v.y), std::max(node.max.z, v.z)};
        }
    if (count <= leaf)
    {
        node.i = first;
        node.n = count;
        nodes.push_back(node);
        return;
    }
    // An index, not a reference, because the recursive calls push to the same vector and may move
    // its storage.
    const size_t at = nodes.size();
    nodes.push_back(node);
    // Splits by triangle number, not by position, so each leaf is a contiguous range of the index
    // list. An odd count gives its extra triangle to the second half: 5 becomes 2 and 3.
    const int half = count / 2;
    BuildNodes(mesh, first, half, leaf, nodes);
    BuildNodes(mesh, first + half, count - half, leaf, nodes);
    // The subtree's size is known only after both children are in, so the node pushed above is
    // completed here.
    nodes[at].i = -int32_t(nodes.size() - at);
    nodes[at].n = 0;
}
} // namespace

// Zero along x = 0, elsewhere a bump of at most 0.25 either way on a slope of 0.05 per unit of x.
// A mesh built from it matches it at the vertices; inside a triangle the surface is flat and can
// differ.
float BumpyHeight(float x, float z) { return 0.25f * std::sin(1.3f * x) * std::cos(0.9f * z) + 0.05f * x; }

// Tiles are stored row by row, so in a 3 x 2 floor tile (1, 1) has index 4. Each carries the same
// soup and differs only in the position in its desc. The tile size goes into both desc and
// params[0] to keep them in agreement.
StoredNavMeshData MakeStoredFloorNavMesh(int tilesX, int tilesZ, float tileSize, int quadsPerSide)
{
    StoredNavMeshData data;
    data.params[0] = tileSize;
    const std::vector<NavSoupPolygon> soup = MakeNavFloorSoup(tilesX, tilesZ, tileSize, quadsPerSide);
    for (int y = 0; y < tilesZ; ++y)
        for (int x = 0; x < tilesX; ++x)
        {
            StoredNavTile tile;
            tile.desc.x = x;
            tile.desc.y = y;
            tile.desc.tileSize = tileSize;
            tile.soup = soup;
            data.tiles.push_back(tile);
        }
    return data;
}

StoredHeightMesh MakeStoredBumpyHeightMesh(int cells, float cell, bool withNodes, int leafTriangles)
{
    StoredHeightMesh mesh;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            mesh.vertices.push_back({float(x) * cell, BumpyHeight(float(x) * cell, float(z) * cell), float(z) * cell});
    // A row has one vertex more than it has cells. With cells = 2 there are 9 vertices and row is
    // 3, and the square at x = 1, z = 0 gives triangles 1, 4, 2 and 2, 4, 5.
    const int row = cells + 1;
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
        {
            const int a = z * row + x;
            // The two triangles share the diagonal from a + 1 to a + row, and both are wound so
            // that their right-hand normal points towards +y.
            const int quad[6] = {a, a + row, a + 1, a + 1, a + row, a + row + 1};
            mesh.indices.insert(mesh.indices.end(), quad, quad + 6);
        }
    StoredVector3 lo{1e30f, 1e30f, 1e30f};
    StoredVector3 hi{-1e30f, -1e30f, -1e30f};
    for (const StoredVector3& v : mesh.vertices)
    {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    mesh.center = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    // Extents are half sizes: an x range of 0 to 2 gives centre 1 and extent 1.
    mesh.extent = {(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
    if (withNodes)
        BuildNodes(mesh, 0, int(mesh.indices.size() / 3), leafTriangles, mesh.nodes);
    return mesh;
}

StoredNavMeshAreas MakeStoredNavMeshAreas(int count)
{
    // Names of their own, so that a kept default and a read record differ.
    static const char* const kNames[] = {"Ground", "Wall", "Ledge", "Water", "Mud", "Sand", "Ice", "Grass"};
    StoredNavMeshAreas stored;
    // Names repeat after eight while costs keep growing, so record 8 is Ground again but costs 9.5
    // and can still be told from record 0.
    for (int i = 0; i < count; ++i)
        stored.areas.push_back({kNames[i % 8], 1.5f + float(i)});
    return stored;
}

SerializedFileDescription MakeNavMeshAreasFile(const StoredNavMeshAreas& areas, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<NavMeshAreasStandIn>(126, areas, bigEndian, typeTrees);
}

SerializedFileDescription MakeNavMeshDataFile(const StoredNavMeshData& data, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<NavMeshDataStandIn>(238, data, bigEndian, typeTrees);
}

void AddNavMeshDataObject(SerializedFileDescription& d, SInt64 localID, const StoredNavMeshData& data)
{
    AddStandInObject<NavMeshDataStandIn>(d, 238, localID, data);
}

void AddNavMeshSettingsObject(SerializedFileDescription& d, SInt64 localID, const StoredNavMeshSettings& settings)
{
    AddStandInObject<NavMeshSettingsStandIn>(d, 196, localID, settings);
}

void AddNavMeshObsoleteObject(SerializedFileDescription& d, SInt64 localID, const char* name)
{
    AddStandInObject<NavMeshObsoleteStandIn>(d, 194, localID, VelkaStr(name));
}

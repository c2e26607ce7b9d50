#pragma once
// Test data for the navigation assets: NavMeshData written field by field
// from the tile writer's soups (each tile in the file's byte order, as a
// baker for that platform writes it) or from raw bytes, with its parameters,
// heightmap records, height meshes and auto links, in a serialized file of
// either byte order, with or without type trees. Test code only; the written
// classes need not be registered.
#include <cstdint>
#include <vector>

#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Navigation/Fixtures/NavMeshTileWriter.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredNavTile
{
    NavTileDesc desc;
    std::vector<NavSoupPolygon> soup;
    // Written as they stand, in any byte order, when set.
    bool useRaw = false;
    std::vector<unsigned char> raw;
};

struct StoredHeightmap
{
    StoredVector3 position;
    int32_t terrainFileID = 0;
    int64_t terrainPathID = 0;
};

struct StoredHeightMeshNode
{
    StoredVector3 min, max;
    int32_t i = 0, n = 0;
};

struct StoredHeightMesh
{
    std::vector<StoredVector3> vertices;
    std::vector<int32_t> indices;
    StoredVector3 center, extent;
    std::vector<StoredHeightMeshNode> nodes;
};

struct StoredAutoLink
{
    StoredVector3 start, end;
    float radius = 0.5f;
    uint16_t linkType = 0;
    uint8_t area = 0;
    uint8_t direction = 1;
};

struct StoredNavMeshData
{
    const char* name = "NavMesh";
    std::vector<StoredNavTile> tiles;
    // tileSize, walkableHeight, walkableRadius, walkableClimb, cellSize.
    float params[5] = {1.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    std::vector<StoredHeightmap> heightmaps;
    std::vector<StoredHeightMesh> heightMeshes;
    std::vector<StoredAutoLink> links;
};

// A floor of tilesX x tilesZ tiles of the writer's floor soup.
StoredNavMeshData MakeStoredFloorNavMesh(int tilesX, int tilesZ, float tileSize = 1.0f, int quadsPerSide = 2);

// A bumpy floor of cells x cells squares of size cell, two triangles each,
// y = height(x, z); with nodes, a depth-first tree of leaves of at most
// leafTriangles triangles, else no nodes.
StoredHeightMesh MakeStoredBumpyHeightMesh(int cells, float cell, bool withNodes, int leafTriangles = 4);
float BumpyHeight(float x, float z);

struct StoredNavMeshArea
{
    const char* name = "";
    float cost = 1.0f;
};

// NavMeshAreas (class 126) at version 2 with the given records (any count).
struct StoredNavMeshAreas
{
    std::vector<StoredNavMeshArea> areas;
};
// count records named by the writer (1.5, 2.5, ... as costs).
StoredNavMeshAreas MakeStoredNavMeshAreas(int count);
SerializedFileDescription MakeNavMeshAreasFile(const StoredNavMeshAreas& areas, bool bigEndian, bool typeTrees);

// NavMeshData (class 238) as local ID 1.
SerializedFileDescription MakeNavMeshDataFile(const StoredNavMeshData& data, bool bigEndian, bool typeTrees);

// NavMeshSettings (class 196): version 2 names its data by local ID (0:
// none); version 1 stores only the old "m_NavMesh" reference to a
// NavMeshObsolete, and is written with type trees only, as such files were.
struct StoredNavMeshSettings
{
    int version = 2;
    SInt64 dataLocalID = 0;
    SInt64 obsoleteLocalID = 0;
};

// Each adds its object at localID to d, in place of any object there (a
// scene fixture's field-less stand-in, say).
void AddNavMeshDataObject(SerializedFileDescription& d, SInt64 localID, const StoredNavMeshData& data);
void AddNavMeshSettingsObject(SerializedFileDescription& d, SInt64 localID, const StoredNavMeshSettings& settings);
// NavMeshObsolete (class 194): its name only.
void AddNavMeshObsoleteObject(SerializedFileDescription& d, SInt64 localID, const char* name);

#pragma once
// The spatial tree of a terrain's mesh-tree instances for one tree renderer:
// leaves of at most a limit of instances (more when they cannot be
// separated), split across x or z through the middle of their positions;
// and the per-camera walk that sorts the cells into far billboard cells,
// near billboards and near mesh trees, far before near.
// Threading: main thread (the renderer's camera step). Ownership: a cell
// owns its children and its billboard mesh; the tree database is read only,
// except each examined instance's temporaryDistance.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/Trees/TreeBillboards.h"

class Mesh;
class TreeDatabase;
struct TreeInstance;

// Leaves hold up to this many instances; an insertion into a leaf of twice
// as many fails and the tree is rebuilt.
constexpr int kTreeCellLimit = 500;

struct TreeCell
{
    explicit TreeCell(TreeDatabase& trees) : database(&trees) {}
    ~TreeCell();
    TreeCell(const TreeCell&) = delete;
    TreeCell& operator=(const TreeCell&) = delete;

    bool IsLeaf() const { return childA == nullptr; }
    void DestroyBillboardMesh();

    TreeDatabase* database;
    // Instance indices; empty in an inner cell.
    dynamic_array<int> indices{kMemTerrain};
    MinMaxAABB bounds;
    Mesh* billboardMesh = nullptr;
    // The camera region the mesh's quads were last sorted for (-1 unknown)
    // and the one of the current camera.
    int sortedRegion = -1;
    int wantedRegion = -1;
    // 0 no mesh, 1 valid and used this frame, -1 valid but not yet used.
    int meshState = 0;
    // Inner cells: positive side to child A, the rest (the plane too) to B.
    Plane plane;
    TreeCell* childA = nullptr;
    TreeCell* childB = nullptr;
};

// Terrain position + instance position times terrain size.
Vector3f TreeInstanceWorldPosition(const TreeInstance& instance, const Vector3f& terrainPosition, const Vector3f& terrainSize);
// The instance's prototype box at its place, scaled by (width, height, width).
MinMaxAABB TreeInstanceWorldBox(const TreeDatabase& trees, int index, const Vector3f& terrainPosition, const Vector3f& terrainSize);
// Union of the listed instances' world boxes, or of their positions; the
// terrain position as both corners for an empty list.
MinMaxAABB CalculateInstancesWorldBounds(const TreeDatabase& trees, const dynamic_array<int>& indices, const Vector3f& terrainPosition,
                                         const Vector3f& terrainSize);
MinMaxAABB CalculateInstancePositionBounds(const TreeDatabase& trees, const dynamic_array<int>& indices, const Vector3f& terrainPosition,
                                           const Vector3f& terrainSize);
void EncapsulateInstanceBounds(MinMaxAABB& bounds, const TreeDatabase& trees, int index, const Vector3f& terrainPosition,
                               const Vector3f& terrainSize);

// The mesh-tree instances (prototype kind 1) in a new tree; null when none.
TreeCell* BuildCellTree(TreeDatabase& trees, const Vector3f& terrainPosition, const Vector3f& terrainSize, int limit);
void SplitCell(TreeCell& cell, const Vector3f& terrainPosition, const Vector3f& terrainSize, int limit);
// Adds the database's last instance; false when the tree must be rebuilt
// instead (no tree, or the leaf holds twice the limit already).
bool InsertIntoCellTree(TreeCell* root, const Vector3f& terrainPosition, const Vector3f& terrainSize, int limit);

// One camera's walk of the cells: far visible leaves become billboard
// cells, the instances of nearer leaves near billboards (frustum tested) or
// near mesh trees (tested later by culling).
struct TreeCellCull
{
    const Plane* planes = nullptr; // six
    Vector3f camera{0, 0, 0};
    float fullBillboardDistanceSqr = 0;
    float treeDistanceSqr = 0;
    // Where the billboard cells' meshes take their images from.
    const TreeBillboardSource* billboards = nullptr;

    dynamic_array<TreeCell*>* billboardCells = nullptr;
    dynamic_array<int>* nearBillboards = nullptr;
    dynamic_array<int>* nearMeshTrees = nullptr;

    bool Validate() const;
    // Walks from root; a null root visits nothing.
    void Run(TreeCell* root) const;

private:
    void Visit(TreeCell& cell) const;
    void VisitNearLeaf(TreeCell& cell) const;
};

// Makes or keeps a far cell's billboard mesh (quads unsorted when new) and
// lists the cell as used this frame.
void AddCellBillboard(TreeCell& cell, const TreeBillboardSource& source, dynamic_array<TreeCell*>& billboardCells);

// A frame's billboard cells around the walk: the last frame's list is marked
// unused and handed back in previous (billboardCells is left empty); after
// the walk, the cells of previous still unused lose their meshes.
void BeginBillboardCellFrame(dynamic_array<TreeCell*>& billboardCells, dynamic_array<TreeCell*>& previous);
void EndBillboardCellFrame(dynamic_array<TreeCell*>& previous);
// Every listed cell's mesh destroyed and the list emptied.
void DeleteCellBillboardMeshes(dynamic_array<TreeCell*>& billboardCells);

// The near billboards sorted by temporaryDistance, largest first, and built
// into mesh with their quads in that order (far to near).
void BuildNearBillboardMesh(Mesh& mesh, const TreeBillboardSource& source, dynamic_array<int>& nearBillboards);

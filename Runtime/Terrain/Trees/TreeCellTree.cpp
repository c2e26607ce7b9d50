/*
 * Splits the mesh trees of a terrain into a binary tree of cells and sorts them by distance for
 * drawing. BuildCellTree and SplitCell leave instance indices in the leaves only, and
 * InsertIntoCellTree adds one more without a rebuild. In a frame, BeginBillboardCellFrame comes
 * first, then TreeCellCull::Run, then EndBillboardCellFrame. Run gives far leaves a cached mesh
 * per cell and sorts the trees of near leaves into billboards and full meshes. meshState carries
 * the cache between those calls: 0 is no mesh, 1 is used this frame, -1 is left from the previous
 * frame.
 */
#include "Runtime/Terrain/Trees/TreeCellTree.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/CullingPlanes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Terrain/TreeDatabase.h"

// A cell owns its mesh and both children, so deleting the root frees the whole tree.
TreeCell::~TreeCell()
{
    DestroyBillboardMesh();
    delete childA;
    delete childB;
}

// State 0 makes the next AddCellBillboard build a new mesh. Calling this without a mesh just
// resets the state.
void TreeCell::DestroyBillboardMesh()
{
    if (billboardMesh != nullptr)
        DestroySingleObject(billboardMesh);
    billboardMesh = nullptr;
    meshState = 0;
}

Vector3f TreeInstanceWorldPosition(const TreeInstance& instance, const Vector3f& terrainPosition, const Vector3f& terrainSize)
{
    return terrainPosition + Scale(instance.position, terrainSize);
}

// The width scale applies to both x and z, and no rotation enters the box. The instance's
// prototype index must be valid.
MinMaxAABB TreeInstanceWorldBox(const TreeDatabase& trees, int index, const Vector3f& terrainPosition, const Vector3f& terrainSize)
{
    const TreeInstance& tree = trees.GetInstances()[size_t(index)];
    const AABB& local = trees.GetPrototypes()[size_t(tree.index)].bounds;
    const Vector3f w = TreeInstanceWorldPosition(tree, terrainPosition, terrainSize);
    const Vector3f s(tree.widthScale, tree.heightScale, tree.widthScale);
    MinMaxAABB box;
    box.m_Min = w + Scale(local.m_Center - local.m_Extent, s);
    box.m_Max = w + Scale(local.m_Center + local.m_Extent, s);
    return box;
}

void EncapsulateInstanceBounds(MinMaxAABB& bounds, const TreeDatabase& trees, int index, const Vector3f& terrainPosition,
                               const Vector3f& terrainSize)
{
    const MinMaxAABB box = TreeInstanceWorldBox(trees, index, terrainPosition, terrainSize);
    bounds.Encapsulate(box.m_Min);
    bounds.Encapsulate(box.m_Max);
}

MinMaxAABB CalculateInstancesWorldBounds(const TreeDatabase& trees, const dynamic_array<int>& indices, const Vector3f& terrainPosition,
                                         const Vector3f& terrainSize)
{
    MinMaxAABB bounds;
    // An empty list gives a single point at the terrain's position instead of a box nothing was
    // added to.
    if (indices.empty())
    {
        bounds.m_Min = bounds.m_Max = terrainPosition;
        return bounds;
    }
    for (int i : indices)
        EncapsulateInstanceBounds(bounds, trees, i, terrainPosition, terrainSize);
    return bounds;
}

// Bounds of the base points alone. SplitCell halves these, so a wide crown cannot shift the split.
MinMaxAABB CalculateInstancePositionBounds(const TreeDatabase& trees, const dynamic_array<int>& indices, const Vector3f& terrainPosition,
                                           const Vector3f& terrainSize)
{
    MinMaxAABB bounds;
    if (indices.empty())
    {
        bounds.m_Min = bounds.m_Max = terrainPosition;
        return bounds;
    }
    for (int i : indices)
        bounds.Encapsulate(TreeInstanceWorldPosition(trees.GetInstances()[size_t(i)], terrainPosition, terrainSize));
    return bounds;
}

// Instances of another kind or with an unknown prototype index are left out, which lets later code
// look up prototypes unchecked. Returns null when no mesh tree remains; otherwise the caller owns
// the root.
TreeCell* BuildCellTree(TreeDatabase& trees, const Vector3f& terrainPosition, const Vector3f& terrainSize, int limit)
{
    const auto& prototypes = trees.GetPrototypes();
    const auto& instances = trees.GetInstances();
    dynamic_array<int> meshTrees(kMemTerrain);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const size_t p = size_t(instances[i].index);
        if (p < prototypes.size() && prototypes[p].kind == TreeDatabase::kPrototypeMesh)
            meshTrees.push_back(int(i));
    }
    if (meshTrees.empty())
        return nullptr;
    auto* root = new TreeCell(trees);
    root->indices.swap(meshTrees);
    SplitCell(*root, terrainPosition, terrainSize, limit);
    return root;
}

// Halves the longer horizontal side until a leaf holds at most limit trees. With positions
// spanning 100 in x and 40 in z the plane stands at the middle of x; a tree 20 beyond it goes to
// childA, and one exactly on it to childB.
void SplitCell(TreeCell& cell, const Vector3f& terrainPosition, const Vector3f& terrainSize, int limit)
{
    const TreeDatabase& trees = *cell.database;
    cell.bounds = CalculateInstancesWorldBounds(trees, cell.indices, terrainPosition, terrainSize);
    if (cell.indices.size() <= size_t(std::max(limit, 0)))
        return;
    const MinMaxAABB p = CalculateInstancePositionBounds(trees, cell.indices, terrainPosition, terrainSize);
    const float hx = (p.m_Max.x - p.m_Min.x) * 0.5f, hz = (p.m_Max.z - p.m_Min.z) * 0.5f;
    // Trees sharing one spot cannot be separated, so the leaf stays over the limit rather than
    // recursing for ever.
    if (std::fabs(hx) <= 1e-6f && std::fabs(hz) <= 1e-6f)
        return;
    const Vector3f normal = hx > hz ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1);
    const Vector3f centre = (p.m_Min + p.m_Max) * 0.5f;
    const Plane plane(normal, -Dot(normal, centre));
    dynamic_array<int> a(kMemTerrain), b(kMemTerrain);
    for (int i : cell.indices)
    {
        const Vector3f w = TreeInstanceWorldPosition(trees.GetInstances()[size_t(i)], terrainPosition, terrainSize);
        (plane.GetDistanceToPoint(w) > 0.0f ? a : b).push_back(i);
    }
    // Rounding can put every tree on one side. Splitting then would pass the same list down again
    // without end.
    if (a.empty() || b.empty())
        return;
    cell.plane = plane;
    // Inner cells keep no indices; swapping with a fresh array also gives up the storage.
    dynamic_array<int>(kMemTerrain).swap(cell.indices);
    cell.childA = new TreeCell(*cell.database);
    cell.childB = new TreeCell(*cell.database);
    cell.childA->indices.swap(a);
    cell.childB->indices.swap(b);
    SplitCell(*cell.childA, terrainPosition, terrainSize, limit);
    SplitCell(*cell.childB, terrainPosition, terrainSize, limit);
}

// Adds the database's last instance, so it must already be appended there and use a mesh
// prototype. False means that no leaf took it, although the bounds on the way down may have grown.
bool InsertIntoCellTree(TreeCell* root, const Vector3f& terrainPosition, const Vector3f& terrainSize, int limit)
{
    if (root == nullptr || root->database->GetInstances().empty())
        return false;
    const TreeDatabase& trees = *root->database;
    const int i = int(trees.GetInstances().size()) - 1;
    const Vector3f w = TreeInstanceWorldPosition(trees.GetInstances()[size_t(i)], terrainPosition, terrainSize);
    TreeCell* cell = root;
    for (;;)
    {
        EncapsulateInstanceBounds(cell->bounds, trees, i, terrainPosition, terrainSize);
        if (cell->IsLeaf())
            break;
        // The same test as in SplitCell, with points on the plane going to childB, so the tree
        // lands where a split would have put it.
        cell = cell->plane.GetDistanceToPoint(w) > 0.0f ? cell->childA : cell->childB;
    }
    // The old mesh lacks the new tree and its quad order no longer fits, so both are dropped even
    // if the leaf turns out to be full.
    cell->DestroyBillboardMesh();
    cell->sortedRegion = -1;
    // A leaf may grow to twice the limit: with a limit of 50 it takes its hundredth tree and
    // refuses the next.
    if (cell->indices.size() >= size_t(2 * std::max(limit, 0)))
        return false;
    // An empty leaf's bounds included the terrain's position, so they are computed afresh from
    // this tree alone.
    if (cell->indices.empty())
    {
        cell->indices.push_back(i);
        cell->bounds = CalculateInstancesWorldBounds(trees, cell->indices, terrainPosition, terrainSize);
        return true;
    }
    cell->indices.push_back(i);
    EncapsulateInstanceBounds(cell->bounds, trees, i, terrainPosition, terrainSize);
    return true;
}

// A mesh left from the previous frame (state -1) is reused and just marked as used. A new one has
// no indices yet; sortedRegion -1 matches no region, so Visit sorts it straight away.
void AddCellBillboard(TreeCell& cell, const TreeBillboardSource& source, dynamic_array<TreeCell*>& billboardCells)
{
    if (cell.meshState == 0)
    {
        cell.DestroyBillboardMesh();
        auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
        mesh->Reset();
        mesh->SetHideFlags(kTreeBillboardHideFlags);
        mesh->SetName("tree billboard");
        mesh->SetVertexColorsSwizzled(gGraphicsCaps.needsToSwizzleVertexColors);
        BuildTreeBillboardMesh(*mesh, source, cell.indices.data(), cell.indices.size(), false);
        cell.billboardMesh = mesh;
        cell.sortedRegion = -1;
    }
    cell.meshState = 1;
    billboardCells.push_back(&cell);
}

// Marks last frame's cells as candidates for removal and moves them to previous. A cell seen again
// goes from -1 to 1 and survives; one not seen stays at -1 until EndBillboardCellFrame destroys
// its mesh.
void BeginBillboardCellFrame(dynamic_array<TreeCell*>& billboardCells, dynamic_array<TreeCell*>& previous)
{
    for (TreeCell* cell : billboardCells)
        if (cell->billboardMesh != nullptr)
            cell->meshState = -1;
    previous.swap(billboardCells);
    billboardCells.clear();
}

void EndBillboardCellFrame(dynamic_array<TreeCell*>& previous)
{
    for (TreeCell* cell : previous)
        if (cell->meshState == -1)
            cell->DestroyBillboardMesh();
    previous.clear();
}

// Reads the cells through the list, so it must run while they still exist, before the tree is
// deleted. The list's storage is released too.
void DeleteCellBillboardMeshes(dynamic_array<TreeCell*>& billboardCells)
{
    for (TreeCell* cell : billboardCells)
        cell->DestroyBillboardMesh();
    dynamic_array<TreeCell*>(kMemTerrain).swap(billboardCells);
}

// Needs the temporaryDistance values VisitNearLeaf stored in the same cull. Farther trees come
// first, so the plain list order already draws far to near.
void BuildNearBillboardMesh(Mesh& mesh, const TreeBillboardSource& source, dynamic_array<int>& nearBillboards)
{
    const auto& instances = source.trees->GetInstances();
    std::sort(nearBillboards.begin(), nearBillboards.end(),
              [&](int a, int b) { return instances[size_t(a)].temporaryDistance > instances[size_t(b)].temporaryDistance; });
    BuildTreeBillboardMesh(mesh, source, nearBillboards.data(), nearBillboards.size(), true);
}

bool TreeCellCull::Validate() const
{
    return planes != nullptr && billboards != nullptr && billboards->trees != nullptr && billboardCells != nullptr &&
           nearBillboards != nullptr && nearMeshTrees != nullptr;
}

// Does nothing without a root or when a required pointer is missing, so Visit can use them
// unchecked.
void TreeCellCull::Run(TreeCell* root) const
{
    if (root != nullptr && Validate())
        Visit(*root);
}

// Measures the horizontal distance from the camera to the cell's box, zero when above or inside
// it. A box from x 10 to 20 seen from x 4 gives 6; with 8 along z, d2 is 36 + 64 = 100. A cell's
// box encloses its children's, so a cell out of range ends the whole branch.
void TreeCellCull::Visit(TreeCell& cell) const
{
    const MinMaxAABB& b = cell.bounds;
    const float ox = std::max(std::max(b.m_Min.x - camera.x, camera.x - b.m_Max.x), 0.0f);
    const float oz = std::max(std::max(b.m_Min.z - camera.z, camera.z - b.m_Max.z), 0.0f);
    const float d2 = ox * ox + oz * oz;
    if (d2 > treeDistanceSqr)
        return;
    if (!cell.IsLeaf())
    {
        // The child on the camera's side last, so the lists fill far to near.
        const bool cameraOnB = cell.plane.GetDistanceToPoint(camera) <= 0.0f;
        Visit(cameraOnB ? *cell.childA : *cell.childB);
        Visit(cameraOnB ? *cell.childB : *cell.childA);
        return;
    }
    // The nearest point of the box is past the full-mesh range, so the leaf is drawn as one mesh.
    // Its quads are reordered just when the camera enters another region, not on every frame.
    if (d2 > fullBillboardDistanceSqr)
    {
        if (!IntersectAABBFrustumFull(AABB(b), planes))
            return;
        cell.wantedRegion = GetCellCameraRegion(b, camera);
        AddCellBillboard(cell, *billboards, *billboardCells);
        if (cell.wantedRegion != cell.sortedRegion)
        {
            cell.sortedRegion = cell.wantedRegion;
            SortCellBillboards(cell, cell.sortedRegion);
        }
        return;
    }
    VisitNearLeaf(cell);
}

// Decides per tree, since a near leaf can reach past either range. With squared ranges of 10000
// and 2500, a tree 30 away (900) becomes a mesh, one 60 away (3600) a billboard, and one 120 away
// (14400) is dropped.
void TreeCellCull::VisitNearLeaf(TreeCell& cell) const
{
    TreeDatabase& trees = *cell.database;
    auto& instances = trees.GetInstances();
    const Vector3f& position = billboards->terrainPosition;
    const Vector3f& size = billboards->terrainSize;
    for (int i : cell.indices)
    {
        TreeInstance& tree = instances[size_t(i)];
        const Vector3f w = TreeInstanceWorldPosition(tree, position, size);
        const float e2 = (w.x - camera.x) * (w.x - camera.x) + (w.z - camera.z) * (w.z - camera.z);
        // Stored before the range tests, because BuildNearBillboardMesh sorts by it.
        tree.temporaryDistance = e2;
        if (e2 >= treeDistanceSqr)
            continue;
        if (e2 >= fullBillboardDistanceSqr)
        {
            if (IntersectAABBFrustumFull(AABB(TreeInstanceWorldBox(trees, i, position, size)), planes))
                nearBillboards->push_back(i);
            continue;
        }
        // Listed without a frustum test, unlike the billboards above, so this list can hold trees
        // outside the view.
        nearMeshTrees->push_back(i);
    }
}

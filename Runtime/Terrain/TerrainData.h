#pragma once
// TerrainData (class 156): the asset holding a terrain's heightmap, splat
// layers, detail layers and trees, shared by the terrains and terrain
// colliders that use it. It keeps those users as a sorted list of GameObject
// instance IDs and tells each of them of every change (TerrainChangedFlags
// and the message "OnTerrainChanged").
// Threading: main thread only; the loading-thread preparation runs before the
// object is published. Ownership: the four stores live and die with it.
#include <cstdint>

#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/SplatDatabase.h"
#include "Runtime/Terrain/TerrainStorage.h"
#include "Runtime/Terrain/TreeDatabase.h"

namespace Velka
{
class Component;
class GameObject;
} // namespace Velka

enum TerrainChangedFlags : int
{
    kTerrainChangedNoChange = 0,
    kTerrainChangedHeights = 1,
    kTerrainChangedTrees = 2,
    kTerrainChangedHeightsDeferred = 4,
    kTerrainChangedFlushAll = 8,
    kTerrainChangedDetails = 16,
    kTerrainChangedDestroying = 256,
};

// What a user's terrain component (a component derived from class 218) does
// with a change, called before the message goes out; treeIndex is the
// replaced tree instance, or -1. None is set until that component exists.
using TerrainChangedHandler = void (*)(Velka::Component& terrain, TerrainChangedFlags flags, int treeIndex);
// Returns the previous handler.
TerrainChangedHandler SetTerrainChangedHandler(TerrainChangedHandler handler);

class TerrainData : public NamedObject
{
    REGISTER_DERIVED_CLASS(TerrainData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TerrainData(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void CheckConsistency() override;

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    const SplatDatabase& GetSplatDatabase() const { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    const TreeDatabase& GetTreeDatabase() const { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    const DetailDatabase& GetDetailDatabase() const { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }
    const Heightmap& GetHeightmap() const { return m_Heightmap; }

    // The users list: GameObject instance IDs, ascending, no duplicates.
    void AddUser(Velka::GameObject* user);
    // Whether the GameObject was a user.
    bool RemoveUser(Velka::GameObject* user);
    bool HasUser(Velka::GameObject* user) const;
    const TerrainArray<int32_t>& GetUsers() const { return m_Users; }

    // Each user in ascending ID order, loaded when needed (an ID that
    // resolves to nothing is skipped and kept): its terrain component's
    // change handler first, then the message kTerrainChanged with the flags.
    void NotifyUsers(TerrainChangedFlags flags);
    // The same for the tree instance at that index, with kTerrainChangedTrees.
    void NotifyUsersOfTree(int index);

protected:
    ~TerrainData() override;

private:
    void NotifyUsersImpl(TerrainChangedFlags flags, int treeIndex);

    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    TerrainArray<int32_t> m_Users;
};

void RegisterClass_TerrainData();

template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", TransferMetaFlags(kHideInEditorMask));
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", TransferMetaFlags(kHideInEditorMask));
    transfer.Transfer(m_Heightmap, "m_Heightmap", TransferMetaFlags(kHideInEditorMask));
}

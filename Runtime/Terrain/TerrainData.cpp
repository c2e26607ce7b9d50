/*
 * Implements the shared terrain asset: it forwards load, check and clean-up steps to its four
 * stores and reports changes to the GameObjects that use it. Users sit in a sorted ID list that is
 * not serialized, so they must be added again after a load. Both notify methods end in one loop
 * over that list, which calls a single process-wide handler and then sends a message.
 */
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>

#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(TerrainData)
IMPLEMENT_OBJECT_SERIALIZE(TerrainData)

namespace
{
TerrainChangedHandler s_TerrainChangedHandler = nullptr;
} // namespace

TerrainChangedHandler SetTerrainChangedHandler(TerrainChangedHandler handler)
{
    TerrainChangedHandler previous = s_TerrainChangedHandler;
    s_TerrainChangedHandler = handler;
    return previous;
}

// The detail store is handed the tree store's address. Declaring the tree store first means it is
// built before the detail store and destroyed after it.
TerrainData::TerrainData(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase), m_Heightmap(this)
{
}

// The members go in reverse declaration order: users, heightmap, detail,
// tree, splat.
TerrainData::~TerrainData() = default;

void TerrainData::MainThreadCleanup()
{
    // Users hear of the destruction first, while the stores still hold their data.
    NotifyUsers(kTerrainChangedDestroying);
    m_SplatDatabase.Cleanup();
    m_DetailDatabase.Cleanup();
    m_TreeDatabase.Cleanup();
    Super::MainThreadCleanup();
}

void TerrainData::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_SplatDatabase.AwakeFromLoad();
    m_DetailDatabase.RefreshPrototypes();
    m_TreeDatabase.RefreshPrototypes();
    NotifyUsers(kTerrainChangedFlushAll);
    // Last: the heightmap checks its loaded fields and builds the physics
    // height field.
    m_Heightmap.AwakeFromLoad();
}

void TerrainData::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    m_SplatDatabase.AwakeFromLoadThreaded();
    m_DetailDatabase.SetupPreloadedAtlas();
}

void TerrainData::CheckConsistency()
{
    Super::CheckConsistency();
    m_TreeDatabase.ValidateTrees();
    m_DetailDatabase.CheckConsistency();
}

void TerrainData::AddUser(Velka::GameObject* user)
{
    if (user == nullptr)
        return;
    const int32_t id = user->GetInstanceID();
    // Binary search needs the ascending order kept here. With users {-8, 12, 40}, adding 12 finds
    // it and changes nothing, while adding 20 stops at 40 and inserts before it. The end test
    // comes first because an ID above 40 yields no element to read.
    auto at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at == m_Users.end() || *at != id)
        m_Users.insert(at, id);
}

bool TerrainData::RemoveUser(Velka::GameObject* user)
{
    if (user == nullptr)
        return false;
    const int32_t id = user->GetInstanceID();
    auto at = std::lower_bound(m_Users.begin(), m_Users.end(), id);
    if (at == m_Users.end() || *at != id)
        return false;
    m_Users.erase(at);
    return true;
}

bool TerrainData::HasUser(Velka::GameObject* user) const
{
    return user != nullptr && std::binary_search(m_Users.begin(), m_Users.end(), int32_t(user->GetInstanceID()));
}

void TerrainData::NotifyUsers(TerrainChangedFlags flags) { NotifyUsersImpl(flags, -1); }

void TerrainData::NotifyUsersOfTree(int index) { NotifyUsersImpl(kTerrainChangedTrees, index); }

void TerrainData::NotifyUsersImpl(TerrainChangedFlags flags, int treeIndex)
{
    // Handlers must not change the list while it is walked.
    for (size_t i = 0; i < m_Users.size(); ++i)
    {
        Velka::GameObject* user = PPtr<Velka::GameObject>(m_Users[i]);
        if (user == nullptr)
            continue;
        if (s_TerrainChangedHandler != nullptr)
            if (Velka::Component* terrain = user->QueryComponentImplementation(CLASS_ID(Terrain)))
                s_TerrainChangedHandler(*terrain, flags, treeIndex);
        // The message carries only the flags; the tree index reaches the handler alone. Without a
        // handler or terrain component, the message still goes out.
        MessageData data;
        data.SetInt(int(flags), kTerrainChanged.m_DataType);
        user->SendMessageAny(kTerrainChanged, data);
    }
}

// A data folder written by the fixture writer and read the way the player
// reads it: a scene whose views observe each synchronised class, and a file
// holding the network manager with a prefab of nested views in its map.
// Every stored field, observed reference and the prefab map must survive
// both byte orders, with and without type trees.
#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Network/Legacy/Manager/Fixtures/NetworkViewFixtures.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

#include <map>
#include <string>
#include <vector>

namespace
{
// The legacy animation component is not linked here; a behaviour of its
// class stands in, as the view only needs the class to pick the packing.
void RegisterAnimationStandIn()
{
    RegisterInitializeClassCallback(
        CLASS_ID(Animation), [] { RegisterSceneTestClass(CLASS_ID(Animation), &TestBehaviour<111>::Produce); }, nullptr, nullptr, nullptr);
}

// Gives each test a temporary folder and a persistent manager of its own. Load writes a described
// file there and reads it back, and ExpectViews compares the loaded views with their descriptions.
class NetworkSceneDataTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_NetworkManager, &RegisterClass_NetworkView, &RegisterAnimationStandIn});
        // A file system may exist already. The flag makes TearDown destroy only one that was
        // created here.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        m_Persistent = new PathTablePersistentManager(2);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
        // Goes before the base class tears down and before the file system is destroyed, the
        // reverse of the order in SetUp.
        delete m_Persistent;
        m_Persistent = nullptr;
        SceneTest::TearDown();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // Writes the file and loads all of it (as a scene or as an asset file);
    // the objects by local ID, null for those that did not load.
    std::map<SInt64, Object*> Load(const SerializedFileDescription& description, bool asScene)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        // The counter gives each file a new name, so a later load cannot meet an earlier file
        // under the same path. The first test loads two files in each of its eight passes, data0
        // to data15.
        const std::string path = m_Folder.PathOf("data" + std::to_string(m_Files++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        std::vector<SInt64> localIDs;
        for (const FixtureObject& object : description.objects)
            localIDs.push_back(object.localID);
        // Runs parallel to the local IDs: the load fills slot i with the instance ID of object i.
        std::vector<int> instanceIDs(localIDs.size(), 0);
        // Checked with EXPECT, as ASSERT needs a function that returns void. A failed load is
        // reported here, and the caller then meets null objects.
        EXPECT_EQ(m_Persistent->LoadFileCompletelyThreaded(path.c_str(), localIDs.data(), instanceIDs.data(), int(localIDs.size()), asScene,
                                                           nullptr),
                  0);
        // The load above does only the threaded part. The objects have to be integrated before
        // their pointers are looked up below.
        m_Persistent->IntegrateAllThreadedObjects();
        std::map<SInt64, Object*> objects;
        for (size_t i = 0; i < localIDs.size(); ++i)
            objects[localIDs[i]] = Object::IDToPointer(instanceIDs[i]);
        return objects;
    }

    // Each stored view is loaded with its fields, its owner and the object it observes.
    static void ExpectViews(const std::vector<StoredSceneView>& stored, std::map<SInt64, Object*>& objects, uint32_t levelPrefix)
    {
        for (const StoredSceneView& expected : stored)
        {
            SCOPED_TRACE(testing::Message() << "view " << expected.localID);
            // Indexing the map adds a null entry for an unknown ID, which is why the map is not
            // const. A missing object thus fails the next check and is never followed.
            Object* object = objects[expected.localID];
            ASSERT_NE(object, nullptr);
            ASSERT_TRUE(object->IsDerivedFrom(CLASS_ID(NetworkView)));
            auto* view = static_cast<NetworkView*>(object);
            EXPECT_EQ(view->GetEnabled(), expected.view.enabled);
            EXPECT_EQ(view->GetStateSynchronization(), expected.view.stateSynchronization);
            // Stored type 1 is a scene ID; other types are read as allocated IDs.
            NetworkViewID id =
                expected.view.type == 1 ? NetworkViewID::SceneID(expected.view.id) : NetworkViewID::AllocatedID(expected.view.id);
            // Only scene IDs carry a level prefix. With a prefix of 9, scene view 1 is expected as
            // ID 1 with prefix 9, while an allocated ID stays as it was stored.
            if (id.IsSceneID())
                id.m_LevelPrefix = levelPrefix;
            EXPECT_EQ(view->GetViewID(), id);
            EXPECT_EQ(view->GetGroup(), 0);
            // Without this check, an owner that did not load would compare equal to a null owner
            // of the view, and the next line would pass.
            ASSERT_NE(objects[expected.view.gameObject], nullptr);
            EXPECT_EQ(view->GetGameObjectPtr(), objects[expected.view.gameObject]);
            Velka::Component* observed = view->GetObserved();
            ASSERT_NE(observed, nullptr);
            EXPECT_EQ(observed, objects[expected.view.observed]);
            EXPECT_EQ(observed->GetClassID(), expected.observedClassID);
            // The observed component has to sit on the view's own object, not on one of the same
            // class elsewhere.
            EXPECT_EQ(observed->GetGameObjectPtr(), view->GetGameObjectPtr());
        }
    }

    TemporaryFolder m_Folder;
    PersistentManager* m_Persistent = nullptr;
    bool m_CreatedFileSystem = false;
    int m_Files = 0;
};
} // namespace

TEST_F(NetworkSceneDataTest, ScenePrefabAndManagerSurviveEveryFileForm)
{
    ASSERT_TRUE(m_Folder.IsValid());
    const struct
    {
        // Both byte orders, each with and without type trees. Every form runs twice, with the
        // default settings and with the changed ones.
        bool bigEndian, typeTrees;
    } forms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    // These values are set explicitly, so a field that reading skipped cannot pass just by
    // matching a default.
    StoredNetworkManager changed;
    changed.debugLevel = 1;
    changed.sendrate = 25.0f;
    changed.assetToPrefab = {{{7, 7, 7, 7}, 0, 0}};
    for (const auto& form : forms)
        for (bool changedSettings : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees << " changed " << changedSettings);
            const StoredNetworkManager settings = changedSettings ? changed : StoredNetworkManager{};
            const NetworkSceneFiles files = MakeNetworkSceneFiles(settings, form.bigEndian, form.typeTrees);
            // Covers both loads of the pass. Any message at all, even a warning, fails the check
            // after the scene.
            LogCapture log;

            std::map<SInt64, Object*> prefabFile = Load(files.prefabs, false);
            // The manager has local ID 1 in the prefab file.
            Object* loadedManager = prefabFile[1];
            ASSERT_NE(loadedManager, nullptr);
            ASSERT_TRUE(loadedManager->IsDerivedFrom(CLASS_ID(NetworkManager)));
            auto* manager = static_cast<NetworkManager*>(loadedManager);
            EXPECT_EQ(manager->GetDebugLevel(), settings.debugLevel);
            EXPECT_EQ(manager->GetSendRate(), settings.sendrate);
            // The given entries and the prefab, the prefab's reference remapped to the loaded root.
            EXPECT_EQ(manager->GetAssetToPrefab().size(), settings.assetToPrefab.size() + 1);
            NetworkAssetGUID key;
            key.guid = GUID(kNetworkPrefabGUID[0], kNetworkPrefabGUID[1], kNetworkPrefabGUID[2], kNetworkPrefabGUID[3]);
            auto found = manager->GetAssetToPrefab().find(key);
            ASSERT_NE(found, manager->GetAssetToPrefab().end());
            Object* root = prefabFile[kNetworkPrefabRoot];
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(found->second.GetInstanceID(), root->GetInstanceID());
            // The lookup from instance ID to GUID has to agree with the map it mirrors.
            const GUID* reverse = manager->FindPrefabGUID(root->GetInstanceID());
            ASSERT_NE(reverse, nullptr);
            EXPECT_EQ(*reverse, key.guid);
            // The expected prefix is 0, as no session prefix has been set when the prefab file
            // loads.
            ExpectViews(NetworkPrefabViews(), prefabFile, 0);
            // The nesting survives: Barrel under Turret under Ship.
            auto* ship = static_cast<Velka::GameObject*>(root);
            ASSERT_NE(ship->QueryComponentTransform(), nullptr);
            ASSERT_EQ(ship->QueryComponentTransform()->GetChildrenCount(), 1);
            Transform& turret = ship->QueryComponentTransform()->GetChild(0);
            ASSERT_EQ(turret.GetChildrenCount(), 1);
            // Index 2 of the stored prefab views is the one on Barrel, the innermost object.
            EXPECT_EQ(&turret.GetChild(0).GetGameObject(), prefabFile[NetworkPrefabViews()[2].view.gameObject]);

            // Scene views take the level prefix of the running session.
            SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
            // Both the context and the prefix have to be in place before the scene loads, since
            // its views pick up the prefix while loading. The changed pass uses 9, so a prefix
            // that was never applied would show.
            manager->GetSession().SetLevelPrefix(changedSettings ? 9 : 0);
            std::map<SInt64, Object*> scene = Load(files.scene, true);
            ExpectViews(NetworkSceneViews(), scene, changedSettings ? 9u : 0u);
            EXPECT_TRUE(log.Messages().empty());

            // Each pass cleans up after itself, so the next one starts without these objects. The
            // context is cleared first, ahead of the manager it points to.
            SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
            for (const StoredSceneView& view : NetworkSceneViews())
                DestroyObjectHighLevel(scene[view.view.gameObject]);
            DestroyObjectHighLevel(root);
            DestroySingleObject(manager);
        }
}

TEST_F(NetworkSceneDataTest, APeerInstantiatesTheLoadedPrefabWithItsViewsDepthFirst)
{
    ASSERT_TRUE(m_Folder.IsValid());
    const NetworkSceneFiles files = MakeNetworkSceneFiles({}, false, true);
    std::map<SInt64, Object*> prefabFile = Load(files.prefabs, false);
    ASSERT_NE(prefabFile[1], nullptr);
    auto* manager = static_cast<NetworkManager*>(prefabFile[1]);
    SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
    manager->GetSession().SetBindAddress("127.0.0.1");
    ASSERT_EQ(manager->GetSession().InitializeServer(4, 0), 0);

    TestLegacyGamePeer peer;
    // Same round as in a player's frame loop: the manager first, then the peer, then the
    // condition. The generic parameter lets each step pass its own lambda.
    auto pump = [&](auto condition) {
        return WaitUntil([&] {
            manager->NetworkUpdate();
            peer.Update();
            return condition();
        });
    };
    TestLegacyGamePeer::Received accepted, init;
    ASSERT_TRUE(peer.ConnectTo(static_cast<uint16_t>(manager->GetSession().GetLocalPort())));
    ASSERT_TRUE(pump([&] { return peer.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }));
    peer.Send({kMsgClientInit, 0, 0, 0, 1}, accepted.sender);
    // The peer has to be a full player before it may ask for an instantiation, so the handshake is
    // finished first.
    ASSERT_TRUE(pump([&] { return peer.Take(kMsgServerInit, init); }));

    InstantiateParameters parameters;
    std::copy(kNetworkPrefabGUID, kNetworkPrefabGUID + 4, parameters.prefab);
    parameters.position = Vector3f(4, 5, 6);
    // One ID for each view in the prefab, chosen by the sender: 60 for Ship, 61 for Turret and 62
    // for Barrel.
    parameters.views = {NetworkViewID::AllocatedID(60), NetworkViewID::AllocatedID(61), NetworkViewID::AllocatedID(62)};
    RakNet::BitStream stream;
    ASSERT_TRUE(WriteInstantiate(stream, parameters));
    LogCapture log;
    const RakNet::RakNetTime now = RakNet::GetTime();
    ASSERT_TRUE(
        peer.Peer().RPC(kRPCNetworkInstantiate, &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, accepted.sender, false, &now));
    NetworkView* shipView = nullptr;
    // The assignment inside the condition is intended. The clone is made during one of the
    // manager's frames, and the pump ends as soon as the root's view can be found by its new ID.
    ASSERT_TRUE(pump([&] { return (shipView = manager->FindView(NetworkViewID::AllocatedID(60))) != nullptr; }));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    Velka::GameObject& clone = shipView->GetGameObject();
    // The root that was loaded from the file has to stay a separate object, because it remains the
    // source of the copy.
    EXPECT_NE(&clone, prefabFile[kNetworkPrefabRoot]);
    EXPECT_STREQ(clone.GetName(), "Ship(Clone)");
    EXPECT_EQ(clone.QueryComponentTransform()->GetPosition(), Vector3f(4, 5, 6));
    // Ship, Turret, Barrel: the IDs in depth-first order, each view still
    // observing its own object's component of the stored class.
    // Barrel's view is stored disabled, so only the walk finds it.
    std::vector<NetworkView*> views;
    // Following only the first child is enough here, as the prefab is a chain with one child at
    // each level. On a tree with siblings this walk would miss objects.
    for (Transform* t = clone.QueryComponentTransform(); t != nullptr; t = t->GetChildrenCount() > 0 ? &t->GetChild(0) : nullptr)
    {
        NetworkView* found = nullptr;
        for (int i = 0; i < t->GetGameObject().GetComponentCount(); ++i)
            if (t->GetGameObject().GetComponentClassIDAtIndex(i) == CLASS_ID(NetworkView))
                found = static_cast<NetworkView*>(&t->GetGameObject().GetComponentAtIndex(i));
        // An object with no view adds a null, so the positions still line up with the names and
        // the check in the loop below names the object concerned.
        views.push_back(found);
    }
    const char* names[] = {"Ship(Clone)", "Turret", "Barrel"};
    // Has to hold before the loop, which indexes the views, the names and the stored descriptions
    // with the same i.
    ASSERT_EQ(views.size(), parameters.views.size());
    for (size_t i = 0; i < parameters.views.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        NetworkView* view = views[i];
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetViewID(), parameters.views[i]);
        EXPECT_EQ(view->GetEnabled(), NetworkPrefabViews()[i].view.enabled);
        EXPECT_STREQ(view->GetGameObject().GetName(), names[i]);
        EXPECT_EQ(view->GetStateSynchronization(), NetworkPrefabViews()[i].view.stateSynchronization);
        ASSERT_NE(view->GetObserved(), nullptr);
        EXPECT_EQ(view->GetObserved()->GetClassID(), NetworkPrefabViews()[i].observedClassID);
        // Shows that the reference was moved to the clone. A view still observing the prefab's
        // component would pass the class check above but fail here.
        EXPECT_EQ(view->GetObserved()->GetGameObjectPtr(), &view->GetGameObject());
    }

    SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
    // The clone and the loaded prefab are separate hierarchies, so each is destroyed by itself,
    // and the manager goes last.
    DestroyObjectHighLevel(&clone);
    DestroyObjectHighLevel(prefabFile[kNetworkPrefabRoot]);
    DestroySingleObject(manager);
}

// The network manager's stored settings in every file form, the reverse
// prefab map its waking builds, and the settings reaching the session.
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Manager/Fixtures/NetworkViewFixtures.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <set>
#include <string>

namespace
{
class NetworkManagerTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp and cleared after the base TearDown, so that it holds
        // throughout both and does not reach the next test.
        s_Unregistered = {149};
        ManagerTest::SetUp();
        AddObjectModelClasses({&RegisterClass_NetworkManager});
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        s_Unregistered.clear();
    }
    // Goes through a real file: the settings are written as object 1 in the given form and then
    // loaded from disk. The caller destroys the result.
    NetworkManager* Load(const StoredNetworkManager& stored, bool bigEndian, bool typeTrees)
    {
        ManagerFileFixture fixture(bigEndian, typeTrees);
        fixture.AddNetworkManager(1, stored);
        return LoadObject<NetworkManager>(WriteFile(fixture), 1);
    }
};

// Both settings differ from the defaults 0 and 15, so a field that is not read shows up. 30.5 has
// an exact float form and can be compared with ==. Of the three prefabs two have references, 40
// and 41, and the last a null one.
StoredNetworkManager ChangedSettings()
{
    StoredNetworkManager stored;
    stored.debugLevel = 2;
    stored.sendrate = 30.5f;
    stored.assetToPrefab = {{{0x11111111u, 2, 3, 4}, 0, 40}, {{0xAu, 0xB, 0xC, 0xD}, 0, 41}, {{5, 6, 7, 8}, 0, 0}};
    return stored;
}
} // namespace

TEST_F(NetworkManagerTest, StoredSettingsReadInEveryFileForm)
{
    const struct
    {
        // The four pairs cover both byte orders, each with and without type trees in the file.
        bool bigEndian, typeTrees;
    } forms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto& form : forms)
        for (bool changed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees << " changed " << changed);
            const StoredNetworkManager stored = changed ? ChangedSettings() : StoredNetworkManager{};
            // Starts before the load, so that a warning given while reading fails the test as
            // well.
            LogCapture log;
            NetworkManager* manager = Load(stored, form.bigEndian, form.typeTrees);
            ASSERT_NE(manager, nullptr);
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_EQ(manager->GetDebugLevel(), stored.debugLevel);
            EXPECT_EQ(manager->GetSendRate(), stored.sendrate);
            // The session runs with what was read.
            EXPECT_EQ(manager->GetSession().GetDebugLevel(), stored.debugLevel);
            EXPECT_EQ(manager->GetSession().GetSendRate(), stored.sendrate);
            // The equal size together with the lookups below shows that the map holds the stored
            // entries and nothing else.
            ASSERT_EQ(manager->GetAssetToPrefab().size(), stored.assetToPrefab.size());
            std::set<int> instanceIDs;
            for (const StoredNetworkPrefab& prefab : stored.assetToPrefab)
            {
                NetworkAssetGUID key;
                key.guid = GUID(prefab.guid[0], prefab.guid[1], prefab.guid[2], prefab.guid[3]);
                auto found = manager->GetAssetToPrefab().find(key);
                ASSERT_NE(found, manager->GetAssetToPrefab().end()) << prefab.guid[0];
                const int instanceID = found->second.GetInstanceID();
                // A reference into the file is remapped to an instance ID; a null one stays null.
                EXPECT_EQ(instanceID == 0, prefab.pathID == 0) << prefab.guid[0];
                if (instanceID != 0)
                {
                    // The insertion fails on an ID already seen, so the references 40 and 41 must
                    // not end up as the same object.
                    EXPECT_TRUE(instanceIDs.insert(instanceID).second);
                    // The way back from instance ID to GUID is built on waking; it is checked only
                    // for real references, since a null one has no object to start from.
                    const GUID* reverse = manager->FindPrefabGUID(instanceID);
                    ASSERT_NE(reverse, nullptr);
                    EXPECT_EQ(*reverse, key.guid);
                }
            }
            // An ID that is not in the map gives a null pointer, so callers have to test the
            // result.
            EXPECT_EQ(manager->FindPrefabGUID(123456), nullptr);
            DestroySingleObject(manager);
        }
}

TEST_F(NetworkManagerTest, ResetPutsTheDefaultsBack)
{
    NetworkManager* manager = Load(ChangedSettings(), false, true);
    ASSERT_NE(manager, nullptr);
    ASSERT_FALSE(manager->GetAssetToPrefab().empty());
    // Read before Reset, which empties the map it comes from.
    const int prefab = manager->GetAssetToPrefab().begin()->second.GetInstanceID();
    manager->Reset();
    EXPECT_EQ(manager->GetDebugLevel(), 0);
    EXPECT_EQ(manager->GetSendRate(), 15.0f);
    // Reset has to reach the session too, which keeps its own copy of both settings.
    EXPECT_EQ(manager->GetSession().GetDebugLevel(), 0);
    EXPECT_EQ(manager->GetSession().GetSendRate(), 15.0f);
    EXPECT_TRUE(manager->GetAssetToPrefab().empty());
    // The reverse map must be emptied together with the forward one, or it would still give a GUID
    // for a prefab no longer registered.
    EXPECT_EQ(manager->FindPrefabGUID(prefab), nullptr);
    DestroySingleObject(manager);
}

TEST_F(NetworkManagerTest, StoredViewsReadInEveryFileFormWithTheObservedReferenceRemapped)
{
    AddObjectModelClasses({&RegisterClass_NetworkView});
    // The first view observes object 2 of the file, which is the second view, and has the scene ID
    // 7. The second observes nothing and has the allocated ID 123456. So both kinds of ID and both
    // a set and a null reference are read.
    const std::vector<StoredNetworkView> stored = {
        {true, kNetworkSyncUnreliable, 2, 7, 1},
        {false, kNetworkSyncOff, 0, 123456, 0},
    };
    const struct
    {
        bool bigEndian, typeTrees;
    } forms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    int file = 0;
    for (const auto& form : forms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        SerializeByteArray bytes;
        WriteSerializedFile(MakeNetworkViewFile(stored, form.bigEndian, form.typeTrees), bytes);
        // The counter gives each form its own path, "views0" to "views3", so a load cannot be
        // answered from a file read in an earlier round.
        const std::string path = folder.PathOf("views" + std::to_string(file++));
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        LogCapture log;
        // Only object 1 is loaded by name; the second view is reached through the reference in the
        // first.
        NetworkView* first = LoadObject<NetworkView>(path, 1);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->GetEnabled());
        EXPECT_EQ(first->GetStateSynchronization(), kNetworkSyncUnreliable);
        EXPECT_EQ(first->GetViewID(), NetworkViewID::SceneID(7));
        // The observed reference leads to the file's second object.
        Velka::Component* observed = first->GetObserved();
        ASSERT_NE(observed, nullptr);
        EXPECT_EQ(observed->GetInstanceID(), GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 2));
        // Checked before the cast below, which does not test the type itself.
        ASSERT_TRUE(observed->IsDerivedFrom(CLASS_ID(NetworkView)));
        auto* second = static_cast<NetworkView*>(observed);
        EXPECT_FALSE(second->GetEnabled());
        EXPECT_EQ(second->GetStateSynchronization(), kNetworkSyncOff);
        EXPECT_EQ(second->GetViewID(), NetworkViewID::AllocatedID(123456));
        // Without a set reference GetObserved falls back to the game object's Transform; there is
        // none here either, so the result is null.
        EXPECT_EQ(second->GetObserved(), nullptr);
        EXPECT_TRUE(log.Messages().empty());
        // Destroying the first view does not take the observed one with it, so both are destroyed
        // before the next form is loaded.
        DestroySingleObject(first);
        DestroySingleObject(second);
    }
}

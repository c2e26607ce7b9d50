// View-ID batches and network instantiation on loopback: a client manager
// asks a test-peer server for batches ahead of need; a server manager
// creates a registered prefab for a test peer with the peer's view IDs in
// depth-first order and destroys it on the peer's word, and sends its own
// instantiations to the peer.
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

#include <string>
#include <vector>

namespace
{
// What a test peer's kit handed to its internal-RPC functions.
struct InternalArrival
{
    // All four internal RPCs end in the same capture function, so the name is what tells them
    // apart.
    std::string name;
    std::vector<uint8_t> payload;
    // The exact length in bits; payload holds the same data rounded up to whole bytes.
    uint32_t bits;
};
// At file scope because the kit takes a plain function, which has no fixture to write to. It
// outlives a test, so SetUp empties it.
std::vector<InternalArrival> s_Internal;

// Copies the name and the bytes out, because the tests look at them only after this call has
// returned.
void CaptureInternal(RakNet::RPCParameters* parameters)
{
    // A message need not end on a byte boundary, so the length is rounded up: 17 bits give (17 +
    // 7) / 8 = 3 bytes.
    s_Internal.push_back({parameters->functionName,
                          std::vector<uint8_t>(parameters->input, parameters->input + (parameters->numberOfBitsOfData + 7) / 8),
                          parameters->numberOfBitsOfData});
}

// Counts over the whole test so far. The tests wait for exactly 1, so a message sent twice can be
// noticed too.
size_t CountInternal(const std::string& name)
{
    size_t count = 0;
    for (const InternalArrival& a : s_Internal)
        count += a.name == name;
    return count;
}

// What JoinServer sends once its connection is accepted; the server answers it with
// kMsgServerInit.
const std::vector<uint8_t> kBatchClientInit = {131, 0, 0, 0, 1};
// Used both as the key in the registered prefab map and in the instantiations the peer writes, so
// the two match unless a test changes a word.
constexpr uint32_t kPrefabGUID[4] = {0x1234, 0x5678, 0x9ABC, 0xDEF0};

// Compares whole messages, not parts of them, so an expected text must be complete to the last
// full stop.
bool Logged(const LogCapture& log, const std::string& text)
{
    for (const LogCapture::Entry& e : log.Entries())
        if (e.message == text)
            return true;
    return false;
}

// One manager under test and one test peer share the process and the thread. Neither side moves on
// by itself: packets are handled only while a test is inside Pump.
class NetworkInstantiationTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_NetworkManager, &RegisterClass_NetworkView});
        s_Internal.clear();
        // No file load brings this manager up, so Reset and AwakeFromLoad are called by hand, in
        // that order, before anything uses it.
        manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Set before a test calls InitializeServer or Connect, so that the session's socket is
        // bound to loopback from the start.
        manager->GetSession().SetBindAddress("127.0.0.1");
        SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
        // Registered before any connection exists, so that not even the first RPC from the manager
        // can arrive without a receiver.
        for (const char* name : {kRPCRequestViewIDBatch, kRPCReceiveViewIDBatch, kRPCNetworkInstantiate, kRPCNetworkDestroy})
            peer.Peer().RegisterAsRemoteProcedureCall(name, &CaptureInternal);
    }
    void TearDown() override
    {
        // The context slot is emptied first; otherwise it would still point at the manager after
        // its destruction.
        SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
        DestroySingleObject(manager);
        SceneTest::TearDown();
    }
    template<class Condition>
    bool Pump(Condition condition)
    {
        // Both ends take a step before each look at the condition, so it judges what that round
        // brought. The condition runs many times and must bear being repeated.
        return WaitUntil([&] {
            manager->NetworkUpdate();
            peer.Update();
            return condition();
        });
    }
    // A game object with a Transform and a view that does not synchronise.
    GameObject* NewNetworked(const char* name, GameObject* parent)
    {
        GameObject* go = NewGameObject(name);
        Add(*go, CLASS_ID(Transform));
        // A new view starts with reliable delta compression and falls back to the Transform as its
        // observed component, so synchronisation has to be switched off explicitly.
        Add<NetworkView>(*go, CLASS_ID(NetworkView))->SetStateSynchronization(kNetworkSyncOff);
        if (parent != nullptr)
            Attach(*go, *parent);
        // The parent link goes through the Transforms, which is why the Transform is added before
        // Attach.
        return go;
    }
    // "Ship" with a Rigidbody and a view, its child "Turret" with a view and
    // the turret's child "Barrel" with a view; "Hold" (no view) beside the turret.
    GameObject* RegisterShipPrefab()
    {
        // Four objects but three views: an instantiation of this prefab has to bring exactly three
        // IDs, for Ship, Turret and Barrel in that order. Hold takes none, which shows that
        // objects without a view are passed over.
        GameObject* ship = NewNetworked("Ship", nullptr);
        Add(*ship, CLASS_ID(Rigidbody));
        GameObject* turret = NewNetworked("Turret", ship);
        NewNetworked("Barrel", turret);
        GameObject* hold = NewGameObject("Hold");
        Add(*hold, CLASS_ID(Transform));
        Attach(*hold, *ship);
        NetworkManager::AssetToPrefab map;
        NetworkAssetGUID key;
        key.guid = GUID(kPrefabGUID[0], kPrefabGUID[1], kPrefabGUID[2], kPrefabGUID[3]);
        // The map points at the live scene object, which therefore serves as the prefab. An object
        // that is not in the map is refused by Instantiate, as the "Stranger" of the last test
        // shows.
        map[key] = PPtr<Velka::GameObject>(ship);
        manager->SetAssetToPrefab(map);
        return ship;
    }
    // Needs a running server, since the port is read from its session. It returns false when the
    // connection cannot be started, is not accepted or gets no init answer; server is written only
    // after the acceptance.
    bool JoinServer(RakNet::SystemAddress& server)
    {
        TestLegacyGamePeer::Received accepted, init;
        if (!peer.ConnectTo(static_cast<uint16_t>(manager->GetSession().GetLocalPort())) ||
            !Pump([&] { return peer.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }))
            return false;
        // The address the acceptance came from is the one the tests direct their RPCs to.
        server = accepted.sender;
        peer.Send(kBatchClientInit, accepted.sender);
        // An accepted connection is not yet a joined player; the tests go on only when the server
        // has answered the client init.
        return Pump([&] { return peer.Take(kMsgServerInit, init); });
    }
    // Collects the view IDs in the order in which instantiation hands them out: an object before
    // its children, and children in their index order. It uses its own stack instead of recursion.
    // Each object visited must have a Transform.
    static std::vector<NetworkViewID> ViewIDsUnder(GameObject& root)
    {
        std::vector<NetworkViewID> ids;
        std::vector<Transform*> pending = {root.QueryComponentTransform()};
        while (!pending.empty())
        {
            Transform* t = pending.back();
            pending.pop_back();
            GameObject& go = t->GetGameObject();
            for (int i = 0; i < go.GetComponentCount(); ++i)
                if (go.GetComponentClassIDAtIndex(i) == CLASS_ID(NetworkView))
                    ids.push_back(static_cast<NetworkView&>(go.GetComponentAtIndex(i)).GetViewID());
            // Children are pushed last to first so that the first one is popped next. For Ship
            // this pushes Hold, then Turret; Turret is popped and pushes Barrel, so the visit runs
            // Ship, Turret, Barrel, Hold.
            for (int i = t->GetChildrenCount() - 1; i >= 0; --i)
                pending.push_back(&t->GetChild(i));
        }
        return ids;
    }

    NetworkManager* manager = nullptr;
    // A member and not a static, so each test starts with a fresh peer that has no connections.
    TestLegacyGamePeer peer;
};
} // namespace

// The roles are turned round here: the manager is the client, and the test peer plays the server
// by writing the server's messages itself.
TEST_F(NetworkInstantiationTest, AClientAsksForABatchBeforeItRunsShortAndRefusesForgedOnes)
{
    // A result of 0 only means that the attempt has begun. The connection itself comes about
    // during the Pump calls below.
    ASSERT_EQ(manager->GetSession().Connect("127.0.0.1", peer.Address().port, 0, ""), 0);
    TestLegacyGamePeer::Received request;
    // The sender of this request is the manager as the peer sees it, and so the target of all that
    // the peer sends later.
    ASSERT_TRUE(Pump([&] { return peer.Take(kMsgClientInit, request); }));
    RakNet::BitStream init;
    // A minimum of 100 with batches of 50: two batches.
    WriteServerInit(init, ServerInitMessage{0, 1, 50, {1, 2}});
    peer.Send(std::vector<uint8_t>(init.GetData(), init.GetData() + init.GetNumberOfBytesUsed()), request.sender);
    ASSERT_TRUE(Pump([&] { return manager->GetSession().IsClient(); }));

    // Batch n starts at n * 50, so batches 1 and 2 cover the IDs 50 to 149 and the first one
    // handed out is 50.
    EXPECT_EQ(manager->AllocateViewID(), NetworkViewID::AllocatedID(50));
    // The first call found the full 100 and asked for nothing, although it left only 99. The
    // shortage is noticed by the next call.
    EXPECT_EQ(manager->GetSession().GetAllocator().GetPendingRequests(), 0u);
    // 99 left: one batch is asked for, and an ID still comes at once.
    EXPECT_EQ(manager->AllocateViewID(), NetworkViewID::AllocatedID(51));
    EXPECT_EQ(manager->GetSession().GetAllocator().GetPendingRequests(), 1u);
    ASSERT_TRUE(Pump([&] { return CountInternal(kRPCRequestViewIDBatch) == 1; }));

    RakNet::BitStream batch;
    WriteViewIDBatch(batch, 7);
    ASSERT_TRUE(peer.Peer().RPC(kRPCReceiveViewIDBatch, &batch, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, request.sender, false,
                                nullptr));
    // The arrival of a batch settles the open request; without that the client would go on
    // counting on IDs it already has.
    ASSERT_TRUE(Pump([&] { return manager->GetSession().GetAllocator().GetPendingRequests() == 0; }));
    const auto& ranges = manager->GetSession().GetAllocator().GetAvailable();
    ASSERT_FALSE(ranges.empty());
    // Batch 7 starts at 7 * 50 = 350 and holds 350 to 399. It is listed behind what was left of
    // the first two batches.
    EXPECT_EQ(ranges.back().first, 350u);
    EXPECT_EQ(ranges.back().count, 50u);

    // A batch whose IDs the encoding cannot carry is refused.
    LogCapture log;
    RakNet::BitStream forged;
    // The integer division picks the batch around the highest ID: it starts no higher than
    // kMaxAllocatedID and runs up to it or beyond, so a look at the start alone would not show the
    // problem.
    WriteViewIDBatch(forged, NetworkViewID::kMaxAllocatedID / 50);
    ASSERT_TRUE(peer.Peer().RPC(kRPCReceiveViewIDBatch, &forged, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, request.sender, false,
                                nullptr));
    // A refusal sends nothing back, so the log entry is the sign that the RPC has been handled.
    // Checking the ranges before it would prove nothing.
    ASSERT_TRUE(Pump([&] { return Logged(log, "Failed receiving RPC batch index"); }));
    EXPECT_EQ(manager->GetSession().GetAllocator().GetAvailable().back().first, 350u);
}

TEST_F(NetworkInstantiationTest, APeersInstantiationCreatesACloneWithItsIDsDepthFirstAndItsDestroyRemovesIt)
{
    GameObject* ship = RegisterShipPrefab();
    // The server has to run before JoinServer, which asks the session for its port.
    ASSERT_EQ(manager->GetSession().InitializeServer(4, 0), 0);
    RakNet::SystemAddress server;
    ASSERT_TRUE(JoinServer(server));

    InstantiateParameters parameters;
    std::copy(kPrefabGUID, kPrefabGUID + 4, parameters.prefab);
    parameters.position = Vector3f(10, 0, -2);
    // The sender chooses the IDs. In depth-first order 50 goes to Ship, 51 to Turret and 52 to
    // Barrel.
    parameters.views = {NetworkViewID::AllocatedID(50), NetworkViewID::AllocatedID(51), NetworkViewID::AllocatedID(52)};
    RakNet::BitStream stream;
    ASSERT_TRUE(WriteInstantiate(stream, parameters));
    // This RPC carries a timestamp; the other calls in these tests pass null and go out without
    // one.
    const RakNet::RakNetTime now = RakNet::GetTime();
    ASSERT_TRUE(peer.Peer().RPC(kRPCNetworkInstantiate, &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, &now));
    NetworkView* root = nullptr;
    // The assignment inside the condition keeps the view that ended the wait. ID 50 is the first
    // in the list, so this view sits on the root of the clone.
    ASSERT_TRUE(Pump([&] { return (root = manager->FindView(NetworkViewID::AllocatedID(50))) != nullptr; }));
    GameObject& clone = root->GetGameObject();
    // The prefab is itself a live object in the scene, so it has to be ruled out that its own view
    // was merely given the new ID.
    EXPECT_NE(&clone, ship);
    EXPECT_STREQ(clone.GetName(), "Ship(Clone)");
    EXPECT_EQ(clone.QueryComponentTransform()->GetPosition(), Vector3f(10, 0, -2));
    EXPECT_EQ(ViewIDsUnder(clone), parameters.views);
    // The server keeps it for players who join later.
    ASSERT_EQ(manager->GetBufferedRPCs().size(), 1u);
    EXPECT_EQ(manager->GetBufferedRPCs()[0].name, kRPCNetworkInstantiate);

    RakNet::BitStream destroy;
    // The message names the root's view only. The children go with their object, which is why 51
    // and 52 are looked up afterwards.
    ASSERT_TRUE(WriteDestroy(destroy, NetworkViewID::AllocatedID(50)));
    ASSERT_TRUE(peer.Peer().RPC(kRPCNetworkDestroy, &destroy, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, nullptr));
    ASSERT_TRUE(Pump([&] { return manager->FindView(NetworkViewID::AllocatedID(50)) == nullptr; }));
    EXPECT_EQ(manager->FindView(NetworkViewID::AllocatedID(51)), nullptr);
    EXPECT_EQ(manager->FindView(NetworkViewID::AllocatedID(52)), nullptr);
}

TEST_F(NetworkInstantiationTest, ArrivingInstantiationsAreCheckedAgainstTheRegisteredPrefab)
{
    RegisterShipPrefab();
    ASSERT_EQ(manager->GetSession().InitializeServer(4, 0), 0);
    RakNet::SystemAddress server;
    ASSERT_TRUE(JoinServer(server));
    LogCapture log;
    struct Case
    {
        const char* what;
        // Replaces the first word of the GUID only; one differing word is enough to miss the map.
        uint32_t guidFirst;
        uint8_t componentIndex;
        // How many view IDs the message brings; the prefab needs three.
        size_t views;
        const char* error;
    };
    // Each case breaks one thing and keeps the rest valid. A component index of 255 is what an
    // instantiation of a whole game object carries, while 40 lies far beyond the three components
    // of Ship.
    const Case cases[] = {
        {"unknown asset", 0x9999, 255, 3,
         "Network.Instantiate on the receiving client failed because the asset couldn't be found in the project"},
        {"component index", kPrefabGUID[0], 40, 3, "Network.Instantiate component index is out of bounds."},
        {"too few IDs", kPrefabGUID[0], 255, 2, "Network.Instantiate received non-matching number of view id's as contained in prefab"},
    };
    // Runs on across the cases (100 to 102, 103 to 105, then 106 and 107), so no case can fail
    // because an earlier one used its IDs.
    uint32_t nextID = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstantiateParameters parameters;
        std::copy(kPrefabGUID, kPrefabGUID + 4, parameters.prefab);
        parameters.prefab[0] = c.guidFirst;
        parameters.componentIndex = c.componentIndex;
        for (size_t i = 0; i < c.views; ++i)
            parameters.views.push_back(NetworkViewID::AllocatedID(nextID++));
        RakNet::BitStream stream;
        ASSERT_TRUE(WriteInstantiate(stream, parameters));
        ASSERT_TRUE(
            peer.Peer().RPC(kRPCNetworkInstantiate, &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, nullptr));
        // One log capture spans all the cases, so each needs a text of its own: a repeated one
        // would be found at once from the earlier case.
        ASSERT_TRUE(Pump([&] { return Logged(log, c.error); }));
    }
}

TEST_F(NetworkInstantiationTest, AServersOwnInstantiationReachesThePeerWithIDsFromItsBatch)
{
    GameObject* ship = RegisterShipPrefab();
    LogCapture log;
    // No session has been started yet, so nothing may be created, not even locally.
    EXPECT_EQ(manager->Instantiate(*ship, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    EXPECT_TRUE(Logged(log, "Failed Network.Instantiate because we are not connected."));
    ASSERT_EQ(manager->GetSession().InitializeServer(4, 0), 0);
    RakNet::SystemAddress server;
    ASSERT_TRUE(JoinServer(server));

    // It has a view like the ship does and lacks only the entry in the prefab map, so that alone
    // is what gets it refused.
    GameObject* stranger = NewNetworked("Stranger", nullptr);
    EXPECT_EQ(manager->Instantiate(*stranger, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), 0), nullptr);
    EXPECT_TRUE(Logged(log, "The object Stranger must be a prefab in the project view."));

    Object* clone = manager->Instantiate(*ship, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0);
    ASSERT_NE(clone, nullptr);
    // The server's own IDs start at 1, and the two refused calls above have used none of them up.
    const std::vector<NetworkViewID> expected = {NetworkViewID::AllocatedID(1), NetworkViewID::AllocatedID(2),
                                                 NetworkViewID::AllocatedID(3)};
    EXPECT_EQ(ViewIDsUnder(*static_cast<GameObject*>(clone)), expected);
    ASSERT_TRUE(Pump([&] { return CountInternal(kRPCNetworkInstantiate) == 1; }));
    // The last argument tells the stream not to copy: it reads the captured bytes in place, so the
    // entry in s_Internal must stay as long as the stream is read.
    RakNet::BitStream arrived(s_Internal.back().payload.data(), s_Internal.back().payload.size(), false);
    InstantiateParameters parameters;
    ASSERT_TRUE(ReadInstantiate(arrived, parameters));
    EXPECT_EQ(parameters.views, expected);
    EXPECT_EQ(parameters.position, Vector3f(1, 2, 3));
    // A game object was passed and not one of its components, which is sent as 255.
    EXPECT_EQ(parameters.componentIndex, 255);
    EXPECT_EQ(parameters.prefab[3], kPrefabGUID[3]);

    // Its own destroy goes to the peer.
    manager->Destroy(NetworkViewID::AllocatedID(1));
    // Checked without a Pump: the local clone is gone when Destroy returns, including Barrel with
    // ID 3. Only the peer's copy of the message needs the wait below.
    EXPECT_EQ(manager->FindView(NetworkViewID::AllocatedID(3)), nullptr);
    ASSERT_TRUE(Pump([&] { return CountInternal(kRPCNetworkDestroy) == 1; }));
}

// RPC routing on loopback: a server manager with one view and test peers as
// its clients. Arrived script RPCs reach the installed invocation with their
// sender, are relayed by mode, kept for late joiners when buffered and
// forwarded to one target; names never declared reach nothing.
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

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// One script RPC as the installed hook saw it. Sender 0 stands for the server itself, and players
// count from 1 in the order they joined.
struct Call
{
    std::string name;
    int32_t sender;
    int32_t argument;
};
// Kept at file scope because the hook is a free function that gets no pointer to the fixture.
// SetUp empties it, so within one test the entries add up from step to step.
std::vector<Call> s_Invoked;

// Takes the place of running a script. The stream it gets stands at the first argument, and the
// tests write exactly one int32 there.
bool RecordInvocation(Velka::GameObject&, const char* name, RakNet::BitStream& arguments, int32_t sender, double, const NetworkViewID&)
{
    int32_t value = 0;
    arguments.Read(value);
    s_Invoked.push_back({name, sender, value});
    return true;
}

// What a test peer's kit handed to its "Greet" function.
struct Arrival
{
    // Serves only as an identity to compare in ArrivalsAt. The peers are locals of a test, so the
    // pointer must not be followed after that test ends.
    RakNet::RakPeerInterface* peer;
    RPCEnvelope envelope;
    int32_t argument;
};
std::vector<Arrival> s_Arrivals;

// The kit calls this as a plain function, so it finds out which peer received the RPC from the
// recipient in the parameters.
void CaptureGreet(RakNet::RPCParameters* parameters)
{
    // The size comes in bits and is rounded up to whole bytes: 33 bits give (33 + 7) / 8 = 5
    // bytes. The false makes the stream read the kit's buffer without copying it, so everything
    // needed has to be read out before the callback returns.
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    Arrival arrival{parameters->recipient, {}, 0};
    // Envelope first, then the argument, in the order SendRPC writes them. The result is not
    // looked at, so each delivery counts as an arrival whatever its envelope holds.
    ReadRPCEnvelope(stream, arrival.envelope);
    stream.Read(arrival.argument);
    s_Arrivals.push_back(arrival);
}

// Counts over the whole test, since nothing clears the arrivals between steps. Conditions
// therefore wait for running totals, such as 2 after a second RPC, and not for the number of new
// ones.
size_t ArrivalsAt(TestLegacyGamePeer& peer)
{
    size_t count = 0;
    for (const Arrival& a : s_Arrivals)
        count += a.peer == &peer.Peer();
    return count;
}

const std::vector<uint8_t> kRPCClientInit = {131, 0, 0, 0, 1};

// Holds a running server on loopback with a single view, scene ID 1 in group 0, and "Greet" as its
// one declared RPC name. Tests add players with Join, send with SendRPC or the view, and let both
// sides work through Pump.
class NetworkRPCTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_NetworkManager, &RegisterClass_NetworkView});
        s_Invoked.clear();
        s_Arrivals.clear();
        NetworkRPCHooks hooks;
        hooks.invoke = &RecordInvocation;
        SetNetworkRPCHooks(hooks);
        // The manager is produced, reset and awakened before its session is touched. The test owns
        // it, and TearDown destroys it.
        manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->GetSession().SetBindAddress("127.0.0.1");
        // A view belongs to the manager in the context, so this has to come before the view is
        // made.
        SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
        GameObject* go = NewGameObject("target");
        Add(*go, CLASS_ID(Transform));
        view = Add<NetworkView>(*go, CLASS_ID(NetworkView));
        // With state synchronisation off, the view adds no state updates to the traffic the tests
        // wait for.
        view->SetStateSynchronization(kNetworkSyncOff);
        view->SetViewID(NetworkViewID::SceneID(1));
        manager->RegisterRPCName("Greet");
        // Port 0 leaves the choice of a free port to the system, so tests can run beside each
        // other. Join asks the session which port it got.
        ASSERT_EQ(manager->GetSession().InitializeServer(4, 0), 0);
    }
    void TearDown() override
    {
        SetNetworkRPCHooks({});
        // Cleared before the manager goes, so that the context never points to a destroyed
        // manager.
        SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
        DestroySingleObject(manager);
        SceneTest::TearDown();
    }
    // Repeats one round until the condition holds or WaitUntil gives up: a manager frame, an
    // update of each listed peer, then the condition, which thus sees what the round brought. A
    // peer that is not listed is not updated and takes in nothing meanwhile.
    template<class Condition>
    bool Pump(std::initializer_list<LegacyTestService*> peers, Condition condition)
    {
        return WaitUntil([&] {
            manager->NetworkUpdate();
            for (LegacyTestService* peer : peers)
                peer->Update();
            return condition();
        });
    }
    // Brings a peer to the state of a full player and hands back the server's address, which
    // SendRPC needs. The order of the calls decides the player numbers: the first peer to join is
    // player 1, the second is player 2.
    bool Join(TestLegacyGamePeer& peer, RakNet::SystemAddress& server)
    {
        // Registered before connecting, because buffered RPCs may follow right after the join and
        // need a function to land in.
        peer.Peer().RegisterAsRemoteProcedureCall("Greet", &CaptureGreet);
        TestLegacyGamePeer::Received accepted, init;
        if (!peer.ConnectTo(static_cast<uint16_t>(manager->GetSession().GetLocalPort())) ||
            !Pump({&peer}, [&] { return peer.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }))
            return false;
        server = accepted.sender;
        peer.Send(kRPCClientInit, accepted.sender);
        // Waiting for the answer matters: only then has the server taken the peer in as a player,
        // and an RPC sent now has a sender number.
        return Pump({&peer}, [&] { return peer.Take(kMsgServerInit, init); });
    }
    // The envelope goes ahead of the argument, as the receiving side reads them. Reliable ordered
    // sending on one channel keeps successive RPCs in sequence. True means only that the kit
    // accepted the call, so callers still pump until its effect shows.
    static bool SendRPC(TestLegacyGamePeer& peer, const RakNet::SystemAddress& server, const char* name, const RPCEnvelope& envelope,
                        int32_t argument)
    {
        RakNet::BitStream stream;
        WriteRPCEnvelope(stream, envelope);
        stream.Write(argument);
        const RakNet::RakNetTime now = RakNet::GetTime();
        return peer.Peer().RPC(name, &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, &now);
    }

    NetworkManager* manager = nullptr;
    NetworkView* view = nullptr;
};
} // namespace

TEST_F(NetworkRPCTest, ABufferedRPCIsInvokedRelayedAndReplayedToALateJoiner)
{
    TestLegacyGamePeer first, second, late;
    RakNet::SystemAddress server;
    ASSERT_TRUE(Join(first, server));
    ASSERT_TRUE(Join(second, server));

    // Mode 6: everyone, kept for later players.
    RPCEnvelope envelope;
    envelope.view = NetworkViewID::SceneID(1);
    envelope.mode = kRPCAllBuffered;
    ASSERT_TRUE(SendRPC(first, server, "Greet", envelope, 42));
    // Two effects are awaited, as they happen on different sides: the invocation on the server and
    // the relayed copy at the second peer.
    ASSERT_TRUE(Pump({&first, &second}, [&] { return !s_Invoked.empty() && ArrivalsAt(second) == 1; }));
    ASSERT_EQ(s_Invoked.size(), 1u);
    EXPECT_EQ(s_Invoked[0].name, "Greet");
    EXPECT_EQ(s_Invoked[0].sender, 1);
    EXPECT_EQ(s_Invoked[0].argument, 42);
    ASSERT_EQ(manager->GetBufferedRPCs().size(), 1u);
    EXPECT_EQ(manager->GetBufferedRPCs()[0].sender, 1);

    // Mode 1 goes to the others only, and is not kept.
    envelope.mode = kRPCOthers;
    ASSERT_TRUE(SendRPC(second, server, "Greet", envelope, 7));
    ASSERT_TRUE(Pump({&first, &second}, [&] { return ArrivalsAt(first) == 1; }));
    // The argument also shows that the sender was left out of the earlier relay. Had the 42 come
    // back to the first peer, its count would have been 1 already and the last argument would not
    // be 7.
    EXPECT_EQ(s_Arrivals.back().argument, 7);

    ASSERT_TRUE(Join(late, server));
    // This peer joined after both RPCs were sent, so what reaches it comes from the buffer.
    ASSERT_TRUE(Pump({&late}, [&] { return ArrivalsAt(late) == 1; }));
    EXPECT_EQ(s_Arrivals.back().argument, 42);
    // The replay carries the envelope as it was sent, with mode and view unchanged.
    EXPECT_EQ(s_Arrivals.back().envelope.mode, kRPCAllBuffered);
    EXPECT_EQ(s_Arrivals.back().envelope.view, NetworkViewID::SceneID(1));
    // Still only the 42: the second peer's own mode 1 RPC did not return to it.
    EXPECT_EQ(ArrivalsAt(second), 1u);
}

TEST_F(NetworkRPCTest, AOneTargetRPCIsForwardedWithTheRelayBitCleared)
{
    TestLegacyGamePeer from, to;
    RakNet::SystemAddress server;
    ASSERT_TRUE(Join(from, server));
    ASSERT_TRUE(Join(to, server));
    RPCEnvelope envelope;
    envelope.view = NetworkViewID::SceneID(1);
    envelope.mode = kRPCOneTarget;
    envelope.relay = true;
    // Player 2 is the peer that joined second.
    envelope.target = 2;
    ASSERT_TRUE(SendRPC(from, server, "Greet", envelope, -5));
    ASSERT_TRUE(Pump({&from, &to}, [&] { return ArrivalsAt(to) == 1; }));
    EXPECT_FALSE(s_Arrivals.back().envelope.relay);
    EXPECT_EQ(s_Arrivals.back().envelope.mode, kRPCOneTarget);
    EXPECT_EQ(s_Arrivals.back().argument, -5);
    // The server only passes it on.
    EXPECT_TRUE(s_Invoked.empty());

    LogCapture log;
    envelope.target = 9;
    // The send itself succeeds, because only the server knows that there is no player 9. The
    // refusal shows up in its log, so the log is what the pump waits for.
    ASSERT_TRUE(SendRPC(from, server, "Greet", envelope, 1));
    ASSERT_TRUE(Pump({&from, &to}, [&] {
        for (const LogCapture::Entry& e : log.Entries())
            if (e.message == "Couldn't relay RPC call 'Greet' because the player 9 is not connected")
                return true;
        return false;
    }));
}

TEST_F(NetworkRPCTest, UndeclaredNamesUnknownViewsAndDisabledGroupsReachNoScript)
{
    TestLegacyGamePeer peer;
    RakNet::SystemAddress server;
    ASSERT_TRUE(Join(peer, server));
    LogCapture log;
    // A refused RPC leaves no arrival to wait for. Each case waits for its exact message instead,
    // which proves that the server has dealt with the RPC before the final checks look for side
    // effects.
    auto logged = [&](const std::string& text) {
        for (const LogCapture::Entry& e : log.Entries())
            if (e.message == text)
                return true;
        return false;
    };
    RPCEnvelope envelope;
    envelope.view = NetworkViewID::SceneID(1);
    envelope.mode = kRPCServer;
    ASSERT_TRUE(SendRPC(peer, server, "Secret", envelope, 1));
    ASSERT_TRUE(Pump({&peer}, [&] { return logged("Unknown RPC Secret"); }));

    // The name is declared this time, but the fixture has only view 1.
    envelope.view = NetworkViewID::SceneID(2);
    ASSERT_TRUE(SendRPC(peer, server, "Greet", envelope, 2));
    ASSERT_TRUE(Pump({&peer}, [&] {
        return logged("Could't invoke RPC function 'Greet' because the networkView 'SceneID: 2 Level Prefix: 0' doesn't exist");
    }));

    manager->SetDebugLevel(1);
    view->SetGroup(4);
    // Name and view are both valid now. The RPC is refused because the view sits in group 4 and
    // the server no longer receives that group from player 1.
    manager->GetSession().SetReceivingEnabled(1, 4, false);
    envelope.view = NetworkViewID::SceneID(1);
    // A buffered mode lets the last check show that a refused RPC is not kept either.
    envelope.mode = kRPCAllBuffered;
    ASSERT_TRUE(SendRPC(peer, server, "Greet", envelope, 3));
    ASSERT_TRUE(Pump({&peer}, [&] { return logged("RPC Greet is ignored since the group of the network view is disabled."); }));
    EXPECT_TRUE(s_Invoked.empty());
    EXPECT_TRUE(manager->GetBufferedRPCs().empty());
}

TEST_F(NetworkRPCTest, RemoveRPCsMatchesByGroupViewAndSender)
{
    struct Entry
    {
        int32_t sender;
        uint32_t view;
        int group;
    };
    // Each pair of sender and view occurs once, so a buffered RPC can be traced back to its index.
    // Group 31 exercises the top bit of the mask.
    const Entry entries[] = {{1, 1, 0}, {1, 2, 0}, {2, 1, 3}, {2, 2, 31}};
    // Player -1 matches each sender, an unset view ID each view, and the mask has one bit per
    // group. An RPC goes only if all three match. Player 2, view 2 and bit 31 remove entry 3 alone
    // and keep {0, 1, 2}; the same with bit 3 removes nothing, since entry 3 is in group 31.
    const struct
    {
        int32_t player;
        NetworkViewID view;
        uint32_t mask;
        std::vector<int> kept; // indices into entries
    } cases[] = {
        {-1, NetworkViewID(), ~0u, {}},
        {1, NetworkViewID(), ~0u, {2, 3}},
        {-1, NetworkViewID::SceneID(1), ~0u, {1, 3}},
        {-1, NetworkViewID(), 1u << 3, {0, 1, 3}},
        {2, NetworkViewID::SceneID(2), 1u << 31, {0, 1, 2}},
        {2, NetworkViewID::SceneID(2), 1u << 3, {0, 1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " view " << c.view.ToString() << " mask " << c.mask);
        // Empties what the previous case left behind.
        manager->RemoveRPCs(-1, NetworkViewID(), ~0u);
        for (const Entry& e : entries)
        {
            RakNet::BitStream parameters;
            parameters.Write(e.sender * 100 + static_cast<int32_t>(e.view));
            manager->BufferRPC("R", e.sender, NetworkViewID::SceneID(e.view), e.group, parameters);
        }
        manager->RemoveRPCs(c.player, c.view, c.mask);
        // Built in the order of the buffer, so the comparison also checks that the remaining RPCs
        // keep their sequence.
        std::vector<int> kept;
        for (const BufferedRPC& rpc : manager->GetBufferedRPCs())
            for (size_t i = 0; i < std::size(entries); ++i)
                if (rpc.sender == entries[i].sender && rpc.view == NetworkViewID::SceneID(entries[i].view))
                    kept.push_back(static_cast<int>(i));
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(NetworkRPCTest, AFullBufferKeepsNothingMoreAndSaysSoOncePerSender)
{
    LogCapture log;
    RakNet::BitStream parameters;
    parameters.Write(int32_t{1});
    // Sender 1 loses three RPCs here and sender 2 loses one below: four lost, but two errors.
    for (size_t i = 0; i < NetworkManager::kMaxBufferedRPCs + 3; ++i)
        manager->BufferRPC("R", 1, NetworkViewID::SceneID(1), 0, parameters);
    manager->BufferRPC("R", 2, NetworkViewID::SceneID(1), 0, parameters);
    EXPECT_EQ(manager->GetBufferedRPCs().size(), NetworkManager::kMaxBufferedRPCs);
    // One error per sender, however many RPCs it loses.
    size_t errors = 0;
    for (const LogCapture::Entry& e : log.Entries())
        errors += e.message.find("The RPC buffer is full") != std::string::npos;
    EXPECT_EQ(errors, 2u);
    // Removing makes room again.
    manager->RemoveRPCs(1, NetworkViewID(), ~0u);
    manager->BufferRPC("R", 2, NetworkViewID::SceneID(1), 0, parameters);
    EXPECT_EQ(manager->GetBufferedRPCs().size(), 1u);
}

TEST_F(NetworkRPCTest, AViewsRPCReachesThePlayersByModeAndRunsHereForAll)
{
    TestLegacyGamePeer first, second;
    RakNet::SystemAddress server;
    ASSERT_TRUE(Join(first, server));
    ASSERT_TRUE(Join(second, server));
    // The returned stream lives to the end of the full call expression, long enough for the RPC
    // call that reads it.
    auto arguments = [](int32_t value) {
        auto stream = std::make_unique<RakNet::BitStream>();
        stream->Write(value);
        return stream;
    };

    ASSERT_TRUE(view->RPC("Greet", kRPCAll, *arguments(11)));
    // No frame has run yet: the local invocation happens inside the call, with the server as
    // sender 0.
    ASSERT_EQ(s_Invoked.size(), 1u);
    EXPECT_EQ(s_Invoked[0].sender, 0);
    EXPECT_EQ(s_Invoked[0].argument, 11);
    ASSERT_TRUE(Pump({&first, &second}, [&] { return ArrivalsAt(first) == 1 && ArrivalsAt(second) == 1; }));
    EXPECT_EQ(s_Arrivals.back().envelope.mode, kRPCAll);
    EXPECT_EQ(s_Arrivals.back().argument, 11);
    EXPECT_TRUE(manager->GetBufferedRPCs().empty());

    // One player only: the first hears the RPC after it, not this one.
    ASSERT_TRUE(view->RPCToPlayer("Greet", 2, *arguments(12)));
    ASSERT_TRUE(view->RPC("Greet", kRPCOthersBuffered, *arguments(13)));
    EXPECT_EQ(s_Invoked.size(), 1u);
    // Running totals again: the first peer has 11 and 13, the second has 11, 12 and 13.
    ASSERT_TRUE(Pump({&first, &second}, [&] { return ArrivalsAt(first) == 2 && ArrivalsAt(second) == 3; }));
    std::vector<int32_t> atFirst;
    for (const Arrival& a : s_Arrivals)
        if (a.peer == &first.Peer())
            atFirst.push_back(a.argument);
    EXPECT_EQ(atFirst, (std::vector<int32_t>{11, 13}));
    EXPECT_EQ(manager->GetBufferedRPCs().size(), 1u);

    LogCapture log;
    EXPECT_FALSE(view->RPCToPlayer("Greet", 9, *arguments(14)));
    EXPECT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries().at(0).message, "Can't send RPC function because the target is not connected to the server.");
    // A group this peer does not send stops the RPC before anything runs.
    manager->GetSession().SetSendingGlobal(0, false);
    // Mode all would also run here, yet the invocation count stays at 1: the check of the group
    // comes first.
    EXPECT_FALSE(view->RPC("Greet", kRPCAll, *arguments(15)));
    EXPECT_EQ(s_Invoked.size(), 1u);
}

TEST_F(NetworkRPCTest, AClientsRPCToAnotherPlayerAsksTheServerToRelay)
{
    // Ends the server session that SetUp started, so that the same manager can become a client
    // further down.
    manager->GetSession().Disconnect(0, true);
    LogCapture log;
    RakNet::BitStream arguments;
    arguments.Write(int32_t{21});
    EXPECT_FALSE(view->RPC("Greet", kRPCAll, arguments));
    EXPECT_EQ(log.Entries().at(0).message, "Can't send RPC function since no connection was started.");

    TestLegacyGamePeer host;
    host.Peer().RegisterAsRemoteProcedureCall("Greet", &CaptureGreet);
    ASSERT_EQ(manager->GetSession().Connect("127.0.0.1", host.Address().port, 0, ""), 0);
    TestLegacyGamePeer::Received request;
    ASSERT_TRUE(Pump({&host}, [&] { return host.Take(kMsgClientInit, request); }));
    RakNet::BitStream init;
    WriteServerInit(init, ServerInitMessage{0, 1, 50, {1, 2}});
    // The host is a bare peer and has to play the server by hand. The manager counts as a client
    // only after this answer to its client init.
    host.Send(std::vector<uint8_t>(init.GetData(), init.GetData() + init.GetNumberOfBytesUsed()), request.sender);
    ASSERT_TRUE(Pump({&host}, [&] { return manager->GetSession().IsClient(); }));

    // A client is connected to nobody but the server. An RPC for player 5 thus goes there with the
    // relay bit and the target set, while player 0 is the server and needs no relay.
    ASSERT_TRUE(view->RPCToPlayer("Greet", 5, arguments));
    ASSERT_TRUE(view->RPCToPlayer("Greet", 0, arguments));
    ASSERT_TRUE(Pump({&host}, [&] { return ArrivalsAt(host) == 2; }));
    EXPECT_TRUE(s_Arrivals[0].envelope.relay);
    EXPECT_EQ(s_Arrivals[0].envelope.target, 5);
    EXPECT_EQ(s_Arrivals[0].argument, 21);
    // The server itself is a direct connection.
    EXPECT_FALSE(s_Arrivals[1].envelope.relay);
    EXPECT_EQ(s_Arrivals[1].argument, 21);
}

TEST_F(NetworkRPCTest, ANameDeclaredOnALoadingThreadIsTakenUpByTheNextFrame)
{
    TestLegacyGamePeer peer;
    RakNet::SystemAddress server;
    ASSERT_TRUE(Join(peer, server));
    std::thread loading([] { RegisterNetworkRPCName("Shout"); });
    // Joined before the RPC is sent, so the name is certain to be declared by then. No frame has
    // run since, which leaves it to the updates inside Pump to take the name up before they handle
    // the RPC.
    loading.join();
    RPCEnvelope envelope;
    envelope.view = NetworkViewID::SceneID(1);
    envelope.mode = kRPCServer;
    ASSERT_TRUE(SendRPC(peer, server, "Shout", envelope, 77));
    ASSERT_TRUE(Pump({&peer}, [&] { return !s_Invoked.empty(); }));
    EXPECT_EQ(s_Invoked[0].name, "Shout");
    EXPECT_EQ(s_Invoked[0].argument, 77);
}

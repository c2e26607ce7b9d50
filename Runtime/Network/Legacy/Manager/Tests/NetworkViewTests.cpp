// Network views on loopback: a server manager synchronises a view's
// Transform to test peers (initial state, delta updates only on change,
// unreliable updates every tick, scopes), and a client manager takes the
// states a test-peer server sends. Ticks are driven by an injected clock
// that moves one send interval per frame.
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

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// The session reads this through the lambda set in SetUp, so session time moves only where Frame
// or a test adds to it. SetUp puts it back to zero for each test.
double s_Clock = 0.0;

// One decoded state packet. Scale starts at zero, not one, so a scale that was not read cannot
// pass for the (1, 1, 1) the first test expects.
struct DecodedTransform
{
    uint8_t number = 0;
    NetworkViewID view;
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 1};
    Vector3f scale{0, 0, 0};
    std::vector<uint8_t> state; // the record the next delta is read against
};

// Reads a 127/128 packet of a Transform view as the other side would:
// deltas (an initial state against zero) or, unreliable, values in full.
bool DecodeTransformState(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& previous, DecodedTransform& out, bool delta = true)
{
    RakNet::BitStream stream(bytes.data(), bytes.size(), false);
    StateHeader header;
    if (!ReadStateHeader(stream, header))
        return false;
    out.number = header.number;
    out.view = header.view;
    out.state.clear();
    // An initial state is packed against nothing, so the caller's previous record counts for
    // updates alone. That is why the tests can pass an empty record with kMsgStateInitial.
    const bool fromPrevious = header.number == kMsgStateUpdate;
    // The last argument makes the packer read; the pack lambda further down passes false to write.
    // When it reads deltas, the packer also fills out.state for the next call.
    StatePacker packer =
        delta ? StatePacker(stream, &out.state, fromPrevious ? previous.data() : nullptr, fromPrevious ? previous.size() : 0, true)
              : StatePacker(stream, true);
    // The order of these calls has to match the sender's: position, rotation, scale. IsOk then
    // answers for all three at once.
    packer.SerializeVector3(out.position);
    packer.SerializeQuaternion(out.rotation);
    packer.SerializeVector3(out.scale);
    return packer.IsOk();
}

std::vector<uint8_t> ToBytes(const RakNet::BitStream& stream)
{
    // Copies the used bytes, a partly filled last byte included, so the packet outlives the
    // stream.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Join sends these bytes once its connection is accepted, and waits for kMsgServerInit as the
// answer.
const std::vector<uint8_t> kViewClientInit = {131, 0, 0, 0, 1};

// Compares the whole text, so a changed word, quote or full stop in a log line fails the test that
// looks for it.
bool HasMessage(const LogCapture& log, const std::string& text)
{
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.message == text)
            return true;
    return false;
}

// Runs a real NetworkManager in the context slot against test peers in the same process. Manager
// and peers handle their packets only when a test drives them through Frame, Pump, Join or
// NextState.
class NetworkViewTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Both classes have to be registered before Produce below and before NewView can add a
        // view component.
        AddObjectModelClasses({&RegisterClass_NetworkManager, &RegisterClass_NetworkView});
        s_Clock = 0.0;
        manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->GetSession().SetBindAddress("127.0.0.1");
        manager->GetSession().SetRealtimeSource([] { return s_Clock; });
        // The slot is filled last, so whatever looks the manager up finds its address and clock
        // already set.
        SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
    }
    void TearDown() override
    {
        // The slot is emptied before the manager is destroyed, so the scene's own teardown cannot
        // fetch a dangling pointer from it.
        SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
        DestroySingleObject(manager);
        SceneTest::TearDown();
    }

    NetworkView* NewView(const char* name, const NetworkViewID& id, int synchronization)
    {
        GameObject* go = NewGameObject(name);
        Add(*go, CLASS_ID(Transform));
        auto* view = Add<NetworkView>(*go, CLASS_ID(NetworkView));
        view->SetStateSynchronization(synchronization);
        view->SetViewID(id);
        return view;
    }
    // One frame: the clock passes one send interval, so a tick is due.
    void Frame(std::initializer_list<LegacyTestService*> peers)
    {
        // 1/15 s is about 0.0667 s, so the clock moves about 0.0677 s. The extra millisecond keeps
        // rounding from leaving a frame just short of its interval.
        s_Clock += 1.0 / 15.0 + 0.001;
        // The manager goes first so its packets are under way before the peers read. One may still
        // arrive later, which is why the tests wait for packets instead of relying on this pass.
        manager->NetworkUpdate();
        for (LegacyTestService* peer : peers)
            peer->Update();
    }
    // Frames without a tick (the clock stands) until the condition holds.
    template<class Condition>
    bool Pump(std::initializer_list<LegacyTestService*> peers, Condition condition)
    {
        // Real time passes while s_Clock stands still, so a slow delivery makes the wait longer
        // without adding state updates. The condition is tested after both sides have run.
        return WaitUntil([&] {
            manager->NetworkUpdate();
            for (LegacyTestService* peer : peers)
                peer->Update();
            return condition();
        });
    }
    bool Join(TestLegacyGamePeer& peer)
    {
        // Joining takes two exchanges: the connection is accepted, then the init bytes are
        // answered. The manager must already run as a server, because its local port is the
        // target.
        TestLegacyGamePeer::Received accepted, init;
        if (!peer.ConnectTo(static_cast<uint16_t>(manager->GetSession().GetLocalPort())) ||
            !Pump({&peer}, [&] { return peer.Take(RakNet::kMsgConnectionRequestAccepted, accepted); }))
            return false;
        peer.Send(kViewClientInit, accepted.sender);
        return Pump({&peer}, [&] { return peer.Take(kMsgServerInit, init); });
    }
    // The next state packet the peer got, waiting for it while ticking.
    bool NextState(TestLegacyGamePeer& peer, DecodedTransform& out, const std::vector<uint8_t>& previous, uint8_t number, bool delta = true)
    {
        // Takes a packet by its message number and leaves s_Clock alone, so a Frame call must come
        // first to make the state due. A wait without result returns false before anything is
        // decoded.
        TestLegacyGamePeer::Received received;
        if (!WaitUntil([&] {
                manager->NetworkUpdate();
                peer.Update();
                return peer.Take(number, received);
            }))
            return false;
        return DecodeTransformState(received.bytes, previous, out, delta);
    }

    NetworkManager* manager = nullptr;
};
} // namespace

TEST_F(NetworkViewTest, AMovingTransformReachesAPeerAsDeltasAndAStillOneSendsNothing)
{
    // Port 0 lets the system pick a free port, so test runs do not collide; Join reads the real
    // one back.
    ASSERT_EQ(manager->GetSession().InitializeServer(4, 0), 0);
    NetworkView* view = NewView("mover", NetworkViewID::AllocatedID(1), kNetworkSyncReliableDelta);
    // An ID from the server's own batch makes the server its owner.
    EXPECT_EQ(view->GetOwnerAddress(), manager->GetSession().GetOwnAddress());
    Transform* transform = view->GetGameObject().QueryComponentTransform();
    transform->SetLocalPosition(Vector3f(1, 2, 3));

    TestLegacyGamePeer peer;
    ASSERT_TRUE(Join(peer));
    Frame({&peer});
    DecodedTransform initial;
    ASSERT_TRUE(NextState(peer, initial, {}, kMsgStateInitial));
    EXPECT_EQ(initial.view, NetworkViewID::AllocatedID(1));
    EXPECT_EQ(initial.position, Vector3f(1, 2, 3));
    EXPECT_EQ(initial.scale, Vector3f(1, 1, 1));

    // Each move arrives as a delta against the state before it.
    std::vector<uint8_t> previous = initial.state;
    // From (1, 2, 3) the first move changes x alone, the second y alone and the third all three,
    // so both partial and full position changes are decoded.
    const Vector3f moves[] = {{1.5f, 2, 3}, {1.5f, -4, 3}, {0, 0, 7.25f}};
    for (const Vector3f& move : moves)
    {
        transform->SetLocalPosition(move);
        Frame({&peer});
        DecodedTransform update;
        ASSERT_TRUE(NextState(peer, update, previous, kMsgStateUpdate));
        EXPECT_EQ(update.position, move);
        EXPECT_EQ(update.scale, Vector3f(1, 1, 1));
        // The record has to advance with each packet. Reading the third delta against the initial
        // state would mix in values from two moves earlier.
        previous = update.state;
    }

    // Standing still: ticks send nothing. The next move's update is the
    // first packet after it; reliable ordering means none came between.
    for (int i = 0; i < 10; ++i)
        Frame({&peer});
    // A unit quaternion: 0.36 + 0.64 = 1. Only the rotation changes here.
    transform->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    Frame({&peer});
    DecodedTransform turned;
    ASSERT_TRUE(NextState(peer, turned, previous, kMsgStateUpdate));
    EXPECT_EQ(turned.rotation, Quaternionf(0, 0.6f, 0, 0.8f));
    // The position did not change with the turn, so it has to come out as the last move left it,
    // with the help of the previous record.
    EXPECT_EQ(turned.position, Vector3f(0, 0, 7.25f));
    // NextState took the one update it waited for; a count of zero shows that the ten still frames
    // left no others queued.
    EXPECT_EQ(peer.CountOf(kMsgStateUpdate), 0u);
    EXPECT_EQ(peer.CountOf(kMsgStateInitial), 0u);
}

TEST_F(NetworkViewTest, AnUnreliableViewSendsEveryTickAndAnOutOfScopePlayerGetsNothingUntilBackInScope)
{
    ASSERT_EQ(manager->GetSession().InitializeServer(4, 0), 0);
    NetworkView* view = NewView("drifter", NetworkViewID::AllocatedID(2), kNetworkSyncUnreliable);
    Transform* transform = view->GetGameObject().QueryComponentTransform();
    transform->SetLocalPosition(Vector3f(5, 0, 0));
    TestLegacyGamePeer near, far;
    ASSERT_TRUE(Join(near));
    ASSERT_TRUE(Join(far));
    // The far peer joined last, so the last player in the list is its own. The log line below
    // shows it under scope index 1.
    const int32_t farPlayer = manager->GetSession().GetPlayers().back().playerID;
    LogCapture log;
    manager->SetDebugLevel(2);
    ASSERT_TRUE(view->SetScope(farPlayer, false));
    EXPECT_TRUE(HasMessage(log, "Scope index 1 is now out of scope for AllocatedID: 2"));

    // Nothing moves, yet every tick carries the whole state.
    Frame({&near, &far});
    DecodedTransform state;
    // Even an unreliable view opens with an initial state. The final false reads values in full,
    // since this mode sends no deltas and keeps no record.
    ASSERT_TRUE(NextState(near, state, {}, kMsgStateInitial, false));
    EXPECT_EQ(state.position, Vector3f(5, 0, 0));
    const int ticks = 5;
    for (int i = 0; i < ticks; ++i)
        Frame({&near, &far});
    // Five frames give five ticks, so five updates are due. All are awaited before any is taken,
    // and the far peer is pumped along meanwhile.
    ASSERT_TRUE(Pump({&near, &far}, [&] { return near.CountOf(kMsgStateUpdate) >= size_t(ticks); }));
    for (int i = 0; i < ticks; ++i)
    {
        DecodedTransform update;
        ASSERT_TRUE(NextState(near, update, {}, kMsgStateUpdate, false));
        EXPECT_EQ(update.position, Vector3f(5, 0, 0));
    }
    // This zero means something because the far peer was updated in the same frames and had the
    // same time to receive.
    EXPECT_EQ(far.CountOf(kMsgStateUpdate) + far.CountOf(kMsgStateInitial), 0u);

    // Back in scope the player starts from a full state of the present.
    transform->SetLocalPosition(Vector3f(6, 0, 0));
    ASSERT_TRUE(view->SetScope(farPlayer, true));
    Frame({&near, &far});
    DecodedTransform first;
    ASSERT_TRUE(NextState(far, first, {}, kMsgStateInitial, false));
    EXPECT_EQ(first.position, Vector3f(6, 0, 0));
    // The first packet after the return has to be the initial state; an update would have nothing
    // to build on.
    EXPECT_EQ(far.CountOf(kMsgStateUpdate), 0u);
}

TEST_F(NetworkViewTest, AClientTakesStatesFromItsServerOnlyAfterAnInitialState)
{
    TestLegacyGamePeer server;
    NetworkView* view = NewView("remote", NetworkViewID::AllocatedID(7), kNetworkSyncReliableDelta);
    Transform* transform = view->GetGameObject().QueryComponentTransform();
    ASSERT_EQ(manager->GetSession().Connect("127.0.0.1", server.Address().port, 0, ""), 0);
    TestLegacyGamePeer::Received request;
    // The sender of this request is the manager's address, and each packet the test server sends
    // later goes there.
    ASSERT_TRUE(Pump({&server}, [&] { return server.Take(kMsgClientInit, request); }));
    RakNet::BitStream init;
    // The list {1, 2} names the ID batches handed to the client. View 7 is in neither, so the
    // client does not own it and takes its states from the server.
    WriteServerInit(init, ServerInitMessage{0, 1, 50, {1, 2}});
    server.Send(ToBytes(init), request.sender);
    ASSERT_TRUE(Pump({&server}, [&] { return manager->GetSession().IsClient(); }));

    // The states as the server would pack them: full, then a delta.
    auto pack = [&](uint8_t number, const Vector3f& position, const std::vector<uint8_t>* previous, std::vector<uint8_t>& state) {
        RakNet::BitStream stream;
        // The header says initial or update according to the number, and the packer below gets a
        // previous record only for a real delta. DecodeTransformState is the reading side of the
        // same layout.
        WriteStateHeader(stream, number == kMsgStateInitial, RakNet::GetTime(), NetworkViewID::AllocatedID(7));
        state.clear();
        StatePacker packer(stream, &state, previous ? previous->data() : nullptr, previous ? previous->size() : 0, false);
        // The Serialize methods serve reading as well as writing and so need variables they may
        // change; the const position is copied for that.
        Vector3f p = position;
        Quaternionf r(0, 0, 0, 1);
        // A scale of 2 differs from a new Transform's, so the check further down proves that the
        // scale was applied.
        Vector3f s(2, 2, 2);
        packer.SerializeVector3(p);
        packer.SerializeQuaternion(r);
        packer.SerializeVector3(s);
        return ToBytes(stream);
    };
    std::vector<uint8_t> initialState, deltaState, early;
    const std::vector<uint8_t> earlyDelta = pack(kMsgStateUpdate, Vector3f(9, 9, 9), nullptr, early);
    const std::vector<uint8_t> initial = pack(kMsgStateInitial, Vector3f(1, 0, 0), nullptr, initialState);
    // This has to follow the initial packet, whose record it is packed against. From (1, 0, 0) to
    // (1, 3, 0) only y changes.
    const std::vector<uint8_t> delta = pack(kMsgStateUpdate, Vector3f(1, 3, 0), &initialState, deltaState);

    LogCapture log;
    server.Send(earlyDelta, request.sender);
    // A refused packet changes nothing that could be waited for, so the log line marks the moment
    // it was handled. Only then does the unchanged position prove anything.
    ASSERT_TRUE(Pump({&server}, [&] {
        return HasMessage(log,
                          "Received state update for view ID AllocatedID: 7 but no initial state has ever been sent. Ignoring message.");
    }));
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(0, 0, 0));

    server.Send(initial, request.sender);
    ASSERT_TRUE(Pump({&server}, [&] { return view->HasReceivedInitialState(); }));
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(1, 0, 0));
    EXPECT_EQ(transform->GetLocalScale(), Vector3f(2, 2, 2));
    server.Send(delta, request.sender);
    ASSERT_TRUE(Pump({&server}, [&] { return transform->GetLocalPosition() == Vector3f(1, 3, 0); }));

    // An unknown view and a disabled receiving group are refused.
    RakNet::BitStream unknown;
    // A header without values is enough, because the view is looked up before any value is needed.
    WriteStateHeader(unknown, true, RakNet::GetTime(), NetworkViewID::AllocatedID(8));
    server.Send(ToBytes(unknown), request.sender);
    ASSERT_TRUE(Pump({&server}, [&] {
        return HasMessage(log, "Received state update for view id' AllocatedID: 8' but the NetworkView doesn't exist");
    }));
    manager->SetDebugLevel(1);
    // The view joins group 3 before receiving is switched off for that group; the log line calls
    // the same number a channel.
    view->SetGroup(3);
    manager->GetSession().SetReceivingEnabled(0, 3, false);
    std::vector<uint8_t> ignored;
    server.Send(pack(kMsgStateInitial, Vector3f(4, 4, 4), nullptr, ignored), request.sender);
    ASSERT_TRUE(Pump({&server}, [&] {
        return HasMessage(log, "Received state update for view 'AllocatedID: 7' and ignored it because the channel 3 is disabled.");
    }));
    EXPECT_EQ(transform->GetLocalPosition(), Vector3f(1, 3, 0));
}

TEST_F(NetworkViewTest, ItsOwnViewsStatesAreRefusedOnAClient)
{
    TestLegacyGamePeer server;
    ASSERT_EQ(manager->GetSession().Connect("127.0.0.1", server.Address().port, 0, ""), 0);
    TestLegacyGamePeer::Received request;
    ASSERT_TRUE(Pump({&server}, [&] { return server.Take(kMsgClientInit, request); }));
    RakNet::BitStream init;
    WriteServerInit(init, ServerInitMessage{0, 1, 50, {1}});
    server.Send(ToBytes(init), request.sender);
    ASSERT_TRUE(Pump({&server}, [&] { return manager->GetSession().IsClient(); }));
    // 50 lies in batch 1, which is this client's.
    NetworkView* view = NewView("mine", NetworkViewID::AllocatedID(50), kNetworkSyncReliableDelta);
    EXPECT_EQ(view->GetOwnerAddress(), manager->GetSession().GetOwnAddress());

    // Its own view goes to the server on the tick.
    view->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(0, 8, 0));
    // One second is far more than a send interval, so a tick is due inside Pump without a call to
    // Frame.
    s_Clock += 1.0;
    TestLegacyGamePeer::Received sent;
    ASSERT_TRUE(Pump({&server}, [&] { return server.Take(kMsgStateInitial, sent); }));
    DecodedTransform decoded;
    ASSERT_TRUE(DecodeTransformState(sent.bytes, {}, decoded));
    EXPECT_EQ(decoded.view, NetworkViewID::AllocatedID(50));
    EXPECT_EQ(decoded.position, Vector3f(0, 8, 0));

    LogCapture log;
    RakNet::BitStream echo;
    // The server names the client's own view 50. The packet has no values, as ownership alone
    // decides the refusal.
    WriteStateHeader(echo, true, RakNet::GetTime(), NetworkViewID::AllocatedID(50));
    server.Send(ToBytes(echo), request.sender);
    ASSERT_TRUE(Pump(
        {&server}, [&] { return HasMessage(log, "State update for an object this players owns has been received. Packet was ignored."); }));
}

TEST_F(NetworkViewTest, SettersRefuseWhatTheyCannotKeep)
{
    NetworkView* view = NewView("plain", NetworkViewID::SceneID(3), kNetworkSyncReliableDelta);
    LogCapture log;
    // 31 is the highest group accepted. 32 is refused with a message, and the 31 set before it
    // stays.
    view->SetGroup(31);
    view->SetGroup(32);
    EXPECT_EQ(view->GetGroup(), 31);
    EXPECT_TRUE(HasMessage(log, "Groups must be between 0 and 31."));
    // Not connected: no player has an index.
    EXPECT_FALSE(view->SetScope(1, false));
    EXPECT_TRUE(HasMessage(log, "Player index 1 not found when setting scope in network view SceneID: 3 Level Prefix: 0"));
    EXPECT_TRUE(view->IsInScope(0));
    // A new view synchronises reliably; its observed object is the Transform.
    GameObject* go = NewGameObject("fresh");
    Add(*go, CLASS_ID(Transform));
    auto* fresh = Add<NetworkView>(*go, CLASS_ID(NetworkView));
    EXPECT_EQ(fresh->GetStateSynchronization(), kNetworkSyncReliableDelta);
    EXPECT_EQ(fresh->GetGroup(), 0);
    EXPECT_EQ(fresh->GetObserved(), go->QueryComponentTransform());
    // Exactly one entry: adding the component lists the view by itself, and not twice.
    EXPECT_EQ(std::count(manager->GetViews().begin(), manager->GetViews().end(), fresh), 1);
    // Disabled views leave the manager's list.
    fresh->SetEnabled(false);
    EXPECT_EQ(std::count(manager->GetViews().begin(), manager->GetViews().end(), fresh), 0);
}

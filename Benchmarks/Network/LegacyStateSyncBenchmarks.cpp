// Legacy network views against the layer used directly, in the same run:
// - 500 views observing moving transforms, one state tick of a server
//   manager sending their deltas to a loopback peer, until the peer has
//   them all; against the same values delta-packed by the StatePacker (the
//   same header) and sent through the layer between two plain peers.
// - 10,000 four-argument RPCs from a loopback peer reaching the manager's
//   invocation hook through its routing (view lookup, group test, relay);
//   against the layer delivering the same RPCs to a native function.
#include <benchmark/benchmark.h>

#include "Benchmarks/Network/LegacyRPCBenchmarkParts.h"
#include "External/RakNet/RakPeerInterface.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

#include <string>
#include <vector>

namespace
{
// Each timed loop here sends a whole batch and then waits until the receiving side has counted it,
// so an iteration covers delivery as well as sending. ServerWithPeer gives the manager benchmarks
// a server session and a connected loopback peer, while the packer benchmark connects two plain
// peers itself. Placement feeds both state benchmarks their positions and Drain ends their
// iterations at the same packet count, which makes the two times comparable. The manager RPC
// benchmark instead pumps the manager until a counting hook has seen the batch.
constexpr int kViews = 500;

// The initialiser of a function-local static runs once per process, so every ServerWithPeer may
// call this and only the first starts the scene.
void StartOnce()
{
    static bool started = [] {
        StartScene({&RegisterSceneClasses, &RegisterClass_NetworkManager, &RegisterClass_NetworkView});
        return true;
    }();
    (void)started;
}


// Counts packets of the identifier until count have arrived.
void Drain(RakNet::RakPeerInterface& peer, uint8_t id, int count)
{
    int seen = 0;
    // Spins without a timeout, so the caller must be sure that count packets with this identifier
    // are on their way.
    while (seen < count)
        if (RakNet::Packet* p = peer.Receive())
        {
            // The comparison adds 1 or 0: packets with other identifiers are taken off the queue
            // and released without being counted.
            seen += GetPacketIdentifier(p->data, p->length) == id;
            peer.DeallocatePacket(p);
        }
}

// Owns the manager, the peer and the game objects listed in objects. Construction returns only
// after both handshakes, the transport's and the manager's, have finished.
struct ServerWithPeer
{
    ServerWithPeer()
    {
        StartOnce();
        manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The address has to be set before InitializeServer opens the session, and the port is
        // read back only after that call, when the session has one.
        manager->GetSession().SetBindAddress("127.0.0.1");
        // A clock that stands: only the benchmark's own ticks send.
        manager->GetSession().SetRealtimeSource([] { return 0.0; });
        SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
        manager->GetSession().InitializeServer(4, 0);
        peer = legacyrpcbench::StartPeer(false);
        peer->Connect("127.0.0.1", static_cast<unsigned short>(manager->GetSession().GetLocalPort()), "", 0);
        server = legacyrpcbench::WaitFor(*peer, RakNet::kMsgConnectionRequestAccepted, manager);
        const uint8_t init[] = {kMsgClientInit, 0, 0, 0, 1};
        // Sent only once the transport connection is accepted, because the address to send to
        // comes from that packet. Waiting for kMsgServerInit afterwards keeps the manager's
        // handshake out of the timed loops.
        peer->Send(reinterpret_cast<const char*>(init), sizeof(init), RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false);
        legacyrpcbench::WaitFor(*peer, kMsgServerInit, manager);
    }
    ~ServerWithPeer()
    {
        RakNet::RakNetworkFactory::DestroyRakPeerInterface(peer);
        // The context stops naming the manager before the objects and then the manager itself are
        // destroyed, so no later lookup finds a dead pointer.
        SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
        for (Velka::GameObject* go : objects)
            DestroyObjectHighLevel(go);
        DestroySingleObject(manager);
    }
    NetworkManager* manager = nullptr;
    RakNet::RakPeerInterface* peer = nullptr;
    RakNet::SystemAddress server;
    // A benchmark adds each game object it creates here, and the destructor destroys them.
    std::vector<Velka::GameObject*> objects;
};

// Consecutive frames never give the same y, so every view has a change to send each time: frame
// 999 gives 499.5, frame 1000 gives 0 and frame 1001 gives 0.5. The modulo keeps y in that range
// however long the run.
Vector3f Placement(int view, int64_t frame) { return Vector3f(float(view), float(frame % 1000) * 0.5f, 1.0f); }

void BM_ManagerViewsTicked(benchmark::State& state)
{
    ServerWithPeer setup;
    std::vector<Transform*> transforms;
    for (int i = 0; i < kViews; ++i)
    {
        Velka::GameObject* go = CreateGameObject("view", "Transform", "NetworkView", nullptr);
        setup.objects.push_back(go);
        auto* view = static_cast<NetworkView*>(go->QueryComponentExactTypeImplementation(CLASS_ID(NetworkView)));
        // IDs of the server's own batches: the peer owns none of these views.
        view->SetViewID(setup.manager->AllocateViewID());
        transforms.push_back(go->QueryComponentTransform());
    }
    // The first tick sends the initial states. They are drained before timing starts, so the loop
    // sees only updates.
    setup.manager->StateTick();
    Drain(*setup.peer, kMsgStateInitial, kViews);
    int64_t frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kViews; ++i)
            transforms[size_t(i)]->SetLocalPosition(Placement(i, frame));
        setup.manager->StateTick();
        // Waits for one update per view, which holds because Placement moved all of them before
        // the tick.
        Drain(*setup.peer, kMsgStateUpdate, kViews);
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}

void BM_PackerThroughLayer(benchmark::State& state)
{
    RakNet::RakPeerInterface* sender = legacyrpcbench::StartPeer(true);
    RakNet::RakPeerInterface* receiver = legacyrpcbench::StartPeer(false);
    receiver->Connect("127.0.0.1", sender->GetInternalID().port, "", 0);
    // The receiver as the sender saw it connect.
    const RakNet::SystemAddress target = legacyrpcbench::WaitFor(*sender, RakNet::kMsgNewIncomingConnection);
    legacyrpcbench::WaitFor(*receiver, RakNet::kMsgConnectionRequestAccepted);
    // Two records per view: previous holds the values packed last, next receives the current ones.
    std::vector<std::vector<uint8_t>> previous(kViews), next(kViews);
    RakNet::BitStream stream;
    // Builds one packet per call in the shared stream, header first and then the packed values,
    // and sends it to the receiver.
    auto pack = [&](int i, int64_t frame, bool initial) {
        stream.Reset();
        WriteStateHeader(stream, initial, RakNet::GetTime(), NetworkViewID::AllocatedID(static_cast<uint32_t>(i + 1)));
        std::vector<uint8_t>& was = previous[size_t(i)];
        // An initial state has no baseline, so the packer gets null and size 0; an update is
        // compared with the record of the call before.
        StatePacker packer(stream, &next[size_t(i)], initial ? nullptr : was.data(), initial ? 0 : was.size(), false);
        // After the swap below, this vector still holds the record from two calls ago, so it is
        // emptied before anything is serialised.
        next[size_t(i)].clear();
        Vector3f position = Placement(i, frame);
        Quaternionf rotation(0, 0, 0, 1);
        Vector3f scale(1, 1, 1);
        packer.SerializeVector3(position, 0.00001f);
        packer.SerializeQuaternion(rotation, 0.0001f);
        packer.SerializeVector3(scale, 0.00001f);
        // Unchanged values would send nothing and leave Drain waiting. The y step of at least 0.5
        // is far above the 0.00001 threshold, so each update goes out.
        if (packer.HasChanged())
            sender->Send(&stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target, false);
        // Makes the new record the next baseline without copying, and both buffers keep their
        // capacity.
        was.swap(next[size_t(i)]);
    };
    for (int i = 0; i < kViews; ++i)
        pack(i, 0, true);
    Drain(*receiver, kMsgStateInitial, kViews);
    int64_t frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kViews; ++i)
            pack(i, frame, false);
        Drain(*receiver, kMsgStateUpdate, kViews);
    }
    state.SetItemsProcessed(state.iterations() * kViews);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(receiver);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(sender);
}

// Reads the arguments as a real receiver would, so their decoding is part of the measured cost;
// DoNotOptimize keeps the reads from being dropped as unused.
bool CountInvocation(Velka::GameObject&, const char*, RakNet::BitStream& arguments, int32_t, double, const NetworkViewID&)
{
    int32_t a = 0, b = 0;
    float c = 0;
    bool d = false;
    arguments.Read(a);
    arguments.Read(b);
    arguments.Read(c);
    arguments.Read(d);
    benchmark::DoNotOptimize(a + b + c + d);
    ++legacyrpcbench::s_Invocations;
    return true;
}


void BM_ManagerRPCsInvoked(benchmark::State& state)
{
    ServerWithPeer setup;
    Velka::GameObject* go = CreateGameObject("target", "Transform", "NetworkView", nullptr);
    setup.objects.push_back(go);
    static_cast<NetworkView*>(go->QueryComponentExactTypeImplementation(CLASS_ID(NetworkView)))->SetViewID(NetworkViewID::SceneID(1));
    setup.manager->RegisterRPCName("Four");
    NetworkRPCHooks hooks;
    hooks.invoke = &CountInvocation;
    SetNetworkRPCHooks(hooks);
    // The argument streams are written once, outside the timed loop, and reused by every
    // iteration.
    std::vector<RakNet::BitStream> streams(legacyrpcbench::kRPCs);
    for (int i = 0; i < legacyrpcbench::kRPCs; ++i)
        legacyrpcbench::WriteFourArguments(streams[size_t(i)], i);
    for (auto _ : state)
    {
        legacyrpcbench::s_Invocations = 0;
        for (const RakNet::BitStream& stream : streams)
            setup.peer->RPC("Four", &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, setup.server, false, nullptr);
        // The count is what ends the iteration, so it is set back to zero before the first send of
        // each batch.
        while (legacyrpcbench::s_Invocations < legacyrpcbench::kRPCs)
            setup.manager->NetworkUpdate();
    }
    // The hooks were set through a global call, so they are cleared here to keep CountInvocation
    // out of whatever runs next.
    SetNetworkRPCHooks({});
    state.SetItemsProcessed(state.iterations() * legacyrpcbench::kRPCs);
}

void BM_LayerRPCsToNativeFunction(benchmark::State& state) { legacyrpcbench::LayerRPCsToNativeFunction(state); }
} // namespace

// Wall time is used because work done on network threads would not show in this thread's CPU time.
BENCHMARK(BM_ManagerViewsTicked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PackerThroughLayer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManagerRPCsInvoked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerRPCsToNativeFunction)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 four-argument RPCs from a loopback peer routed by the network
// manager and invoked on a real C# script (arguments read by the method's
// parameter types, the managed call), against the layer delivering the same
// RPCs to a native function, in the same run. The scripting runtime starts
// once, with the test scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "External/RakNet/RakPeerInterface.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Network/Legacy/Scripting/LegacyNetworkScripting.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
constexpr int kRPCs = 10000;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

RakNet::RakPeerInterface* StartPeer(bool listen)
{
    RakNet::RakPeerInterface* peer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    RakNet::SocketDescriptor socket(0, "127.0.0.1");
    peer->Startup(4, 1, &socket, 1);
    if (listen)
        peer->SetMaximumIncomingConnections(4);
    return peer;
}

// Drops packets until one with the identifier arrives; its sender.
RakNet::SystemAddress WaitFor(RakNet::RakPeerInterface& peer, uint8_t id, NetworkManager* manager = nullptr)
{
    for (;;)
    {
        if (manager != nullptr)
            manager->NetworkUpdate();
        if (RakNet::Packet* p = peer.Receive())
        {
            const bool found = GetPacketIdentifier(p->data, p->length) == id;
            const RakNet::SystemAddress sender = p->systemAddress;
            peer.DeallocatePacket(p);
            if (found)
                return sender;
        }
    }
}

void WriteFourArguments(RakNet::BitStream& stream, int i)
{
    RPCEnvelope envelope;
    envelope.view = NetworkViewID::SceneID(1);
    envelope.mode = kRPCServer;
    WriteRPCEnvelope(stream, envelope);
    stream.Write(int32_t(i));
    stream.Write(int32_t(-i));
    stream.Write(float(i) * 0.25f);
    stream.Write(bool(i & 1));
}

int s_Invocations = 0;

// The scripts' own invocation, counted so the loop knows when all arrived.
bool InvokeAndCount(Velka::GameObject& target, const char* name, RakNet::BitStream& arguments, int32_t sender, double timestamp,
                    const NetworkViewID& view)
{
    const bool invoked = InvokeRPC(target, name, arguments, sender, timestamp, view);
    s_Invocations += invoked;
    return invoked;
}

int ScriptCalls()
{
    MonoClass* klass = ScriptComponentTest::Class("RPCFourReceiver");
    ScriptingMethodMono method =
        klass != nullptr ? FindScriptingMethod(klass, "Calls", -1, kScriptingStaticMethodsOnly) : ScriptingMethodMono();
    if (method.IsNull())
        Fail("no RPCFourReceiver.Calls");
    MonoObject* exception = nullptr;
    MonoObject* calls = scripting_method_invoke(method, nullptr, nullptr, &exception);
    if (calls == nullptr || exception != nullptr)
        Fail("RPCFourReceiver.Calls failed");
    return *static_cast<int32_t*>(monoapi::mono_object_unbox(calls));
}

void BM_ManagerRPCsOnScripts(benchmark::State& state)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InstallLegacyNetworkScripting();
    if (!ScriptComponentTest::SetUp({&RegisterClass_NetworkView, &RegisterClass_NetworkManager}))
        Fail("the test game did not load");
    NetworkRPCHooks hooks;
    hooks.invoke = &InvokeAndCount;
    hooks.networkInstantiated = &SendOnNetworkInstantiate;
    SetNetworkRPCHooks(hooks);

    auto* manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
    manager->Reset();
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->GetSession().SetBindAddress("127.0.0.1");
    manager->GetSession().SetRealtimeSource([] { return 0.0; });
    SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("target");
    ScriptComponentTest::AddScript(*go, "RPCFourReceiver");
    VelkaStr error;
    auto* view = static_cast<NetworkView*>(AddComponentWithRequirements(*go, CLASS_ID(NetworkView), nullptr, &error));
    if (view == nullptr)
        Fail(error.c_str());
    view->SetStateSynchronization(kNetworkSyncOff);
    view->SetViewID(NetworkViewID::SceneID(1));
    if (manager->GetSession().InitializeServer(4, 0) != 0)
        Fail("the server did not start");

    RakNet::RakPeerInterface* peer = StartPeer(false);
    peer->Connect("127.0.0.1", static_cast<unsigned short>(manager->GetSession().GetLocalPort()), "", 0);
    const RakNet::SystemAddress server = WaitFor(*peer, RakNet::kMsgConnectionRequestAccepted, manager);
    const uint8_t init[] = {kMsgClientInit, 0, 0, 0, 1};
    peer->Send(reinterpret_cast<const char*>(init), sizeof(init), RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false);
    WaitFor(*peer, kMsgServerInit, manager);

    std::vector<RakNet::BitStream> streams(kRPCs);
    for (int i = 0; i < kRPCs; ++i)
        WriteFourArguments(streams[size_t(i)], i);
    const int before = ScriptCalls();
    for (auto _ : state)
    {
        s_Invocations = 0;
        for (const RakNet::BitStream& stream : streams)
            peer->RPC("Four", &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, nullptr);
        while (s_Invocations < kRPCs)
            manager->NetworkUpdate();
    }
    // Every RPC reached the script's method, not only the hook.
    if (ScriptCalls() - before != int(state.iterations()) * kRPCs)
        Fail("the script missed RPCs");
    state.SetItemsProcessed(state.iterations() * kRPCs);

    RakNet::RakNetworkFactory::DestroyRakPeerInterface(peer);
    SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
    DestroySingleObject(manager);
}

void CountNative(RakNet::RPCParameters* parameters)
{
    RakNet::BitStream arguments(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    RPCEnvelope envelope;
    ReadRPCEnvelope(arguments, envelope);
    int32_t a = 0, b = 0;
    float c = 0;
    bool d = false;
    arguments.Read(a);
    arguments.Read(b);
    arguments.Read(c);
    arguments.Read(d);
    benchmark::DoNotOptimize(a + b + c + d);
    ++s_Invocations;
}

void BM_LayerRPCsToNativeFunction(benchmark::State& state)
{
    RakNet::RakPeerInterface* receiver = StartPeer(true);
    RakNet::RakPeerInterface* sender = StartPeer(false);
    receiver->RegisterAsRemoteProcedureCall("Four", &CountNative);
    sender->Connect("127.0.0.1", receiver->GetInternalID().port, "", 0);
    const RakNet::SystemAddress target = WaitFor(*sender, RakNet::kMsgConnectionRequestAccepted);
    std::vector<RakNet::BitStream> streams(kRPCs);
    for (int i = 0; i < kRPCs; ++i)
        WriteFourArguments(streams[size_t(i)], i);
    for (auto _ : state)
    {
        s_Invocations = 0;
        for (const RakNet::BitStream& stream : streams)
            sender->RPC("Four", &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target, false, nullptr);
        while (s_Invocations < kRPCs)
            if (RakNet::Packet* p = receiver->Receive())
                receiver->DeallocatePacket(p);
    }
    state.SetItemsProcessed(state.iterations() * kRPCs);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(sender);
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(receiver);
}
} // namespace

BENCHMARK(BM_ManagerRPCsOnScripts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerRPCsToNativeFunction)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 four-argument RPCs from a loopback peer routed by the network
// manager and invoked on a real C# script (arguments read by the method's
// parameter types, the managed call), against the layer delivering the same
// RPCs to a native function, in the same run. The scripting runtime starts
// once, with the test scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Benchmarks/Network/LegacyRPCBenchmarkParts.h"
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

// Ends the whole process, because a setup that failed halfway would leave the wait loops below
// running forever.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}


// The scripts' own invocation, counted so the loop knows when all arrived.
bool InvokeAndCount(Velka::GameObject& target, const char* name, RakNet::BitStream& arguments, int32_t sender, double timestamp,
                    const NetworkViewID& view)
{
    // Does the real work with the arguments passed through untouched, and keeps the result for the
    // caller.
    const bool invoked = InvokeRPC(target, name, arguments, sender, timestamp, view);
    // Adds 1 for a successful call and 0 for a failed one. A failed RPC is thus never counted, and
    // the timed loop would go on waiting for it.
    legacyrpcbench::s_Invocations += invoked;
    return invoked;
}

// Asks the script itself how many calls it received, through its static Calls method. A missing
// class and a missing method end in the same failure, as both leave the method null.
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
    // The result is a boxed int, so the value is copied out of the managed object before
    // returning.
    return *static_cast<int32_t*>(monoapi::mono_object_unbox(calls));
}

// Sets up the scripts, the manager and a target object, then joins as a client by hand using a
// bare peer. Only sending the prepared RPCs and updating the manager until all are invoked is
// timed.
void BM_ManagerRPCsOnScripts(benchmark::State& state)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    InstallLegacyNetworkScripting();
    if (!ScriptComponentTest::SetUp({&RegisterClass_NetworkView, &RegisterClass_NetworkManager}))
        Fail("the test game did not load");
    NetworkRPCHooks hooks;
    // InvokeAndCount stands in for the plain InvokeRPC so that the timed loop can see progress
    // without calling into the script.
    hooks.invoke = &InvokeAndCount;
    hooks.networkInstantiated = &SendOnNetworkInstantiate;
    SetNetworkRPCHooks(hooks);

    auto* manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
    manager->Reset();
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    manager->GetSession().SetBindAddress("127.0.0.1");
    // The session's clock stands still at zero, so real time plays no part through it.
    manager->GetSession().SetRealtimeSource([] { return 0.0; });
    SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("target");
    ScriptComponentTest::AddScript(*go, "RPCFourReceiver");
    VelkaStr error;
    auto* view = static_cast<NetworkView*>(AddComponentWithRequirements(*go, CLASS_ID(NetworkView), nullptr, &error));
    if (view == nullptr)
        Fail(error.c_str());
    view->SetStateSynchronization(kNetworkSyncOff);
    // Has to be the same ID that WriteFourArguments puts into each envelope, since that names the
    // view the RPC is for.
    view->SetViewID(NetworkViewID::SceneID(1));
    if (manager->GetSession().InitializeServer(4, 0) != 0)
        Fail("the server did not start");

    RakNet::RakPeerInterface* peer = legacyrpcbench::StartPeer(false);
    peer->Connect("127.0.0.1", static_cast<unsigned short>(manager->GetSession().GetLocalPort()), "", 0);
    // The manager is passed in so that WaitFor updates it between receives. Server and peer share
    // this thread, and without those updates the server would never answer.
    const RakNet::SystemAddress server = legacyrpcbench::WaitFor(*peer, RakNet::kMsgConnectionRequestAccepted, manager);
    const uint8_t init[] = {kMsgClientInit, 0, 0, 0, 1};
    // The peer has no session of its own to do the joining, so it sends the client's init message
    // itself and waits for the server's before any RPC goes out.
    peer->Send(reinterpret_cast<const char*>(init), sizeof(init), RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false);
    legacyrpcbench::WaitFor(*peer, kMsgServerInit, manager);

    // Written ahead of the clock, so that filling in the arguments is not measured. The same
    // streams are sent again in every pass.
    std::vector<RakNet::BitStream> streams(legacyrpcbench::kRPCs);
    for (int i = 0; i < legacyrpcbench::kRPCs; ++i)
        legacyrpcbench::WriteFourArguments(streams[size_t(i)], i);
    // Taken after the setup, so that the check behind the loop compares only the calls made by the
    // timed passes.
    const int before = ScriptCalls();
    for (auto _ : state)
    {
        legacyrpcbench::s_Invocations = 0;
        // All 10,000 RPCs are handed to the peer before the manager's first update of the pass, so
        // they queue up and are then worked off.
        for (const RakNet::BitStream& stream : streams)
            peer->RPC("Four", &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server, false, nullptr);
        while (legacyrpcbench::s_Invocations < legacyrpcbench::kRPCs)
            manager->NetworkUpdate();
    }
    // Every RPC reached the script's method, not only the hook.
    if (ScriptCalls() - before != int(state.iterations()) * legacyrpcbench::kRPCs)
        Fail("the script missed RPCs");
    state.SetItemsProcessed(state.iterations() * legacyrpcbench::kRPCs);

    RakNet::RakNetworkFactory::DestroyRakPeerInterface(peer);
    // The context lets go of the manager before it is destroyed, so that it is not left with a
    // dangling pointer.
    SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
    DestroySingleObject(manager);
}


// The reference case needs none of the scripting setup: it runs between two bare peers, with the
// same arguments and the same number of RPCs.
void BM_LayerRPCsToNativeFunction(benchmark::State& state) { legacyrpcbench::LayerRPCsToNativeFunction(state); }
} // namespace

// Both cases are measured in real time, so that work on other threads and time spent waiting for
// packets count as well.
BENCHMARK(BM_ManagerRPCsOnScripts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LayerRPCsToNativeFunction)->Unit(benchmark::kMillisecond)->UseRealTime();

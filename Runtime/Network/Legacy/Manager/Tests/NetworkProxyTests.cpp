// A server manager and a client manager that meet only through the
// relay-proxy test peer on loopback: RPCs of every routing and views' states
// cross the proxy both ways, and a later client gets the buffered RPCs
// through it. Each manager has its own views; the manager context is set to
// the one a view belongs to whenever a view is made or called.
#include <gtest/gtest.h>

#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/Manager/NetworkView.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LegacyNetworkPeers/TestRelayProxy.h"
#include "TestSupport/WaitUntil.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
double s_ProxyClock = 0.0;

struct ProxiedCall
{
    const Velka::GameObject* target;
    std::string name;
    int32_t sender;
    int32_t argument;
};
std::vector<ProxiedCall> s_ProxiedCalls;

bool RecordProxiedCall(Velka::GameObject& target, const char* name, RakNet::BitStream& arguments, int32_t sender, double,
                       const NetworkViewID&)
{
    int32_t value = 0;
    arguments.Read(value);
    s_ProxiedCalls.push_back({&target, name, sender, value});
    return true;
}

// What a bare client session's kit handed to its "Greet".
std::vector<int32_t> s_BareArrivals;

void CaptureBareGreet(RakNet::RPCParameters* parameters)
{
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    RPCEnvelope envelope;
    int32_t argument = 0;
    if (ReadRPCEnvelope(stream, envelope) && stream.Read(argument))
        s_BareArrivals.push_back(argument);
}

std::unique_ptr<RakNet::BitStream> Argument(int32_t value)
{
    auto stream = std::make_unique<RakNet::BitStream>();
    stream->Write(value);
    return stream;
}

class NetworkProxyTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        AddObjectModelClasses({&RegisterClass_NetworkManager, &RegisterClass_NetworkView});
        s_ProxyClock = 0.0;
        s_ProxiedCalls.clear();
        s_BareArrivals.clear();
        NetworkRPCHooks hooks;
        hooks.invoke = &RecordProxiedCall;
        SetNetworkRPCHooks(hooks);
        server = MakeManager();
        client = MakeManager();
        serverView = NewView(server, "server's", NetworkViewID::SceneID(1));
        clientView = NewView(client, "client's", NetworkViewID::SceneID(1));
    }
    void TearDown() override
    {
        SetNetworkRPCHooks({});
        SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
        DestroySingleObject(client);
        DestroySingleObject(server);
        SceneTest::TearDown();
    }
    NetworkManager* MakeManager()
    {
        auto* manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetUpProxiedSession(manager->GetSession());
        manager->RegisterRPCName("Greet");
        return manager;
    }
    void SetUpProxiedSession(LegacyNetworkSession& session)
    {
        session.SetBindAddress("127.0.0.1");
        session.SetRealtimeSource([] { return s_ProxyClock; });
        session.SetUseProxy(true);
        session.SetProxyAddress(proxy.Address());
    }
    NetworkView* NewView(NetworkManager* owner, const char* name, const NetworkViewID& id)
    {
        SetManagerPtrInContext(ManagerContext::kNetworkManager, owner);
        GameObject* go = NewGameObject(name);
        Add(*go, CLASS_ID(Transform));
        auto* view = Add<NetworkView>(*go, CLASS_ID(NetworkView));
        view->SetStateSynchronization(kNetworkSyncReliableDelta);
        view->SetViewID(id);
        return view;
    }
    // Frames of everyone; the clock passes one send interval each, so every
    // frame has its state tick.
    template<class Condition>
    bool Frames(Condition condition)
    {
        return WaitUntil(
            [&] {
                s_ProxyClock += 1.0 / 15.0 + 0.001;
                server->NetworkUpdate();
                client->NetworkUpdate();
                if (bare != nullptr)
                    bare->NetworkUpdate();
                proxy.Update();
                return condition();
            },
            30);
    }
    bool Connect()
    {
        LegacyNetworkSession& s = server->GetSession();
        if (s.InitializeServer(4, 0) != kNoError || !Frames([&] { return s.GetRelayPort() != 0; }))
            return false;
        return client->GetSession().Connect("127.0.0.1", s.GetLocalPort(), 0, "") == kNoError &&
               Frames([&] { return client->GetSession().IsClient() && s.GetPlayers().size() == 1; });
    }
    // A client of the proxy with no manager: a kit that keeps what "Greet" brought.
    bool JoinBare()
    {
        bare = std::make_unique<LegacyNetworkSession>();
        SetUpProxiedSession(*bare);
        bare->GetPeer().RegisterAsRemoteProcedureCall("Greet", &CaptureBareGreet);
        return bare->Connect("127.0.0.1", server->GetSession().GetLocalPort(), 0, "") == kNoError &&
               Frames([&] { return bare->IsClient() && server->GetSession().GetPlayers().size() == 2; });
    }
    bool CalledOn(const NetworkView* view, int32_t sender, int32_t argument) const
    {
        for (const ProxiedCall& call : s_ProxiedCalls)
            if (call.target == &view->GetGameObject() && call.name == "Greet" && call.sender == sender && call.argument == argument)
                return true;
        return false;
    }
    bool ArrivedAtBare(int32_t argument) const
    {
        return std::find(s_BareArrivals.begin(), s_BareArrivals.end(), argument) != s_BareArrivals.end();
    }
    static bool Call(NetworkManager* owner, NetworkView* view, int mode, int32_t argument)
    {
        SetManagerPtrInContext(ManagerContext::kNetworkManager, owner);
        return view->RPC("Greet", mode, *Argument(argument));
    }
    static bool CallPlayer(NetworkManager* owner, NetworkView* view, int32_t player, int32_t argument)
    {
        SetManagerPtrInContext(ManagerContext::kNetworkManager, owner);
        return view->RPCToPlayer("Greet", player, *Argument(argument));
    }

    TestRelayProxy proxy;
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    NetworkView* serverView = nullptr;
    NetworkView* clientView = nullptr;
    std::unique_ptr<LegacyNetworkSession> bare;
};
} // namespace

TEST_F(NetworkProxyTest, RPCsOfEveryRoutingCrossTheProxy)
{
    ASSERT_TRUE(Connect());
    // The client knows only the proxy, and the server knows the client as relayed.
    EXPECT_EQ(client->GetSession().GetPeer().NumberOfConnections(), 1);
    EXPECT_EQ(client->GetSession().GetServerAddress(), proxy.Address());
    ASSERT_TRUE(server->GetSession().GetPlayers()[0].relayed);

    ASSERT_TRUE(Call(client, clientView, kRPCServer, 1));
    ASSERT_TRUE(Frames([&] { return CalledOn(serverView, 1, 1); }));
    ASSERT_TRUE(Call(server, serverView, kRPCOthers, 2));
    ASSERT_TRUE(Frames([&] { return CalledOn(clientView, 0, 2); }));
    ASSERT_TRUE(CallPlayer(server, serverView, 1, 3));
    ASSERT_TRUE(Frames([&] { return CalledOn(clientView, 0, 3); }));
    ASSERT_TRUE(CallPlayer(client, clientView, 0, 4));
    ASSERT_TRUE(Frames([&] { return CalledOn(serverView, 1, 4); }));

    // Buffered before a later client joins: it gets it through the proxy.
    ASSERT_TRUE(Call(server, serverView, kRPCOthersBuffered, 5));
    ASSERT_TRUE(Frames([&] { return CalledOn(clientView, 0, 5); }));
    ASSERT_TRUE(JoinBare());
    ASSERT_TRUE(Frames([&] { return ArrivedAtBare(5); }));
    EXPECT_TRUE(server->GetSession().GetPlayers()[1].relayed);

    // One client's RPC to the others, and to one other player, relayed by the server.
    ASSERT_TRUE(Call(client, clientView, kRPCOthers, 6));
    ASSERT_TRUE(Frames([&] { return ArrivedAtBare(6) && CalledOn(serverView, 1, 6); }));
    ASSERT_TRUE(CallPlayer(client, clientView, 2, 7));
    ASSERT_TRUE(Frames([&] { return ArrivedAtBare(7); }));
    EXPECT_FALSE(CalledOn(serverView, 1, 7)) << "the server only passes it on";
    // Nothing reached anyone twice.
    EXPECT_EQ(s_BareArrivals, (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(s_ProxiedCalls.size(), 6u);
}

TEST_F(NetworkProxyTest, ViewStatesCrossTheProxyBothWays)
{
    ASSERT_TRUE(Connect());
    // The server's view moves on the client.
    serverView->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    Transform* mirrored = clientView->GetGameObject().QueryComponentTransform();
    ASSERT_TRUE(Frames([&] { return mirrored->GetLocalPosition() == Vector3f(1, 2, 3); }));
    serverView->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(1, 2, 4));
    ASSERT_TRUE(Frames([&] { return mirrored->GetLocalPosition() == Vector3f(1, 2, 4); }));

    // A view the client owns moves on the server.
    SetManagerPtrInContext(ManagerContext::kNetworkManager, client);
    const NetworkViewID own = client->AllocateViewID();
    // Running low, the client asks for a batch through the proxy and gets it back.
    ViewIDAllocator& allocator = client->GetSession().GetAllocator();
    for (int i = 0; i < 200 && allocator.GetPendingRequests() == 0; ++i)
        client->AllocateViewID();
    ASSERT_GT(allocator.GetPendingRequests(), 0u);
    ASSERT_TRUE(Frames([&] { return allocator.GetPendingRequests() == 0; }));
    NetworkView* clientOwned = NewView(client, "client-owned", own);
    ASSERT_EQ(clientOwned->GetOwnerAddress(), client->GetSession().GetOwnAddress());
    NetworkView* serverCopy = NewView(server, "server copy", own);
    clientOwned->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(4, 5, 6));
    Transform* copy = serverCopy->GetGameObject().QueryComponentTransform();
    ASSERT_TRUE(Frames([&] { return copy->GetLocalPosition() == Vector3f(4, 5, 6); }));
    clientOwned->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(4, 5, 7));
    ASSERT_TRUE(Frames([&] { return copy->GetLocalPosition() == Vector3f(4, 5, 7); }));
    EXPECT_GT(proxy.RelayedToServer(), 2);
    EXPECT_GT(proxy.RelayedToClients(), 2);
}

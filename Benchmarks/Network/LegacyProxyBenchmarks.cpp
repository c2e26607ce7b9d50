// 10,000 RPC round trips between a client and a server session on loopback:
// through the relay-proxy test peer (133 out, 135 to the server, its answer
// behind 134 back through the proxy) against the same RPCs sent directly,
// in the same run. Each round trip is a ping RPC the server answers with a
// pong RPC; up to a window of them are under way at once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "External/RakNet/RakPeerInterface.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"
#include "TestSupport/LegacyNetworkPeers/TestRelayProxy.h"

namespace
{
constexpr int kRoundTrips = 10000;
// Caps the pings awaiting an answer, so the round trips overlap without all 10,000 being queued at
// once.
constexpr int kWindow = 64;

// The RPC callbacks are plain functions that receive only the RPC's parameters, so the run's mode,
// proxy address and count are kept here. RoundTrips sets the mode and address before any session
// exists.
bool s_ThroughProxy = false;
RakNet::SystemAddress s_Proxy;
int s_Pongs = 0;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// Runs on the server and sends the ping's payload back unchanged. The bit count is rounded up to
// whole bytes, so the ping's 32 bits give (32 + 7) / 8 = 4. In proxy mode the packet goes to the
// proxy, and the ping's sender is passed along as the final recipient.
void AnswerPing(RakNet::RPCParameters* parameters)
{
    RakNet::BitStream pong(parameters->input, (parameters->numberOfBitsOfData + 7) / 8, false);
    if (s_ThroughProxy)
        parameters->recipient->RPC("BenchPong", &pong, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, s_Proxy, false, nullptr,
                                   RakNet::kMsgRelayToClient, parameters->sender);
    else
        parameters->recipient->RPC("BenchPong", &pong, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, parameters->sender, false,
                                   nullptr);
}

void CountPong(RakNet::RPCParameters*) { ++s_Pongs; }

void RoundTrips(benchmark::State& state, bool throughProxy)
{
    s_ThroughProxy = throughProxy;
    TestRelayProxy proxy;
    s_Proxy = proxy.Address();
    auto server = std::make_unique<LegacyNetworkSession>();
    auto client = std::make_unique<LegacyNetworkSession>();
    // Both sessions get their address and proxy settings before either one starts or connects.
    for (LegacyNetworkSession* session : {server.get(), client.get()})
    {
        session->SetBindAddress("127.0.0.1");
        session->SetUseProxy(throughProxy);
        session->SetProxyAddress(proxy.Address());
        session->SetSendRate(0.0f);
    }
    server->GetPeer().RegisterAsRemoteProcedureCall("BenchPing", &AnswerPing);
    client->GetPeer().RegisterAsRemoteProcedureCall("BenchPong", &CountPong);
    // Both sessions and the proxy are driven from this one thread, so every wait below has to keep
    // calling frame or nothing would move.
    auto frame = [&] {
        server->NetworkUpdate();
        client->NetworkUpdate();
        if (throughProxy)
            proxy.Update();
    };
    if (server->InitializeServer(4, 0) != kNoError)
        Fail("the server did not start");
    // The client may connect only once the relay port is known. Without the proxy the condition is
    // false at once and no frame is run.
    while (throughProxy && server->GetRelayPort() == 0)
        frame();
    if (client->Connect("127.0.0.1", server->GetLocalPort(), 0, "") != kNoError)
        Fail("the client did not connect");
    // Both ends have to agree: the client sees itself connected and the server lists it as a
    // player.
    while (!client->IsClient() || server->GetPlayers().empty())
        frame();

    const RakNet::SystemAddress target = client->GetServerAddress();
    RakNet::BitStream ping;
    ping.Write(int32_t(7));
    for (auto _ : state)
    {
        // Safe to set back here, because the previous pass ended only when all of its pongs had
        // arrived and none can still be on the way.
        s_Pongs = 0;
        int sent = 0;
        while (s_Pongs < kRoundTrips)
        {
            // Refills the window. The first turn sends 64 pings; if 10 pongs then arrive, the next
            // turn sends 10 more, until 10,000 are sent.
            for (; sent < kRoundTrips && sent - s_Pongs < kWindow; ++sent)
                if (throughProxy)
                    client->GetPeer().RPC("BenchPing", &ping, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target, false, nullptr,
                                          RakNet::kMsgRelayToServer, target);
                else
                    client->GetPeer().RPC("BenchPing", &ping, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target, false, nullptr);
            frame();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRoundTrips);
    // The client goes before the server, and both go while the proxy still exists.
    client.reset();
    server.reset();
}

void BM_RPCRoundTripsDirect(benchmark::State& state) { RoundTrips(state, false); }
void BM_RPCRoundTripsThroughProxy(benchmark::State& state) { RoundTrips(state, true); }
} // namespace

BENCHMARK(BM_RPCRoundTripsDirect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RPCRoundTripsThroughProxy)->Unit(benchmark::kMillisecond)->UseRealTime();

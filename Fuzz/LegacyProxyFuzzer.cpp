// Feeds fuzzed packets from the relay proxy to the legacy networking: mode 0
// to a server session registered with the proxy (relayed messages 135 and
// the proxy's answer 136), mode 1 to a client session whose proxy has just
// accepted it (the server's init through the proxy, refusals, the proxy's
// loss). Checks that only an init adds a player, one at most, and that a
// client has at most its server's record, at the proxy's address. Built with
// VELKA_LEGACY_PROXY_SEEDS it is instead the seed writer, which writes
// messages made by the message writers:  VelkaLegacyProxySeeds <dir>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "External/RakNet/RakNetMessages.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"

namespace
{
RakNet::SystemAddress FuzzAddress(uint16_t port)
{
    RakNet::SystemAddress address;
    address.binaryAddress = inet_addr("127.0.0.1");
    address.port = port;
    return address;
}
} // namespace

#ifdef VELKA_LEGACY_PROXY_SEEDS
namespace
{
std::vector<uint8_t> Bytes(const RakNet::BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }

std::vector<uint8_t> Relayed(const std::vector<uint8_t>& message)
{
    RakNet::BitStream s;
    s.Write(static_cast<uint8_t>(kMsgProxyMessage));
    s.Write(FuzzAddress(5000));
    std::vector<uint8_t> out = Bytes(s);
    out.insert(out.end(), message.begin(), message.end());
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            corpus.WriteMode(corpus.Next("relayedinit"), 0, Relayed({kMsgClientInit, 0, 0, 0, 3, 0, 0, 0, 1}));
            corpus.WriteMode(corpus.Next("relayedgone"), 0, Relayed({RakNet::kMsgDisconnectionNotification}));
            corpus.WriteMode(corpus.Next("relayedother"), 0, Relayed({99}));
            RakNet::BitStream s;
            WriteStateHeader(s, false, 12345, NetworkViewID::AllocatedID(7));
            s.Write(1.5f);
            corpus.WriteMode(corpus.Next("relayedstate"), 0, Relayed(Bytes(s)));
            s.Reset();
            const RakNet::RakNetTime time = 77;
            RakNet::WriteRPC("Greet", nullptr, &time, 0, RakNet::UNASSIGNED_SYSTEM_ADDRESS, s);
            corpus.WriteMode(corpus.Next("relayedrpc"), 0, Relayed(Bytes(s)));
            corpus.WriteMode(corpus.Next("answer"), 0, std::vector<uint8_t>{kMsgProxyRelay, 0, 0, 0, 3, 0x27, 0x10});
            corpus.WriteMode(corpus.Next("noport"), 0, std::vector<uint8_t>{kMsgProxyRelay, 0, 0, 0, 3, 0, 0});
            s.Reset();
            WriteServerInit(s, ServerInitMessage{0, 3, 50, {1, 2}});
            corpus.WriteMode(corpus.Next("serverinit"), 1, Bytes(s));
            for (uint8_t kit : {14, 19, 20, 23})
                corpus.WriteMode(corpus.Next("kit"), 1, std::vector<uint8_t>{kit});
        });
}
#else
namespace
{
// The proxy's address: nothing listens there, and no packet is sent to it
// that matters to the target.
constexpr uint16_t kProxyPort = 9;

class Listener : public LegacyNetworkSession::Listener
{
public:
    void SendNetworkMessage(const MessageIdentifier&, int) override {}
    void HandleStateUpdate(RakNet::BitStream& stream, const RakNet::SystemAddress&) override
    {
        StateHeader header;
        ReadStateHeader(stream, header);
    }
    void HandleRemoveRPCs(const RemoveRPCsMessage&, const RakNet::SystemAddress&) override {}
    void PlayerAccepted(const LegacyPlayerRecord&) override {}
    void PlayerIndexAllocated(int32_t, bool) override {}
    void Disconnected() override {}
    void StateTick() override {}
};

void FeedFromProxy(LegacyNetworkSession& session, const uint8_t* data, size_t length)
{
    RakNet::Packet packet;
    packet.data = const_cast<uint8_t*>(data);
    packet.length = static_cast<uint32_t>(length);
    packet.bitSize = packet.length * 8;
    packet.systemAddress = FuzzAddress(kProxyPort);
    packet.guid.g = 1;
    session.ProcessPacket(packet);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % 2;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    static Listener listener;
    if (mode == 0)
    {
        static LegacyNetworkSession* server = [] {
            auto* s = new LegacyNetworkSession();
            s->SetListener(&listener);
            s->SetBindAddress("127.0.0.1");
            s->SetDebugLevel(2);
            s->SetUseProxy(true);
            s->SetProxyAddress(FuzzAddress(kProxyPort));
            s->InitializeServer(8, 0);
            return s;
        }();
        const size_t before = server->GetPlayers().size();
        FeedFromProxy(*server, body, length);
        // Only an init (the proxy's own or a relayed one) adds a player, and one at most.
        const bool relayedInit =
            body[0] == kMsgProxyMessage && length > 7 &&
            (body[7] == kMsgClientInit || (body[7] == RakNet::kMsgTimestamp && length > 16 && body[16] == kMsgClientInit));
        const bool init = body[0] == kMsgClientInit || relayedInit;
        if (server->GetPlayers().size() > before + (init ? 1 : 0))
            abort();
        // Keep the player list small across runs.
        if (server->GetPlayers().size() > 64)
            server->InitializeServer(8, 0);
        return 0;
    }
    LegacyNetworkSession client;
    client.SetListener(&listener);
    client.SetDebugLevel(2);
    client.SetUseProxy(true);
    client.SetProxyAddress(FuzzAddress(kProxyPort));
    const uint8_t accepted[] = {RakNet::kMsgConnectionRequestAccepted};
    FeedFromProxy(client, accepted, sizeof(accepted));
    FeedFromProxy(client, body, length);
    if (client.GetPlayers().size() > 1 || (client.IsClient() && client.GetServerAddress() != FuzzAddress(kProxyPort)))
        abort();
    return 0;
}
#endif

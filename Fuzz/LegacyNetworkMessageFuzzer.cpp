// Feeds fuzzed packets to the legacy networking: mode 0 through a started
// server session's ProcessPacket as if from a connected player, mode 1
// through a client session that has just been accepted by its server, mode
// 2 through every reader of the messages and internal RPC parameters the
// session leaves to views and RPCs. Checks that nothing read allocates
// beyond what the packet could hold. Built with
// VELKA_LEGACY_NETWORK_MESSAGE_SEEDS it is instead the seed writer, which
// writes messages made by the message writers:  VelkaLegacyNetworkMessageSeeds <dir>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Fuzz/FuzzLegacySession.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"

#ifdef VELKA_LEGACY_NETWORK_MESSAGE_SEEDS
namespace
{
// Copies out only the bytes written so far, so the stream can be reset and reused while the seed
// keeps its own data.
std::vector<uint8_t> Bytes(const RakNet::BitStream& s) { return std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()); }
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            // One stream serves several seeds in turn. Each reuse needs the Reset before it, or
            // the new message would be appended to the previous one.
            RakNet::BitStream s;
            WriteClientInit(s);
            corpus.WriteMode(corpus.Next("clientinit"), 0, Bytes(s));
            s.Reset();
            WriteServerInit(s, ServerInitMessage{0, 3, 50, {1, 2}});
            // The mode given here has to match the target's data[0] % 3. A server's init is only
            // meaningful to a client session, hence 1, while the client's init above goes to the
            // server session as 0.
            corpus.WriteMode(corpus.Next("serverinit"), 1, Bytes(s));
            for (bool initial : {false, true})
            {
                s.Reset();
                WriteStateHeader(s, initial, 12345, NetworkViewID::AllocatedID(7));
                // A float after the header stands in for the state a view would have packed.
                s.Write(1.5f);
                corpus.WriteMode(corpus.Next("state"), 0, Bytes(s));
            }
            // Each of these messages is its identifier byte alone, with no payload.
            for (uint8_t kit : {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 26, 28})
                corpus.WriteMode(corpus.Next("kit"), 1, std::vector<uint8_t>{kit});
            s.Reset();
            WriteRemoveRPCs(s, RemoveRPCsMessage{-1, NetworkViewID::AllocatedID(3), ~0u});
            corpus.WriteMode(corpus.Next("remove"), 2, Bytes(s));
            s.Reset();
            RakNet::SystemAddress server;
            server.binaryAddress = inet_addr("10.0.0.1");
            server.port = 25000;
            WriteProxyClientInit(s, ProxyClientInitMessage{server, "pw", true, false});
            corpus.WriteMode(corpus.Next("proxyinit"), 2, Bytes(s));
            s.Reset();
            InstantiateParameters p;
            p.views = {NetworkViewID::AllocatedID(51), NetworkViewID::AllocatedID(52), NetworkViewID::AllocatedID(53)};
            WriteInstantiate(s, p);
            corpus.WriteMode(corpus.Next("instantiate"), 2, Bytes(s));
            s.Reset();
            WriteRPCEnvelope(s, RPCEnvelope{NetworkViewID::SceneID(2), kRPCOneTarget, true, 4});
            corpus.WriteMode(corpus.Next("envelope"), 2, Bytes(s));
        });
}
#else
namespace
{
// The packet borrows the bytes instead of copying them, so the buffer must outlive the
// ProcessPacket call. Address and guid are the same for every packet; only the port tells senders
// apart.
RakNet::Packet MakePacket(const uint8_t* data, size_t length, uint16_t port)
{
    RakNet::Packet packet;
    packet.data = const_cast<uint8_t*>(data);
    packet.length = static_cast<uint32_t>(length);
    packet.bitSize = packet.length * 8;
    packet.systemAddress.binaryAddress = inet_addr("127.0.0.1");
    packet.systemAddress.port = port;
    packet.guid.g = 1;
    return packet;
}

void ReadMessages(const uint8_t* data, size_t length)
{
    // Every reader gets a fresh stream over the same bytes, so where one stops has no effect on
    // the next.
    for (uint8_t selector = 0; selector < 4; ++selector)
    {
        RakNet::BitStream in(data, length, false);
        // Taken before anything is read, because the unread count shrinks as the reader advances
        // and the limits below need the full size.
        size_t bits = in.GetNumberOfUnreadBits();
        switch (selector)
        {
        case 0:
        {
            InstantiateParameters p;
            ReadInstantiate(in, p);
            // Allows one view per 16 bits of input: a 10-byte body has 80 bits, so more than 5
            // views aborts. This is checked even when the read fails, since a partial read may
            // already have grown the list.
            if (p.views.size() > bits / 16)
                abort();
            break;
        }
        case 1:
        {
            RPCEnvelope e;
            ReadRPCEnvelope(in, e);
            break;
        }
        case 2:
        {
            RemoveRPCsMessage m;
            ReadRemoveRPCs(in, m);
            ProxyClientInitMessage proxy;
            // Rewinds so the second reader also starts at the first bit, which keeps the full bit
            // count valid as its limit.
            in.ResetReadPointer();
            ReadProxyClientInit(in, proxy);
            if (proxy.password.size() > bits / 8)
                abort();
            break;
        }
        default:
        {
            ServerInitMessage m;
            // Allows one batch per 32 bits, so 80 bits permit 2. Unlike the views above, the
            // batches are checked only after a successful read.
            if (ReadServerInit(in, m) && m.batches.size() > bits / 32)
                abort();
            break;
        }
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One byte picks the mode and at least one must remain as the body.
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % 3;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    static FuzzSessionListener listener;
    if (mode == 0)
    {
        // Built on the first input of this mode and kept for the whole run, so whatever earlier
        // packets changed in the session carries over to later inputs.
        static LegacyNetworkSession* server = [] {
            auto* s = new LegacyNetworkSession();
            s->SetListener(&listener);
            s->SetBindAddress("127.0.0.1");
            s->SetDebugLevel(2);
            s->InitializeServer(8, 0);
            return s;
        }();
        // An earlier input may have left the session without players, so one joins again before
        // the fuzzed packet is handled.
        if (server->GetPlayers().empty())
        {
            const uint8_t init[] = {131, 0, 0, 0, 1};
            RakNet::Packet join = MakePacket(init, sizeof(init), 40000);
            server->ProcessPacket(join);
        }
        // Uses the joining packet's port, 40000, so the session takes it as coming from that
        // player.
        RakNet::Packet packet = MakePacket(body, length, 40000);
        server->ProcessPacket(packet);
        return 0;
    }
    if (mode == 1)
    {
        // Unlike the server, the client is new for each input, so its result depends on this input
        // alone.
        LegacyNetworkSession client;
        client.SetListener(&listener);
        client.SetDebugLevel(2);
        const uint8_t accepted[] = {RakNet::kMsgConnectionRequestAccepted};
        RakNet::Packet accept = MakePacket(accepted, sizeof(accepted), 40001);
        // Must come before the fuzzed packet, which would otherwise reach a client that no server
        // has accepted.
        client.ProcessPacket(accept);
        RakNet::Packet packet = MakePacket(body, length, 40001);
        client.ProcessPacket(packet);
        // A packet may end the client role, and then the player count is not checked. While the
        // role lasts, exactly one record must remain.
        if (client.IsClient() && client.GetPlayers().size() != 1)
            abort();
        return 0;
    }
    ReadMessages(body, length);
    return 0;
}
#endif

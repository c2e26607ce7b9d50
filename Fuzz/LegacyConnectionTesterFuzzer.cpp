// Feeds fuzzed packets to the NAT services of the legacy networking: mode 0
// through a client session with NAT on as if from its facilitator (the
// punch-through results and the facilitator's acceptance), mode 1 as the
// connection tester's answer to a running test. Checks that the tester ends
// in one of its statuses. Built with VELKA_LEGACY_CONNECTION_TESTER_SEEDS it
// is instead the seed writer:  VelkaLegacyConnectionTesterSeeds <dir>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Legacy/Session/ConnectionTester.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"

#ifdef VELKA_LEGACY_CONNECTION_TESTER_SEEDS
int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            for (uint8_t id : {69, 71})
            {
                RakNet::BitStream s;
                s.Write<uint8_t>(id);
                s.Write<uint64_t>(0x1234567890ABCDF0ull);
                corpus.WriteMode(corpus.Next("natresult"), 0, std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()));
            }
            for (bool started : {false, true})
            {
                RakNet::BitStream s;
                s.Write<uint8_t>(73);
                s.Write(started);
                corpus.WriteMode(corpus.Next("natfailed"), 0, std::vector<uint8_t>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed()));
                corpus.WriteMode(corpus.Next("natsucceeded"), 0, std::vector<uint8_t>{74, static_cast<uint8_t>(started)});
            }
            corpus.WriteMode(corpus.Next("accepted"), 0, std::vector<uint8_t>{RakNet::kMsgConnectionRequestAccepted});
            for (uint8_t natClass = 0; natClass < 6; ++natClass)
                corpus.WriteMode(corpus.Next("nattype"), 1, std::vector<uint8_t>{RakNet::kMsgNatTypeDetectionResult, natClass});
            for (uint8_t kit : {14, 15, 16, 18, 19, 20, 22, 254})
                corpus.WriteMode(corpus.Next("tester"), 1, std::vector<uint8_t>{kit});
        });
}
#else
namespace
{
class NullListener : public LegacyNetworkSession::Listener
{
public:
    void SendNetworkMessage(const MessageIdentifier&, int) override {}
    void HandleStateUpdate(RakNet::BitStream&, const RakNet::SystemAddress&) override {}
    void HandleRemoveRPCs(const RemoveRPCsMessage&, const RakNet::SystemAddress&) override {}
    void PlayerAccepted(const LegacyPlayerRecord&) override {}
    void PlayerIndexAllocated(int32_t, bool) override {}
    void Disconnected() override {}
    void StateTick() override {}
};

RakNet::SystemAddress Local(uint16_t port)
{
    RakNet::SystemAddress a;
    a.binaryAddress = inet_addr("127.0.0.1");
    a.port = port;
    return a;
}

double g_Now = 0.0;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % 2;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    static NullListener listener;
    // Port 9 discards: a connect to it is never answered.
    const RakNet::SystemAddress service = Local(9);
    static LegacyNetworkSession* session = [&] {
        auto* s = new LegacyNetworkSession();
        s->SetListener(&listener);
        s->SetBindAddress("127.0.0.1");
        s->SetDebugLevel(2);
        s->SetRealtimeSource([] { return g_Now; });
        s->SetFacilitatorAddress(service);
        s->SetConnectionTesterAddress(service);
        return s;
    }();
    RakNet::Packet packet;
    packet.data = const_cast<uint8_t*>(body);
    packet.length = static_cast<uint32_t>(length);
    packet.bitSize = packet.length * 8;
    packet.systemAddress = service;
    packet.guid.g = 1;
    if (mode == 0)
    {
        session->SetUseNat(true);
        session->ProcessPacket(packet);
        return 0;
    }
    // Past any error lock, so every input meets a running test.
    g_Now += 100.0;
    ConnectionTester* tester = session->GetConnectionTester();
    if (tester->GetKind() == ConnectionTester::kNoTest && session->TestConnection(true, true) != -1)
        return 0;
    tester->GetPeer().PushPacket(body, length, service, packet.guid);
    session->NetworkUpdate();
    const int status = session->GetLastTesterResult();
    if (status < -2 || status > 8 || status == 0 || status == 1)
        abort();
    return 0;
}
#endif

// Feeds fuzzed packets from the legacy networking's outside services; the
// first byte picks the service:
//   0 NAT: to a client session with NAT on, as if from its facilitator (the
//     punch-through results and the facilitator's acceptance);
//   1 tester: as the connection tester's answer to a running test, which
//     must end in one of its statuses;
//   2 proxy, server side: to a server session registered with the relay
//     proxy (relayed messages 135, the proxy's answer 136); only an init
//     adds a player, one at most;
//   3 proxy, client side: to a client whose proxy has just accepted it; it
//     holds at most its server's record, at the proxy's address;
//   4 master server: to the interface of slot 14 from the address it was
//     given (host lists, identifiers, redirects, texts, the kit's
//     connection messages); only a redirect moves the address, and every
//     host kept came from the bytes.
// Built with VELKA_LEGACY_SERVICES_SEEDS it is instead the seed writer,
// which writes messages made by the message writers:
// VelkaLegacyServicesSeeds <dir>
#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "External/RakNet/LightweightDatabaseClient.h"
#include "External/RakNet/RakNetMessages.h"
#include "Fuzz/FuzzLegacySession.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Network/Legacy/Messages/LegacyMessages.h"
#include "Runtime/Network/Legacy/Session/ConnectionTester.h"
#include "Runtime/Network/Legacy/Session/LegacyNetworkSession.h"

namespace
{
enum Mode : uint8_t
{
    kNat = 0,
    kTester = 1,
    kProxyServer = 2,
    kProxyClient = 3,
    kMasterServer = 4,
    kModeCount = 5,
};

RakNet::SystemAddress FuzzAddress(uint16_t port)
{
    RakNet::SystemAddress address;
    address.binaryAddress = inet_addr("127.0.0.1");
    address.port = port;
    return address;
}
} // namespace

#ifdef VELKA_LEGACY_SERVICES_SEEDS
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

// A host list as a master server sends it: a leading cell of its own, the
// eight cells a server registers, the identifier text.
std::vector<uint8_t> HostList(const std::vector<std::vector<uint8_t>>& ipCells)
{
    using RakNet::DatabaseCell;
    RakNet::DatabaseTable table;
    table.columns = {{"System address", RakNet::kCellString}, {"NAT", RakNet::kCellNumeric},
                     {"Game name", RakNet::kCellString},      {"Connected players", RakNet::kCellNumeric},
                     {"Player limit", RakNet::kCellNumeric},  {"Password protected", RakNet::kCellNumeric},
                     {"IP address", RakNet::kCellBinary},     {"Port", RakNet::kCellNumeric},
                     {"Comment", RakNet::kCellString},        {"GUID", RakNet::kCellString}};
    uint32_t id = 1;
    for (const std::vector<uint8_t>& ip : ipCells)
    {
        RakNet::DatabaseRow row;
        row.rowId = id++;
        row.cells = {DatabaseCell::Text("10.0.0.1:7000"),
                     DatabaseCell::Numeric(1),
                     DatabaseCell::Text("Castle"),
                     DatabaseCell::Numeric(3),
                     DatabaseCell::Numeric(8),
                     DatabaseCell::Numeric(0),
                     DatabaseCell::Binary(ip),
                     DatabaseCell::Numeric(7000),
                     DatabaseCell::Text("come in"),
                     DatabaseCell::Text("1234567")};
        table.rows.push_back(row);
    }
    RakNet::BitStream s;
    s.Write<uint8_t>(RakNet::kMsgDatabaseQueryReply);
    RakNet::SerializeDatabaseTable(table, s);
    return Bytes(s);
}

std::vector<uint8_t> IPCell(const std::vector<std::string>& entries, size_t entrySize = 16)
{
    std::vector<uint8_t> cell(entries.size() * entrySize, 0);
    for (size_t i = 0; i < entries.size(); ++i)
        std::copy(entries[i].begin(), entries[i].end(), cell.begin() + static_cast<std::ptrdiff_t>(i * entrySize));
    return cell;
}

void WriteNatSeeds(SeedCorpus& corpus)
{
    for (uint8_t id : {69, 71})
    {
        RakNet::BitStream s;
        s.Write<uint8_t>(id);
        s.Write<uint64_t>(0x1234567890ABCDF0ull);
        corpus.WriteMode(corpus.Next("natresult"), kNat, Bytes(s));
    }
    for (bool started : {false, true})
    {
        RakNet::BitStream s;
        s.Write<uint8_t>(73);
        s.Write(started);
        corpus.WriteMode(corpus.Next("natfailed"), kNat, Bytes(s));
        corpus.WriteMode(corpus.Next("natsucceeded"), kNat, std::vector<uint8_t>{74, static_cast<uint8_t>(started)});
        corpus.WriteMode(corpus.Next("natconnecting"), kNat, std::vector<uint8_t>{108, static_cast<uint8_t>(started)});
    }
    corpus.WriteMode(corpus.Next("accepted"), kNat, std::vector<uint8_t>{RakNet::kMsgConnectionRequestAccepted});
    for (uint8_t natClass = 0; natClass < 6; ++natClass)
        corpus.WriteMode(corpus.Next("nattype"), kTester, std::vector<uint8_t>{RakNet::kMsgNatTypeDetectionResult, natClass});
    for (uint8_t kit : {14, 15, 16, 18, 19, 20, 22, 254})
        corpus.WriteMode(corpus.Next("tester"), kTester, std::vector<uint8_t>{kit});
}

void WriteProxySeeds(SeedCorpus& corpus)
{
    corpus.WriteMode(corpus.Next("relayedinit"), kProxyServer, Relayed({kMsgClientInit, 0, 0, 0, 3, 0, 0, 0, 1}));
    // An init of the server's own, timestamped: it adds its player too.
    corpus.WriteMode(corpus.Next("stampedinit"), kProxyServer,
                     std::vector<uint8_t>{RakNet::kMsgTimestamp, 0, 0, 0, 0, 0, 0, 0, 1, kMsgClientInit, 0, 0, 0, 3, 0, 0, 0, 1});
    corpus.WriteMode(corpus.Next("relayedgone"), kProxyServer, Relayed({RakNet::kMsgDisconnectionNotification}));
    corpus.WriteMode(corpus.Next("relayedother"), kProxyServer, Relayed({99}));
    RakNet::BitStream s;
    WriteStateHeader(s, false, 12345, NetworkViewID::AllocatedID(7));
    s.Write(1.5f);
    corpus.WriteMode(corpus.Next("relayedstate"), kProxyServer, Relayed(Bytes(s)));
    s.Reset();
    const RakNet::RakNetTime time = 77;
    RakNet::WriteRPC("Greet", nullptr, &time, 0, RakNet::UNASSIGNED_SYSTEM_ADDRESS, s);
    corpus.WriteMode(corpus.Next("relayedrpc"), kProxyServer, Relayed(Bytes(s)));
    corpus.WriteMode(corpus.Next("answer"), kProxyServer, std::vector<uint8_t>{kMsgProxyRelay, 0, 0, 0, 3, 0x27, 0x10});
    corpus.WriteMode(corpus.Next("noport"), kProxyServer, std::vector<uint8_t>{kMsgProxyRelay, 0, 0, 0, 3, 0, 0});
    s.Reset();
    WriteServerInit(s, ServerInitMessage{0, 3, 50, {1, 2}});
    corpus.WriteMode(corpus.Next("serverinit"), kProxyClient, Bytes(s));
    for (uint8_t kit : {14, 19, 20, 23})
        corpus.WriteMode(corpus.Next("kit"), kProxyClient, std::vector<uint8_t>{kit});
}

void WriteMasterServerSeeds(SeedCorpus& corpus)
{
    corpus.WriteMode(corpus.Next("hosts"), kMasterServer, HostList({}));
    corpus.WriteMode(corpus.Next("hosts"), kMasterServer, HostList({IPCell({"10.0.0.1", "192.168.0.77"})}));
    // Entries of 15 bytes, which are not the cell's size.
    corpus.WriteMode(corpus.Next("hosts"), kMasterServer, HostList({IPCell({"10.0.0.1"}, 15), IPCell({"10.0.0.2"}), {}}));
    RakNet::BitStream s;
    s.Write<uint8_t>(200);
    s.Write<uint32_t>(42);
    corpus.WriteMode(corpus.Next("identifier"), kMasterServer, Bytes(s));
    s.Reset();
    s.Write<uint8_t>(201);
    s.Write(FuzzAddress(23466));
    s.Write(FuzzAddress(50005));
    corpus.WriteMode(corpus.Next("redirect"), kMasterServer, Bytes(s));
    s.Reset();
    const std::string text = "Welcome";
    s.Write<uint8_t>(202);
    s.Write<uint32_t>(static_cast<uint32_t>(text.size()));
    s.WriteBytes(text.data(), text.size());
    corpus.WriteMode(corpus.Next("text"), kMasterServer, Bytes(s));
    for (uint8_t kit : {14, 16, 17, 19, 20, 23, 79, 80})
        corpus.WriteMode(corpus.Next("kit"), kMasterServer, std::vector<uint8_t>{kit});
}
} // namespace

int main(int argc, char** argv)
{
    return RunSeedWriter(
        argc, argv, [] {},
        [](SeedCorpus& corpus) {
            WriteNatSeeds(corpus);
            WriteProxySeeds(corpus);
            WriteMasterServerSeeds(corpus);
        });
}
#else
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"

namespace
{
// Every service's address. Port 9 discards: a connect to it is never
// answered, and nothing sent there matters to the target.
constexpr uint16_t kServicePort = 9;

FuzzSessionListener g_Listener;
double g_Now = 0.0;

RakNet::Packet FromService(const uint8_t* data, size_t length)
{
    RakNet::Packet packet;
    packet.data = const_cast<uint8_t*>(data);
    packet.length = static_cast<uint32_t>(length);
    packet.bitSize = packet.length * 8;
    packet.systemAddress = FuzzAddress(kServicePort);
    packet.guid.g = 1;
    return packet;
}

LegacyNetworkSession& NatSession()
{
    static LegacyNetworkSession* session = [] {
        auto* s = new LegacyNetworkSession();
        s->SetListener(&g_Listener);
        s->SetBindAddress("127.0.0.1");
        s->SetDebugLevel(2);
        s->SetRealtimeSource([] { return g_Now; });
        s->SetFacilitatorAddress(FuzzAddress(kServicePort));
        s->SetConnectionTesterAddress(FuzzAddress(kServicePort));
        return s;
    }();
    return *session;
}

void FuzzNat(const uint8_t* body, size_t length)
{
    LegacyNetworkSession& session = NatSession();
    session.SetUseNat(true);
    RakNet::Packet packet = FromService(body, length);
    session.ProcessPacket(packet);
}

void FuzzTester(const uint8_t* body, size_t length)
{
    LegacyNetworkSession& session = NatSession();
    // Past any error lock, so every input meets a running test.
    g_Now += 100.0;
    ConnectionTester* tester = session.GetConnectionTester();
    if (tester->GetKind() == ConnectionTester::kNoTest && session.TestConnection(true, true) != -1)
        return;
    RakNet::RakNetGUID guid;
    guid.g = 1;
    tester->GetPeer().PushPacket(body, length, FuzzAddress(kServicePort), guid);
    session.NetworkUpdate();
    const int status = session.GetLastTesterResult();
    if (status < -2 || status > 8 || status == 0 || status == 1)
        abort();
}

void FuzzProxyServer(const uint8_t* body, size_t length)
{
    static LegacyNetworkSession* server = [] {
        auto* s = new LegacyNetworkSession();
        s->SetListener(&g_Listener);
        s->SetBindAddress("127.0.0.1");
        s->SetDebugLevel(2);
        s->SetUseProxy(true);
        s->SetProxyAddress(FuzzAddress(kServicePort));
        s->InitializeServer(8, 0);
        return s;
    }();
    const size_t before = server->GetPlayers().size();
    RakNet::Packet packet = FromService(body, length);
    server->ProcessPacket(packet);
    // Only an init (the proxy's own or a relayed one, either timestamped or
    // not) adds a player, and one at most.
    const bool relayedInit = body[0] == kMsgProxyMessage && length > 7 && GetPacketIdentifier(body + 7, length - 7) == kMsgClientInit;
    const bool init = GetPacketIdentifier(body, length) == kMsgClientInit || relayedInit;
    if (server->GetPlayers().size() > before + (init ? 1 : 0))
        abort();
    // Keep the player list small across runs.
    if (server->GetPlayers().size() > 64)
        server->InitializeServer(8, 0);
}

void FuzzProxyClient(const uint8_t* body, size_t length)
{
    LegacyNetworkSession client;
    client.SetListener(&g_Listener);
    client.SetDebugLevel(2);
    client.SetUseProxy(true);
    client.SetProxyAddress(FuzzAddress(kServicePort));
    const uint8_t accepted[] = {RakNet::kMsgConnectionRequestAccepted};
    RakNet::Packet acceptance = FromService(accepted, sizeof(accepted));
    client.ProcessPacket(acceptance);
    RakNet::Packet packet = FromService(body, length);
    client.ProcessPacket(packet);
    if (client.GetPlayers().size() > 1 || (client.IsClient() && client.GetServerAddress() != FuzzAddress(kServicePort)))
        abort();
}

// The interface of slot 14 beside a network manager that runs nothing, so
// the master server's packets are logged at the highest level and no
// answer or redirect reaches the network: with no game type set, neither a
// registration nor a query is sent anywhere.
MasterServerInterface& Master()
{
    static MasterServerInterface* master = [] {
        StartScene({&RegisterSceneClasses, &RegisterClass_NetworkManager, &RegisterClass_MasterServerInterface});
        auto* manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->GetSession().SetBindAddress("127.0.0.1");
        manager->SetDebugLevel(2);
        SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
        auto* made =
            static_cast<MasterServerInterface*>(Object::Produce(CLASS_ID(MasterServerInterface), 0, kMemBaseObject, kObjectCreationLocked));
        made->Reset();
        made->SetBindAddress("127.0.0.1");
        SetManagerPtrInContext(ManagerContext::kMasterServerInterface, made);
        made->AwakeFromLoad(kDefaultAwakeFromLoad);
        return made;
    }();
    return *master;
}

void FuzzMasterServer(const uint8_t* body, size_t length, bool onManagerPeer)
{
    MasterServerInterface& master = Master();
    const RakNet::SystemAddress service = FuzzAddress(kServicePort);
    master.SetAddress(service);
    RakNet::Packet packet = FromService(body, length);
    master.HandlePacket(packet, onManagerPeer);
    if (body[0] != 201 && master.GetAddress() != service)
        abort();
    // Every host kept, and each of its addresses, took bytes of the packet.
    const std::vector<HostRecord> hosts = master.PollHostList();
    if (hosts.size() > length)
        abort();
    for (const HostRecord& host : hosts)
    {
        if (host.ip.size() > length)
            abort();
        for (const std::string& ip : host.ip)
        {
            if (ip.empty() || ip.size() > 16)
                abort();
        }
    }
    master.ClearHostList();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % kModeCount;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    switch (mode)
    {
    case kNat: FuzzNat(body, length); break;
    case kTester: FuzzTester(body, length); break;
    case kProxyServer: FuzzProxyServer(body, length); break;
    case kProxyClient: FuzzProxyClient(body, length); break;
    default: FuzzMasterServer(body, length, (data[0] / kModeCount) % 2 != 0); break;
    }
    return 0;
}
#endif

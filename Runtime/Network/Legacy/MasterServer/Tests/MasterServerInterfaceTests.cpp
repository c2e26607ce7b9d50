// The master-server interface in a small scene with a network manager in
// slot 13 and the interface in slot 14: the row's cells, the master
// server's answers handed over as built packets, and registration, updates,
// queries and redirects on loopback against the test master server. Events
// reach the scene's object; every time rule runs on the test's clock.
#include <gtest/gtest.h>

#include "External/RakNet/LightweightDatabaseClient.h"
#include "Runtime/Network/Legacy/Manager/NetworkManager.h"
#include "Runtime/Network/Legacy/MasterServer/MasterServerInterface.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LegacyNetworkPeers/DnsResponder.h"
#include "TestSupport/LegacyNetworkPeers/TestMasterServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The clock of the interfaces made here, in seconds. It moves only when a test adds to it, so real
// time spent waiting for packets cannot set off a time rule. It starts far above 0 because the
// interface's stored times start at 0, which would otherwise count as a moment ago.
int64_t s_Now = 1000000;

// Stands in for the machine's interface list, so the IP cell is the same on whatever machine runs
// the tests. It gives three addresses, but the loopback one is left out of the row and two remain.
// The second parameter is left as it came.
bool TwoAddresses(std::vector<uint32_t>& addresses, int&)
{
    addresses = {inet_addr("127.0.0.1"), inet_addr("10.1.2.3"), inet_addr("192.168.0.77")};
    return true;
}

// The address goes in as inet_addr returns it, in network byte order, while the port is a plain
// number: Loopback(40000) shows up in the log as port 40000.
RakNet::SystemAddress Loopback(uint16_t port)
{
    RakNet::SystemAddress a;
    a.binaryAddress = inet_addr("127.0.0.1");
    a.port = port;
    return a;
}

// Address with its port, as the log lines print it. The longest such text is 21 characters, so 32
// bytes leave room for the terminator.
std::string Text(const RakNet::SystemAddress& address)
{
    char text[32];
    address.ToString(true, text, sizeof(text));
    return text;
}

// A packet made up by the test, as the kit would hand it over.
struct FakePacket
{
    // The packet has to point into the member, not the parameter, which is empty once moved from.
    // The bit size follows from the bytes: a 5-byte message is 40 bits.
    FakePacket(std::vector<uint8_t> b, const RakNet::SystemAddress& from) : bytes(std::move(b))
    {
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        packet.systemAddress = from;
    }
    // Backs packet.data, so the FakePacket has to outlive the HandlePacket call it is used in.
    std::vector<uint8_t> bytes;
    RakNet::Packet packet;
};

std::vector<uint8_t> Bytes(const RakNet::BitStream& stream)
{
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Each entry gets a 16-byte slot that starts as zeros, and only its characters are copied, without
// a terminator. Two entries make 32 bytes; an 8-character address fills bytes 0 to 7 of its slot
// and leaves 8 to 15 zero. An entry must fit its slot, or it would run into the next one.
std::vector<uint8_t> IPCell(std::vector<std::string> entries)
{
    std::vector<uint8_t> cell(entries.size() * 16, 0);
    for (size_t i = 0; i < entries.size(); ++i)
        memcpy(cell.data() + i * 16, entries[i].data(), entries[i].size());
    return cell;
}

// A host list as a master server sends it: a leading cell of its own, the
// eight cells, the identifier text.
struct HostRow
{
    const char* name; // null: the cell is empty
    // Raw bytes rather than a list of addresses, so a case can hand over a cell whose size is no
    // multiple of 16.
    std::vector<uint8_t> ip;
    // A double, as numeric cells are, so a case can send a port no int can hold.
    double port;
    const char* guid;
};
// Builds the whole message, ready to go into a FakePacket. Only the name, IP cell, port and GUID
// come from the rows; the other cells are fixed (NAT 1, 3 players, limit 8, password 1), and the
// checks on a good row read these same numbers back.
std::vector<uint8_t> HostList(const std::vector<HostRow>& rows)
{
    using RakNet::DatabaseCell;
    RakNet::DatabaseTable table;
    table.columns = {{"System address", RakNet::kCellString}, {"NAT", RakNet::kCellNumeric},
                     {"Game name", RakNet::kCellString},      {"Connected players", RakNet::kCellNumeric},
                     {"Player limit", RakNet::kCellNumeric},  {"Password protected", RakNet::kCellNumeric},
                     {"IP address", RakNet::kCellBinary},     {"Port", RakNet::kCellNumeric},
                     {"Comment", RakNet::kCellString},        {"GUID", RakNet::kCellString}};
    uint32_t id = 1;
    for (const HostRow& r : rows)
    {
        RakNet::DatabaseRow row;
        row.rowId = id++;
        // The cells have to stand in the order of the columns above, since a cell carries no name
        // of its own.
        row.cells = {
            DatabaseCell::Text("1.2.3.4:5"), DatabaseCell::Numeric(1),      r.name != nullptr ? DatabaseCell::Text(r.name) : DatabaseCell(),
            DatabaseCell::Numeric(3),        DatabaseCell::Numeric(8),      DatabaseCell::Numeric(1),
            DatabaseCell::Binary(r.ip),      DatabaseCell::Numeric(r.port), DatabaseCell::Text("come in"),
            DatabaseCell::Text(r.guid)};
        table.rows.push_back(row);
    }
    RakNet::BitStream out;
    RakNet::SerializeDatabaseTable(table, out);
    return Bytes(out);
}

// Puts a network manager and one interface into their slots, with an object A whose MeshFilter
// writes each master-server event into g_Journal. Tests either hand packets to HandlePacket
// themselves, with no network traffic needed, or run frames through FramesUntil.
class MasterServerTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // The classes have to be known before Object::Produce can make the two managers below.
        AddObjectModelClasses({&RegisterClass_NetworkManager, &RegisterClass_MasterServerInterface});
        SetInterfaceAddressSourceForTests(&TwoAddresses);
        s_Now = 1000000;
        manager = static_cast<NetworkManager*>(Object::Produce(CLASS_ID(NetworkManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        manager->GetSession().SetBindAddress("127.0.0.1");
        // The interface logs through this level, and many tests compare its log lines word for
        // word.
        manager->SetDebugLevel(2);
        SetManagerPtrInContext(ManagerContext::kNetworkManager, manager);
        master = MakeInterface();
        // Both slots are filled before the interface awakes: it finds the session through slot 13
        // and hooks into it only when it sits in slot 14 itself. Awaking it earlier would leave
        // the session without its hooks.
        SetManagerPtrInContext(ManagerContext::kMasterServerInterface, master);
        master->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Events go to every object, but only a MeshFilter has handlers here, so without this
        // object the journal would stay empty.
        Add(*NewGameObject("A"), CLASS_ID(MeshFilter));
        // The journal is shared between tests; entries from an earlier one would spoil the exact
        // comparisons.
        g_Journal.clear();
    }
    // Interfaces go before the network manager because a dying interface takes its hooks out of
    // the manager's session. Each slot is emptied before its object is destroyed, so it never
    // points at a dead one.
    void TearDown() override
    {
        for (MasterServerInterface* other : others)
            DestroySingleObject(other);
        SetManagerPtrInContext(ManagerContext::kMasterServerInterface, nullptr);
        // Null when a test has already destroyed the interface itself.
        if (master != nullptr)
            DestroySingleObject(master);
        SetManagerPtrInContext(ManagerContext::kNetworkManager, nullptr);
        DestroySingleObject(manager);
        SetInterfaceAddressSourceForTests(nullptr);
        SceneTest::TearDown();
    }
    void RegisterMessageHandlers() override
    {
        for (const MessageIdentifier* message :
             {&kMasterServerEvent, &kMasterServerConnectionAttemptFailed, &kDisconnectedFromMasterServer})
            GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), *message, &Record, 0);
    }
    // Writes one line per event: object label, message name, number, as in "A OnMasterServerEvent
    // 3". The cast to Component holds because the handlers are registered for MeshFilter alone.
    static void Record(Object* receiver, int messageID, MessageData& data)
    {
        g_Journal.push_back(LabelOf(*static_cast<Component*>(receiver)->GetGameObjectPtr()) + " " +
                            GameObject::GetMessageHandler().MessageIDToName(messageID) + " " + std::to_string(data.m_Data));
    }
    // Gives an interface that is in no slot and has not been through AwakeFromLoad; SetUp does
    // both for its own. The clock and bind address are set after Reset, so it starts from its
    // defaults and then gets the test's settings.
    static MasterServerInterface* MakeInterface()
    {
        auto* made =
            static_cast<MasterServerInterface*>(Object::Produce(CLASS_ID(MasterServerInterface), 0, kMemBaseObject, kObjectCreationLocked));
        made->Reset();
        made->SetTimeSource([] { return s_Now; });
        made->SetBindAddress("127.0.0.1");
        return made;
    }
    // A second interface outside the slot: a game that only looks for hosts.
    MasterServerInterface* MakeFinder()
    {
        // Kept in the list so that FramesUntil runs its updates and TearDown destroys it; the
        // caller must not.
        others.push_back(MakeInterface());
        return others.back();
    }
    // Matches the full line, number included, and leaves the journal as it is. A test that waits
    // for the same event a second time has to clear the journal first, or the old entry ends the
    // wait at once.
    static bool Journaled(const std::string& entry) { return std::count(g_Journal.begin(), g_Journal.end(), entry) > 0; }
    // Frames as the player loop runs them (slot 13, then slot 14), with the
    // other interfaces and the master servers served in between.
    bool FramesUntil(const std::function<bool()>& condition, std::vector<TestMasterServer*> servers)
    {
        // The condition is looked at after each full pass, so it sees what the servers did in that
        // pass. s_Now stands still meanwhile. The slot's interface is updated without a null
        // check, so this cannot be used once a test has destroyed it.
        return WaitUntil(
            [&] {
                manager->NetworkUpdate();
                master->NetworkUpdate();
                for (MasterServerInterface* other : others)
                    other->NetworkUpdate();
                for (TestMasterServer* server : servers)
                    server->Update();
                return condition();
            },
            30);
    }
    LegacyNetworkSession& Session() { return manager->GetSession(); }

    NetworkManager* manager = nullptr;
    // Set to null by a test that destroys it, which keeps TearDown from doing so again.
    MasterServerInterface* master = nullptr;
    std::vector<MasterServerInterface*> others;
};

// For tests that need real connections: the session, the interfaces and a TestMasterServer talk
// over loopback, and nothing moves unless FramesUntil runs.
class MasterServerLoopbackTest : public MasterServerTest
{
protected:
    // The server of slot 13 registered at the master server (event 3 seen).
    void RegisterServer(TestMasterServer& at, const char* name)
    {
        // Asks for 4 connections and names no fixed port; tests read the real one from
        // GetLocalPort. The row then shows a player limit of 5, because a server that is not
        // dedicated counts itself as a player.
        ASSERT_EQ(Session().InitializeServer(4, 0), 0);
        master->SetAddress(at.Address());
        master->RegisterHost("Arena", name, "come in");
        // The registration cannot go out before the connection to the master server stands, so it
        // waits and is sent from a later frame.
        EXPECT_TRUE(master->IsRegistrationWaiting());
        ASSERT_TRUE(FramesUntil([] { return Journaled("A OnMasterServerEvent 3"); }, {&at}));
        // Dropped so that a later wait for event 3 sees a new registration, not this one.
        g_Journal.clear();
    }
};
} // namespace

TEST_F(MasterServerTest, TheRowsCellsFollowTheServer)
{
    struct Case
    {
        bool dedicated;
        const char* password;
        double players, limit, passwordProtected;
    };
    // With 4 connections, a server that also plays lists 1 player of 5, and a dedicated one 0 of
    // 4. The password changes only its own cell; the counts stay as in the first case.
    const Case cases[] = {
        {false, "", 1, 5, 0},
        {true, "", 0, 4, 0},
        {false, "secret", 1, 5, 1},
    };
    for (const Case& c : cases)
    {
        // The session from the case before has to end first, so that InitializeServer starts
        // afresh with this case's password.
        Session().Disconnect(0, true);
        Session().SetIncomingPassword(c.password);
        ASSERT_EQ(Session().InitializeServer(4, 0), 0);
        master->SetDedicatedServer(c.dedicated);
        master->RegisterHost("", "", ""); // names nothing; the cells read the server alone
        std::vector<RakNet::DatabaseCellUpdate> cells;
        ASSERT_TRUE(master->BuildCells(cells));
        ASSERT_EQ(cells.size(), 8u);
        const std::vector<std::pair<std::string, RakNet::DatabaseCellType>> columns = {{"NAT", RakNet::kCellNumeric},
                                                                                       {"Game name", RakNet::kCellString},
                                                                                       {"Connected players", RakNet::kCellNumeric},
                                                                                       {"Player limit", RakNet::kCellNumeric},
                                                                                       {"Password protected", RakNet::kCellNumeric},
                                                                                       {"IP address", RakNet::kCellBinary},
                                                                                       {"Port", RakNet::kCellNumeric},
                                                                                       {"Comment", RakNet::kCellString}};
        for (size_t i = 0; i < columns.size(); ++i)
        {
            EXPECT_EQ(cells[i].columnName, columns[i].first);
            EXPECT_EQ(cells[i].cell.type, columns[i].second) << columns[i].first;
            EXPECT_FALSE(cells[i].cell.isEmpty) << columns[i].first;
        }
        EXPECT_EQ(cells[0].cell.numeric, 0);
        EXPECT_EQ(cells[2].cell.numeric, c.players) << c.dedicated;
        EXPECT_EQ(cells[3].cell.numeric, c.limit) << c.dedicated;
        EXPECT_EQ(cells[4].cell.numeric, c.passwordProtected) << c.password;
        // Loopback is no address to list; each entry is 16 bytes padded with zeros.
        EXPECT_EQ(cells[5].cell.binary, IPCell({"10.1.2.3", "192.168.0.77"}));
        // The server was started with port 0, so the row must carry the port it really got, or
        // clients would be sent to a port nobody listens on.
        EXPECT_EQ(cells[6].cell.numeric, Session().GetLocalPort());
    }
}

// Each refusal has its own event number, and a refused call leaves neither a registration nor a
// waiting one behind, so a later frame has nothing to send.
TEST_F(MasterServerTest, RegistrationIsRefusedWithItsEvent)
{
    struct Case
    {
        const char* type;
        const char* name;
        bool running;
        const char* error;
        const char* event;
    };
    const Case cases[] = {
        {"", "Castle", true, "Empty game type given during host registration, aborting", "A OnMasterServerEvent 0"},
        {"Arena", "", true, "Empty game name given during host registration, aborting", "A OnMasterServerEvent 1"},
        {"Arena", "Castle", false, "It's not possible to register a host until it is running.", "A OnMasterServerEvent 2"},
    };
    // An address is set so that no name lookup can add a log line or an event of its own.
    master->SetAddress(Loopback(9));
    for (const Case& c : cases)
    {
        // Ends the server of the case before; without this the third case would still find one
        // running.
        Session().Disconnect(0, true);
        if (c.running)
        {
            ASSERT_EQ(Session().InitializeServer(4, 0), 0);
        }
        g_Journal.clear();
        LogCapture log;
        master->RegisterHost(c.type, c.name, "");
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{c.error});
        EXPECT_EQ(g_Journal, std::vector<std::string>{c.event});
        EXPECT_FALSE(master->IsRegistered());
        EXPECT_FALSE(master->IsRegistrationWaiting());
    }
}

TEST_F(MasterServerTest, TheMasterServersAnswersReachTheLogAndTheScripts)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        LogType type;
        const char* message; // "" for no line
        const char* event;   // "" for none
    };
    // The first byte names the message. Numbers are big-endian: 0, 0, 1, 2 after byte 200 is 1 *
    // 256 + 2 = 258. Message 202 carries a 4-byte length and then its text, so a length of 6 with
    // 5 characters left is dropped, as is 0xFFFFFFF0, which would be negative as a signed number.
    // The last 200 has 2 of its 4 bytes and must not touch the identifier.
    const Case cases[] = {
        {{15}, LogType_Error, "Failed to connect to master server at 127.0.0.1:40000", "A OnFailedToConnectToMasterServer 15"},
        {{16},
         LogType_Warning,
         "Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.",
         "A OnFailedToConnectToMasterServer 16"},
        {{19}, LogType_Log, "Disconnected from master server", "A OnDisconnectedFromMasterServer 19"},
        {{20}, LogType_Error, "Connection with master server lost", "A OnDisconnectedFromMasterServer 20"},
        {{22}, LogType_Error, "Temporarily banned from the master server", "A OnFailedToConnectToMasterServer 22"},
        {{79}, LogType_Error, "Unkown game type", ""},
        {{80}, LogType_Error, "Incorrect master server password", ""},
        {{200, 0, 0, 1, 2}, LogType_Log, "Received identifier 258 from master server", "A OnMasterServerEvent 3"},
        {{202, 0, 0, 0, 5, 'h', 'e', 'l', 'l', 'o'}, LogType_Log, "Message from master server: hello", ""},
        {{202, 0, 0, 0, 0}, LogType_Log, "", ""},
        // Lengths and numbers past the packet's end are dropped before anything is read.
        {{202, 0xFF, 0xFF, 0xFF, 0xF0, 'x'}, LogType_Log, "", ""},
        {{202, 0, 0, 0, 6, 'h', 'e', 'l', 'l', 'o'}, LogType_Log, "", ""},
        {{200, 0, 7}, LogType_Log, "", ""},
        {{99}, LogType_Warning, "Unknown message from master server (127.0.0.1:40000) 99", ""},
    };
    for (const Case& c : cases)
    {
        g_Journal.clear();
        LogCapture log;
        // The interface's own address is unset here, so the address in the log lines can only come
        // from the packet.
        FakePacket packet(c.bytes, Loopback(40000));
        master->HandlePacket(packet.packet, false);
        const std::string label = std::to_string(c.bytes[0]) + "/" + std::to_string(c.bytes.size());
        std::vector<std::string> expected;
        if (*c.message != 0)
            expected.push_back(c.message);
        EXPECT_EQ(log.Messages(c.type), expected) << label;
        // The check above looks at one log type; this one also fails on a stray line of another
        // type.
        EXPECT_EQ(log.Entries().size(), expected.size()) << label;
        EXPECT_EQ(g_Journal, *c.event != 0 ? std::vector<std::string>{c.event} : std::vector<std::string>{}) << label;
    }
    // Still the number from the complete message: the short one that came later did not overwrite
    // it.
    EXPECT_EQ(master->GetIdentifier(), 258);
}

// The same message has two outcomes. On the manager's peer with a server running, the interface
// connects again and keeps its registration waiting, without an error or event. On its own peer it
// logs the error and tells the scripts.
TEST_F(MasterServerTest, ALostConnectionMakesAServerRegisterAgain)
{
    ASSERT_EQ(Session().InitializeServer(4, 0), 0);
    master->SetAddress(Loopback(9));
    master->RegisterHost("Arena", "Castle", "");
    ASSERT_TRUE(master->IsRegistrationWaiting());
    LogCapture log;
    FakePacket lost({20}, Loopback(9));
    master->HandlePacket(lost.packet, true);
    const std::vector<std::string> lines = log.Messages(LogType_Log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Lost connection to master server, reconnecting and resending host info"), lines.end());
    EXPECT_FALSE(Journaled("A OnDisconnectedFromMasterServer 20"));
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    EXPECT_TRUE(master->IsRegistrationWaiting());
    // The same on the query peer of a client is the end of it.
    Session().Disconnect(0, true);
    log.Clear();
    master->HandlePacket(lost.packet, false);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Connection with master server lost"});
    // The full journal since SetUp, so this also shows that neither the reconnect nor the
    // session's disconnect sent an event.
    EXPECT_EQ(g_Journal, std::vector<std::string>{"A OnDisconnectedFromMasterServer 20"});
}

// The event number tells which step failed: -3 for a connect refused on the interface's own peer,
// -2 for an own peer that did not start, -5 for a connect refused on the network manager's peer.
// In each case no query or registration is left waiting, so a later call is not blocked by it.
TEST_F(MasterServerTest, AConnectTheKitRefusesIsReportedPerPeer)
{
    // The kit takes no connect to port 0.
    master->SetAddress(Loopback(0));
    LogCapture log;
    master->QueryHostList("Arena");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Internal error while attempting to connect to master server."});
    EXPECT_EQ(g_Journal, std::vector<std::string>{"A OnFailedToConnectToMasterServer -3"});
    EXPECT_FALSE(master->IsQueryWaiting());

    // A peer that cannot bind does not start.
    MasterServerInterface* unbound = MakeFinder();
    // This address belongs to a range reserved for documentation, so the machine should not have
    // it and the bind fails.
    unbound->SetBindAddress("203.0.113.1");
    unbound->SetAddress(Loopback(9));
    g_Journal.clear();
    unbound->QueryHostList("Arena");
    EXPECT_EQ(g_Journal, std::vector<std::string>{"A OnFailedToConnectToMasterServer -2"});
    EXPECT_FALSE(unbound->GetPeer().IsActive());
    EXPECT_FALSE(unbound->IsQueryWaiting());

    // Without a running server RegisterHost would stop at event 2 and never reach the connect.
    ASSERT_EQ(Session().InitializeServer(4, 0), 0);
    log.Clear();
    g_Journal.clear();
    master->RegisterHost("Arena", "Castle", "");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Internal error while attempting to connect to master server"});
    EXPECT_EQ(g_Journal, std::vector<std::string>{"A OnFailedToConnectToMasterServer -5"});
    EXPECT_FALSE(master->IsRegistrationWaiting());
    EXPECT_FALSE(master->IsRegistered());
}

TEST_F(MasterServerTest, HostListRowsAreCheckedBeforeTheyAreKept)
{
    struct Case
    {
        const char* label;
        std::vector<uint8_t> packet;
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> addresses;
        std::vector<std::string> errors;
    };
    std::vector<uint8_t> truncated = HostList({{"Castle", IPCell({"10.0.0.1"}), 7000, "55"}});
    // Cuts into the last cell, the GUID text, so the table breaks off after most of it has been
    // read. The row must not be kept half filled.
    truncated.resize(truncated.size() - 3);
    // The four 0xFF bytes claim over four billion entries where two bytes are left. The count has
    // to be held against the packet before it is used to reserve or loop.
    std::vector<uint8_t> hugeCount = {78, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0};
    // Damage costs as little as possible: a row without a name is dropped alone and the next one
    // stays, and an IP cell of 20 bytes, no multiple of 16, costs the row only its addresses. A
    // table that cannot be read gives an empty list without an error line.
    const Case cases[] = {
        {"good row",
         HostList({{"Castle", IPCell({"10.0.0.1", "172.16.5.4", ""}), 7000, "55"}}),
         {"Castle"},
         {{"10.0.0.1", "172.16.5.4"}},
         {}},
        {"row missing its name",
         HostList({{nullptr, IPCell({"10.0.0.1"}), 7000, "55"}, {"Keep", IPCell({"10.0.0.2"}), 7001, "56"}}),
         {"Keep"},
         {{"10.0.0.2"}},
         {"Received malformed data in the host list from the master server"}},
        {"20-byte IP cell",
         HostList({{"Castle", std::vector<uint8_t>(20, '1'), 7000, "55"}}),
         {"Castle"},
         {{}},
         {"Malformed data inside IP information packet. Size was 20.000000"}},
        {"empty table", HostList({}), {}, {}, {}},
        {"truncated table", truncated, {}, {}, {}},
        {"row count beyond the packet", hugeCount, {}, {}, {}},
    };
    TestMasterServer server;
    master->SetAddress(server.Address());
    // The list carries no game type, so the records take the one last asked for. Without this
    // query they could not say "Arena". The server is never updated in this test and so sends
    // nothing itself.
    master->QueryHostList("Arena");
    for (const Case& c : cases)
    {
        g_Journal.clear();
        LogCapture log;
        FakePacket packet(c.packet, server.Address());
        master->HandlePacket(packet.packet, false);
        // Each list replaces the one before. The unreadable tables come after good ones, so rows
        // left over from those would show up here.
        const std::vector<HostRecord> hosts = master->PollHostList();
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> addresses;
        for (const HostRecord& h : hosts)
        {
            names.push_back(h.gameName);
            addresses.push_back(h.ip);
            EXPECT_EQ(h.gameType, "Arena") << c.label;
        }
        EXPECT_EQ(names, c.names) << c.label;
        EXPECT_EQ(addresses, c.addresses) << c.label;
        EXPECT_EQ(log.Messages(LogType_Error), c.errors) << c.label;
        // The list's event comes even when nothing could be read.
        EXPECT_EQ(g_Journal, std::vector<std::string>{"A OnMasterServerEvent 4"}) << c.label;
    }

    FakePacket good(HostList({{"Castle", IPCell({"10.0.0.1"}), 7000, "55"}}), server.Address());
    master->HandlePacket(good.packet, false);
    const std::vector<HostRecord> hosts = master->PollHostList();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].useNat, 1);
    EXPECT_EQ(hosts[0].connectedPlayers, 3);
    EXPECT_EQ(hosts[0].playerLimit, 8);
    EXPECT_TRUE(hosts[0].passwordProtected);
    EXPECT_EQ(hosts[0].port, 7000);
    EXPECT_EQ(hosts[0].comment, "come in");
    EXPECT_EQ(hosts[0].guid, "55");

    // Numbers beyond an int's range are held at its ends.
    FakePacket wide(HostList({{"Castle", IPCell({"10.0.0.1"}), 1e300, "55"}, {"Keep", IPCell({"10.0.0.1"}), -1e300, "56"}}),
                    server.Address());
    // Converting a double outside int's range is undefined in C++, so the value has to be limited
    // first: 1e300 becomes INT32_MAX and -1e300 becomes INT32_MIN.
    master->HandlePacket(wide.packet, false);
    ASSERT_EQ(master->PollHostList().size(), 2u);
    EXPECT_EQ(master->PollHostList()[0].port, INT32_MAX);
    EXPECT_EQ(master->PollHostList()[1].port, INT32_MIN);
    master->ClearHostList();
    EXPECT_TRUE(master->PollHostList().empty());
}

// No frame runs here, so the connection stays pending until the failure is handed over by hand.
// The second query would log an error if its arguments were checked; silence shows that the
// waiting one is looked at first.
TEST_F(MasterServerTest, AQueryWaitsForItsConnectionUntilTheAttemptFails)
{
    master->SetAddress(Loopback(9));
    LogCapture log;
    master->QueryHostList("Arena");
    EXPECT_TRUE(master->IsQueryWaiting());
    EXPECT_TRUE(master->GetPeer().IsActive());
    // While it waits, another query is not even looked at.
    master->QueryHostList("");
    EXPECT_TRUE(log.Messages(LogType_Error).empty());

    FakePacket failed({15}, Loopback(9));
    master->HandlePacket(failed.packet, false);
    // A failed attempt has to end the wait, or later queries would be ignored for good. The same
    // call as before now gets as far as its error.
    EXPECT_FALSE(master->IsQueryWaiting());
    log.Clear();
    master->QueryHostList("");
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Empty game type given in QueryHostList(), aborting query."});
}

TEST_F(MasterServerTest, AnUnsetAddressResolvesTheDefaultNameOrGivesUp)
{
    DnsResponder dns;
    SetDNSServerForTests(&dns.Address());
    dns.AddAddress(MasterServerInterface::kDefaultHostName, "127.0.0.1");
    master->QueryHostList("Arena");
    EXPECT_EQ(Text(master->GetAddress()), "127.0.0.1:23466");
    // Shuts the peer down, so that finding it inactive at the end shows the failed lookup did not
    // start it.
    master->Disconnect();

    // The first query stored the address it resolved; only an unset one is looked up again. The
    // name now leads to an alias that has no address.
    master->Reset();
    dns.AddAlias(MasterServerInterface::kDefaultHostName, "nowhere.test");
    LogCapture log;
    master->QueryHostList("Arena");
    // Taken back before dns, whose address it was given, goes out of scope.
    SetDNSServerForTests(nullptr);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Cannot resolve master server address, you must be connected to the "
                                                                    "internet before using it or set the address to something "
                                                                    "accessible to you."});
    EXPECT_FALSE(master->GetPeer().IsActive());
    EXPECT_FALSE(master->IsQueryWaiting());
}

// A redirect changes where later registrations and queries go, so it counts only from the current
// master server. The sender here differs by its port alone, 5001 instead of 5000, and that is
// enough: both addresses stay and the message is logged as unknown.
TEST_F(MasterServerTest, ARedirectFromAnyOtherAddressIsRefused)
{
    master->SetAddress(Loopback(5000));
    RakNet::BitStream redirect;
    redirect.Write<uint8_t>(201);
    redirect.Write(Loopback(6000));
    redirect.Write(Loopback(7000));
    const RakNet::SystemAddress facilitator = Session().GetFacilitatorAddress(false);
    LogCapture log;
    FakePacket packet(Bytes(redirect), Loopback(5001));
    master->HandlePacket(packet.packet, false);
    EXPECT_EQ(Text(master->GetAddress()), "127.0.0.1:5000");
    EXPECT_EQ(Session().GetFacilitatorAddress(false), facilitator);
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"Unknown message from master server (127.0.0.1:5001) 201"});
}

TEST_F(MasterServerTest, TheSessionHandsOverOnlyTheMasterServersPacketsWhileTheInterfaceLives)
{
    master->SetAddress(Loopback(5000));
    const LegacyNetworkSession::MasterServerHooks hooks = Session().GetMasterServerHooks();
    ASSERT_EQ(hooks.owner, master);
    ASSERT_NE(hooks.handlePacket, nullptr);
    FakePacket fromMaster({200, 0, 0, 0, 4}, Loopback(5000));
    FakePacket fromPlayer({200, 0, 0, 0, 5}, Loopback(5001));
    // False hands the packet back to the session, which still has to treat it as its own. The
    // identifier stays at -1, so the packet was not read either.
    EXPECT_FALSE(hooks.handlePacket(hooks.owner, fromPlayer.packet));
    EXPECT_EQ(master->GetIdentifier(), -1);
    EXPECT_TRUE(hooks.handlePacket(hooks.owner, fromMaster.packet));
    EXPECT_EQ(master->GetIdentifier(), 4);

    // An interface outside slot 14 leaves them alone.
    MasterServerInterface* finder = MakeFinder();
    // A call on an interface outside the slot must not move the hooks, or the registered one would
    // stop getting its packets.
    finder->QueryHostList("");
    EXPECT_EQ(Session().GetMasterServerHooks().owner, master);

    SetManagerPtrInContext(ManagerContext::kMasterServerInterface, nullptr);
    DestroySingleObject(master);
    master = nullptr;
    // Left in place, the hooks would have the session call into a destroyed interface on the next
    // packet.
    EXPECT_EQ(Session().GetMasterServerHooks().owner, nullptr);
    EXPECT_EQ(Session().GetMasterServerHooks().handlePacket, nullptr);
}

TEST_F(MasterServerTest, ResetPutsTheSettingsBack)
{
    master->SetAddress(Loopback(5000));
    master->SetUpdateRate(3);
    master->SetDedicatedServer(true);
    // The identifier has no setter; it comes in only with the master server's message.
    FakePacket identifier({200, 0, 0, 0, 9}, Loopback(5000));
    master->HandlePacket(identifier.packet, false);
    ASSERT_EQ(master->GetIdentifier(), 9);
    master->Reset();
    EXPECT_EQ(master->GetAddress().binaryAddress, RakNet::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress);
    // An unset address still has its port, so a name resolved later gives a full address.
    EXPECT_EQ(master->GetAddress().port, 23466);
    EXPECT_EQ(master->GetUpdateRate(), 10);
    EXPECT_FALSE(master->GetDedicatedServer());
    EXPECT_EQ(master->GetIdentifier(), -1);
}

// One row through its whole life: registered, found by a second interface with a peer of its own,
// changed, removed by hand, then registered again and removed by the session's disconnect.
TEST_F(MasterServerLoopbackTest, AServerRegistersAndAClientFindsIt)
{
    TestMasterServer server;
    RegisterServer(server, "Castle");
    EXPECT_TRUE(master->IsRegistered());
    EXPECT_EQ(master->GetIdentifier(), 1);
    ASSERT_NE(server.Table("Arena"), nullptr);

    MasterServerInterface* finder = MakeFinder();
    finder->SetAddress(server.Address());
    finder->QueryHostList("Arena");
    ASSERT_TRUE(FramesUntil([] { return Journaled("A OnMasterServerEvent 4"); }, {&server}));
    const std::vector<HostRecord> hosts = finder->PollHostList();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].gameType, "Arena");
    EXPECT_EQ(hosts[0].gameName, "Castle");
    EXPECT_EQ(hosts[0].connectedPlayers, 1);
    EXPECT_EQ(hosts[0].playerLimit, 5);
    EXPECT_EQ(hosts[0].port, Session().GetLocalPort());
    EXPECT_EQ(hosts[0].ip, (std::vector<std::string>{"10.1.2.3", "192.168.0.77"}));
    EXPECT_EQ(hosts[0].comment, "come in");
    EXPECT_FALSE(hosts[0].passwordProtected);
    EXPECT_EQ(hosts[0].guid, Session().GetLocalGUID());

    // Unchanged cells send nothing; a change goes to the row the master server named.
    s_Now += 5;
    LogCapture log;
    master->SendHostUpdate();
    // Lowers the player limit from 5 to 4 and the players from 1 to 0, so the second update has
    // something to send while the first had nothing.
    master->SetDedicatedServer(true);
    master->SendHostUpdate();
    std::vector<std::string> sent;
    for (const std::string& m : log.Messages(LogType_Log))
    {
        if (m.rfind("Sent ", 0) == 0)
            sent.push_back(m);
    }
    EXPECT_EQ(sent, std::vector<std::string>{"Sent host update to master server with identifier 1"});
    // The connection keeps order: had the first sent anything, it would count too.
    ASSERT_TRUE(FramesUntil([&] { return server.Requests(76) >= 2; }, {&server}));
    // Registration and update are the same kind of request, so 2 means one of each.
    EXPECT_EQ(server.Requests(76), 2);
    ASSERT_EQ(server.Table("Arena")->rows.size(), 1u);
    const RakNet::DatabaseTable& table = *server.Table("Arena");
    // The column is looked up by name because the server's table need not keep the order of the
    // cells sent.
    EXPECT_EQ(table.rows[0].cells[static_cast<size_t>(table.ColumnIndex("Player limit"))].numeric, 4);

    master->UnregisterHost();
    EXPECT_FALSE(master->IsRegistered());
    EXPECT_EQ(master->GetIdentifier(), -1);
    ASSERT_TRUE(FramesUntil([&] { return server.Table("Arena")->rows.empty(); }, {&server}));

    // The session's disconnect unregisters first.
    s_Now += 5;
    master->RegisterHost("Arena", "Castle", "");
    ASSERT_TRUE(FramesUntil([] { return Journaled("A OnMasterServerEvent 3"); }, {&server}));
    ASSERT_TRUE(master->IsRegistered());
    Session().Disconnect(0, true);
    EXPECT_FALSE(master->IsRegistered());
    EXPECT_EQ(master->GetIdentifier(), -1);
    EXPECT_TRUE(master->GetGameType().empty());
}

// The removal goes out on the session's peer just before its blocking
// shutdown, which must let it reach the master server.
TEST_F(MasterServerLoopbackTest, TheSessionsDisconnectTakesTheRowOffTheMasterServer)
{
    TestMasterServer server;
    RegisterServer(server, "Castle");
    ASSERT_NE(server.Table("Arena"), nullptr);
    ASSERT_EQ(server.Table("Arena")->rows.size(), 1u);
    Session().Disconnect(200, true);
    EXPECT_FALSE(Session().GetPeer().IsActive());
    // The session is already down, but the test server reads what reached it only when it is
    // updated.
    ASSERT_TRUE(FramesUntil([&] { return server.Requests(77) >= 1; }, {&server}));
    EXPECT_EQ(server.Requests(77), 1);
    // The table outlives its last row.
    EXPECT_TRUE(server.Table("Arena")->rows.empty());
}

TEST_F(MasterServerLoopbackTest, TheRegistrationLineSaysWhatWasRegistered)
{
    TestMasterServer server;
    ASSERT_EQ(Session().InitializeServer(4, 0), 0);
    master->SetAddress(server.Address());
    LogCapture log;
    master->RegisterHost("Arena", "Castle", "come in");
    const std::string attempt = "Attempting to connect to master server at " + Text(server.Address());
    ASSERT_TRUE(FramesUntil([] { return Journaled("A OnMasterServerEvent 3"); }, {&server}));
    const std::vector<std::string> lines = log.Messages(LogType_Log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), attempt), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Sent host registration to master server, registering a non-NAT assisted game as\n"
                        " \"Castle\", 1, 5, not password protected, \"come in\""),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Received identifier 1 from master server"), lines.end());
}

TEST_F(MasterServerLoopbackTest, ASecondRegistrationWithinTwoSecondsDoesNothing)
{
    TestMasterServer server;
    RegisterServer(server, "Castle");
    // Counted from the first registration: one second after it the call is ignored and the old
    // type stays; at two seconds exactly it goes through.
    s_Now += 1;
    master->RegisterHost("Other", "Keep", "");
    EXPECT_EQ(master->GetGameType(), "Arena");
    s_Now += 1;
    master->RegisterHost("Other", "Keep", "");
    EXPECT_EQ(master->GetGameType(), "Other");
    ASSERT_TRUE(FramesUntil([&] { return server.Table("Other") != nullptr; }, {&server}));
    // The one refused would have come before, on the same ordered connection.
    EXPECT_EQ(server.Requests(76), 2);
}

TEST_F(MasterServerLoopbackTest, OnlyNamesOfTwoCharactersOrMoreAreRefreshed)
{
    struct Case
    {
        const char* name;
        double limitAfter;
    };
    const Case cases[] = {{"X", 5}, {"XY", 4}};
    for (const Case& c : cases)
    {
        TestMasterServer server;
        Session().Disconnect(0, true);
        // The case before left this on. It has to be off when registering, so that switching it on
        // later takes the limit from 5 to 4.
        master->SetDedicatedServer(false);
        RegisterServer(server, c.name);
        master->SetDedicatedServer(true);
        // The update rate is 10 seconds and must be passed, not just reached: at 10 the sent cells
        // still say 5, at 11 the longer name is sent with 4. The one-letter name keeps 5 at both.
        s_Now += 10;
        master->NetworkUpdate();
        EXPECT_EQ(master->GetSentCells()[3].cell.numeric, 5) << c.name << ": not yet past the update rate";
        s_Now += 1;
        master->NetworkUpdate();
        EXPECT_EQ(master->GetSentCells()[3].cell.numeric, c.limitAfter) << c.name;
        // Leaves the two-second limit behind before the next case registers.
        s_Now += 10;
    }
}

TEST_F(MasterServerLoopbackTest, AClientThatOnlyQueriedLeavesTwentySecondsAfterItsLastQuery)
{
    TestMasterServer server;
    RegisterServer(server, "Castle");
    MasterServerInterface* finder = MakeFinder();
    finder->SetAddress(server.Address());
    finder->QueryHostList("Arena");
    ASSERT_TRUE(FramesUntil([] { return Journaled("A OnMasterServerEvent 4"); }, {&server}));
    // The registered server's connection and the finder's.
    ASSERT_EQ(server.Clients().size(), 2u);
    // Twenty seconds exactly still keeps the peer; the twenty-first closes it.
    s_Now += 20;
    finder->NetworkUpdate();
    EXPECT_TRUE(finder->GetPeer().IsActive());
    s_Now += 1;
    finder->NetworkUpdate();
    EXPECT_FALSE(finder->GetPeer().IsActive());
    ASSERT_TRUE(FramesUntil([&] { return server.Clients().size() == 1; }, {&server}));
    // The registered server keeps its connection.
    EXPECT_TRUE(Session().GetPeer().IsConnected(server.Address()));
}

TEST_F(MasterServerLoopbackTest, AClientFollowsARedirectWithItsQuery)
{
    TestMasterServer first, second;
    RegisterServer(second, "Castle");
    MasterServerInterface* finder = MakeFinder();
    finder->SetAddress(first.Address());
    finder->QueryHostList("Arena");
    // The first has no such table.
    ASSERT_TRUE(FramesUntil([&] { return first.Requests(75) == 1; }, {&first, &second}));
    const RakNet::SystemAddress facilitator = Loopback(50123);
    LogCapture log;
    // The finder is the only client of the first server, as the registration went to the second.
    ASSERT_TRUE(first.SendRedirect(first.Clients().back(), second.Address(), facilitator));
    ASSERT_TRUE(FramesUntil([] { return Journaled("A OnMasterServerEvent 4"); }, {&first, &second}));
    EXPECT_EQ(finder->GetAddress(), second.Address());
    // The facilitator belongs to the session, so the redirect changes it there even though the
    // finder is not the interface in slot 14.
    EXPECT_EQ(Session().GetFacilitatorAddress(false), facilitator);
    ASSERT_EQ(finder->PollHostList().size(), 1u);
    EXPECT_EQ(finder->PollHostList()[0].gameName, "Castle");
    const std::vector<std::string> lines = log.Messages(LogType_Log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Redirecting master server host list queries to " + Text(second.Address())),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Changing facilitator location to 127.0.0.1:50123"), lines.end());
}

TEST_F(MasterServerLoopbackTest, AServerFollowsARedirectWithItsRow)
{
    TestMasterServer first, second;
    RegisterServer(first, "Castle");
    const RakNet::SystemAddress facilitator = Loopback(50124);
    LogCapture log;
    ASSERT_EQ(first.Clients().size(), 1u);
    ASSERT_TRUE(first.SendRedirect(first.Clients()[0], second.Address(), facilitator));
    // RegisterServer cleared the journal, so event 3 can only come from the second server.
    ASSERT_TRUE(FramesUntil([&] { return second.Table("Arena") != nullptr && Journaled("A OnMasterServerEvent 3"); }, {&first, &second}));
    EXPECT_EQ(master->GetAddress(), second.Address());
    EXPECT_EQ(Session().GetFacilitatorAddress(false), facilitator);
    EXPECT_EQ(second.Table("Arena")->rows.size(), 1u);
    // A new row at the new master server, not the old one's number.
    EXPECT_EQ(second.Requests(76), 1);
    // The connection to the old master server is closed as part of the move.
    ASSERT_TRUE(FramesUntil([&] { return first.Clients().empty(); }, {&first, &second}));
    const std::vector<std::string> lines = log.Messages(LogType_Log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Redirecting master server host updates to " + Text(second.Address())), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Changing facilitator location to 127.0.0.1:50124"), lines.end());
    // The session stays a server with no player for the old master server.
    EXPECT_TRUE(Session().IsServer());
    EXPECT_TRUE(Session().GetPlayers().empty());
}

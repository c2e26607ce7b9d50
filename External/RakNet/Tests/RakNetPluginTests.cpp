/*
 * Runs the NAT punchthrough, NAT type detection and database plugins over loopback, mostly against
 * test services in the same process, and checks the messages they hand to the application. The
 * usual path is to connect a Client to the service with ConnectTo, start a request on the plugin,
 * and pump both sides with Await until the reply shows up. Services do their work in Update(), so
 * those a reply depends on have to be passed to Await. The last test works on serialized table
 * bytes alone and needs no peer.
 */
#include <gtest/gtest.h>

#include "External/RakNet/LightweightDatabaseClient.h"
#include "External/RakNet/NatPunchthroughClient.h"
#include "External/RakNet/NatTypeDetectionClient.h"
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"
#include "TestSupport/WaitUntil.h"

#include <memory>
#include <string>
#include <vector>

namespace RakNet
{
namespace
{
// Owns one running peer bound to loopback. Port 0 lets the system pick a free port, so several can
// run side by side, and GetInternalID() tells which one it was. Incoming connections are allowed
// because the punchthrough test has one Client connect to another.
struct Client
{
    RakPeerInterface* peer = RakNetworkFactory::GetRakPeerInterface();
    Client()
    {
        SocketDescriptor socket(0, "127.0.0.1");
        EXPECT_TRUE(peer->Startup(4, 1, &socket, 1));
        peer->SetMaximumIncomingConnections(4);
    }
    ~Client() { RakNetworkFactory::DestroyRakPeerInterface(peer); }
    // The unassigned address stands for the peer itself, so this is its own GUID.
    RakNetGUID Guid() const { return peer->GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS); }
};

// Pumps the services and the clients until `client` hands over message `id`.
std::vector<uint8_t> Await(std::vector<LegacyTestService*> services, std::vector<Client*> clients, Client& client, uint8_t id,
                           SystemAddress* sender = nullptr, std::vector<std::vector<uint8_t>>* others = nullptr)
{
    std::vector<uint8_t> found;
    // Clients are drained in the order given, and the pump stops at the match, so packets queued
    // behind it stay for the next Await. Those ahead of it are freed, and their bytes survive only
    // through others, which also gets a message with the awaited id if it reached a different
    // client.
    bool ok = WaitUntil([&] {
        for (LegacyTestService* s : services)
            s->Update();
        for (Client* c : clients)
        {
            while (Packet* p = c->peer->Receive())
            {
                // match is kept in a variable and the bytes are copied because p may not be read
                // after DeallocatePacket.
                bool match = c == &client && p->data[0] == id;
                if (match)
                {
                    found.assign(p->data, p->data + p->length);
                    if (sender)
                        *sender = p->systemAddress;
                }
                else if (others != nullptr)
                    others->push_back(std::vector<uint8_t>(p->data, p->data + p->length));
                c->peer->DeallocatePacket(p);
                if (match)
                    return true;
            }
        }
        return false;
    });
    // A timeout marks the test as failed without stopping it, and the caller gets an empty vector.
    EXPECT_TRUE(ok) << "no message " << int(id);
    return found;
}

void ConnectTo(Client& client, LegacyTestService& service)
{
    std::string target = "127.0.0.1:" + std::to_string(service.Address().port);
    ASSERT_TRUE(client.peer->Connect(target.c_str(), 0, "", 0));
    Await({&service}, {&client}, client, kMsgConnectionRequestAccepted);
}
} // namespace

TEST(RakNetPlugins, PunchthroughBetweenTwoPeersIntroducedByTheFacilitator)
{
    TestFacilitator facilitator;
    Client server, client;
    NatPunchthroughClient serverPunch, clientPunch;
    server.peer->AttachPlugin(&serverPunch);
    client.peer->AttachPlugin(&clientPunch);
    ConnectTo(server, facilitator);
    ConnectTo(client, facilitator);
    // The facilitator knows the server once it has served its arrival.
    facilitator.Update();

    ASSERT_TRUE(clientPunch.OpenNAT(server.Guid(), facilitator.Address()));
    SystemAddress sender;
    std::vector<std::vector<uint8_t>> serverSide;
    // Both sides report success, in no fixed order. The server's message may arrive while the
    // client's is awaited and would then be dropped, so serverSide collects it; if it isn't there,
    // a second Await below fetches it.
    std::vector<uint8_t> started = Await({&facilitator}, {&server, &client}, client, kMsgNatPunchthroughSucceeded, &sender, &serverSide);
    // The byte after the id is 1 on the side that called OpenNAT and 0 on the other.
    EXPECT_EQ(started, (std::vector<uint8_t>{kMsgNatPunchthroughSucceeded, 1}));
    EXPECT_EQ(sender, server.peer->GetInternalID());
    std::vector<uint8_t> accepted;
    for (const auto& bytes : serverSide)
    {
        if (bytes[0] == kMsgNatPunchthroughSucceeded)
            accepted = bytes;
    }
    if (accepted.empty())
        accepted = Await({&facilitator}, {&server, &client}, server, kMsgNatPunchthroughSucceeded);
    EXPECT_EQ(accepted, (std::vector<uint8_t>{kMsgNatPunchthroughSucceeded, 0}));

    // The path is open: the client connects to the server directly.
    std::string target = "127.0.0.1:" + std::to_string(server.peer->GetInternalID().port);
    ASSERT_TRUE(client.peer->Connect(target.c_str(), 0, "", 0));
    Await({&facilitator}, {&server, &client}, client, kMsgConnectionRequestAccepted);

    // A target the facilitator does not know.
    RakNetGUID stranger;
    stranger.g = 12345;
    ASSERT_TRUE(clientPunch.OpenNAT(stranger, facilitator.Address()));
    std::vector<uint8_t> unknown = Await({&facilitator}, {&server, &client}, client, kMsgNatTargetNotConnected);
    BitStream in(unknown.data() + 1, unknown.size() - 1, false);
    RakNetGUID reported;
    ASSERT_TRUE(in.Read(reported));
    EXPECT_EQ(reported.g, 12345u);
}

TEST(RakNetPlugins, PunchthroughToASilentAddressFails)
{
    // A facilitator that names an address where nobody answers probes.
    Client client, silent;
    NatPunchthroughClient punch;
    client.peer->AttachPlugin(&punch);
    BitStream connectAt;
    // The GUID and address of silent are taken while it still runs; after the shutdown nobody
    // answers there.
    WriteNatConnectAt(silent.Guid(), silent.peer->GetInternalID(), true, connectAt);
    silent.peer->Shutdown(0);
    // Feeds the message straight into the client's peer, so the probing starts without a
    // facilitator, hence the empty service list in Await.
    client.peer->PushPacket(connectAt.GetData(), connectAt.GetNumberOfBytesUsed(), UNASSIGNED_SYSTEM_ADDRESS, UNASSIGNED_RAKNET_GUID);
    std::vector<uint8_t> failed = Await({}, {&client}, client, kMsgNatPunchthroughFailed);
    ASSERT_EQ(failed.size(), 2u);
    // The flag is a single bit here, and BitStream puts it at the top of the byte, which gives 80
    // and not 01.
    EXPECT_EQ(failed[1], 0x80) << "the started bool, set";
}

TEST(RakNetPlugins, NatTypeDetectionReportsTheTestersClass)
{
    TestNatTypeTester tester(0);
    Client client;
    NatTypeDetectionClient detection;
    client.peer->AttachPlugin(&detection);
    EXPECT_FALSE(NatTypeDetectionClient().DetectNATType(tester.Address())) << "detached";
    ConnectTo(client, tester);
    // The class is set before each request and the result awaited before the next round, so six
    // detections run one after another and show that a finished one leaves the plugin ready for
    // more.
    for (uint8_t natClass = 0; natClass <= 5; ++natClass)
    {
        tester.SetClass(natClass);
        ASSERT_TRUE(detection.DetectNATType(tester.Address()));
        std::vector<uint8_t> result = Await({&tester}, {&client}, client, kMsgNatTypeDetectionResult);
        EXPECT_EQ(result, (std::vector<uint8_t>{kMsgNatTypeDetectionResult, natClass}));
    }
}

TEST(RakNetPlugins, DatabaseUpdateQueryAndRemoveRows)
{
    TestDatabaseServer server;
    server.AddTable("Games", "");
    server.AddTable("Locked", "pw");
    Client client;
    LightweightDatabaseClient db;
    client.peer->AttachPlugin(&db);
    ConnectTo(client, server);

    // A 32-byte field: 8 characters of text and 24 zero bytes, which count in the comparison of
    // the cell too.
    std::vector<uint8_t> ips(32, 0);
    memcpy(ips.data(), "10.0.0.1", 8);
    DatabaseCellUpdate row1[] = {
        {"Name", DatabaseCell::Text("first game")}, {"Port", DatabaseCell::Numeric(25000)}, {"IP", DatabaseCell::Binary(ips)}};
    DatabaseCellUpdate row2[] = {{"Name", DatabaseCell::Text("second")}, {"Port", DatabaseCell::Numeric(25001)}};
    // Both calls pass false and row id 0 and yet leave two rows, so each adds one. The id needed
    // for RemoveRow comes back in the query reply as rowId.
    ASSERT_TRUE(db.UpdateRow("Games", "", false, 0, row1, 3, server.Peer().GetInternalID(), false));
    ASSERT_TRUE(db.UpdateRow("Games", "", false, 0, row2, 2, server.Peer().GetInternalID(), false));
    const char* columns[] = {"Name", "IP", "Port"};
    ASSERT_TRUE(db.QueryTable("Games", "", columns, 3, server.Peer().GetInternalID(), false));
    std::vector<uint8_t> reply = Await({&server}, {&client}, client, kMsgDatabaseQueryReply);
    BitStream in(reply.data() + 1, reply.size() - 1, false);
    DatabaseTable table;
    ASSERT_TRUE(DeserializeDatabaseTable(in, table));
    ASSERT_EQ(table.columns.size(), 3u);
    ASSERT_EQ(table.rows.size(), 2u);
    int name = table.ColumnIndex("Name"), port = table.ColumnIndex("Port"), ip = table.ColumnIndex("IP");
    ASSERT_TRUE(name >= 0 && port >= 0 && ip >= 0);
    EXPECT_EQ(table.rows[0].cells[name].text, "first game");
    EXPECT_EQ(table.rows[0].cells[port].numeric, 25000);
    EXPECT_EQ(table.rows[0].cells[ip].binary, ips);
    EXPECT_EQ(table.rows[1].cells[name].text, "second");
    // row2 set no IP, but the row still has a cell for that column, marked empty, so one set of
    // column indexes fits both rows.
    EXPECT_TRUE(table.rows[1].cells[ip].isEmpty);

    ASSERT_TRUE(db.RemoveRow("Games", "", table.rows[0].rowId, server.Peer().GetInternalID(), false));
    ASSERT_TRUE(db.QueryTable("Games", "", nullptr, 0, server.Peer().GetInternalID(), false));
    reply = Await({&server}, {&client}, client, kMsgDatabaseQueryReply);
    BitStream again(reply.data() + 1, reply.size() - 1, false);
    // table still holds the two rows of the first reply; a single row afterwards shows that
    // deserializing replaces them.
    ASSERT_TRUE(DeserializeDatabaseTable(again, table));
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].cells[static_cast<size_t>(table.ColumnIndex("Name"))].text, "second");

    // A true return from QueryTable says nothing about the table or the password; those verdicts
    // come later as messages.
    ASSERT_TRUE(db.QueryTable("Nothing", "", nullptr, 0, server.Peer().GetInternalID(), false));
    Await({&server}, {&client}, client, kMsgDatabaseUnknownTable);
    ASSERT_TRUE(db.QueryTable("Locked", "wrong", nullptr, 0, server.Peer().GetInternalID(), false));
    Await({&server}, {&client}, client, kMsgDatabaseIncorrectPassword);
}

TEST(RakNetPlugins, AMalformedTableFailsCleanly)
{
    DatabaseTable table;
    table.columns = {{"Name", kCellString}, {"Data", kCellBinary}};
    table.rows = {{7, {DatabaseCell::Text("x"), DatabaseCell::Binary({1, 2, 3})}}};
    BitStream whole;
    SerializeDatabaseTable(table, whole);
    // Skips the message id, which DeserializeDatabaseTable doesn't expect. bytes points into
    // whole, so whole has to stay alive and unchanged.
    const uint8_t* bytes = whole.GetData() + 1;
    size_t size = whole.GetNumberOfBytesUsed() - 1;

    // Every cut of the table fails, and so do counts no bytes back.
    for (size_t cut = 0; cut + 1 < size; ++cut)
    {
        BitStream in(bytes, cut, false);
        DatabaseTable read;
        // Rows from earlier use must be gone after a failure, so that old data can't pass for a
        // result.
        read.rows.resize(3);
        EXPECT_FALSE(DeserializeDatabaseTable(in, read)) << cut;
        EXPECT_TRUE(read.rows.empty() && read.columns.empty());
    }
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"huge column count", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge row count", {0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"unknown cell type", {0, 0, 0, 1, 0, 0, 0x00, 9, 0, 0, 0, 0}},
        {"huge binary cell", {0, 0, 0, 1, 0, 0, 0x00, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x80}},
    };
    for (const Case& c : cases)
    {
        BitStream in(c.bytes.data(), c.bytes.size(), false);
        DatabaseTable read;
        EXPECT_FALSE(DeserializeDatabaseTable(in, read)) << c.name;
    }
    BitStream in(bytes, size, false);
    DatabaseTable read;
    ASSERT_TRUE(DeserializeDatabaseTable(in, read));
    EXPECT_EQ(read.rows[0].rowId, 7u);
    EXPECT_EQ(read.rows[0].cells[1].binary, (std::vector<uint8_t>{1, 2, 3}));
}
} // namespace RakNet

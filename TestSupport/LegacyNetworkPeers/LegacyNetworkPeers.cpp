/*
 * Runs small protocol servers and a recording game peer on loopback RakNet peers. The base class
 * starts the peer and, on each Update, drains its queue and hands every non-empty packet to the
 * derived Serve, which answers through the same peer. Nothing is served between calls, so a test
 * has to keep calling Update for an exchange to advance. Client maps, tables and kept packets are
 * plain members without locks.
 */
#include "TestSupport/LegacyNetworkPeers/LegacyNetworkPeers.h"

#include "External/RakNet/NatPunchthroughClient.h"

using namespace RakNet;

LegacyTestService::LegacyTestService() : m_Peer(RakNetworkFactory::GetRakPeerInterface())
{
    // Port 0 lets the system choose a free port, so several services can run at once; Address()
    // reports the result.
    SocketDescriptor socket(0, "127.0.0.1");
    m_Peer->Startup(16, 1, &socket, 1);
    m_Peer->SetMaximumIncomingConnections(16);
}

LegacyTestService::~LegacyTestService() { RakNetworkFactory::DestroyRakPeerInterface(m_Peer); }

// Serve may read the first byte unchecked, since empty packets are counted but not passed on. The
// packet is released right after Serve returns, so whatever must outlive the call has to be copied
// there.
int LegacyTestService::Update()
{
    int served = 0;
    while (Packet* p = m_Peer->Receive())
    {
        if (p->length > 0)
            Serve(*p);
        m_Peer->DeallocatePacket(p);
        ++served;
    }
    return served;
}

void TestFacilitator::Serve(Packet& packet)
{
    switch (packet.data[0])
    {
    // Clients are keyed by identifier rather than address, because a punchthrough request names
    // its target that way. A repeated identifier replaces the stored address.
    case kMsgNewIncomingConnection: m_Clients[packet.guid.g] = packet.systemAddress; break;
    case kMsgDisconnectionNotification:
    case kMsgConnectionLost: m_Clients.erase(packet.guid.g); break;
    case kMsgNatPunchthroughRequest:
    {
        BitStream in(packet.data + 1, packet.length - 1, false);
        RakNetGUID target;
        if (!in.Read(target))
            return;
        auto found = m_Clients.find(target.g);
        if (found == m_Clients.end())
        {
            // The refusal carries the target's identifier, so an asker with several requests open
            // can tell which one failed.
            BitStream out;
            out.Write<uint8_t>(kMsgNatTargetNotConnected);
            out.Write(target);
            m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
            return;
        }
        // Each side receives the other's identifier and address. The flag is true in the asker's
        // message and false in the target's, which keeps the two roles apart.
        BitStream toSender, toTarget;
        WriteNatConnectAt(target, found->second, true, toSender);
        WriteNatConnectAt(packet.guid, packet.systemAddress, false, toTarget);
        m_Peer->Send(&toTarget, HIGH_PRIORITY, RELIABLE_ORDERED, 0, found->second, false);
        m_Peer->Send(&toSender, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
        break;
    }
    default: break;
    }
}

void TestNatTypeTester::Serve(Packet& packet)
{
    constexpr uint8_t kPublicAddressTest = 253;
    constexpr uint8_t kPublicAddressTestAnswer = 254;
    const bool request = packet.data[0] == kMsgNatTypeDetectionRequest || packet.data[0] == kPublicAddressTest;
    // Comes before the counting below, so requests met with a disconnect show up neither in
    // DetectionRequests() nor in RequestedPorts().
    if (request && m_Disconnect)
    {
        m_Peer->CloseConnection(packet.systemAddress, true, 0, LOW_PRIORITY);
        return;
    }
    if (packet.data[0] == kMsgNatTypeDetectionRequest)
    {
        ++m_DetectionRequests;
        const char answer[2] = {static_cast<char>(kMsgNatTypeDetectionResult), static_cast<char>(m_Class)};
        m_Peer->Send(answer, 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
        return;
    }
    if (packet.data[0] != kPublicAddressTest)
        return;
    BitStream in(packet.data + 1, packet.length - 1, false);
    int32_t port = 0;
    if (!in.Read(port))
        return;
    // Recorded before the range check, so a test also sees ports that are never connected to:
    // 70000 is listed but starts no connection.
    m_RequestedPorts.push_back(port);
    // Back from this service's own address, as an outside tester reaches a server.
    if ((m_PublicAnswer & kConnectBack) != 0 && port > 0 && port <= 65535)
        m_Peer->Connect("127.0.0.1", static_cast<unsigned short>(port), "", 0, 0, 12, 500);
    // The two bits are tested independently: a mask of 3 connects back and sends 254, and 0 does
    // neither.
    if ((m_PublicAnswer & kSend254) != 0)
    {
        const char answer = static_cast<char>(kPublicAddressTestAnswer);
        m_Peer->Send(&answer, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
    }
}

void TestDatabaseServer::Serve(Packet& packet)
{
    DatabaseRequest request;
    if (!ReadDatabaseRequest(packet.data, packet.length, request))
        return;
    auto reply = [&](uint8_t id) {
        const char byte = static_cast<char>(id);
        m_Peer->Send(&byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
    };
    // The table is looked up before the password, so an unknown name is reported as such whatever
    // password came with it.
    auto found = m_Tables.find(request.table);
    if (found == m_Tables.end())
    {
        reply(kMsgDatabaseUnknownTable);
        return;
    }
    Stored& stored = found->second;
    if (request.password != stored.password)
    {
        reply(kMsgDatabaseIncorrectPassword);
        return;
    }
    DatabaseTable& table = stored.table;
    switch (request.kind)
    {
    case kMsgDatabaseUpdateRow:
    {
        // A request without a row id matches nothing and therefore always adds a row.
        DatabaseRow* row = nullptr;
        for (DatabaseRow& r : table.rows)
        {
            if (request.hasRowId && r.rowId == request.rowId)
                row = &r;
        }
        if (row == nullptr)
        {
            // The new row takes the id in the request, or the table's next counter value if there
            // was none. The pointer is fetched after the push because growing the vector can move
            // the rows.
            table.rows.push_back(DatabaseRow{request.hasRowId ? request.rowId : stored.nextRowId++, {}});
            row = &table.rows.back();
        }
        for (const DatabaseCellUpdate& u : request.cells)
        {
            // Columns come into being on first use, with the type of the cell that named them.
            // Later cells of another type are skipped, and the remaining cells still apply.
            int column = table.ColumnIndex(u.columnName.c_str());
            if (column < 0)
            {
                table.columns.push_back({u.columnName, u.cell.type});
                column = static_cast<int>(table.columns.size() - 1);
            }
            if (table.columns[static_cast<size_t>(column)].type != u.cell.type)
                continue;
            // Widens every row, so the column index just found is valid in the one being written.
            for (DatabaseRow& r : table.rows)
                r.cells.resize(table.columns.size());
            row->cells[static_cast<size_t>(column)] = u.cell;
        }
        break;
    }
    case kMsgDatabaseRemoveRow:
        for (auto r = table.rows.begin(); r != table.rows.end(); ++r)
        {
            if (r->rowId == request.rowId)
            {
                table.rows.erase(r);
                break;
            }
        }
        break;
    case kMsgDatabaseQuery:
    {
        DatabaseTable answer;
        std::vector<int> wanted;
        for (size_t i = 0; i < table.columns.size(); ++i)
        {
            // An empty column list means all columns. Otherwise names must match exactly, and the
            // answer keeps the table's column order, not the request's.
            bool keep = request.columns.empty();
            for (const std::string& c : request.columns)
                keep = keep || c == table.columns[i].name;
            if (keep)
            {
                wanted.push_back(static_cast<int>(i));
                answer.columns.push_back(table.columns[i]);
            }
        }
        for (const DatabaseRow& r : table.rows)
        {
            DatabaseRow copy{r.rowId, {}};
            // A row added by an update without cells is shorter than the column list; default
            // cells fill the gap so that every answered row has the same width.
            for (int i : wanted)
                copy.cells.push_back(static_cast<size_t>(i) < r.cells.size() ? r.cells[static_cast<size_t>(i)] : DatabaseCell());
            answer.rows.push_back(std::move(copy));
        }
        BitStream out;
        SerializeDatabaseTable(answer, out);
        m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, packet.systemAddress, false);
        break;
    }
    default: break;
    }
}

namespace
{
// A timestamped packet has its real identifier after one id byte and eight bytes of time, at index
// 9. With nine bytes or fewer the timestamp id itself is returned, and empty input gives 0.
uint8_t IdentifierOf(const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return 0;
    return bytes[0] == kMsgTimestamp && bytes.size() > 9 ? bytes[9] : bytes[0];
}
} // namespace

bool TestLegacyGamePeer::ConnectTo(uint16_t port) { return m_Peer->Connect("127.0.0.1", port, "", 0, 0, 12, 500); }

bool TestLegacyGamePeer::Send(const std::vector<uint8_t>& bytes, const SystemAddress& target, PacketReliability reliability)
{
    return m_Peer->Send(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), HIGH_PRIORITY, reliability, 0, target,
                        false);
}

// Searches in arrival order, so repeated calls with one id yield its packets oldest first. Packets
// with other ids stay kept, and `out` is untouched on false.
bool TestLegacyGamePeer::Take(uint8_t id, Received& out)
{
    for (auto it = m_Received.begin(); it != m_Received.end(); ++it)
    {
        if (IdentifierOf(it->bytes) == id)
        {
            out = std::move(*it);
            m_Received.erase(it);
            return true;
        }
    }
    return false;
}

// Counts only what is still kept: packets already removed by Take are not included.
size_t TestLegacyGamePeer::CountOf(uint8_t id) const
{
    size_t count = 0;
    for (const Received& r : m_Received)
        count += IdentifierOf(r.bytes) == id ? 1 : 0;
    return count;
}

void TestLegacyGamePeer::Serve(Packet& packet)
{
    // Copies the bytes, since Update releases the packet afterwards.
    m_Received.push_back(Received{std::vector<uint8_t>(packet.data, packet.data + packet.length), packet.systemAddress});
}

/*
 * Acts as a master server on the shared loopback service base: game hosts register rows in a table
 * per game type, and clients query those tables. Serve tracks connected addresses from the
 * connection notices, then parses everything else as a database request, counts it by kind and
 * handles it. Tables are created by the first update that names them. Redirects, texts and
 * single-byte messages are sent only when called for, outside the request handling, except that
 * query refusals also go out as single bytes.
 */
#include "TestSupport/LegacyNetworkPeers/TestMasterServer.h"

#include <algorithm>

using namespace RakNet;

namespace
{
// Returns the column's index, adding it if needed and padding the existing rows to the new width.
// An existing column keeps its type even if another is asked for, so the caller must compare types
// before storing.
int EnsureColumn(DatabaseTable& table, const std::string& name, DatabaseCellType type)
{
    int column = table.ColumnIndex(name.c_str());
    if (column < 0)
    {
        table.columns.push_back({name, type});
        for (DatabaseRow& r : table.rows)
            r.cells.resize(table.columns.size());
        column = static_cast<int>(table.columns.size() - 1);
    }
    return column;
}
} // namespace

const DatabaseTable* TestMasterServer::Table(const std::string& gameType) const
{
    auto found = m_Tables.find(gameType);
    return found != m_Tables.end() ? &found->second.table : nullptr;
}

int TestMasterServer::Requests(uint8_t kind) const
{
    auto found = m_Requests.find(kind);
    return found != m_Requests.end() ? found->second : 0;
}

void TestMasterServer::Reply(const SystemAddress& to, const BitStream& bytes)
{
    m_Peer->Send(&bytes, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
}

bool TestMasterServer::SendRedirect(const SystemAddress& to, const SystemAddress& master, const SystemAddress& facilitator)
{
    BitStream out;
    out.Write(kMsgRedirect);
    out.Write(master);
    out.Write(facilitator);
    return m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
}

bool TestMasterServer::SendText(const SystemAddress& to, const std::string& text)
{
    BitStream out;
    out.Write(kMsgText);
    // The text follows a 32-bit byte count and has no terminator.
    out.Write<uint32_t>(static_cast<uint32_t>(text.size()));
    out.WriteBytes(text.data(), text.size());
    return m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
}

bool TestMasterServer::SendByte(const SystemAddress& to, uint8_t id)
{
    const char byte = static_cast<char>(id);
    return m_Peer->Send(&byte, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
}

void TestMasterServer::Serve(Packet& packet)
{
    switch (packet.data[0])
    {
    case kMsgNewIncomingConnection: m_Clients.push_back(packet.systemAddress); return;
    case kMsgDisconnectionNotification:
    case kMsgConnectionLost:
        m_Clients.erase(std::remove(m_Clients.begin(), m_Clients.end(), packet.systemAddress), m_Clients.end());
        return;
    default: break;
    }
    DatabaseRequest request;
    if (!ReadDatabaseRequest(packet.data, packet.length, request))
        return;
    // Counted before handling, so refused queries are included; connection notices and unreadable
    // packets are not.
    ++m_Requests[request.kind];
    const SystemAddress& from = packet.systemAddress;
    auto found = m_Tables.find(request.table);
    switch (request.kind)
    {
    case kMsgDatabaseUpdateRow:
    {
        // Creates the table when the name is new. In that case the lookup above still holds end(),
        // so this branch works from its own reference.
        Stored& stored = m_Tables[request.table];
        DatabaseTable& table = stored.table;
        DatabaseRow* row = nullptr;
        for (DatabaseRow& r : table.rows)
        {
            if (request.hasRowId && r.rowId == request.rowId)
                row = &r;
        }
        const bool added = row == nullptr;
        if (added)
        {
            // An unmatched id in the request is not adopted; the server numbers the row itself.
            table.rows.push_back(DatabaseRow{stored.nextRowId++, {}});
            row = &table.rows.back();
        }
        // Columns are settled first and cells stored afterwards, because each new column changes
        // the row width. On a new table, a request with "name" and "port" gives the address column
        // 0, those two 1 and 2, and the GUID 3.
        std::vector<std::pair<int, DatabaseCell>> cells;
        char address[32];
        from.ToString(true, address, sizeof(address));
        cells.emplace_back(EnsureColumn(table, "System address", kCellString), DatabaseCell::Text(address));
        for (const DatabaseCellUpdate& u : request.cells)
            cells.emplace_back(EnsureColumn(table, u.columnName, u.cell.type), u.cell);
        char guid[32];
        packet.guid.ToString(guid, sizeof(guid));
        cells.emplace_back(EnsureColumn(table, "GUID", kCellString), DatabaseCell::Text(guid));
        row->cells.resize(table.columns.size());
        for (auto& [column, cell] : cells)
        {
            // Cells are written in collection order, so if two fit the same column the later one
            // stays. A cell of the wrong type is dropped.
            if (table.columns[static_cast<size_t>(column)].type == cell.type)
                row->cells[static_cast<size_t>(column)] = cell;
        }
        // Only a new row is answered with its id, which the host needs to address that row in
        // later updates or a removal.
        if (added)
        {
            BitStream out;
            out.Write(kMsgIdentifier);
            out.Write<uint32_t>(row->rowId);
            Reply(from, out);
        }
        break;
    }
    case kMsgDatabaseRemoveRow:
        // Removing from an unknown table, or an id that isn't there, changes nothing and sends no
        // reply.
        if (found != m_Tables.end())
        {
            auto& rows = found->second.table.rows;
            rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const DatabaseRow& r) { return r.rowId == request.rowId; }),
                       rows.end());
        }
        break;
    case kMsgDatabaseQuery:
    {
        // One password covers queries to all tables and is checked first, so a wrong one is
        // reported even when the table doesn't exist.
        if (request.password != m_QueryPassword)
        {
            SendByte(from, kMsgDatabaseIncorrectPassword);
            break;
        }
        if (found == m_Tables.end())
        {
            SendByte(from, kMsgDatabaseUnknownTable);
            break;
        }
        BitStream out;
        // Sends the whole table; the request's column list is not consulted.
        SerializeDatabaseTable(found->second.table, out);
        Reply(from, out);
        break;
    }
    default: break;
    }
}

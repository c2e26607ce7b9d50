// The lightweight database client and the table format. Real: every
// request, the table writer and its bounded reader.
#include "External/RakNet/LightweightDatabaseClient.h"

#include <cstring>

namespace RakNet
{
namespace
{
StringCompressor& Texts() { return StringCompressor::Instance(); }

// One bit tells whether a value follows. The cell's type is not written here, so the caller must
// send it separately, once per column in a table or beside each cell in an update.
void WriteCell(const DatabaseCell& cell, BitStream& out)
{
    out.WriteBit(!cell.isEmpty);
    if (cell.isEmpty)
        return;
    switch (cell.type)
    {
    case kCellNumeric: out.Write(cell.numeric); break;
    case kCellString: Texts().EncodeString(cell.text, kMaxDatabaseText, out); break;
    case kCellBinary:
        out.Write<uint32_t>(static_cast<uint32_t>(cell.binary.size()));
        out.WriteBytes(cell.binary.data(), cell.binary.size());
        break;
    }
}

// The type comes from what was read earlier and is passed by value: ReadDatabaseRequest hands over
// the type of the very cell that is reset here, and a reference would lose it.
bool ReadCell(BitStream& in, DatabaseCellType type, DatabaseCell& cell)
{
    bool present = false;
    if (!in.ReadBit(present))
        return false;
    cell = DatabaseCell();
    cell.type = type;
    cell.isEmpty = !present;
    if (!present)
        return true;
    switch (type)
    {
    case kCellNumeric: return in.Read(cell.numeric);
    case kCellString: return Texts().DecodeString(cell.text, kMaxDatabaseText, in);
    case kCellBinary:
    {
        uint32_t size = 0;
        // The size is compared with the bytes left before the resize, so a short packet cannot
        // demand a huge allocation. A size of 10 needs at least 80 unread bits.
        if (!in.Read(size) || size > in.GetNumberOfUnreadBits() / 8)
            return false;
        cell.binary.resize(size);
        return in.ReadBytes(cell.binary.data(), size);
    }
    }
    return false;
}

bool ReadType(BitStream& in, DatabaseCellType& type)
{
    uint8_t t = 0;
    // Values above kCellBinary are refused before the cast, so the switch in ReadCell meets only
    // the three known types.
    if (!in.Read(t) || t > kCellBinary)
        return false;
    type = static_cast<DatabaseCellType>(t);
    return true;
}
} // namespace

// Compares names exactly, case included, and returns the first match when names repeat, or -1 for
// none. The name must not be null.
int DatabaseTable::ColumnIndex(const char* name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
    {
        if (columns[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// The reader has only the column list to tell it how many cells a row has and how each is encoded,
// so every row is made to fit that list.
void SerializeDatabaseTable(const DatabaseTable& table, BitStream& out)
{
    out.Write<uint8_t>(kMsgDatabaseQueryReply);
    out.Write<uint32_t>(static_cast<uint32_t>(table.columns.size()));
    for (const DatabaseColumn& c : table.columns)
    {
        Texts().EncodeString(c.name, kMaxDatabaseText, out);
        out.Write<uint8_t>(c.type);
    }
    out.Write<uint32_t>(static_cast<uint32_t>(table.rows.size()));
    for (const DatabaseRow& r : table.rows)
    {
        out.Write<uint32_t>(r.rowId);
        for (size_t i = 0; i < table.columns.size(); ++i)
        {
            // A short row is filled up with empty cells and surplus cells are dropped. With 3
            // columns and a row of 2 cells, the third goes out as a single 0 bit.
            DatabaseCell cell = i < r.cells.size() ? r.cells[i] : DatabaseCell();
            // The column's type overrides the cell's own, or the reader would decode the wrong
            // payload. A text cell under a numeric column therefore sends its numeric field.
            cell.type = table.columns[i].type;
            WriteCell(cell, out);
        }
    }
}

// Works on a separate table and moves it out only at the end, so a failure at any depth leaves the
// caller's table empty. The stream is not rewound on failure.
bool DeserializeDatabaseTable(BitStream& in, DatabaseTable& table)
{
    table = DatabaseTable();
    DatabaseTable read;
    uint32_t columnCount = 0;
    // A column takes at least 25 bits (an empty name and its type).
    if (!in.Read(columnCount) || columnCount > in.GetNumberOfUnreadBits() / 25)
        return false;
    read.columns.resize(columnCount);
    for (DatabaseColumn& c : read.columns)
    {
        if (!Texts().DecodeString(c.name, kMaxDatabaseText, in) || !ReadType(in, c.type))
            return false;
    }
    uint32_t rowCount = 0;
    // A row takes at least its identifier and one bit per cell.
    if (!in.Read(rowCount) || rowCount > in.GetNumberOfUnreadBits() / (32 + uint64_t{columnCount}))
        return false;
    read.rows.resize(rowCount);
    for (DatabaseRow& r : read.rows)
    {
        if (!in.Read(r.rowId))
            return false;
        r.cells.resize(columnCount);
        for (uint32_t i = 0; i < columnCount; ++i)
        {
            if (!ReadCell(in, read.columns[i].type, r.cells[i]))
                return false;
        }
    }
    table = std::move(read);
    return true;
}

// The kind, table and password come first for every request, then a part that depends on the kind.
// ReadDatabaseRequest takes the fields in this same order, so both must change together.
void WriteDatabaseRequest(const DatabaseRequest& request, BitStream& out)
{
    out.Write<uint8_t>(request.kind);
    Texts().EncodeString(request.table, kMaxDatabaseText, out);
    Texts().EncodeString(request.password, kMaxDatabaseText, out);
    switch (request.kind)
    {
    case kMsgDatabaseQuery:
        out.Write<uint32_t>(static_cast<uint32_t>(request.columns.size()));
        for (const std::string& c : request.columns)
            Texts().EncodeString(c, kMaxDatabaseText, out);
        break;
    case kMsgDatabaseUpdateRow:
        out.Write(request.hasRowId);
        // The row identifier is sent even when hasRowId is false, which keeps the layout the same
        // in both cases.
        out.Write<uint32_t>(request.rowId);
        out.Write<uint32_t>(static_cast<uint32_t>(request.cells.size()));
        for (const DatabaseCellUpdate& u : request.cells)
        {
            Texts().EncodeString(u.columnName, kMaxDatabaseText, out);
            // An update carries no column list, so each cell brings its own type ahead of the
            // value.
            out.Write<uint8_t>(u.cell.type);
            WriteCell(u.cell, out);
        }
        break;
    case kMsgDatabaseRemoveRow: out.Write<uint32_t>(request.rowId); break;
    default: break;
    }
}

bool ReadDatabaseRequest(const uint8_t* data, size_t length, DatabaseRequest& request)
{
    // The packet's bytes are borrowed, not copied; the stream only reads them and ends with this
    // call.
    BitStream in(data, length, false);
    DatabaseRequest r;
    if (!in.Read(r.kind) || !Texts().DecodeString(r.table, kMaxDatabaseText, in) || !Texts().DecodeString(r.password, kMaxDatabaseText, in))
        return false;
    switch (r.kind)
    {
    case kMsgDatabaseQuery:
    {
        uint32_t count = 0;
        // 17 bits is the least a column name can take: a 16-bit count and the ASCII flag of an
        // empty text.
        if (!in.Read(count) || count > in.GetNumberOfUnreadBits() / 17)
            return false;
        r.columns.resize(count);
        for (std::string& c : r.columns)
        {
            if (!Texts().DecodeString(c, kMaxDatabaseText, in))
                return false;
        }
        break;
    }
    case kMsgDatabaseUpdateRow:
    {
        uint32_t count = 0;
        // 26 bits is the least a cell can take: 17 for an empty name, 8 for the type and 1 for the
        // presence bit.
        if (!in.Read(r.hasRowId) || !in.Read(r.rowId) || !in.Read(count) || count > in.GetNumberOfUnreadBits() / 26)
            return false;
        r.cells.resize(count);
        for (DatabaseCellUpdate& u : r.cells)
        {
            if (!Texts().DecodeString(u.columnName, kMaxDatabaseText, in) || !ReadType(in, u.cell.type) ||
                !ReadCell(in, u.cell.type, u.cell))
                return false;
        }
        break;
    }
    case kMsgDatabaseRemoveRow:
        if (!in.Read(r.rowId))
            return false;
        break;
    // An unknown kind is refused here, although WriteDatabaseRequest would write one with just its
    // common fields.
    default: return false;
    }
    // Reached only when every field was read, so the caller's request is unchanged after a
    // failure.
    request = std::move(r);
    return true;
}

// The three public requests end here. Ordered sending on one channel keeps an update ahead of a
// query sent after it to the same server. The result is that of Send and says nothing of the
// server's answer, which comes later as a packet.
bool LightweightDatabaseClient::SendRequest(const DatabaseRequest& request, SystemAddress server, bool broadcast)
{
    if (m_Peer == nullptr)
        return false;
    BitStream out;
    WriteDatabaseRequest(request, out);
    return m_Peer->Send(&out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, broadcast);
}

bool LightweightDatabaseClient::QueryTable(const char* tableName, const char* queryPassword, const char** columnSubset, int columnCount,
                                           SystemAddress server, bool broadcast)
{
    if (tableName == nullptr)
        return false;
    DatabaseRequest r;
    r.kind = kMsgDatabaseQuery;
    r.table = tableName;
    r.password = queryPassword != nullptr ? queryPassword : "";
    // A null list or a count of zero or less leaves the columns empty, which asks for all of them.
    // A null entry becomes an empty name, so the number of names still equals columnCount.
    for (int i = 0; columnSubset != nullptr && i < columnCount; ++i)
        r.columns.emplace_back(columnSubset[i] != nullptr ? columnSubset[i] : "");
    return SendRequest(r, server, broadcast);
}

// Copies the cells into the request, so the caller's array is needed only during the call. A null
// array or a count of zero or less sends an update without cells.
bool LightweightDatabaseClient::UpdateRow(const char* tableName, const char* updatePassword, bool hasRowId, uint32_t rowId,
                                          const DatabaseCellUpdate* cells, int cellCount, SystemAddress server, bool broadcast)
{
    if (tableName == nullptr)
        return false;
    DatabaseRequest r;
    r.kind = kMsgDatabaseUpdateRow;
    r.table = tableName;
    r.password = updatePassword != nullptr ? updatePassword : "";
    r.hasRowId = hasRowId;
    r.rowId = rowId;
    for (int i = 0; cells != nullptr && i < cellCount; ++i)
        r.cells.push_back(cells[i]);
    return SendRequest(r, server, broadcast);
}

// Needs only the table, the password and the row identifier. A null password is sent as an empty
// text, as in the other requests; a null table name sends nothing.
bool LightweightDatabaseClient::RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId, SystemAddress server,
                                          bool broadcast)
{
    if (tableName == nullptr)
        return false;
    DatabaseRequest r;
    r.kind = kMsgDatabaseRemoveRow;
    r.table = tableName;
    r.password = removePassword != nullptr ? removePassword : "";
    r.rowId = rowId;
    return SendRequest(r, server, broadcast);
}
} // namespace RakNet

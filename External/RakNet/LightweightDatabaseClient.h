#pragma once
// The client of a lightweight database server: query a table, update or
// add a row, remove a row. The answers arrive as packets: 78 with the
// table (read it back with DeserializeDatabaseTable), 79 unknown table,
// 80 wrong password.
// Threads: the peer's owner thread.
// Real: the messages and the table's format; the server keeps the data.
// Errors: a table read back from a packet is checked count by count
// against the bytes left before anything is allocated; a malformed one
// answers false and an empty table.
#include "External/RakNet/RakPeerInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace RakNet
{
enum DatabaseCellType : uint8_t
{
    kCellNumeric = 0,
    kCellString = 1,
    kCellBinary = 2,
};

struct DatabaseCell
{
    bool isEmpty = true;
    DatabaseCellType type = kCellNumeric;
    double numeric = 0;
    std::string text;
    std::vector<uint8_t> binary;

    static DatabaseCell Numeric(double v)
    {
        DatabaseCell c;
        c.isEmpty = false;
        c.type = kCellNumeric;
        c.numeric = v;
        return c;
    }
    static DatabaseCell Text(std::string v)
    {
        DatabaseCell c;
        c.isEmpty = false;
        c.type = kCellString;
        c.text = std::move(v);
        return c;
    }
    static DatabaseCell Binary(std::vector<uint8_t> v)
    {
        DatabaseCell c;
        c.isEmpty = false;
        c.type = kCellBinary;
        c.binary = std::move(v);
        return c;
    }
};

struct DatabaseColumn
{
    std::string name;
    DatabaseCellType type = kCellNumeric;
};

struct DatabaseRow
{
    uint32_t rowId = 0;
    std::vector<DatabaseCell> cells; // one per column
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseRow> rows;
    int ColumnIndex(const char* name) const;
};

// A named cell of a row update.
struct DatabaseCellUpdate
{
    std::string columnName;
    DatabaseCell cell;
};

// [78] and the table; the reader starts after the message number.
void SerializeDatabaseTable(const DatabaseTable& table, BitStream& out);
bool DeserializeDatabaseTable(BitStream& in, DatabaseTable& table);

constexpr size_t kMaxDatabaseText = 4096;

// The requests' formats, shared with the server.
struct DatabaseRequest
{
    uint8_t kind = kMsgDatabaseQuery; // 75, 76 or 77
    std::string table;
    std::string password;
    std::vector<std::string> columns;      // query: the columns wanted (none: all)
    bool hasRowId = false;                 // update: replace this row
    uint32_t rowId = 0;                    // update, remove
    std::vector<DatabaseCellUpdate> cells; // update
};
void WriteDatabaseRequest(const DatabaseRequest& request, BitStream& out);
bool ReadDatabaseRequest(const uint8_t* data, size_t length, DatabaseRequest& request);

class LightweightDatabaseClient : public PluginInterface
{
public:
    bool QueryTable(const char* tableName, const char* queryPassword, const char** columnSubset, int columnCount, SystemAddress server,
                    bool broadcast);
    bool UpdateRow(const char* tableName, const char* updatePassword, bool hasRowId, uint32_t rowId, const DatabaseCellUpdate* cells,
                   int cellCount, SystemAddress server, bool broadcast);
    bool RemoveRow(const char* tableName, const char* removePassword, uint32_t rowId, SystemAddress server, bool broadcast);

private:
    bool SendRequest(const DatabaseRequest& request, SystemAddress server, bool broadcast);
};
} // namespace RakNet

/*
 * Maps a type name and current field name to the older field names stored data may use, either in
 * a caller's table or in one process-wide table created by its first registration.
 */
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
AllowNameConversions* s_GlobalTable = nullptr;

char* CopyName(const char* name)
{
    size_t length = strlen(name) + 1;
    char* copy = static_cast<char*>(VELKA_MALLOC(kMemSerialization, length));
    memcpy(copy, name, length);
    return copy;
}
} // namespace

AllowNameConversions::~AllowNameConversions()
{
    // Without copying, the older names belong to whoever registered them, so nothing is freed
    // here.
    if (!m_CopyNames)
        return;
    for (auto& entry : m_Map)
        for (const char* name : entry.second)
            VELKA_FREE(kMemSerialization, const_cast<char*>(name));
}

void AllowNameConversions::Add(const char* typeName, const char* oldName, const char* newName)
{
    // The key keeps the caller's pointers even in a copying table, so typeName and newName must
    // outlive it.
    NameSet& names = m_Map[Key(typeName, newName)];
    if (!m_CopyNames)
    {
        names.insert(oldName);
        return;
    }
    char* copy = CopyName(oldName);
    // Registering the same older name twice leaves the first copy in the set; the second has no
    // owner and is freed.
    if (!names.insert(copy).second)
        VELKA_FREE(kMemSerialization, copy);
}

const AllowNameConversions::NameSet* AllowNameConversions::Find(const char* typeName, const char* newName) const
{
    auto it = m_Map.find(Key(typeName, newName));
    // Later Add calls leave this pointer valid, since std::map never moves its elements.
    return it == m_Map.end() ? nullptr : &it->second;
}

bool AllowNameConversions::IsAllowed(const char* typeName, const char* newName, const char* storedName) const
{
    const NameSet* names = Find(typeName, newName);
    return names != nullptr && names->count(storedName) != 0;
}

void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* oldName, const char* newName)
{
    table.Add(typeName, oldName, newName);
}

void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    // This table doesn't copy, so all three strings must outlive it, as literals do.
    if (s_GlobalTable == nullptr)
        s_GlobalTable = VELKA_NEW(AllowNameConversions, kMemSerialization)(false);
    s_GlobalTable->Add(typeName, oldName, newName);
}

const AllowNameConversions* GetAllowNameConversions() { return s_GlobalTable; }

void CleanupAllowNameConversions()
{
    VELKA_DELETE(s_GlobalTable, kMemSerialization);
    // Null lets a later registration start a new table.
    s_GlobalTable = nullptr;
}

#pragma once
// Registered field renames: (type name, current field name) -> older names
// that stored data may still use. The engine-wide table is filled while
// classes initialise on the main thread and only read afterwards.
#include <map>
#include <set>
#include <utility>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Serialize/Transfer/CStringCompare.h"

class AllowNameConversions
{
public:
    using NameSet = std::set<const char*, CStringLess, stl_allocator<const char*, MemLabelIdentifier::kMemSerialization, 16>>;
    using Key = std::pair<const char*, const char*>;
    using Map =
        std::map<Key, NameSet, CStringPairLess, stl_allocator<std::pair<const Key, NameSet>, MemLabelIdentifier::kMemSerialization, 16>>;

    // A copying table keeps its own copies of the older names (kMemSerialization).
    explicit AllowNameConversions(bool copyNames = false) : m_CopyNames(copyNames) {}
    ~AllowNameConversions();
    AllowNameConversions(const AllowNameConversions&) = delete;
    AllowNameConversions& operator=(const AllowNameConversions&) = delete;

    void Add(const char* typeName, const char* oldName, const char* newName);
    // The older names accepted for (typeName, newName), or null.
    const NameSet* Find(const char* typeName, const char* newName) const;
    bool IsAllowed(const char* typeName, const char* newName, const char* storedName) const;
    size_t GetKeyCount() const { return m_Map.size(); }

private:
    Map m_Map;
    bool m_CopyNames;
};

void RegisterAllowNameConversion(AllowNameConversions& table, const char* typeName, const char* oldName, const char* newName);
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
// The engine-wide table (created on first use), or null before any registration.
const AllowNameConversions* GetAllowNameConversions();
// Empties the engine-wide table (shutdown and tests).
void CleanupAllowNameConversions();

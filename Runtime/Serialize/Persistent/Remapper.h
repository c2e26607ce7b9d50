#pragma once
// Two-way map between the instance IDs of loaded objects and their place on
// disk (serialized-file index, local ID), the hand-out of new loaded-object
// IDs (2, 4, 6, ...) and the pre-allocated ID block of a whole-file load.
// Threading: every call is made under the persistent manager's main lock.
// Errors: unknown IDs answer (-1, 0) / false / 0; nothing aborts.
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

struct SerializedObjectIdentifier
{
    SInt32 serializedFileIndex = -1;
    SInt64 localIdentifierInFile = 0;

    friend bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        if (a.serializedFileIndex != b.serializedFileIndex)
            return a.serializedFileIndex < b.serializedFileIndex;
        return a.localIdentifierInFile < b.localIdentifierInFile;
    }
    friend bool operator==(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b)
    {
        return a.serializedFileIndex == b.serializedFileIndex && a.localIdentifierInFile == b.localIdentifierInFile;
    }
};

// Map nodes come from one pool; larger requests go to the heap.
template<class T>
class RemapperPoolAllocator
{
public:
    using value_type = T;
    explicit RemapperPoolAllocator(MemoryPool* pool) : m_Pool(pool) {}
    template<class U>
    RemapperPoolAllocator(const RemapperPoolAllocator<U>& other) : m_Pool(other.m_Pool) {}
    T* allocate(size_t count)
    {
        if (count * sizeof(T) <= size_t(m_Pool->GetBlockSize()))
            return static_cast<T*>(m_Pool->Allocate());
        return static_cast<T*>(VELKA_MALLOC(kMemSerialization, count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t count)
    {
        if (count * sizeof(T) <= size_t(m_Pool->GetBlockSize()))
            m_Pool->Deallocate(pointer);
        else
            VELKA_FREE(kMemSerialization, pointer);
    }
    template<class U>
    bool operator==(const RemapperPoolAllocator<U>& other) const { return m_Pool == other.m_Pool; }
    MemoryPool* m_Pool;
};

class Remapper
{
public:
    Remapper();
    ~Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    int GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier);
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const;
    void Remove(int instanceID);
    void RemoveCompleteSerializedFileIndex(int serializedFileIndex, std::vector<int>& instanceIDs);
    void GetAllLoadedObjectsAtIndex(int serializedFileIndex, std::set<int>& instanceIDs) const;

    void SetupInstanceIDBlock(int serializedFileIndex, SInt64 highestLocalID);
    void ClearInstanceIDBlock();
    bool IsInstanceIDBlockActive() const { return m_ActiveFileIndex != -1; }

    int GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(int value) { m_HighestInstanceID = value; }
    size_t Size() const { return m_InstanceToSerialized.size(); }

private:
    using SerializedToInstanceMap = std::map<SerializedObjectIdentifier, int, std::less<SerializedObjectIdentifier>,
                                             RemapperPoolAllocator<std::pair<const SerializedObjectIdentifier, int>>>;
    using InstanceToSerializedMap = std::map<int, SerializedObjectIdentifier, std::less<int>,
                                             RemapperPoolAllocator<std::pair<const int, SerializedObjectIdentifier>>>;

    MemoryPool m_Pool;
    SerializedToInstanceMap m_SerializedToInstance;
    InstanceToSerializedMap m_InstanceToSerialized;
    int m_HighestInstanceID = 0;
    int m_ActiveFirst = 0;
    int m_ActiveLast = 0;
    int m_ActiveFileIndex = -1;
};

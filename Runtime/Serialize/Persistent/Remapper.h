#pragma once
// Two-way map between the instance IDs of loaded objects and their place on
// disk (serialized-file index, local ID), the hand-out of new loaded-object
// IDs (2, 4, 6, ...) and the pre-allocated ID block of a whole-file load.
// Threading: every call is made under the persistent manager's main lock.
// Errors: unknown IDs answer (-1, 0) / false / 0; nothing aborts.
//
// Storage: a file whose object table is known keeps its IDs in a flat array
// indexed by table position; identifiers outside any known table sit in a
// per-file ordered map. IDs are handed out in ascending order, so the reverse
// direction is a list of runs of consecutive IDs, each slot holding its
// identifier. A run whose IDs have all been removed is dropped.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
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

class Remapper
{
public:
    Remapper();
    ~Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    int GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier);
    // The same, also giving the identifier's table position (-1 when it has
    // none or the file's block answered).
    int GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier, SInt64& position);
    bool InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const;
    void Remove(int instanceID);
    void RemoveCompleteSerializedFileIndex(int serializedFileIndex, std::vector<int>& instanceIDs);
    void GetAllLoadedObjectsAtIndex(int serializedFileIndex, std::set<int>& instanceIDs) const;

    void SetupInstanceIDBlock(int serializedFileIndex, SInt64 highestLocalID);
    void ClearInstanceIDBlock();
    bool IsInstanceIDBlockActive() const { return m_ActiveFileIndex != -1; }

    int GetHighestInstanceID() const { return m_HighestInstanceID; }
    void SetHighestInstanceID(int value) { m_HighestInstanceID = value; }
    size_t Size() const { return m_LiveCount; }

    // The object table of an opened file: its local IDs in table order,
    // ascending. Known identifiers of the file move into the flat array; a
    // table that changed (the file was rewritten) redistributes them.
    void SetObjectTable(int serializedFileIndex, const SInt64* localIDs, size_t count, size_t stride);
    size_t GetTableSize(int serializedFileIndex) const;
    // Table position of a local ID (its first one when listed twice), or -1.
    SInt64 FindTablePosition(int serializedFileIndex, SInt64 localID) const;
    // The ID of the object at a table position, handing out a new one when
    // it has none; the same result as GetOrCreateInstanceID of its identifier.
    int GetOrCreateInstanceIDAtPosition(int serializedFileIndex, size_t position);

private:
    template<class T>
    using Array = std::vector<T, stl_allocator<T, MemLabelIdentifier::kMemSerialization, 16>>;
    using LooseMap = std::map<SInt64, int>;

    struct FileSlots
    {
        Array<SInt64> localIDs; // the file's table
        Array<int> instanceIDs; // by table position, 0 when none
        LooseMap loose;         // local IDs outside the table
        SInt64 denseBase = 0;   // table is denseBase, denseBase + 1, ... when dense
        bool dense = false;
        SInt64 Find(SInt64 localID) const;
    };
    struct Run
    {
        int first = 0;
        size_t live = 0;
        Array<SerializedObjectIdentifier> slots; // ID first + 2i; file -1 when removed
    };

    FileSlots* Slots(int serializedFileIndex) const;
    FileSlots& CreateSlots(int serializedFileIndex);
    int HandOut(const SerializedObjectIdentifier& identifier);
    SerializedObjectIdentifier* ReverseSlot(int instanceID);
    const SerializedObjectIdentifier* ReverseSlot(int instanceID) const;
    void ForgetReverse(int instanceID);

    // Files with small non-negative indices by index; the rest by map.
    static constexpr int kDirectFiles = 1 << 16;
    std::vector<std::unique_ptr<FileSlots>> m_Files;
    std::map<int, std::unique_ptr<FileSlots>> m_OtherFiles;
    std::vector<Run> m_Runs;                                // ascending, disjoint
    std::map<int, SerializedObjectIdentifier> m_OutOfOrder; // IDs below the runs' end (highest ID lowered)
    size_t m_LiveCount = 0;
    int m_HighestInstanceID = 0;
    int m_ActiveFirst = 0;
    int m_ActiveLast = 0;
    int m_ActiveFileIndex = -1;
};

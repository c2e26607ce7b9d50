/*
 * Maps stored objects, named by file index and local ID, to instance IDs and back. The forward
 * side keeps per-file slots: IDs parallel to the file's sorted object table, plus a loose map for
 * local IDs outside it. The reverse side keeps runs of IDs spaced two apart, plus a map for IDs
 * handed out below the end of the last run. While an instance ID block is active, its file's IDs
 * are computed and recorded on neither side. Changes to recorded IDs must keep both sides in step,
 * as HandOut and ForgetReverse touch the reverse side only.
 */
#include "Runtime/Serialize/Persistent/Remapper.h"

#include <algorithm>
#include <limits>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

Remapper::Remapper() = default;

Remapper::~Remapper() = default;

// Gives the table position of a local ID, or -1 when the table lacks it or is empty. In a dense
// table this is a subtraction: with base 5 and four entries, local ID 7 is at position 2.
SInt64 Remapper::FileSlots::Find(SInt64 localID) const
{
    const SInt64 count = SInt64(localIDs.size());
    if (dense)
    {
        // Compared as unsigned so that a local ID far below the base cannot
        // wrap into range.
        const UInt64 offset = UInt64(localID) - UInt64(denseBase);
        return offset < UInt64(count) ? SInt64(offset) : -1;
    }
    // A table with gaps or duplicates is searched by halving, which relies on SetObjectTable
    // keeping only ascending tables.
    auto it = std::lower_bound(localIDs.begin(), localIDs.end(), localID);
    return it != localIDs.end() && *it == localID ? SInt64(it - localIDs.begin()) : -1;
}

// Looks up without creating, so null means that nothing has been set up for this file index. Low
// indices go straight into a vector, and negative or large ones through the map.
Remapper::FileSlots* Remapper::Slots(int serializedFileIndex) const
{
    if (serializedFileIndex >= 0 && serializedFileIndex < kDirectFiles)
        return size_t(serializedFileIndex) < m_Files.size() ? m_Files[size_t(serializedFileIndex)].get() : nullptr;
    auto found = m_OtherFiles.find(serializedFileIndex);
    return found != m_OtherFiles.end() ? found->second.get() : nullptr;
}

Remapper::FileSlots& Remapper::CreateSlots(int serializedFileIndex)
{
    std::unique_ptr<FileSlots>* slot;
    if (serializedFileIndex >= 0 && serializedFileIndex < kDirectFiles)
    {
        // Growing the vector moves only the owning pointers, so FileSlots references obtained
        // earlier stay valid.
        if (size_t(serializedFileIndex) >= m_Files.size())
            m_Files.resize(size_t(serializedFileIndex) + 1);
        slot = &m_Files[size_t(serializedFileIndex)];
    }
    else
        slot = &m_OtherFiles[serializedFileIndex];
    if (*slot == nullptr)
        *slot = std::make_unique<FileSlots>();
    return **slot;
}

namespace
{
// The active block's instance ID for a local ID; false when it does not fit
// an instance ID, and the ID then comes from the tables.
bool BlockInstanceID(int first, SInt64 localID, int& id)
{
    // Worked out in 64 bits so that the range check below sees the true sum. With first 1000,
    // local ID 5 gives 1000 + 2 * 5 = 1010.
    const SInt64 value = SInt64(first) + 2 * SInt64(SInt32(UInt32(UInt64(localID))));
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return false;
    id = int(value);
    return true;
}
}

// Takes the next instance ID and records its reverse entry; the caller stores the forward one.
// Returns 0, with nothing recorded, once the IDs run out.
int Remapper::HandOut(const SerializedObjectIdentifier& identifier)
{
    // Tested before adding, since a signed overflow would be undefined.
    if (m_HighestInstanceID > std::numeric_limits<int>::max() - 2)
    {
        // Every instance ID is given out: the reference stays empty.
        VELKA_ERROR_RETURN("Out of instance IDs: an object reference could not be given one.", 0);
    }
    m_HighestInstanceID += 2;
    const int id = m_HighestInstanceID;
    ++m_LiveCount;
    if (!m_Runs.empty())
    {
        Run& last = m_Runs.back();
        // The ID that would extend the last run: a run starting at 10 with three slots holds 10,
        // 12 and 14, so its end is 16.
        const SInt64 end = SInt64(last.first) + 2 * SInt64(last.slots.size());
        if (id == end)
        {
            last.slots.push_back(identifier);
            ++last.live;
            return id;
        }
        if (id < end)
        {
            // The highest ID was set back below IDs already handed out.
            m_OutOfOrder[id] = identifier;
            return id;
        }
        // A gap, such as a reserved block leaves, needs a new run. An emptied last run is
        // restarted in place instead; its new first ID is higher than before, so the runs stay in
        // ascending order.
        if (last.live == 0)
        {
            last.first = id;
            last.slots.clear();
            last.slots.push_back(identifier);
            last.live = 1;
            return id;
        }
    }
    Run& run = m_Runs.emplace_back();
    run.first = id;
    run.slots.push_back(identifier);
    run.live = 1;
    return id;
}

// Finds the run slot of an ID, or null if no run covers it. For a run starting at 10 with three
// slots, ID 14 has offset 4 and slot 2, 13 is rejected as odd, and 16 lies past the end. A slot
// that is found may still be a forgotten one, with file index -1.
const SerializedObjectIdentifier* Remapper::ReverseSlot(int instanceID) const
{
    if (m_Runs.empty() || instanceID < m_Runs.front().first)
        return nullptr;
    // The last run is tried before searching. The check against the front run guarantees that
    // upper_bound has a run before it to step back to.
    auto run = m_Runs.end() - 1;
    if (instanceID < run->first)
        run = std::upper_bound(m_Runs.begin(), m_Runs.end(), instanceID, [](int id, const Run& r) { return id < r.first; }) - 1;
    const SInt64 offset = SInt64(instanceID) - run->first;
    if ((offset & 1) != 0 || offset / 2 >= SInt64(run->slots.size()))
        return nullptr;
    return &run->slots[size_t(offset / 2)];
}

SerializedObjectIdentifier* Remapper::ReverseSlot(int instanceID)
{
    return const_cast<SerializedObjectIdentifier*>(static_cast<const Remapper*>(this)->ReverseSlot(instanceID));
}

void Remapper::ForgetReverse(int instanceID)
{
    // An out-of-order ID may also fall inside a run, where the slot belongs to an earlier use of
    // that ID, so this map is consulted first and the run is left alone.
    if (!m_OutOfOrder.empty() && m_OutOfOrder.erase(instanceID) != 0)
    {
        --m_LiveCount;
        return;
    }
    SerializedObjectIdentifier* slot = ReverseSlot(instanceID);
    if (slot == nullptr || slot->serializedFileIndex == -1)
        return;
    // The slot is only marked empty, because erasing it would shift the IDs of all slots after it.
    slot->serializedFileIndex = -1;
    slot->localIdentifierInFile = 0;
    --m_LiveCount;
    auto run = std::upper_bound(m_Runs.begin(), m_Runs.end(), instanceID, [](int id, const Run& r) { return id < r.first; }) - 1;
    // An emptied run is dropped unless it is the last, which HandOut can still extend or restart.
    if (--run->live == 0 && run + 1 != m_Runs.end())
        m_Runs.erase(run);
}

int Remapper::GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier)
{
    SInt64 position;
    return GetOrCreateInstanceID(identifier, position);
}

// Tries the active block, then the table, then the loose map, and hands out a new ID only if none
// has one. The position is set only for an object in the table; it stays -1 for a null reference,
// a block ID or a loose entry.
int Remapper::GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier, SInt64& position)
{
    position = -1;
    if (identifier.serializedFileIndex == -1)
        return 0;
    int blockID = 0;
    if (m_ActiveFileIndex != -1 && identifier.serializedFileIndex == m_ActiveFileIndex &&
        BlockInstanceID(m_ActiveFirst, identifier.localIdentifierInFile, blockID))
        return blockID;
    FileSlots* slots = Slots(identifier.serializedFileIndex);
    if (slots == nullptr)
        slots = &CreateSlots(identifier.serializedFileIndex);
    position = slots->Find(identifier.localIdentifierInFile);
    if (position >= 0)
    {
        int& id = slots->instanceIDs[size_t(position)];
        // Zero marks a table entry without an ID. If HandOut fails, the entry stays zero and a
        // later call tries again.
        if (id == 0)
            id = HandOut(identifier);
        return id;
    }
    auto found = slots->loose.find(identifier.localIdentifierInFile);
    if (found != slots->loose.end())
        return found->second;
    const int id = HandOut(identifier);
    slots->loose.emplace(identifier.localIdentifierInFile, id);
    return id;
}

// Spares the search when the caller knows the table position. The file must already have its slots
// and the position must be below GetTableSize, as neither is checked here.
int Remapper::GetOrCreateInstanceIDAtPosition(int serializedFileIndex, size_t position)
{
    FileSlots& slots = *Slots(serializedFileIndex);
    const SInt64 localID = slots.localIDs[position];
    int blockID = 0;
    if (m_ActiveFileIndex != -1 && serializedFileIndex == m_ActiveFileIndex && BlockInstanceID(m_ActiveFirst, localID, blockID))
        return blockID;
    int& id = slots.instanceIDs[position];
    if (id == 0)
        id = HandOut({serializedFileIndex, localID});
    return id;
}

size_t Remapper::GetTableSize(int serializedFileIndex) const
{
    const FileSlots* slots = Slots(serializedFileIndex);
    return slots != nullptr ? slots->localIDs.size() : 0;
}

SInt64 Remapper::FindTablePosition(int serializedFileIndex, SInt64 localID) const
{
    const FileSlots* slots = Slots(serializedFileIndex);
    return slots != nullptr ? slots->Find(localID) : -1;
}

// Reverse lookup, in the order block, out-of-order map, runs. On failure the identifier is set to
// file index -1 and local ID 0.
bool Remapper::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const
{
    if (m_ActiveFileIndex != -1 && instanceID >= m_ActiveFirst && instanceID <= m_ActiveLast)
    {
        identifier.serializedFileIndex = m_ActiveFileIndex;
        // Inverts the block's formula: with first 1000, instance ID 1010 gives local ID 5.
        identifier.localIdentifierInFile = SInt64((instanceID - m_ActiveFirst) / 2);
        return true;
    }
    if (!m_OutOfOrder.empty())
    {
        auto found = m_OutOfOrder.find(instanceID);
        if (found != m_OutOfOrder.end())
        {
            identifier = found->second;
            return true;
        }
    }
    const SerializedObjectIdentifier* slot = ReverseSlot(instanceID);
    if (slot == nullptr || slot->serializedFileIndex == -1)
    {
        identifier.serializedFileIndex = -1;
        identifier.localIdentifierInFile = 0;
        return false;
    }
    identifier = *slot;
    return true;
}

void Remapper::Remove(int instanceID)
{
    SerializedObjectIdentifier identifier;
    // The block's IDs have no entries to remove.
    if (m_ActiveFileIndex != -1 && instanceID >= m_ActiveFirst && instanceID <= m_ActiveLast)
        return;
    if (!InstanceIDToSerializedObjectIdentifier(instanceID, identifier))
        return;
    if (FileSlots* slots = Slots(identifier.serializedFileIndex))
    {
        const SInt64 position = slots->Find(identifier.localIdentifierInFile);
        // The forward entry is cleared only if it still holds this very ID, so another ID given to
        // the same object survives.
        if (position >= 0 && slots->instanceIDs[size_t(position)] == instanceID)
            slots->instanceIDs[size_t(position)] = 0;
        else
        {
            auto found = slots->loose.find(identifier.localIdentifierInFile);
            if (found != slots->loose.end() && found->second == instanceID)
                slots->loose.erase(found);
        }
    }
    ForgetReverse(instanceID);
}

// Appends the file's recorded IDs to the list and forgets them in both directions. The object
// table itself stays, so positions remain valid and new IDs can be handed out.
void Remapper::RemoveCompleteSerializedFileIndex(int serializedFileIndex, std::vector<int>& instanceIDs)
{
    FileSlots* slots = Slots(serializedFileIndex);
    if (slots == nullptr)
        return;
    // In local-ID order: the table and the loose map are both sorted and
    // never share a local ID.
    auto loose = slots->loose.begin();
    for (size_t i = 0; i < slots->localIDs.size(); ++i)
    {
        int& id = slots->instanceIDs[i];
        if (id == 0)
            continue;
        // Merges the two sorted sources: with table local IDs 1 and 3 and loose ones 2 and 9, the
        // order is 1, 2, 3, 9. Loose entries passed over at a table entry without an ID are caught
        // up at the next one that has one, or after the loop.
        for (; loose != slots->loose.end() && loose->first < slots->localIDs[i]; ++loose)
        {
            instanceIDs.push_back(loose->second);
            ForgetReverse(loose->second);
        }
        instanceIDs.push_back(id);
        ForgetReverse(id);
        id = 0;
    }
    for (; loose != slots->loose.end(); ++loose)
    {
        instanceIDs.push_back(loose->second);
        ForgetReverse(loose->second);
    }
    slots->loose.clear();
}

// Adds the recorded IDs whose object is in memory now; an ID may have been handed out for an
// object not yet loaded.
void Remapper::GetAllLoadedObjectsAtIndex(int serializedFileIndex, std::set<int>& instanceIDs) const
{
    const FileSlots* slots = Slots(serializedFileIndex);
    if (slots == nullptr)
        return;
    for (int id : slots->instanceIDs)
        if (id != 0 && Object::IDToPointer(id) != nullptr)
            instanceIDs.insert(id);
    for (const auto& entry : slots->loose)
        if (Object::IDToPointer(entry.second) != nullptr)
            instanceIDs.insert(entry.second);
}

// Installs a file's object table, reading local IDs that lie stride bytes apart, so they can be
// members of larger records. IDs already handed out are kept.
void Remapper::SetObjectTable(int serializedFileIndex, const SInt64* localIDs, size_t count, size_t stride)
{
    Array<SInt64> table(count);
    const char* cursor = reinterpret_cast<const char*>(localIDs);
    for (size_t i = 0; i < count; ++i, cursor += stride)
        table[i] = *reinterpret_cast<const SInt64*>(cursor);
    // Positions are found by binary search, so only an ascending table is used.
    if (!std::is_sorted(table.begin(), table.end()))
        table.clear();

    FileSlots& slots = CreateSlots(serializedFileIndex);
    // An unchanged table keeps its IDs where they are.
    if (slots.localIDs == table)
        return;
    // Gathers the IDs from both places before they are cleared, then splits them again by the new
    // table, so that a local ID is never in both the table and the loose map.
    std::vector<std::pair<SInt64, int>> known(slots.loose.begin(), slots.loose.end());
    for (size_t i = 0; i < slots.localIDs.size(); ++i)
        if (slots.instanceIDs[i] != 0)
            known.emplace_back(slots.localIDs[i], slots.instanceIDs[i]);
    slots.loose.clear();
    slots.localIDs = std::move(table);
    slots.instanceIDs.assign(slots.localIDs.size(), 0);
    const size_t n = slots.localIDs.size();
    // The span alone does not prove density: 1, 1, 3 spans 2 with three entries just as 1, 2, 3
    // does, hence the check for duplicates.
    slots.dense = n != 0 && UInt64(slots.localIDs[n - 1]) - UInt64(slots.localIDs[0]) == UInt64(n - 1) &&
                  std::adjacent_find(slots.localIDs.begin(), slots.localIDs.end()) == slots.localIDs.end();
    slots.denseBase = n != 0 ? slots.localIDs[0] : 0;
    for (const auto& [localID, id] : known)
    {
        const SInt64 position = slots.Find(localID);
        if (position >= 0)
            slots.instanceIDs[size_t(position)] = id;
        else
            slots.loose.emplace(localID, id);
    }
}

// Reserves one ID for each local ID from 0 to the highest. With the highest instance ID at 998 and
// a highest local ID of 10, the block is 1000 to 1020 and the next ID handed out is 1022.
void Remapper::SetupInstanceIDBlock(int serializedFileIndex, SInt64 highestLocalID)
{
    // A block that does not fit in the IDs left is not set up; the load's
    // IDs then come from the tables.
    const SInt64 last = SInt64(m_HighestInstanceID) + 2 + 2 * highestLocalID;
    if (highestLocalID < 0 || last > std::numeric_limits<int>::max())
        return;
    m_ActiveFirst = m_HighestInstanceID + 2;
    m_HighestInstanceID = int(last);
    m_ActiveLast = m_HighestInstanceID;
    m_ActiveFileIndex = serializedFileIndex;
}

// Ends the computed mapping, after which lookups use the tables again. The highest instance ID is
// not lowered, so HandOut does not reuse the block's IDs.
void Remapper::ClearInstanceIDBlock()
{
    m_ActiveFirst = 0;
    m_ActiveLast = 0;
    m_ActiveFileIndex = -1;
}

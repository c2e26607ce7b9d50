#include "Runtime/Serialize/Persistent/Remapper.h"

#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

// Map nodes are a tree header plus the value; 64 bytes hold both maps' nodes
// on a 64-bit build.
Remapper::Remapper()
    : m_Pool(false, "Remapper pool", 64, 16 * 1024, kMemPoolAlloc),
      m_SerializedToInstance(std::less<SerializedObjectIdentifier>(), SerializedToInstanceMap::allocator_type(&m_Pool)),
      m_InstanceToSerialized(std::less<int>(), InstanceToSerializedMap::allocator_type(&m_Pool))
{
}

Remapper::~Remapper()
{
    m_SerializedToInstance.clear();
    m_InstanceToSerialized.clear();
}

int Remapper::GetOrCreateInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.serializedFileIndex == -1)
        return 0;
    if (m_ActiveFileIndex != -1 && identifier.serializedFileIndex == m_ActiveFileIndex)
    {
        // Local IDs map by position; one whose position does not fit in an
        // instance ID goes through the table instead of overflowing.
        const SInt64 id = SInt64(m_ActiveFirst) + 2 * SInt64(SInt32(UInt32(UInt64(identifier.localIdentifierInFile))));
        if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max())
            return int(id);
    }
    auto found = m_SerializedToInstance.find(identifier);
    if (found != m_SerializedToInstance.end())
        return found->second;
    if (m_HighestInstanceID > std::numeric_limits<int>::max() - 2)
    {
        // Every instance ID is given out: the reference stays empty.
        ErrorString("Out of instance IDs: an object reference could not be given one.");
        return 0;
    }
    m_HighestInstanceID += 2;
    m_SerializedToInstance.emplace(identifier, m_HighestInstanceID);
    m_InstanceToSerialized.emplace(m_HighestInstanceID, identifier);
    return m_HighestInstanceID;
}

bool Remapper::InstanceIDToSerializedObjectIdentifier(int instanceID, SerializedObjectIdentifier& identifier) const
{
    if (m_ActiveFileIndex != -1 && instanceID >= m_ActiveFirst && instanceID <= m_ActiveLast)
    {
        identifier.serializedFileIndex = m_ActiveFileIndex;
        identifier.localIdentifierInFile = SInt64((instanceID - m_ActiveFirst) / 2);
        return true;
    }
    auto found = m_InstanceToSerialized.find(instanceID);
    if (found == m_InstanceToSerialized.end())
    {
        identifier.serializedFileIndex = -1;
        identifier.localIdentifierInFile = 0;
        return false;
    }
    identifier = found->second;
    return true;
}

void Remapper::Remove(int instanceID)
{
    auto found = m_InstanceToSerialized.find(instanceID);
    if (found == m_InstanceToSerialized.end())
        return;
    m_SerializedToInstance.erase(found->second);
    m_InstanceToSerialized.erase(found);
}

void Remapper::RemoveCompleteSerializedFileIndex(int serializedFileIndex, std::vector<int>& instanceIDs)
{
    SerializedObjectIdentifier low{serializedFileIndex, std::numeric_limits<SInt64>::min()};
    SerializedObjectIdentifier high{serializedFileIndex, std::numeric_limits<SInt64>::max()};
    auto begin = m_SerializedToInstance.lower_bound(low);
    auto end = m_SerializedToInstance.upper_bound(high);
    for (auto i = begin; i != end; ++i)
    {
        if (i->first.serializedFileIndex != serializedFileIndex)
            ErrorString("i->first.serializedFileIndex != serializedFileIndex");
        m_InstanceToSerialized.erase(i->second);
        instanceIDs.push_back(i->second);
    }
    m_SerializedToInstance.erase(begin, end);
}

void Remapper::GetAllLoadedObjectsAtIndex(int serializedFileIndex, std::set<int>& instanceIDs) const
{
    SerializedObjectIdentifier low{serializedFileIndex, std::numeric_limits<SInt64>::min()};
    SerializedObjectIdentifier high{serializedFileIndex, std::numeric_limits<SInt64>::max()};
    for (auto i = m_SerializedToInstance.lower_bound(low), end = m_SerializedToInstance.upper_bound(high); i != end; ++i)
        if (Object::IDToPointer(i->second) != nullptr)
            instanceIDs.insert(i->second);
}

void Remapper::SetupInstanceIDBlock(int serializedFileIndex, SInt64 highestLocalID)
{
    // A block that does not fit in the IDs left is not set up; the load's
    // IDs then come from the table.
    const SInt64 last = SInt64(m_HighestInstanceID) + 2 + 2 * highestLocalID;
    if (highestLocalID < 0 || last > std::numeric_limits<int>::max())
        return;
    m_ActiveFirst = m_HighestInstanceID + 2;
    m_HighestInstanceID = int(last);
    m_ActiveLast = m_HighestInstanceID;
    m_ActiveFileIndex = serializedFileIndex;
}

void Remapper::ClearInstanceIDBlock()
{
    m_ActiveFirst = 0;
    m_ActiveLast = 0;
    m_ActiveFileIndex = -1;
}

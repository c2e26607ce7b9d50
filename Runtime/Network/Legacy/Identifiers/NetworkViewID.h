#pragma once
// The identifiers of the legacy networking: NetworkViewID (a networked
// object) with its compact bit encoding, and NetworkPlayer (a peer).
// Threads: values only; any thread.
// Errors: Read answers false with the unassigned ID for a short stream;
// Write refuses (writes nothing, answers false) an ID the encoding cannot
// carry, so callers check it before sending.
#include "External/RakNet/BitStream.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/Transfer/TransferBase.h"

#include <cstdint>

// A player index; -1 is none. Travels as a 32-bit integer.
using NetworkPlayer = int32_t;
constexpr NetworkPlayer kNoPlayer = -1;

struct NetworkViewID
{
    // The largest numbers the 32-bit form carries.
    static constexpr uint32_t kMaxAllocatedID = 536870911;
    static constexpr uint32_t kMaxSceneID = 16383;
    static constexpr uint32_t kMaxScenePrefix = 32767;

    uint32_t m_LevelPrefix = 0; // scene IDs only; not stored
    uint32_t m_ID = 0;
    uint32_t m_Type = 0; // 1 scene, 0 allocated

    static NetworkViewID GetUnassignedViewID() { return NetworkViewID(); }
    static NetworkViewID SceneID(uint32_t id) { return NetworkViewID{0, id, 1}; }
    static NetworkViewID AllocatedID(uint32_t id) { return NetworkViewID{0, id, 0}; }

    bool IsSceneID() const { return m_Type == 1; }
    bool IsUnassigned() const { return *this == NetworkViewID(); }
    // Whether the compact encoding can carry this ID.
    bool IsEncodable() const;
    // The bits Write takes: 16, 32, or 0 when it cannot be written.
    int EncodedBits() const;
    bool Write(RakNet::BitStream& stream) const;
    bool Read(RakNet::BitStream& stream);
    // "SceneID: %u Level Prefix: %u" or "AllocatedID: %u".
    VelkaStr ToString() const;

    bool operator==(const NetworkViewID& o) const { return m_LevelPrefix == o.m_LevelPrefix && m_ID == o.m_ID && m_Type == o.m_Type; }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }
    bool operator<(const NetworkViewID& o) const
    {
        if (m_LevelPrefix != o.m_LevelPrefix)
            return m_LevelPrefix < o.m_LevelPrefix;
        if (m_ID != o.m_ID)
            return m_ID < o.m_ID;
        return m_Type < o.m_Type;
    }

    static const char* GetTypeString() { return "NetworkViewID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ID);
        TRANSFER(m_Type);
    }
};

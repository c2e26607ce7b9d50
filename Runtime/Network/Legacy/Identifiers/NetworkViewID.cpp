#include "Runtime/Network/Legacy/Identifiers/NetworkViewID.h"

#include <cstdio>

bool NetworkViewID::IsEncodable() const { return EncodedBits() != 0; }

int NetworkViewID::EncodedBits() const
{
    if (m_Type == 1)
    {
        if (m_ID < 1024 && m_LevelPrefix <= 15)
            return 16;
        if (m_ID <= kMaxSceneID && m_LevelPrefix <= kMaxScenePrefix)
            return 32;
        return 0;
    }
    // The allocated forms carry no prefix.
    if (m_Type != 0 || m_LevelPrefix != 0)
        return 0;
    if (m_ID <= 16383)
        return 16;
    return m_ID <= kMaxAllocatedID ? 32 : 0;
}

bool NetworkViewID::Write(RakNet::BitStream& stream) const
{
    int bits = EncodedBits();
    if (bits == 0)
        return false;
    bool allocated = m_Type == 0;
    if (bits == 16)
        stream.Write0();
    else
    {
        stream.Write1();
        stream.Write0();
    }
    stream.WriteBit(allocated);
    if (allocated)
        stream.WriteBits(m_ID, bits == 16 ? 14 : 29);
    else if (bits == 16)
    {
        stream.WriteBits(m_LevelPrefix, 4);
        stream.WriteBits(m_ID, 10);
    }
    else
    {
        stream.WriteBits(m_LevelPrefix, 15);
        stream.WriteBits(m_ID, 14);
    }
    return true;
}

bool NetworkViewID::Read(RakNet::BitStream& stream)
{
    *this = NetworkViewID();
    if (stream.GetNumberOfUnreadBits() < 16)
        return false;
    bool large = false;
    stream.ReadBit(large);
    if (large)
    {
        bool wide = false;
        stream.ReadBit(wide);
        if (wide)
            return true; // the 64-bit form carries nothing this reader takes
        if (stream.GetNumberOfUnreadBits() < 30)
            return false;
    }
    bool allocated = false;
    stream.ReadBit(allocated);
    uint32_t prefix = 0;
    uint32_t id = 0;
    if (allocated)
        stream.ReadBits(id, large ? 29 : 14);
    else
    {
        stream.ReadBits(prefix, large ? 15 : 4);
        stream.ReadBits(id, large ? 14 : 10);
    }
    m_LevelPrefix = prefix;
    m_ID = id;
    m_Type = allocated ? 0 : 1;
    return true;
}

VelkaStr NetworkViewID::ToString() const
{
    char text[128];
    if (m_Type == 1)
        snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return VelkaStr(text);
}

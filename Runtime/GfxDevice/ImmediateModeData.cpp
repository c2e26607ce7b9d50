#include "Runtime/GfxDevice/ImmediateModeData.h"

ImmediateModeData::ImmediateModeData() : m_Current(), m_Vertices(kMemGfxDevice)
{
    m_Current.color = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void ImmediateModeData::Begin(GfxPrimitiveType type, const ChannelAssigns* channels)
{
    m_Type = type;
    m_Channels = channels;
    m_Vertices.clear();
    m_Open = true;
}

void ImmediateModeData::Vertex(float x, float y, float z)
{
    m_Current.vertex = Vector3f(x, y, z);
    m_Vertices.push_back(m_Current);
}

void ImmediateModeData::TexCoordAll(float x, float y, float z)
{
    for (Vector3f& t : m_Current.texCoords)
        t = Vector3f(x, y, z);
}

void ImmediateModeData::TexCoord(int unit, float x, float y, float z)
{
    if (unit >= 0 && unit < kMaxTexCoords)
        m_Current.texCoords[unit] = Vector3f(x, y, z);
}

void ImmediateModeData::Reset()
{
    m_Vertices.clear();
    m_Channels = nullptr;
    m_Open = false;
}

#pragma once
// The immediate-mode state of a device: the current normal, colour and
// texture coordinates, and the vertices collected since ImmediateBegin. It
// only collects here; drawing what was collected joins with immediate-mode
// geometry.
// Threading: the thread that owns the device. Created and deleted by the
// device base class (kMemGfxDevice).
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct ChannelAssigns;

struct ImmediateVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector4f color;
    Vector3f texCoords[8];
};

class ImmediateModeData
{
public:
    static constexpr int kMaxTexCoords = 8;

    ImmediateModeData();

    void Begin(GfxPrimitiveType type, const ChannelAssigns* channels);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z) { m_Current.normal = Vector3f(x, y, z); }
    void Color(float r, float g, float b, float a) { m_Current.color = Vector4f(r, g, b, a); }
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int unit, float x, float y, float z);
    // Ends the primitive; the vertices stay readable until the next Begin.
    void End() { m_Open = false; }
    // Forgets the primitive and the vertices (the device's InvalidateState).
    void Reset();

    bool IsOpen() const { return m_Open; }
    GfxPrimitiveType GetPrimitiveType() const { return m_Type; }
    const ChannelAssigns* GetChannels() const { return m_Channels; }
    const dynamic_array<ImmediateVertex>& GetVertices() const { return m_Vertices; }

private:
    ImmediateVertex m_Current;
    dynamic_array<ImmediateVertex> m_Vertices;
    const ChannelAssigns* m_Channels = nullptr;
    GfxPrimitiveType m_Type = kPrimitiveTriangles;
    bool m_Open = false;
};

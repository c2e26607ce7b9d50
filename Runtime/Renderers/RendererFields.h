#pragma once
// What the line and trail renderers share: their stored field forms, the
// point copy that stays on the stack for short lines, and the ribbon draw.
// Threading: main thread. Ownership: TemporaryPoints frees what it took.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Renderers/LineBuilder.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class Camera;
struct ChannelAssigns;
class MaterialPropertyBlock;
class MinMaxAABB;

// The meta flag of the widths, colours and points of lines and trails.
inline constexpr TransferMetaFlags kRendererFieldFlag = TransferMetaFlags(2048);

// A packed "ColorRGBA" whose four bytes stay in stream order in a
// byte-swapped stream: they are bytes, not a word.
struct StreamOrderColor
{
    ColorRGBA32& c;
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = c.GetUInt32();
        if (transfer.ConvertEndianess())
            rgba = __builtin_bswap32(rgba);
        transfer.Transfer(rgba, "rgba");
        if (transfer.ConvertEndianess())
            rgba = __builtin_bswap32(rgba);
        c.SetUInt32(rgba);
    }
};

template<class TransferFunction>
void TransferStoredVector3s(TransferFunction& transfer, std::vector<Vector3f>& values, const char* name, TransferMetaFlags flags)
{
    std::vector<StoredVector3> stored(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        stored[i] = StoredVector3{values[i].x, values[i].y, values[i].z};
    transfer.Transfer(stored, name, flags);
    if (transfer.IsReading())
    {
        values.resize(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
            values[i] = Vector3f(stored[i].x, stored[i].y, stored[i].z);
    }
}

// Room for count points: on the stack while count x 12 + 15 stays within
// 1999 bytes (165 points), else temporary heap memory.
class TemporaryPoints
{
public:
    static constexpr int kStackPoints = (1999 - 15) / 12;
    explicit TemporaryPoints(int count)
        : data(count <= kStackPoints ? m_Stack : static_cast<Vector3f*>(VELKA_MALLOC(kMemTempAlloc, sizeof(Vector3f) * size_t(count))))
    {
    }
    ~TemporaryPoints()
    {
        if (data != m_Stack)
            VELKA_FREE(kMemTempAlloc, data);
    }
    TemporaryPoints(const TemporaryPoints&) = delete;
    TemporaryPoints& operator=(const TemporaryPoints&) = delete;
    bool OnHeap() const { return data != m_Stack; }

    Vector3f* data;

private:
    Vector3f m_Stack[kStackPoints];
};

// The ribbon through count world points for the camera: a chunk of 2 x
// count 24-byte vertices drawn as a triangle strip with the camera-to-world
// matrix as the world matrix, after block when there is one. bounds (or a
// scratch box) grows by the points. Nothing with fewer than 2 points or a
// refused chunk; false then.
bool DrawLineStrip(LineParameters params, const ColorRGBA32* gradient, const Vector3f* points, int count, const Camera& camera,
                   const MaterialPropertyBlock* block, const ChannelAssigns& channels, MinMaxAABB* bounds);

#pragma once
// The records the threaded client hands out for device objects whose real
// objects the render thread creates later. Each begins like the object the
// caller expects and adds `real`, written once by whichever thread creates
// the real object; later commands in the same stream read it.
// Ownership: allocated by the client (kMemGfxThread); the delete commands
// free them on the thread that performs the delete.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ClientDeviceBlendState : DeviceBlendState
{
    const DeviceBlendState* real = nullptr;
};
struct ClientDeviceDepthState : DeviceDepthState
{
    const DeviceDepthState* real = nullptr;
};
struct ClientDeviceStencilState : DeviceStencilState
{
    const DeviceStencilState* real = nullptr;
};
struct ClientDeviceRasterState : DeviceRasterState
{
    const DeviceRasterState* real = nullptr;
};

// Buffers keep their size for the render thread's write check and the
// staging block of a Begin…Write/End…Write pair on the main thread.
template<class Base>
class ClientDeviceBuffer : public Base
{
public:
    Base* real = nullptr;
    int size = 0;
    std::vector<uint8_t> staging;
    int stagingOffset = 0;
    bool writingDirect = false; // the pair went straight to the real device
};
using ClientDeviceIndexBuffer = ClientDeviceBuffer<IndexBuffer>;
using ClientDeviceVertexBuffer = ClientDeviceBuffer<VertexBuffer>;

enum ClientSurfaceUsage : int32_t
{
    kSurfaceUsageUntouched = 0,
    kSurfaceUsageCleared = 1,
    kSurfaceUsageDrawn = 2,
    kSurfaceUsageLeft = 3,
};

struct ClientDeviceRenderSurface : RenderSurfaceBase
{
    RenderSurfaceBase* real = nullptr;
    int32_t usageState = kSurfaceUsageUntouched;
};

// A compute constant buffer: the caller's handle is the cell's address.
struct ClientDeviceConstantBuffer
{
    ConstantBufferHandle real;
    uint32_t size = 0;
};
// The most constant buffers one call hands to the real device.
constexpr unsigned kMaxComputeConstantBuffers = 16;

// Handed out as the device's GPUSkinningInfo, which stays opaque here.
struct ClientDeviceSkinningInfo
{
    int boneCount = 0;
    GPUSkinningInfo* real = nullptr;
};

struct ClientDeviceVertexDeclaration
{
    VertexChannelsLayout layout;
    VertexDeclaration* real = nullptr;
};

// Client records travel as addresses; a record's `real` is the object the
// real device knows.
template<class Record>
inline auto RealOf(const Record* record) -> decltype(record->real)
{
    return record != nullptr ? record->real : nullptr;
}

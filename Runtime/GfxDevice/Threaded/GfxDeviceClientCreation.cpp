/*
 * Builds the graphics device: the real device alone when the direct flag is set, otherwise a
 * client whose worker makes the real device and, in threaded mode, runs it on a thread of its own.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientCreation.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace
{
RealGfxDeviceMaker s_Maker = nullptr;
}

void SetRealGfxDeviceMakerForTests(RealGfxDeviceMaker maker) { s_Maker = maker; }

GfxDevice* CreateRealDeviceForClient(int renderer, bool referenceRasterizer)
{
    return s_Maker != nullptr ? s_Maker(renderer, referenceRasterizer) : CreateGfxDevice(renderer, referenceRasterizer);
}

GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags)
{
    const bool referenceRasterizer = (flags & kGfxCreateReferenceRasterizer) != 0;
    // Returns before the threading mode is touched, and wins over the threaded flag: direct and
    // threaded together still give the bare real device.
    if (flags & kGfxCreateDirect)
        return CreateRealDeviceForClient(renderer, referenceRasterizer);
    const bool threaded = (flags & kGfxCreateThreaded) != 0;
    printf_console("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    SetGfxThreadingMode(threaded ? kGfxThreadingModeThreaded : kGfxThreadingModeNonThreadedClient);
    GfxDeviceClient* client = VELKA_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, alignof(GfxDeviceClient))(threaded);
    GfxDevice* real = client->GetWorker().CreateRealDevice(renderer, threaded, referenceRasterizer);
    if (real == nullptr)
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        VELKA_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->SetRealDevice(real);
    client->AcquireThreadOwnership();
    // The cast is unchecked, so the maker must return a GfxThreadableDevice. False here pairs with
    // the true that RenderThreadEntry passes on the worker's thread.
    static_cast<GfxThreadableDevice*>(real)->OnRenderThreadAttach(false);
    // The client's dynamic VBO takes chunk states from the real one on the
    // main thread; made here, while the main thread holds the device, it is
    // never created lazily by both threads at once.
    real->GetDynamicVBO();
    client->ReleaseThreadOwnership();
    return client;
}

// The installed creators of the Direct3D 9, Direct3D 11, Direct3D 12 and
// legacy OpenGL devices. Without one each prints the line its back end
// prints when its runtime is missing and answers null, so selection moves on
// to the next renderer.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceCreators.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/RendererSelection.h"

GfxDevice* CreateGfxDeviceD3D9(bool referenceRasterizer)
{
    if (const auto createD3D9 = GetGfxDeviceHooks().createDeviceD3D9)
        return createD3D9(referenceRasterizer);
    printf_console("d3d: no D3D9 installed\n");
    return nullptr;
}

GfxDevice* CreateGfxDeviceD3D11()
{
    if (const auto createD3D11 = GetGfxDeviceHooks().createDeviceD3D11)
        return createD3D11();
    printf_console("d3d11: no D3D11 installed\n");
    return nullptr;
}

GfxDevice* CreateGfxDeviceD3D12()
{
    if (const auto createD3D12 = GetGfxDeviceHooks().createDeviceD3D12)
        return createD3D12();
    printf_console("d3d12: no D3D12 installed.\n");
    return nullptr;
}

GfxDevice* CreateGfxDeviceGLLegacy()
{
    if (const auto createGL = GetGfxDeviceHooks().createDeviceGL)
        return createGL();
    // Our own line: a program built without the legacy OpenGL device.
    printf_console("OpenGL: no %s device in this player yet\n", GetGfxDeviceRendererName(kGfxRendererOpenGL));
    return nullptr;
}

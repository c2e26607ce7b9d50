// The back ends whose layers are not built yet. Each prints the line its
// back end prints when its runtime is missing and answers null, so selection
// moves on to the next renderer. A back end that lands replaces its entry
// here with its own source.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceCreators.h"
#include "Runtime/GfxDevice/RendererSelection.h"

GfxDevice* CreateGfxDeviceD3D9(bool)
{
    printf_console("d3d: no D3D9 installed\n");
    return nullptr;
}

GfxDevice* CreateGfxDeviceD3D11()
{
    printf_console("d3d11: no D3D11 installed\n");
    return nullptr;
}

GfxDevice* CreateGfxDeviceD3D12()
{
    printf_console("d3d12: no D3D12 installed.\n");
    return nullptr;
}

// Our own line: the OpenGL layer has no missing-runtime message of its own.
GfxDevice* CreateGfxDeviceGLLegacy()
{
    printf_console("OpenGL: no %s device in this player yet\n", GetGfxDeviceRendererName(kGfxRendererOpenGL));
    return nullptr;
}

GfxDevice* CreateGfxDeviceGL(int type, GfxDeviceLevelGL)
{
    printf_console("OpenGL: no %s device in this player yet\n", GetGfxDeviceRendererName(type));
    return nullptr;
}

#pragma once
// The level-13 GLES device on a real EGL context for the Mesa rows: made
// with the driver's own limits and the console quiet, with the device's rows
// installed as the player installs them, and taken down so that no context
// or row is left for the next test.
#include <gtest/gtest.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

// Null when EGL cannot start; callers assert on it.
inline GfxDeviceGLES* CreateMesaDeviceGLES()
{
    ResetGLContextCreationForTests();
    WGLSetDriverLimitsForTests({});
    gGraphicsCaps = GraphicsCaps();
    InstallHookRows(GfxDeviceOpenGLHookRows());
    ConsoleCapture capture;
    GfxDeviceGLES* device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
    capture.Finish();
    return device;
}

inline void DestroyMesaDeviceGLES(GfxDeviceGLES*& device)
{
    if (device != nullptr)
        VELKA_DELETE(device, kMemGfxDevice);
    device = nullptr;
    UninstallHookRows(GfxDeviceOpenGLHookRows());
    ResetGLContextCreationForTests();
    WGLSetDriverLimitsForTests({});
    gGraphicsCaps = GraphicsCaps();
    EXPECT_TRUE(WGLShutdown());
}

#pragma once
// The GLES device made on the recording GL answering as a 4.5 core driver
// (the master context is a real EGL one): the fixture of the call-rule tests.
// Tests adjust `fake` before CreateDevice; the recorded calls start after it.
#include <gtest/gtest.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

class FakeDeviceGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        // The device's own answers, as the player installs them.
        InstallHookRows(GfxDeviceOpenGLHookRows());
        fake.strings[GL_VENDOR] = "Vendor";
        fake.strings[GL_RENDERER] = "Renderer";
        fake.strings[GL_VERSION] = "4.5 Driver";
        fake.integers[GL_MAJOR_VERSION] = 4;
        fake.integers[GL_MINOR_VERSION] = 5;
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
    }
    // Level 13 with its state objects made; call under ASSERT_NO_FATAL_FAILURE.
    void CreateDevice()
    {
        ConsoleCapture capture;
        device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(13));
        capture.Finish();
        ASSERT_NE(device, nullptr) << "EGL with Mesa must start for these tests";
        device->GetDeviceState();
        fake.ClearCalls();
    }
    void TearDown() override
    {
        if (device != nullptr)
            VELKA_DELETE(device, kMemGfxDevice);
        device = nullptr;
        UninstallHookRows(GfxDeviceOpenGLHookRows());
        ResetGLContextCreationForTests();
        gGraphicsCaps = GraphicsCaps();
        EXPECT_TRUE(WGLShutdown());
    }

    FakeGL fake;
    GfxDeviceGLES* device = nullptr;
};

#pragma once
// A legacy device made on the call recorder (no context): the caps a row
// needs are set before it is made, the device's rows are installed as the
// player installs them, and the recorded calls start empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeLegacyGL.h"

class FakeDeviceGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps = GraphicsCaps();
        gGraphicsCaps.hasRenderToTexture = true;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
        gGraphicsCaps.hasSeparateAlphaBlend = true;
        gGraphicsCaps.hasBlendSub = gGraphicsCaps.hasBlendMinMax = true;
        gGraphicsCaps.hasPackedDepthStencil = true;
        gGraphicsCaps.maxMRTs = 8;
        gGraphicsCaps.maxTexImageUnits = 16;
        gGraphicsCaps.legacyGL.maxTexCoords = 8;
        gGraphicsCaps.legacyGL.maxVertexAttribs = 16;
        gGraphicsCaps.legacyGL.maxSamples = 4;
        gGraphicsCaps.legacyGL.hasMapBufferRange = true;
        gGraphicsCaps.legacyGL.hasBufferInvalidation = true;
        gGraphicsCaps.legacyGL.hasFramebufferBlit = true;
        gGraphicsCaps.glFlag0 = true;
        ConfigureCaps(gGraphicsCaps);
        InstallHookRows(GfxDeviceGLHookRows());
        device = VELKA_NEW_ALIGNED(GfxDeviceGL, kMemGfxDevice, 16)();
        gl.ClearCalls();
    }
    void TearDown() override
    {
        VELKA_DELETE(device, kMemGfxDevice);
        UninstallHookRows(GfxDeviceGLHookRows());
        gGraphicsCaps = m_SavedCaps;
    }
    virtual void ConfigureCaps(GraphicsCaps&) {}
    std::vector<std::string> Calls() const { return gl.Calls(); }

    FakeLegacyGL gl;
    GfxDeviceGL* device = nullptr;

private:
    GraphicsCaps m_SavedCaps;
};

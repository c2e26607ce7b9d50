#pragma once
// An ApiGLES on the recording GL with a capability record the test sets:
// core 4.5-like answers by default, the cache invalidated and the calls of
// the set-up cleared.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"

class FakeApiGLESTest : public testing::Test
{
protected:
    FakeApiGLESTest()
    {
        caps.level = 13;
        caps.hasSeparateDrawRead = true;
        caps.has3DTextures = true;
        caps.hasTextureStorage = true;
        caps.hasCopyBuffer = true;
        caps.hasPackedDepthStencil = true;
        caps.hasSamplerObjects = true;
        caps.textureUnitCount = 8;
        caps.attributeCount = 8;
        caps.uniformBufferCount = 8;
        caps.hasVertexArrayObject = true;
        caps.hasFramebufferBlit = true;
        caps.hasInstancing = true;
        caps.hasBaseVertex = true;
        caps.hasMultisampleRenderbuffer = true;
    }

    // Call after changing caps.
    void Start()
    {
        api.InitWithCaps(caps);
        api.Invalidate(nullptr);
        fake.ClearCalls();
    }

    // Index of the first call equal to line, or -1.
    int IndexOf(const std::string& line) const
    {
        const std::vector<std::string>& calls = fake.Calls();
        auto found = std::find(calls.begin(), calls.end(), line);
        return found == calls.end() ? -1 : static_cast<int>(found - calls.begin());
    }

    FakeGL fake;
    GraphicsCapsGLES caps;
    ApiGLES api;
};

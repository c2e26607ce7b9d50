// The device's front face, forced culling and texture binding on the
// recording GL (the master context is a real EGL one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeDeviceGLESTest.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
class DeviceStateRulesGLES : public FakeDeviceGLESTest
{
protected:
    void SetUp() override
    {
        FakeDeviceGLESTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateDevice());
    }
};

TEST_F(DeviceStateRulesGLES, FrontFaceFollowsTheUserAndNegativeScaleFlags)
{
    struct Step
    {
        bool user;
        bool negative;
        std::vector<std::string> expected;
    };
    // Starts with both off (GL_CW); only a changed flag reaches GL.
    const Step steps[] = {
        {true, false, {"glFrontFace(0x0901)"}},  {true, false, {}},
        {true, true, {"glFrontFace(0x0900)"}},   {false, true, {"glFrontFace(0x0901)"}},
        {false, false, {"glFrontFace(0x0900)"}},
    };
    for (const Step& step : steps)
    {
        fake.ClearCalls();
        device->SetUserBackfaceMode(step.user);
        device->SetNegativeScaleCulling(step.negative);
        EXPECT_EQ(fake.CallsOf("glFrontFace"), step.expected) << step.user << step.negative;
    }
}

TEST_F(DeviceStateRulesGLES, ForcedCullingReplacesAndRestoresTheRequest)
{
    const DeviceRasterState* front = device->CreateRasterState(GfxRasterState{kCullFront, 2, 0.0f});
    device->SetGlobalDepthBias(1.0f, 0.0f);
    device->SetRasterState(front);
    EXPECT_EQ(fake.CallsOf("glCullFace"), std::vector<std::string>{"glCullFace(0x0404)"});
    EXPECT_EQ(fake.CallsOf("glPolygonOffset"), std::vector<std::string>{"glPolygonOffset(0, 3)"});

    fake.ClearCalls();
    device->SetForceCullMode(kCullBack);
    EXPECT_EQ(fake.CallsOf("glCullFace"), std::vector<std::string>{"glCullFace(0x0405)"});
    // The request is applied again, not the biased state: the bias stays 3.
    EXPECT_EQ(fake.CountOf("glPolygonOffset"), 0u);

    fake.ClearCalls();
    device->SetForceCullMode(kCullUnknown);
    EXPECT_EQ(fake.CallsOf("glCullFace"), std::vector<std::string>{"glCullFace(0x0404)"});
    EXPECT_EQ(fake.CountOf("glPolygonOffset"), 0u);
}

TEST_F(DeviceStateRulesGLES, SRGBWriteSwitchesFramebufferSRGBOnChangeOnly)
{
    ASSERT_TRUE(device->GetCapsGLES().hasSRGBWriteControl);
    device->SetSRGBWrite(true);
    device->SetSRGBWrite(true);
    EXPECT_TRUE(device->GetSRGBWrite());
    device->SetSRGBWrite(false);
    EXPECT_FALSE(device->GetSRGBWrite());
    EXPECT_EQ(fake.CallsOf("glEnable"), std::vector<std::string>{"glEnable(0x8DB9)"});
    EXPECT_EQ(fake.CallsOf("glDisable"), std::vector<std::string>{"glDisable(0x8DB9)"});
    // A state reset forgets what was applied: the next request reaches GL.
    device->InvalidateState();
    fake.ClearCalls();
    device->SetSRGBWrite(true);
    EXPECT_EQ(fake.CallsOf("glEnable"), std::vector<std::string>{"glEnable(0x8DB9)"});
}

TEST_F(DeviceStateRulesGLES, TexturesBindWithTheirTargetAndADeletedNameBindsAgain)
{
    // Allocated: fixed numbers may be other tests' textures by now.
    TextureID flat, cube, missing, again;
    for (TextureID* id : {&flat, &cube, &missing, &again})
        device->AllocTextureID(id);
    const GLuint flatName = device->GetOrCreateTextureGLES(flat, kTexDim2D);
    const GLuint cubeName = device->GetOrCreateTextureGLES(cube, kTexDimCube);
    fake.ClearCalls();
    const GfxTextureParam bindings[] = {{5, -1, flat}, {6, -1, cube}, {7, -1, missing}};
    device->SetTextures(kShaderFragment, 3, bindings);
    EXPECT_EQ(fake.CallsOf("glBindTexture"), (std::vector<std::string>{"glBindTexture(0x0DE1, " + std::to_string(flatName) + ")",
                                                                       "glBindTexture(0x8513, " + std::to_string(cubeName) + ")"}));
    // A texture without a record is GL's 0 on 2D, which the unit already has.
    EXPECT_EQ(device->GetDeviceState().Unit(7).texture, 0u);
    EXPECT_EQ(device->GetDeviceState().Unit(7).target, int(kTexDim2D));
    fake.ClearCalls();
    device->SetTextures(kShaderFragment, 1, bindings);
    EXPECT_EQ(fake.CountOf("glBindTexture"), 0u) << "already bound on unit 5";

    // The same GL name for a new texture after the delete: unit 5 must bind it.
    device->DeleteTexture(flat);
    fake.nextName = flatName;
    ASSERT_EQ(device->GetOrCreateTextureGLES(again, kTexDim2D), flatName);
    fake.ClearCalls();
    const GfxTextureParam rebound = {5, -1, again};
    device->SetTextures(kShaderFragment, 1, &rebound);
    EXPECT_EQ(fake.CallsOf("glBindTexture"), std::vector<std::string>{"glBindTexture(0x0DE1, " + std::to_string(flatName) + ")"});
    device->DeleteTexture(again);
    device->DeleteTexture(cube);
}
} // namespace

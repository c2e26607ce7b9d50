// Both OpenGL devices' rows installed at once, as the player installs them,
// while only one device runs: each answer acts for its own device and leaves
// any other alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"

namespace
{
// The devices as a context switch sees them, with the activations they are told of.
class ActivationsGLES : public GfxDeviceGLES
{
public:
    void SetActiveContext(uintptr_t glContext) override { activated.push_back(glContext); }
    std::vector<uintptr_t> activated;
};

class ActivationsGL : public GfxDeviceGL
{
public:
    void SetActiveContext(uintptr_t glContext) override { activated.push_back(glContext); }
    std::vector<uintptr_t> activated;
};

// Neither device: renderer 0, as the legacy device reports itself.
class StandInDevice : public GfxDeviceNull
{
public:
    StandInDevice() { m_Renderer = static_cast<GfxDeviceRenderer>(0); }
};

class DeviceRowsGL : public FakeDeviceGLTest
{
protected:
    void SetUp() override
    {
        FakeDeviceGLTest::SetUp();
        InstallHookRows(GfxDeviceOpenGLHookRows());
        gles = VELKA_NEW_ALIGNED(ActivationsGLES, kMemGfxDevice, 16)();
        legacy = VELKA_NEW_ALIGNED(ActivationsGL, kMemGfxDevice, 16)();
        gl.ClearCalls();
    }
    void TearDown() override
    {
        VELKA_DELETE(legacy, kMemGfxDevice);
        VELKA_DELETE(gles, kMemGfxDevice);
        UninstallHookRows(GfxDeviceOpenGLHookRows());
        FakeDeviceGLTest::TearDown();
    }

    ActivationsGLES* gles = nullptr;
    ActivationsGL* legacy = nullptr;
    StandInDevice standIn;
};
} // namespace

TEST_F(DeviceRowsGL, TheBindingsResetActsOnlyOnALegacyDevice)
{
    const GfxDeviceOpenGLHooks& hooks = GetGfxDeviceOpenGLHooks();
    ASSERT_NE(hooks.resetBindings, nullptr);

    hooks.resetBindings(*device);
    EXPECT_FALSE(gl.CallsOf("glBindBufferARB").empty()) << "the legacy device unbinds its buffers";

    struct Case
    {
        const char* name;
        GfxDevice* running;
    };
    const Case cases[] = {{"GLES device", gles}, {"renderer-0 stand-in", &standIn}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gl.ClearCalls();
        hooks.resetBindings(*c.running);
        EXPECT_EQ(gl.Calls(), std::vector<std::string>{});
    }
}

TEST_F(DeviceRowsGL, TheActivationReachesOnlyAGLESDevice)
{
    const GfxDeviceOpenGLHooks& hooks = GetGfxDeviceOpenGLHooks();
    ASSERT_NE(hooks.setActiveContext, nullptr);

    hooks.setActiveContext(*gles, nullptr, 0x5150u);
    EXPECT_EQ(gles->activated, std::vector<uintptr_t>{0x5150u});

    // The legacy device's own SetActiveContext activates its context again,
    // which would come back here: it is told nothing.
    GraphicsContext record;
    hooks.setActiveContext(*legacy, &record, 0);
    EXPECT_EQ(legacy->activated, std::vector<uintptr_t>{});
}

TEST_F(DeviceRowsGL, EachProgramCreatorMakesProgramsOnlyForItsOwnDevice)
{
    const GfxDeviceHooks hooks = GetGfxDeviceHooks();
    ASSERT_NE(hooks.gpuProgramCreators[kGpuProgramCreatorLegacyGLSL], nullptr);
    ASSERT_NE(hooks.gpuProgramCreators[kGpuProgramCreatorGLES], nullptr);

    CreateGpuProgramOutput made;
    GpuProgram* program = device->CreateGpuProgram("!!GLSLvoid main(){}", made);
    EXPECT_NE(program, nullptr) << "the legacy device makes its program through its creator";
    device->DestroyGpuProgram(program);

    // Outside a device's own call the creators make nothing.
    CreateGpuProgramOutput none;
    EXPECT_EQ(CreateGpuProgramForDevice(standIn, "!!GLSLvoid main(){}", none), nullptr);
    EXPECT_EQ(hooks.gpuProgramCreators[kGpuProgramCreatorGLES](kGpuProgramSourceGL4x, "#version 450\n", 0, none), nullptr);
}

// The compute shader fixture dispatched for real: the OpenGL core device on
// EGL (Mesa) picks the level-13 variant, resolves the kernel's storage
// buffer, and a compute buffer reads back what the kernel wrote.
// EGL must start: the test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Fixtures/ComputeShaderFixtures.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "TestSupport/LogCapture.h"

TEST(MesaComputeShader, TheFixtureKernelFillsAComputeBuffer)
{
    ShaderTest::ResetPropertyNames();
    GfxDeviceGLES* device = CreateMesaDeviceGLES();
    ASSERT_NE(device, nullptr) << "EGL with Mesa must start for this test";
    SetGfxDevice(device);
    ASSERT_TRUE(gGraphicsCaps.hasComputeShader);
    StartObjectModel({&RegisterClass_ComputeShader});
    {
        LogCapture log;
        auto* shader = static_cast<ComputeShader*>(Object::Produce(72, 0, kMemBaseObject, kObjectCreationLocked));
        shader->GetVariants() = MakeFixtureComputeVariants();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        const int kernel = shader->FindKernel(Corvex::PropertyNameToIndex("CSMain"));
        ASSERT_EQ(kernel, 0);
        EXPECT_EQ(&shader->GetCompatibleVariant(kRendererRunningDevice, 0), &shader->GetVariants()[1]) << "core level 13";

        constexpr int kCount = 2 * kFixtureComputeGroupSize;
        ComputeBuffer buffer(kCount, 4, 0);
        std::vector<uint32_t> values(kCount, 0xDEADBEEFu);
        buffer.SetData(values.data(), values.size() * 4);
        shader->SetBufferParam(unsigned(kernel), Corvex::PropertyNameToIndex("Data"), buffer.GetBufferHandle());
        shader->Dispatch(unsigned(kernel), 2, 1, 1);
        std::fill(values.begin(), values.end(), 0u);
        buffer.GetData(values.data(), values.size() * 4);
        for (uint32_t i = 0; i < uint32_t(kCount); ++i)
            EXPECT_EQ(values[i], i * 3) << i;
        buffer.Release();
        DestroySingleObject(shader);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    ResetObjectModel();
    SetGfxDevice(nullptr);
    DestroyMesaDeviceGLES(device);
    ShaderTest::ResetPropertyNames();
}

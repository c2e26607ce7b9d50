// The device's state and draw operations on the recording GL (the master
// context is a real EGL one): what the GfxDevice calls send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/SkinningGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeDeviceGLESTest.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
class DeviceDrawGLES : public FakeDeviceGLESTest
{
protected:
    void SetUp() override
    {
        FakeDeviceGLESTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(CreateDevice());
    }
};

TEST_F(DeviceDrawGLES, GlobalDepthBiasAddsToTheRasterState)
{
    const DeviceRasterState* raster = device->CreateRasterState(GfxRasterState{kCullBack, 2, 0.5f});
    EXPECT_EQ(raster, device->CreateRasterState(GfxRasterState{kCullBack, 2, 0.5f}));
    device->SetGlobalDepthBias(1.0f, 0.25f);
    device->SetRasterState(raster);
    EXPECT_EQ(fake.CallsOf("glPolygonOffset"), std::vector<std::string>{"glPolygonOffset(0.75, 3)"});
    EXPECT_EQ(fake.CountOf("glEnable"), 1u) << "polygon offset fill";
    EXPECT_EQ(fake.CallsOf("glEnable")[0], "glEnable(0x8037)");

    fake.ClearCalls();
    device->SetGlobalDepthBias(0.0f, 0.0f);
    device->SetRasterState(raster);
    EXPECT_EQ(fake.CallsOf("glPolygonOffset"), std::vector<std::string>{"glPolygonOffset(0.5, 2)"}) << "without offsets the state as made";
}

TEST_F(DeviceDrawGLES, BlendStatesThroughTheDevice)
{
    GfxBlendState alpha{};
    alpha.renderTargetWriteMask = 15;
    alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
    alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* blended = device->CreateBlendState(alpha);
    device->SetBlendState(blended);
    EXPECT_EQ(fake.CountOf("glBlendFuncSeparate"), 1u);
    EXPECT_EQ(fake.CountOf("glBlendEquationSeparate"), 1u);
    fake.ClearCalls();
    device->SetBlendState(blended);
    EXPECT_TRUE(fake.Calls().empty());

    // All zero: no colour written, and blending off.
    device->SetBlendState(device->CreateBlendState(GfxBlendState{}));
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glColorMask(0, 0, 0, 0)", "glDisable(0x0BE2)"}));
}

TEST_F(DeviceDrawGLES, InvalidatedStateIsSentAgain)
{
    GfxBlendState alpha{};
    alpha.renderTargetWriteMask = 15;
    alpha.srcBlend = alpha.srcBlendAlpha = kBlendSrcAlpha;
    alpha.dstBlend = alpha.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* blended = device->CreateBlendState(alpha);
    device->SetBlendState(blended);
    device->AfterPluginEvent();
    fake.ClearCalls();
    device->SetBlendState(blended);
    EXPECT_EQ(fake.CountOf("glEnable"), 1u) << "blending is on again after a plug-in turned it off";
}

TEST_F(DeviceDrawGLES, NullGeometryDrawsArraysFromZero)
{
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(fake.CallsOf("glDrawArrays"), std::vector<std::string>{"glDrawArrays(0x0004, 0, 3)"});
    fake.ClearCalls();
    device->DrawNullGeometry(kPrimitivePoints, 5, 4);
    EXPECT_EQ(fake.CallsOf("glDrawArraysInstanced"), std::vector<std::string>{"glDrawArraysInstanced(0x0000, 0, 5, 4)"});
}

TEST_F(DeviceDrawGLES, DrawBuffersNeedsADeclarationAndCountsPrimitives)
{
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 6, 0};
    ChannelAssigns channels;
    device->DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    EXPECT_EQ(fake.CountOf("glDrawArrays"), 0u) << "no declaration, no draw";

    VertexChannelsLayout layout{};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(declaration, device->GetVertexDeclaration(layout));
    device->GetFrameStats().BeginFrameStats();
    device->DrawBuffers(nullptr, nullptr, 0, &range, 1, declaration, channels);
    device->GetFrameStats().EndFrameStats();
    EXPECT_EQ(fake.CallsOf("glDrawArrays"), std::vector<std::string>{"glDrawArrays(0x0004, 0, 6)"});
    EXPECT_EQ(device->GetFrameStats().GetDrawStats().calls, 1);
    EXPECT_EQ(device->GetFrameStats().GetDrawStats().triangles, 2);
    EXPECT_EQ(device->GetFrameStats().GetDrawStats().vertices, 6);
}

TEST_F(DeviceDrawGLES, DeletedBuffersLeaveNoSkinningJobBehind)
{
    const float data[12] = {};
    VertexBuffer* source = device->CreateVertexBuffer();
    VertexBuffer* destination = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(source, 0, 0, sizeof(data), data, 0);
    device->UpdateVertexBuffer(destination, 0, 0, sizeof(data), data, 0);
    const GLuint sourceName = static_cast<VertexBufferGLES*>(source)->storage.buffer->GetName();
    const GLuint destinationName = static_cast<VertexBufferGLES*>(destination)->storage.buffer->GetName();
    constexpr ComputeBufferID kCompute = 9;
    device->CreateComputeBuffer(kCompute, 3, 4, 0);
    fake.ClearCalls();
    device->SetComputeBufferData(kCompute, data, 12);
    // The data goes into the buffer the record holds now.
    const std::vector<std::string> writes = fake.CallsOf("glNamedBufferSubData");
    ASSERT_EQ(writes.size(), 1u);
    const GLuint computeName = static_cast<GLuint>(std::stoul(writes[0].substr(std::string("glNamedBufferSubData(").size())));

    ApiGLES& api = device->GetApi();
    const std::vector<float> bone = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    BoneBufferHolderGLES holder(api);
    holder.UpdateBonePoses(SkinningCapsGLES(), bone.data(), 1);
    ASSERT_TRUE(SkinOnGPUGLES(api, {sourceName, 12, computeName, destinationName}, holder, 1, 1, 0, false, 16, 0));
    ASSERT_TRUE(SkinOnGPUGLES(api, {sourceName, 12, 77, 78}, holder, 1, 1, 0, false, 16, 0));
    ASSERT_TRUE(SkinOnGPUGLES(api, {79, 12, 80, 81}, holder, 1, 1, 0, false, 16, 0));
    ASSERT_EQ(GetPendingSkinningJobCount(), 3u);

    device->DestroyComputeBuffer(kCompute);
    EXPECT_EQ(GetPendingSkinningJobCount(), 2u) << "the job whose influences were in the compute buffer";
    device->DeleteVertexBuffer(destination);
    EXPECT_EQ(GetPendingSkinningJobCount(), 2u) << "already gone with the compute buffer";
    device->DeleteVertexBuffer(source);
    EXPECT_EQ(GetPendingSkinningJobCount(), 1u) << "the job reading the deleted source";
    fake.ClearCalls();
    FlushSkinningJobs(api, 16, 0);
    EXPECT_EQ(fake.CountOf("glBeginTransformFeedback"), 1u) << "only the job on buffers that still exist";
    ReleaseSkinningPrograms(api);
}
} // namespace

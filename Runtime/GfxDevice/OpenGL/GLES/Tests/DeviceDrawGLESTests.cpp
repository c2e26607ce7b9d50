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
// Checks what the device sends to GL for state changes, draws and buffer deletion, by clearing the
// call log, making one device call and comparing the logged lines. SetUp builds the device after
// the base fixture is ready, so a test body starts with a live device. The later tests also read
// the device's own counters and the queue of skinning jobs, since work that is skipped or dropped
// leaves no line in the log.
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
    // The constant bias is 2 and the slope bias 0.5. glPolygonOffset takes the slope factor first,
    // so the global offsets 1 and 0.25 give 0.5 + 0.25 = 0.75 and 2 + 1 = 3, logged as (0.75, 3).
    const DeviceRasterState* raster = device->CreateRasterState(GfxRasterState{kCullBack, 2, 0.5f});
    // An equal description returns the same object, so pointers can stand for state when the
    // device compares them.
    EXPECT_EQ(raster, device->CreateRasterState(GfxRasterState{kCullBack, 2, 0.5f}));
    device->SetGlobalDepthBias(1.0f, 0.25f);
    device->SetRasterState(raster);
    EXPECT_EQ(fake.CallsOf("glPolygonOffset"), std::vector<std::string>{"glPolygonOffset(0.75, 3)"});
    EXPECT_EQ(fake.CountOf("glEnable"), 1u) << "polygon offset fill";
    EXPECT_EQ(fake.CallsOf("glEnable")[0], "glEnable(0x8037)");

    fake.ClearCalls();
    device->SetGlobalDepthBias(0.0f, 0.0f);
    // The pointer is the one already set, yet the offset has to reach GL again because the global
    // bias under it changed.
    device->SetRasterState(raster);
    EXPECT_EQ(fake.CallsOf("glPolygonOffset"), std::vector<std::string>{"glPolygonOffset(0.5, 2)"}) << "without offsets the state as made";
}

TEST_F(DeviceDrawGLES, BlendStatesThroughTheDevice)
{
    GfxBlendState alpha{};
    // 15 sets all four channel bits, which matches the default mask, so this state differs from
    // the default in its blending alone.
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
    // Turning blending off sends no factors or equations, as they have no effect while it is
    // disabled.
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
    // Cleared after the plug-in event, so that calls made by the event itself are not counted as
    // the state being sent again. Without the event, setting the same object twice sends nothing.
    fake.ClearCalls();
    device->SetBlendState(blended);
    EXPECT_EQ(fake.CountOf("glEnable"), 1u) << "blending is on again after a plug-in turned it off";
}

TEST_F(DeviceDrawGLES, NullGeometryDrawsArraysFromZero)
{
    // An instance count of 1 takes the plain draw call; the 4 below takes the instanced one.
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(fake.CallsOf("glDrawArrays"), std::vector<std::string>{"glDrawArrays(0x0004, 0, 3)"});
    fake.ClearCalls();
    device->DrawNullGeometry(kPrimitivePoints, 5, 4);
    EXPECT_EQ(fake.CallsOf("glDrawArraysInstanced"), std::vector<std::string>{"glDrawArraysInstanced(0x0000, 0, 5, 4)"});
}

TEST_F(DeviceDrawGLES, DrawBuffersNeedsADeclarationAndCountsPrimitives)
{
    // The fifth value is the first vertex and the sixth the vertex count. With no index buffer
    // given, the range becomes glDrawArrays(mode, 0, 6).
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 6, 0};
    ChannelAssigns channels;
    device->DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, channels);
    EXPECT_EQ(fake.CountOf("glDrawArrays"), 0u) << "no declaration, no draw";

    VertexChannelsLayout layout{};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    ASSERT_NE(declaration, nullptr);
    EXPECT_EQ(declaration, device->GetVertexDeclaration(layout));
    // The statistics are opened only around the second draw, and 6 vertices of a triangle list
    // count as 6 / 3 = 2 triangles.
    device->GetFrameStats().BeginFrameStats();
    device->DrawBuffers(nullptr, nullptr, 0, &range, 1, declaration, channels);
    device->GetFrameStats().EndFrameStats();
    EXPECT_EQ(fake.CallsOf("glDrawArrays"), std::vector<std::string>{"glDrawArrays(0x0004, 0, 6)"});
    EXPECT_EQ(device->GetFrameStats().GetDrawStats().calls, 1);
    EXPECT_EQ(device->GetFrameStats().GetDrawStats().triangles, 2);
    EXPECT_EQ(device->GetFrameStats().GetDrawStats().vertices, 6);
}

// Draws in a row of one mesh set the vertex input up once; another buffer,
// other channels, a state reset, a frame start or a binding by another user
// of the API object set it up again, and the attribute pointer is sent again
// where the GL state may have moved. A layout that needs the default stream
// is set up every time.
TEST_F(DeviceDrawGLES, RepeatedDrawsOfOneMeshSetTheVertexInputUpOnce)
{
    const float data[36] = {};
    VertexBuffer* first = device->CreateVertexBuffer();
    VertexBuffer* second = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(first, 0, 0, sizeof(data), data, 0);
    device->UpdateVertexBuffer(second, 0, 0, sizeof(data), data, 0);
    VertexChannelsLayout layout{};
    // Position takes 3 floats, bytes 0 to 11, and the texture coordinate 2 floats from byte 12, so
    // a vertex is 20 bytes, the stride given in both stream sources below.
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    VertexChannelsLayout withDefaults = layout;
    withDefaults.channels[kShaderChannelNormal] = {1, 0, kChannelFormatFloat, 3}; // past the one stream given
    VertexDeclaration* defaultsDeclaration = device->GetVertexDeclaration(withDefaults);
    ChannelAssigns positions;
    positions.Bind(kShaderChannelVertex, 0);
    ChannelAssigns withUV = positions;
    withUV.Bind(kShaderChannelTexCoord0, 4);
    ChannelAssigns withNormals = positions;
    withNormals.Bind(kShaderChannelNormal, 1);
    const VertexStreamSource firstStream{first, 20}, secondStream{second, 20};
    ApiGLES& api = device->GetApi();
    const GLuint otherName = static_cast<VertexBufferGLES*>(second)->storage.buffer->GetName() + 100;

    // The rows run in order on one device, and each expectation depends on what the rows before it
    // left behind, so moving or adding a row can change the results after it. A row's optional
    // step disturbs the state before its draw.
    const struct
    {
        const char* what;
        void (*before)(GfxDeviceGLES&, ApiGLES&, GLuint);
        const VertexStreamSource* stream;
        VertexDeclaration* declaration;
        const ChannelAssigns* channels;
        // Whether the device's setup counter goes up, as against whether a pointer call reaches
        // GL. The two part at a frame start: the device sets the input up again, but the API
        // object still holds matching attribute pointers and sends none.
        bool setsUp;
        bool sendsPointer;
    } steps[] = {
        {"the first draw", nullptr, &firstStream, declaration, &positions, true, true},
        {"the same mesh", nullptr, &firstStream, declaration, &positions, false, false},
        {"the same mesh again", nullptr, &firstStream, declaration, &positions, false, false},
        {"another buffer", nullptr, &secondStream, declaration, &positions, true, true},
        {"the first buffer again", nullptr, &firstStream, declaration, &positions, true, true},
        {"more channels", nullptr, &firstStream, declaration, &withUV, true, true},
        {"the same channels", nullptr, &firstStream, declaration, &withUV, false, false},
        {"after a plug-in event", [](GfxDeviceGLES& d, ApiGLES&, GLuint) { d.AfterPluginEvent(); }, &firstStream, declaration, &withUV,
         true, true},
        {"at a frame start", [](GfxDeviceGLES& d, ApiGLES&, GLuint) { d.BeginFrame(); }, &firstStream, declaration, &withUV, true, false},
        {"after another binding of attribute 0",
         [](GfxDeviceGLES&, ApiGLES& a, GLuint other) { a.SetVertexAttribPointer(0, other, 0, 3, 0, 12, nullptr); }, &firstStream,
         declaration, &withUV, true, true},
        {"the same after it", nullptr, &firstStream, declaration, &withUV, false, false},
        {"a default stream", nullptr, &firstStream, defaultsDeclaration, &withNormals, true, true},
        {"a default stream again", nullptr, &firstStream, defaultsDeclaration, &withNormals, true, false},
    };
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 3, 0};
    for (const auto& step : steps)
    {
        // Runs before the log is cleared and the counter is read, so the pointer that the
        // attribute 0 row sets through the API object is not mistaken for one sent by the draw.
        if (step.before != nullptr)
            step.before(*device, api, otherName);
        fake.ClearCalls();
        // The counter is cumulative, so the difference across this one draw is what matters.
        const uint64_t before = device->GetVertexInputSetupCount();
        device->DrawBuffers(nullptr, step.stream, 1, &range, 1, step.declaration, *step.channels);
        EXPECT_EQ(device->GetVertexInputSetupCount() - before, step.setsUp ? 1u : 0u) << step.what;
        EXPECT_EQ(fake.CountOf("glVertexAttribPointer") != 0, step.sendsPointer) << step.what;
        // Skipping the setup must not skip the draw.
        EXPECT_EQ(fake.CountOf("glDrawArrays"), 1u) << step.what;
    }
    device->EndFrame();
    device->DeleteVertexBuffer(first);
    device->DeleteVertexBuffer(second);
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
    // The compute buffer is known by an ID rather than an object, so its GL name has to be found
    // another way: from the one write logged below.
    constexpr ComputeBufferID kCompute = 9;
    device->CreateComputeBuffer(kCompute, 3, 4, 0);
    fake.ClearCalls();
    device->SetComputeBufferData(kCompute, data, 12);
    // The data goes into the buffer the record holds now.
    const std::vector<std::string> writes = fake.CallsOf("glNamedBufferSubData");
    ASSERT_EQ(writes.size(), 1u);
    // stoul stops at the first character that is not a digit, so this reads the first argument,
    // the buffer's name, and ignores the rest of the logged line.
    const GLuint computeName = static_cast<GLuint>(std::stoul(writes[0].substr(std::string("glNamedBufferSubData(").size())));

    ApiGLES& api = device->GetApi();
    // One bone with an identity matrix, 16 floats.
    const std::vector<float> bone = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    BoneBufferHolderGLES holder(api);
    holder.UpdateBonePoses(SkinningCapsGLES(), bone.data(), 1);
    // The first job uses all three buffers, the second shares only the source, and the third
    // shares none. That overlap decides which deletion below drops which job.
    ASSERT_TRUE(SkinOnGPUGLES(api, {sourceName, 12, computeName, destinationName}, holder, 1, 1, 0, false, 16, 0));
    ASSERT_TRUE(SkinOnGPUGLES(api, {sourceName, 12, 77, 78}, holder, 1, 1, 0, false, 16, 0));
    ASSERT_TRUE(SkinOnGPUGLES(api, {79, 12, 80, 81}, holder, 1, 1, 0, false, 16, 0));
    // The count takes no device or API object and is compared as a total, so it holds only if no
    // earlier test left jobs queued. The jobs wait here until they are flushed.
    ASSERT_EQ(GetPendingSkinningJobCount(), 3u);

    // The order of the deletions matters. The compute buffer takes the first job with it, the
    // destination then finds nothing left to drop, and the source takes the second job: 3, 2, 2,
    // 1.
    device->DestroyComputeBuffer(kCompute);
    EXPECT_EQ(GetPendingSkinningJobCount(), 2u) << "the job whose influences were in the compute buffer";
    device->DeleteVertexBuffer(destination);
    EXPECT_EQ(GetPendingSkinningJobCount(), 2u) << "already gone with the compute buffer";
    device->DeleteVertexBuffer(source);
    EXPECT_EQ(GetPendingSkinningJobCount(), 1u) << "the job reading the deleted source";
    fake.ClearCalls();
    FlushSkinningJobs(api, 16, 0);
    EXPECT_EQ(fake.CountOf("glBeginTransformFeedback"), 1u) << "only the job on buffers that still exist";
    // The API object is reached through the device, so the programs must be released here, before
    // TearDown destroys it.
    ReleaseSkinningPrograms(api);
}
} // namespace

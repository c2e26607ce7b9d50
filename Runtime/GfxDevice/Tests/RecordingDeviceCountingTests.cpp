// The recording test device's counting mode: every call that would log a
// line is counted instead, whichever way the line is made (a fixed text, a
// printf form, a line built piece by piece), and nothing is logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

namespace
{
// One call of each way of logging, and a state set twice (logged once).
void DriveDevice(RecordingGfxDevice& device)
{
    GfxBlendState blendDesc{};
    blendDesc.renderTargetWriteMask = 15;
    const DeviceBlendState* blend = device.CreateBlendState(blendDesc);
    device.SetBlendState(blend);
    device.SetBlendState(blend);
    const GfxTextureParam textures[2] = {{0, 0, 7}, {1, -1, 9}};
    device.SetTextures(kShaderFragment, 2, textures);
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* params[kShaderTypeCount] = {};
    const uint8_t* buffers[kShaderTypeCount] = {};
    device.SetShadersThreadable(programs, params, buffers);
    const DrawBuffersRange range{};
    device.DrawBuffers(nullptr, nullptr, 0, &range, 1, nullptr, ChannelAssigns());
    device.SetWorldMatrix(Matrix4x4f::identity);
    const float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(7, color, 1.0f, 0);
    device.InvalidateState();
}
} // namespace

TEST(RecordingDeviceCounting, CountsEveryLineItWouldLogAndLogsNone)
{
    RecordingGfxDevice logging;
    DriveDevice(logging);
    const size_t lines = logging.Lines().size();
    ASSERT_EQ(lines, 8u) << "one line per call but the repeated state";
    EXPECT_EQ(logging.GetCountedCalls(), 0u);

    RecordingGfxDevice counting;
    counting.Log("before");
    counting.SetCountingOnly(true);
    DriveDevice(counting);
    EXPECT_EQ(counting.GetCountedCalls(), lines);
    EXPECT_EQ(counting.Lines(), std::vector<std::string>{"before"});

    // Back to logging: lines again, and the count stands until reset.
    counting.SetCountingOnly(false);
    counting.Logf("after %d", 1);
    EXPECT_EQ(counting.Lines(), (std::vector<std::string>{"before", "after 1"}));
    EXPECT_EQ(counting.GetCountedCalls(), lines);
    counting.ResetCountedCalls();
    EXPECT_EQ(counting.GetCountedCalls(), 0u);
}

// Counting mode keeps what was written in the buffer itself but makes no
// second copy of it; logging mode keeps the copy tests read back.
TEST(RecordingDeviceCounting, BufferWritesLandButAreNotCopiedWhileCounting)
{
    for (const bool counting : {false, true})
    {
        RecordingGfxDevice device;
        device.SetCountingOnly(counting);
        VertexBuffer* vb = device.CreateVertexBuffer();
        IndexBuffer* ib = device.CreateIndexBuffer();
        device.UpdateVertexBuffer(vb, 1, 1, 8, nullptr, 0);
        device.UpdateIndexBuffer(ib, 1, 1, 8, nullptr, 0);
        auto* vertices = static_cast<uint8_t*>(device.BeginVertexBufferWrite(vb, 2, 4));
        auto* indices = static_cast<uint8_t*>(device.BeginIndexBufferWrite(ib, 4, 4));
        for (uint8_t i = 0; i < 4; ++i)
        {
            vertices[i] = uint8_t(0xA0 + i);
            indices[i] = uint8_t(0xB0 + i);
        }
        device.EndVertexBufferWrite(vb, 4);
        device.EndIndexBufferWrite(ib, 4);

        const auto& vbRecord = *static_cast<RecordingVertexBuffer*>(vb);
        const auto& ibRecord = *static_cast<RecordingIndexBuffer*>(ib);
        EXPECT_EQ(vbRecord.m_Data, (std::vector<uint8_t>{0, 0, 0xA0, 0xA1, 0xA2, 0xA3, 0, 0})) << counting;
        EXPECT_EQ(ibRecord.m_Data, (std::vector<uint8_t>{0, 0, 0, 0, 0xB0, 0xB1, 0xB2, 0xB3})) << counting;
        const std::vector<uint8_t> noCopy;
        EXPECT_EQ(vbRecord.m_LastWrite, counting ? noCopy : std::vector<uint8_t>({0xA0, 0xA1, 0xA2, 0xA3})) << counting;
        EXPECT_EQ(ibRecord.m_LastWrite, counting ? noCopy : std::vector<uint8_t>({0xB0, 0xB1, 0xB2, 0xB3})) << counting;
        device.DeleteVertexBuffer(vb);
        device.DeleteIndexBuffer(ib);
    }
}

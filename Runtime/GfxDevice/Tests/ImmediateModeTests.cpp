/*
 * Drives immediate-mode drawing through a recording device and compares the calls it logs and the
 * vertex bytes it receives. A test sets the caps and builds a device with Make, runs Begin,
 * attributes, vertices and End, then reads the log with Take or the buffer contents with
 * LastWrite. The caps choose between the device's own vertex buffer and the dynamic VBO, so they
 * have to be set before the device is made. They live in the global gGraphicsCaps, which the
 * fixture saves and restores around each test.
 */
#include "Runtime/GfxDevice/ImmediateModeData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Lines = std::vector<std::string>;

class ImmediateModeTest : public ::testing::Test
{
protected:
    void SetUp() override { m_SavedCaps = gGraphicsCaps; }
    void TearDown() override
    {
        // The device goes first, so it is torn down under the caps it was made with and not the
        // restored ones.
        m_Device.reset();
        gGraphicsCaps = m_SavedCaps;
    }
    // The caps are read when the device (and its immediate state) is made.
    RecordingGfxDevice& Make(bool dynamicVBO, bool nativeQuads = false, bool generic = false)
    {
        // All three switches are assigned on every call, so a second Make in one test inherits
        // nothing from the first.
        gGraphicsCaps.immediateUsesDynamicVBO = dynamicVBO;
        gGraphicsCaps.hasNativeQuad = nativeQuads;
        gGraphicsCaps.useGenericVertexAttributes = generic;
        // The new device is built before the old one is destroyed. References and buffer pointers
        // taken from the earlier device dangle from here on.
        m_Device = std::make_unique<RecordingGfxDevice>();
        return *m_Device;
    }
    // Returns the logged lines that begin with one of the prefixes, in log order. The prefixes
    // should not begin with one another, or a line would be listed twice.
    Lines Take(std::initializer_list<const char*> prefixes)
    {
        Lines out;
        for (const std::string& line : m_Device->Lines())
            for (const char* p : prefixes)
                if (line.rfind(p, 0) == 0)
                    out.push_back(line);
        // Drops the unmatched lines as well, so one call has to name everything of interest since
        // the previous one.
        m_Device->ClearLog();
        return out;
    }
    std::vector<ImmediateVertex> LastWrite()
    {
        // The casts are unchecked; they hold because the recording device makes its own buffer
        // type. The bytes are then copied into real vertices, at 88 bytes each.
        const auto* vb =
            static_cast<const RecordingVertexBuffer*>(static_cast<const GfxBuffer*>(m_Device->GetImmediateModeData().GetVertexBuffer()));
        std::vector<ImmediateVertex> out(vb->m_LastWrite.size() / sizeof(ImmediateVertex));
        std::memcpy(out.data(), vb->m_LastWrite.data(), out.size() * sizeof(ImmediateVertex));
        return out;
    }
    // Numbers the vertices through x, so a test can tell from the data which ones reached a
    // buffer.
    void Vertices(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Device->ImmediateVertex(float(i), 0.0f, 0.0f);
    }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    GraphicsCaps m_SavedCaps;
};
} // namespace

TEST_F(ImmediateModeTest, BatchesOf768AndStripsContinueWithTheCarriedVertices)
{
    RecordingGfxDevice& d = Make(false);
    d.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    Vertices(770);
    d.ImmediateEnd();
    // The first batch takes vertices 0 to 767. The strip's last two, 766 and 767, are repeated
    // ahead of 768 and 769, which makes the second draw 4 vertices long and keeps the strip
    // unbroken. In the brackets the first number is the primitive type and the last the vertex
    // count.
    EXPECT_EQ(Take({"DrawBuffers"}),
              (Lines{"DrawBuffers index=null vb1/88 [1 0 0 0 0 768]", "DrawBuffers index=null vb1/88 [1 0 0 0 0 4]"}));
    const std::vector<ImmediateVertex> second = LastWrite();
    ASSERT_EQ(second.size(), 4u);
    const float expected[] = {766, 767, 768, 769};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(second[i].vertex.x, expected[i]) << i;

    // Separate triangles need no carried vertices, because 768 divides by three: 1000 splits into
    // 768 and 232. Two vertices make no triangle, so that row expects no draw at all.
    const struct
    {
        GfxPrimitiveType type;
        int vertices;
        Lines draws;
    } rows[] = {
        {kPrimitiveTriangles, 1000, {"DrawBuffers index=null vb1/88 [0 0 0 0 0 768]", "DrawBuffers index=null vb1/88 [0 0 0 0 0 232]"}},
        {kPrimitiveLineStrip, 769, {"DrawBuffers index=null vb1/88 [4 0 0 0 0 768]"}}, // one vertex after the batch: no segment
        {kPrimitiveTriangles, 2, {}},
        {kPrimitivePoints, 1, {"DrawBuffers index=null vb1/88 [5 0 0 0 0 1]"}},
    };
    for (const auto& row : rows)
    {
        d.ImmediateBegin(row.type, nullptr);
        Vertices(row.vertices);
        d.ImmediateEnd();
        EXPECT_EQ(Take({"DrawBuffers"}), row.draws) << row.vertices;
        // End has to close the primitive even when it drew nothing, or the next row's Begin would
        // be ignored.
        EXPECT_FALSE(d.GetImmediateModeData().IsOpen());
    }
    // The two triangle vertices were still handed back to the buffer.
    d.ImmediateBegin(kPrimitiveTriangles, nullptr);
    Vertices(2);
    d.ImmediateEnd();
    // 2 vertices of 88 bytes give the 176.
    EXPECT_EQ(Take({"EndVertexBufferWrite"}), (Lines{"EndVertexBufferWrite vb1 bytes=176"}));
}

TEST_F(ImmediateModeTest, QuadsUseTheQuadIndexBufferOrTheDynamicVBO)
{
    RecordingGfxDevice& d = Make(false);
    d.ImmediateBegin(kPrimitiveQuads, nullptr);
    Vertices(8);
    d.ImmediateEnd();
    // Two quads become 12 triangle indices over 8 vertices. The index buffer is filled once for a
    // full batch: 768 / 4 quads, 6 indices each, 2 bytes per index, which is 2304 bytes.
    EXPECT_EQ(Take({"UpdateIndexBuffer", "DrawBuffers"}),
              (Lines{"UpdateIndexBuffer ib1 mode=0 usage=1 size=2304 data=true flags=0", "DrawBuffers index=ib1 vb1/88 [0 0 12 0 0 8]"}));
    const auto* ib = static_cast<const RecordingIndexBuffer*>(static_cast<const GfxBuffer*>(d.GetImmediateModeData().GetQuadIndexBuffer()));
    std::vector<uint16_t> indices(12);
    std::memcpy(indices.data(), ib->m_Data.data(), 24);
    // Each quad becomes two triangles that share its first and third corners, and the pattern
    // repeats with 4 added.
    EXPECT_EQ(indices, (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    EXPECT_EQ(ib->m_Data.size(), 2304u);

    // With native quads the same vertices go out as primitive type 2 and no index buffer is bound.
    RecordingGfxDevice& quads = Make(false, true);
    quads.ImmediateBegin(kPrimitiveQuads, nullptr);
    Vertices(8);
    quads.ImmediateEnd();
    EXPECT_EQ(Take({"DrawBuffers"}), (Lines{"DrawBuffers index=null vb1/88 [2 0 0 0 0 8]"}));

    RecordingGfxDevice& dynamic = Make(true);
    dynamic.ImmediateBegin(kPrimitiveQuads, nullptr);
    Vertices(8);
    dynamic.ImmediateEnd();
    // Room for a full batch is requested up front and 8 vertices are reported used at release.
    // Listing DrawBuffers and CreateVertexBuffer as prefixes proves that the device's own buffer
    // stays out of this path.
    EXPECT_EQ(Take({"GetChunk", "ReleaseChunk", "DrawChunk", "DrawBuffers", "CreateVertexBuffer"}),
              (Lines{"GetChunk stride=88 vertices=768 indices=0 mode=2", "ReleaseChunk vertices=8 indices=0",
                     "DrawChunk stride=0 firstVertex=0 vertices=0 firstIndexByte=0 indices=0"}));
    const std::vector<uint8_t>& memory = dynamic.GetRecordingDynamicVBO()->GetVertexMemory();
    ImmediateVertex last;
    // The eighth vertex starts at byte 7 * 88 = 616 of the chunk.
    std::memcpy(&last, memory.data() + 7 * 88, 88);
    EXPECT_EQ(last.vertex.x, 7.0f);
}

TEST_F(ImmediateModeTest, AttributesLandAtTheirOffsetsAndInvalidateStateRestoresWhite)
{
    RecordingGfxDevice& d = Make(false);
    d.ImmediateBegin(kPrimitivePoints, nullptr);
    d.ImmediateBegin(kPrimitiveLines, nullptr); // ignored while open
    d.ImmediateNormal(0, 1, 0);
    d.ImmediateColor(0.5f, 0.25f, 0.125f, 0.0f);
    // Sets all four units, so the later call for unit 2 has to come after it to survive.
    d.ImmediateTexCoordAll(9, 9, 9);
    d.ImmediateTexCoord(2, 3, 4, 5);
    d.ImmediateTexCoord(4, 7, 7, 7); // no such unit
    d.ImmediateTexCoord(-1, 7, 7, 7);
    // Emitting the vertex takes the attributes as they stand now, so anything meant for it is set
    // beforehand.
    d.ImmediateVertex(1, 2, 3);
    d.ImmediateEnd();
    EXPECT_EQ(Take({"DrawBuffers"}), (Lines{"DrawBuffers index=null vb1/88 [5 0 0 0 0 1]"}));
    const std::vector<ImmediateVertex> v = LastWrite();
    ASSERT_EQ(v.size(), 1u);
    // 22 floats make up the 88 bytes: position at 0, normal at 3, colour at 6 and four texture
    // coordinates of three floats from 10. Unit 2 therefore lands at 10 + 2 * 3 = 16.
    float floats[22];
    std::memcpy(floats, &v[0], 88);
    const float expected[22] = {1, 2, 3, 0, 1, 0, 0.5f, 0.25f, 0.125f, 0, 9, 9, 9, 9, 9, 9, 3, 4, 5, 9, 9, 9};
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(floats[i], expected[i]) << "float " << i;

    // Moves the colour away from white first; otherwise the check could pass without any reset.
    d.ImmediateColor(0, 0, 0, 0);
    d.InvalidateState();
    const ImmediateVertex& current = d.GetImmediateModeData().GetCurrent();
    EXPECT_EQ(current.color.x, 1.0f);
    EXPECT_EQ(current.color.w, 1.0f);
}

TEST_F(ImmediateModeTest, DefaultChannelsAndTheDeclarationLayout)
{
    // The position in targets is the source channel and the value is the target it feeds. Without
    // generic attributes, sources 1 and 2 cross over to targets 2 and 1.
    const struct
    {
        bool generic;
        int targets[7];
    } rows[] = {
        {false, {0, 2, 1, 4, 5, 6, 7}},
        {true, {12, 13, 14, 15, 16, 17, 18}},
    };
    for (const auto& row : rows)
    {
        RecordingGfxDevice& d = Make(false, false, row.generic);
        const ChannelAssigns& channels = d.GetImmediateModeData().GetDefaultChannels();
        // Seven low bits, one for each of the source channels 0 to 6.
        EXPECT_EQ(channels.sourceMap, 0x7Fu);
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(int(channels.GetSourceForTarget(row.targets[c])), c) << row.generic;
    }

    // Offsets are those of the full vertex and do not close up over skipped channels: the last
    // texture coordinate stays at float 19, which is byte 76. A dimension of 0 marks a channel
    // that is not read.
    const VertexChannelsLayout layout =
        ImmediateModeData::LayoutForChannels((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord3));
    EXPECT_EQ(layout.channels[0].offset, 0);
    EXPECT_EQ(layout.channels[0].dimension, 3);
    EXPECT_EQ(layout.channels[6].offset, 76);
    EXPECT_EQ(layout.channels[6].dimension, 3);
    EXPECT_EQ(layout.channels[2].dimension, 0) << "colour not read";
}

TEST_F(ImmediateModeTest, NoVertexMemoryKeepsThePrimitiveClosed)
{
    RecordingGfxDevice& d = Make(true);
    // Called for its effect, since the result is dropped: the recording VBO has to be there before
    // the next line sets a field on it.
    d.GetDynamicVBO();
    d.GetRecordingDynamicVBO()->m_FailChunks = true;
    d.ImmediateBegin(kPrimitiveTriangles, nullptr);
    EXPECT_FALSE(d.GetImmediateModeData().IsOpen());
    // With the primitive closed, vertices and End must do nothing. In particular End may not
    // release or draw a chunk that was never handed out.
    Vertices(3);
    d.ImmediateEnd();
    EXPECT_TRUE(Take({"ReleaseChunk", "DrawChunk"}).empty());
}

TEST_F(ImmediateModeTest, APrimitiveLeftOpenIsDroppedAtTheFramesEndAndReportedOnce)
{
    for (const bool dynamicVBO : {false, true})
    {
        SCOPED_TRACE(dynamicVBO ? "dynamic VBO" : "own vertex buffer");
        RecordingGfxDevice& d = Make(dynamicVBO);
        LogCapture log;
        // Two frames on one device show both halves of the rule: each frame drops its open
        // primitive, while the error is logged for the first alone.
        for (int frame = 0; frame < 2; ++frame)
        {
            // Without the frame's end closing it, this Begin would be ignored.
            d.ImmediateBegin(kPrimitiveTriangles, nullptr);
            ASSERT_TRUE(d.GetImmediateModeData().IsOpen()) << frame;
            Vertices(3);
            // This call closes the primitive on both paths, including the one that uses the
            // device's own vertex buffer.
            d.EndDynamicVBOFrame();
            EXPECT_FALSE(d.GetImmediateModeData().IsOpen()) << frame;
            EXPECT_TRUE(Take({"DrawBuffers", "DrawChunk"}).empty()) << frame;
        }
        EXPECT_EQ(log.Messages(LogType_Error), (Lines{"GL.Begin without GL.End: the open primitive was dropped at the end of the frame"}));

        // A closed primitive ends its frame quietly.
        d.ImmediateBegin(kPrimitiveTriangles, nullptr);
        Vertices(3);
        d.ImmediateEnd();
        EXPECT_EQ(Take({"DrawBuffers", "DrawChunk"}).size(), 1u);
        d.EndDynamicVBOFrame();
        // The single error is still the one from the loop above.
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    }
}

/*
 * Runs buffer updates, write mappings and draws of the legacy GL device against a fake GL that
 * records its calls as text. The tests clear that record after their preparation, so the expected
 * lines show only the step in question. Tests on BuffersGL create their own buffers, while DrawsGL
 * prepares a vertex buffer, an index buffer and a layout for the draw tests.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeDeviceGL.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
using BuffersGL = FakeDeviceGLTest;
using Lines = std::vector<std::string>;

// Builds the address text by hand because the output of %p differs between platforms, and the
// expected pointer calls are compared character by character.
std::string Hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

TEST_F(BuffersGL, ModesPickTheUsageAndSystemMemoryKeepsTheBytes)
{
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Row
    {
        int mode;
        const char* usage;
    };
    // Mode 0 has a usage of its own, while modes 1 to 3 share one. The search text includes the
    // closing bracket, so the usage must be the last argument.
    for (const Row& row : {Row{0, "0x88E4"}, Row{1, "0x88E0"}, Row{2, "0x88E0"}, Row{3, "0x88E0"}})
    {
        VertexBuffer* buffer = device->CreateVertexBuffer();
        gl.ClearCalls();
        device->UpdateVertexBuffer(buffer, row.mode, 0, 8, bytes, 0);
        const Lines data = gl.CallsOf("glBufferDataARB");
        ASSERT_EQ(1u, data.size()) << row.mode;
        EXPECT_NE(std::string::npos, data[0].find(std::string(", ") + row.usage + ")")) << data[0];
        // Mode 4: the GL buffer goes, the bytes stay in the array.
        device->UpdateVertexBuffer(buffer, 4, 0, 8, bytes, 0);
        EXPECT_EQ(1u, gl.CountOf("glDeleteBuffersARB")) << row.mode;
        const BufferStorageGL& storage = static_cast<VertexBufferGL*>(buffer)->storage;
        EXPECT_EQ(0u, storage.name);
        ASSERT_EQ(8u, storage.system.size());
        // The last of the eight bytes shows that the whole input was copied, not just its start.
        EXPECT_EQ(8, storage.system[7]);
        device->DeleteVertexBuffer(buffer);
    }
}

TEST_F(BuffersGL, SameModeAndSizeRewritesThroughAMapping)
{
    const uint8_t bytes[16] = {};
    VertexBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(buffer, 0, 0, 16, bytes, 0);
    // The first update had to create the storage. With that dropped from the record, a zero count
    // of glBufferDataARB proves that the second one reused it.
    gl.ClearCalls();
    device->UpdateVertexBuffer(buffer, 0, 0, 16, bytes, 0);
    EXPECT_EQ(0u, gl.CountOf("glBufferDataARB"));
    EXPECT_EQ((Lines{"glMapBufferRange(0x8892, 0, 16, 0xA)"}), gl.CallsOf("glMapBufferRange"));
    EXPECT_EQ(1u, gl.CountOf("glUnmapBufferARB"));
    device->DeleteVertexBuffer(buffer);
}

TEST_F(BuffersGL, CreatedEmptyBufferIsWrittenWithInvalidationAndFlushedFromTheMappingStart)
{
    VertexBuffer* buffer = device->CreateVertexBuffer();
    // Null data gives the buffer a size of 4096 bytes without contents.
    device->UpdateVertexBuffer(buffer, 1, 0, 4096, nullptr, 0);
    const GLuint name = static_cast<VertexBufferGL*>(buffer)->storage.name;
    gl.ClearCalls();
    ASSERT_NE(nullptr, device->BeginVertexBufferWrite(buffer, 1024, 256));
    device->EndVertexBufferWrite(buffer, 256);
    EXPECT_EQ((Lines{"glInvalidateBufferSubData(" + std::to_string(name) + ", 1024, 256)"}), gl.CallsOf("glInvalidateBufferSubData"));
    EXPECT_EQ((Lines{"glMapBufferRange(0x8892, 1024, 256, 0x12)"}), gl.CallsOf("glMapBufferRange"));
    // The flush offset counts from the start of the mapping, so it is 0 although the mapping
    // starts at byte 1024 of the buffer.
    EXPECT_EQ((Lines{"glFlushMappedBufferRange(0x8892, 0, 256)"}), gl.CallsOf("glFlushMappedBufferRange"));
    gl.ClearCalls();
    // A size of 0 asks for the whole buffer: the mapping covers all 4096 bytes, and the
    // invalidation uses the call without a range.
    device->BeginVertexBufferWrite(buffer, 0, 0);
    device->EndVertexBufferWrite(buffer, 0);
    EXPECT_EQ((Lines{"glInvalidateBufferData(" + std::to_string(name) + ")"}), gl.CallsOf("glInvalidateBufferData"));
    EXPECT_EQ((Lines{"glMapBufferRange(0x8892, 0, 4096, 0x12)"}), gl.CallsOf("glMapBufferRange"));
    device->DeleteVertexBuffer(buffer);
}

TEST_F(BuffersGL, WritingABufferWithoutStorageIsReported)
{
    VertexBuffer* buffer = device->CreateVertexBuffer();
    ConsoleCapture console;
    // The buffer was created but never updated, so it has nothing to map. Begin returns null, and
    // ending the write is still allowed; together the two calls log the two lines below.
    EXPECT_EQ(nullptr, device->BeginVertexBufferWrite(buffer, 0, 0));
    device->EndVertexBufferWrite(buffer, 0);
    EXPECT_EQ("GL: attempt to use null buffer\nOPENGL: attempt to use null buffer\n", console.Finish());
    device->DeleteVertexBuffer(buffer);
}

TEST_F(BuffersGL, WriteOutsideTheBufferMapsNothing)
{
    const uint8_t bytes[16] = {};
    VertexBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(buffer, 4, 0, 16, bytes, 0);
    // Offset 8 plus 16 bytes ends at 24, past the 16 byte buffer. The next request ends exactly at
    // 16 and must succeed, which pins the limit.
    EXPECT_EQ(nullptr, device->BeginVertexBufferWrite(buffer, 8, 16));
    EXPECT_NE(nullptr, device->BeginVertexBufferWrite(buffer, 8, 8));
    device->DeleteVertexBuffer(buffer);
}

class DrawsGL : public FakeDeviceGLTest
{
protected:
    // A vertex has three floats of position at byte 0 and two of texture coordinate at byte 12,
    // which gives the stride of 20 used by the tests. The vertices use mode 4, so the array
    // pointers are real addresses; the indices use mode 0, so the draws pass offsets into a GL
    // buffer.
    void SetUp() override
    {
        FakeDeviceGLTest::SetUp();
        vertices = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertices, 4, 0, sizeof(data), data, 0);
        indices = device->CreateIndexBuffer();
        const uint16_t list[6] = {0, 1, 2, 0, 2, 3};
        device->UpdateIndexBuffer(indices, 0, 0, sizeof(list), list, 0);
        VertexChannelsLayout layout{};
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, kChannelFormatFloat, 2};
        declaration = device->GetVertexDeclaration(layout);
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelTexCoord0, 4);
        gl.ClearCalls();
    }
    void TearDown() override
    {
        // The device is still needed to delete the buffers, so the base class is torn down last.
        device->DeleteVertexBuffer(vertices);
        device->DeleteIndexBuffer(indices);
        FakeDeviceGLTest::TearDown();
    }
    const uint8_t* Base() const { return static_cast<VertexBufferGL*>(vertices)->storage.system.data(); }

    float data[20 * 8] = {};
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indices = nullptr;
    VertexDeclaration* declaration = nullptr;
    ChannelAssigns channels;
};

TEST_F(DrawsGL, ClientArraysPointIntoSystemMemoryAndAreSetOnlyOnChange)
{
    const VertexStreamSource stream{vertices, 20};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
    EXPECT_EQ((Lines{"glVertexPointer(3, 0x1406, 20, " + Hex(Base()) + ")"}), gl.CallsOf("glVertexPointer"));
    EXPECT_EQ((Lines{"glTexCoordPointer(2, 0x1406, 20, " + Hex(Base() + 12) + ")"}), gl.CallsOf("glTexCoordPointer"));
    EXPECT_EQ((Lines{"glDrawElements(0x0004, 6, 0x1403, null)"}), gl.CallsOf("glDrawElements"));
    gl.ClearCalls();
    // Nothing changed since the first draw, so the complete record, not just the pointer calls,
    // must consist of the draw itself.
    device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
    EXPECT_EQ((Lines{"glDrawElements(0x0004, 6, 0x1403, null)"}), Calls());
}

TEST_F(DrawsGL, AbsentColourIsWhiteAndUnusedArraysAreDisabled)
{
    const VertexStreamSource stream{vertices, 20};
    const DrawBuffersRange range{kPrimitiveQuads, 0, 0, 0, 0, 4, 0};
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
    // The second draw asks for a colour that the declaration does not have and no longer uses the
    // texture coordinate set up by the first. It therefore sets a constant colour and disables one
    // array, while the position pointer is not sent again.
    ChannelAssigns withColor;
    withColor.Bind(kShaderChannelVertex, 0);
    withColor.Bind(kShaderChannelColor, 1);
    gl.ClearCalls();
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, withColor);
    EXPECT_EQ(
        (Lines{"glColor4f(1, 1, 1, 1)", "glClientActiveTextureARB(0x84C0)", "glDisableClientState(0x8078)", "glDrawArrays(0x0007, 0, 4)"}),
        Calls());
}

TEST_F(DrawsGL, EachRangeReadsItsOwnBaseVertex)
{
    const VertexStreamSource stream{vertices, 20};
    // The second range has base vertex 4, so its pointer moves by 4 * 20 = 80 bytes. Its first
    // index is at byte 6, behind three indices of two bytes each.
    const DrawBuffersRange ranges[2] = {{kPrimitiveTriangles, 0, 3, 0, 0, 3, 0}, {kPrimitiveTriangles, 6, 3, 4, 0, 3, 0}};
    device->DrawBuffers(indices, &stream, 1, ranges, 2, declaration, channels);
    EXPECT_EQ((Lines{"glVertexPointer(3, 0x1406, 20, " + Hex(Base()) + ")", "glVertexPointer(3, 0x1406, 20, " + Hex(Base() + 80) + ")"}),
              gl.CallsOf("glVertexPointer"));
    EXPECT_EQ((Lines{"glDrawElements(0x0004, 3, 0x1403, null)", "glDrawElements(0x0004, 3, 0x1403, 0x6)"}), gl.CallsOf("glDrawElements"));
}

TEST_F(DrawsGL, DeletingTheBoundIndexBufferRebindsOnTheNextDraw)
{
    const VertexStreamSource stream{vertices, 20};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
    device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
    IndexBuffer* other = device->CreateIndexBuffer();
    const uint16_t list[3] = {0, 1, 2};
    device->UpdateIndexBuffer(other, 0, 0, sizeof(list), list, 0);
    const GLuint otherName = static_cast<IndexBufferGL*>(other)->storage.name;
    device->DrawBuffers(other, &stream, 1, &range, 1, declaration, channels);
    device->DeleteIndexBuffer(other);
    // A driver that hands the freed name out again, with no buffer operation in between.
    IndexBuffer* again = device->CreateIndexBuffer();
    static_cast<IndexBufferGL*>(again)->storage.name = otherName;
    gl.ClearCalls();
    device->DrawBuffers(again, &stream, 1, &range, 1, declaration, channels);
    // The name equals the one bound last, so a device that still remembered it after the delete
    // would skip this bind and draw with the wrong buffer.
    EXPECT_EQ((Lines{"glBindBufferARB(0x8893, " + std::to_string(otherName) + ")"}), gl.CallsOf("glBindBufferARB"));
    // The name was only borrowed for the test, so it is cleared before the buffer is deleted.
    static_cast<IndexBufferGL*>(again)->storage.name = 0;
    device->DeleteIndexBuffer(again);
}
} // namespace

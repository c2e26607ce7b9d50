// Vertex attribute set-up on the recording GL: which indices point where,
// default streams for missing channels, and the indices left disabled.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/VertexAttributesGLES.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// What the callback was last asked for. The value -1 means that it was not called since the last
// reset.
struct DefaultStreamRequest
{
    int type = -1;
    int vertexCount = -1;
};

// Stands in for the source of default streams. It notes the request through the user pointer and
// returns a buffer and the stride 8, which differs from the mesh's 28, so a pointer call shows
// which stream it came from.
VertexStreamGLES AnswerDefaultStream(void* user, int type, int vertexCount)
{
    auto* request = static_cast<DefaultStreamRequest*>(user);
    request->type = type;
    request->vertexCount = vertexCount;
    return {type == 1 ? 77u : 66u, 8};
}

class VertexAttributesGLES : public FakeApiGLESTest
{
protected:
    void SetUp() override
    {
        Start();
        // Every index enabled first, so the disables that follow show.
        for (int i = 0; i < 8; ++i)
            api.SetVertexAttribPointer(i, 1, 0, 4, 0, 16, nullptr);
        fake.ClearCalls();
    }

    // Returns the attribute calls recorded since the last ClearCalls, not just those of this run,
    // so a test that runs twice clears in between. Enables and other calls, such as buffer binds,
    // are left out.
    std::vector<std::string> Run(const ChannelAssigns& channels, int vertexCount, int firstVertex = 0)
    {
        DefaultVertexStreamsGLES defaults{&AnswerDefaultStream, &request};
        // The 8 is the number of attributes that may be used, and the 1 is the number of streams
        // in the mesh.
        SetupVertexAttributesGLES(api, 8, channels, table, streams, firstVertex, 1, vertexCount, defaults);
        std::vector<std::string> calls;
        for (const std::string& call : fake.Calls())
            if (call.find("VertexAttrib") != std::string::npos && call.find("glEnable") != 0)
                calls.push_back(call);
        return calls;
    }

    // Indexed by shader channel. A zeroed entry has no components and counts as an absent channel.
    ChannelInfo table[8] = {};
    // One stream, buffer 9 with stride 28: three floats of position and two pairs of texture
    // coordinates, 12 + 8 + 8 bytes.
    VertexStreamGLES streams[1] = {{9, 28}};
    DefaultStreamRequest request;
};
} // namespace

TEST_F(VertexAttributesGLES, TexCoordsFromTheMeshAndTheRestDisabled)
{
    table[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    table[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
    table[kShaderChannelTexCoord1] = {0, 20, kChannelFormatFloat, 2};
    ChannelAssigns channels;
    // Targets are not attribute indices. Target 0 is attribute 0, but 4 and 5 become attributes 3
    // and 4.
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelTexCoord0, 4);
    channels.Bind(kShaderChannelTexCoord1, 5);
    // First vertex 2: offsets move by two strides (56 bytes).
    EXPECT_EQ(Run(channels, 10, 2), (std::vector<std::string>{
                                        "glVertexAttribPointer(0, 3, 0x1406, 0, 28, 0x38)",
                                        "glVertexAttribPointer(3, 2, 0x1406, 0, 28, 0x44)",
                                        "glVertexAttribPointer(4, 2, 0x1406, 0, 28, 0x4c)",
                                        "glDisableVertexAttribArray(1)",
                                        "glDisableVertexAttribArray(2)",
                                        "glDisableVertexAttribArray(5)",
                                        "glDisableVertexAttribArray(6)",
                                        "glDisableVertexAttribArray(7)",
                                    }));
    EXPECT_EQ(request.type, -1) << "no default stream asked for";
}

TEST_F(VertexAttributesGLES, MissingNormalsTakeTheDefaultStream)
{
    table[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    table[kShaderChannelNormal] = {1, 0, kChannelFormatFloat, 3}; // stream 1 of 1: not in the mesh
    table[kShaderChannelTexCoord0] = {1, 0, kChannelFormatFloat, 2};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelNormal, 2);
    std::vector<std::string> calls = Run(channels, 5);
    // Call 0 is the position. The normal keeps its own three float components and takes only
    // buffer and stride from the default stream.
    EXPECT_EQ(calls.at(1), "glVertexAttribPointer(2, 3, 0x1406, 0, 8, null)");
    EXPECT_EQ(request.type, 1);
    EXPECT_EQ(request.vertexCount, 5);

    ChannelAssigns uv;
    uv.Bind(kShaderChannelTexCoord0, 4);
    fake.ClearCalls();
    calls = Run(uv, 5);
    EXPECT_EQ(calls.at(0), "glVertexAttribPointer(3, 2, 0x1406, 0, 8, null)");
    EXPECT_EQ(request.type, 0) << "the general default for other channels";

    // With no vertex count the normal is left out.
    fake.ClearCalls();
    // The request still holds the answer of the last run, so it is reset to make the -1 below mean
    // something.
    request = DefaultStreamRequest();
    calls = Run(channels, 0);
    for (const std::string& call : calls)
        EXPECT_EQ(call.find("glVertexAttribPointer(2,"), std::string::npos) << call;
    EXPECT_EQ(request.type, -1);
}

TEST_F(VertexAttributesGLES, FormatsAndTargetRules)
{
    struct Case
    {
        const char* what;
        ShaderChannel channel;
        int target;
        ChannelInfo info;
        std::string call; // empty: nothing set
        std::string console;
    };
    // Target 12 is attribute 0, and target 11 is attribute 10, which is over the limit of 8. The
    // last case has stream 2 with one stream in the mesh and sets nothing, whereas stream 1 took
    // the default in the test above.
    const Case cases[] = {
        {"colour stored with 3 components binds 4, normalised",
         kShaderChannelColor,
         1,
         {0, 4, kChannelFormatColor, 3},
         "glVertexAttribPointer(1, 4, 0x1401, 1, 28, 0x4)",
         ""},
        {"generic input 0 shares attribute 0, normalised",
         kShaderChannelTexCoord2,
         12,
         {0, 8, kChannelFormatByte, 4},
         "glVertexAttribPointer(0, 4, 0x1400, 1, 28, 0x8)",
         ""},
        {"integer channels stay integers",
         kShaderChannelTexCoord3,
         1,
         {0, 0, kVertexFormatIntegerGLES, 2},
         "glVertexAttribIPointer(1, 2, 0x1405, 28, null)",
         ""},
        {"target 3 binds nothing", kShaderChannelTexCoord0, 3, {0, 0, kChannelFormatFloat, 2}, "", "Warning: unspecified texcoord bound\n"},
        {"attribute 10 past 8 attributes",
         kShaderChannelTexCoord0,
         11,
         {0, 0, kChannelFormatFloat, 2},
         "",
         "Warning: Exceeds maximum vertex attributes.\n"},
        {"absent channel", kShaderChannelTexCoord0, 4, {0, 0, kChannelFormatFloat, 0}, "", ""},
        {"stream past the mesh's streams", kShaderChannelTexCoord0, 4, {2, 0, kChannelFormatFloat, 2}, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The table belongs to the fixture, so the channel of the previous case has to be wiped.
        for (ChannelInfo& info : table)
            info = {};
        table[c.channel] = c.info;
        ChannelAssigns channels;
        channels.Bind(c.channel, c.target);
        fake.ClearCalls();
        // Keeps state remembered from the previous case from hiding a pointer call that this case
        // expects.
        api.Invalidate(nullptr);
        ConsoleCapture console;
        const std::vector<std::string> calls = Run(channels, 4);
        EXPECT_EQ(console.Finish(), c.console);
        std::vector<std::string> pointers;
        // Matches both glVertexAttribPointer and glVertexAttribIPointer and drops the disables for
        // the unused indices.
        for (const std::string& call : calls)
            if (call.find("Pointer") != std::string::npos)
                pointers.push_back(call);
        // The whole list is compared, so a second pointer call fails the case as well as a missing
        // one.
        EXPECT_EQ(pointers, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }
}

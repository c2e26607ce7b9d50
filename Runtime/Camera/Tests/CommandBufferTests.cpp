// Command buffers: the stream sizes scripts see, the event lists' references,
// and replay on the recording device (exact call lines), with its messages
// and its stop at damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/TestSupport/CommandBufferTestSupport.h"

namespace
{
// Each test records commands into a buffer and checks either the bytes and references this leaves
// behind or the calls that a replay makes. Recording appends a four-byte kind word and its payload
// to one stream; replaying walks that stream in order, and the device logs its calls as text that
// the tests compare. Size, capacity and copy tests need just this fixture's interned names, while
// replay tests use CommandBufferReplayTest with its shared m_Device and m_Context. Messages are
// collected by a LogCapture, which has to exist before the replay whose output it checks.
// Process-wide state such as gPassStencilAllowed, the camera hooks and the swap pointers is set
// before the replay that reads it.
class CommandBufferRecording : public ::testing::Test
{
protected:
    // Names made in a test are interned at once, as after the player's start-up.
    void SetUp() override { Corvex::InitializePropertyNames(); }
};
} // namespace

TEST_F(CommandBufferRecording, StreamSizesFollowTheRecordLayouts)
{
    // One float and one vector make two descriptors and 1 + 4 = 5 floats, so recording this block
    // adds 2 x 16 + 5 x 4 = 52 bytes to a draw.
    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyFloat(Corvex::FastPropertyName("_A"), 1.0f);
    block.AddPropertyVector(Corvex::FastPropertyName("_B"), Vector4f(1, 2, 3, 4));
    MaterialPropertyBlock empty(kMemTempAlloc);
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; both
        // blocks are passed to each case, and a case uses the one it needs or neither.
        void (*record)(RenderingCommandBuffer&, const MaterialPropertyBlock&, const MaterialPropertyBlock&);
        size_t size;
    } cases[] = {
        {"draw renderer", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddDrawRenderer(nullptr, nullptr, 0, -1); }, 16},
        {"draw mesh", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, 0, nullptr); },
         88},
        // An empty block records its zero counts and no arrays.
        {"draw mesh, empty block",
         [](RenderingCommandBuffer& b, auto&, auto& e) { b.AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, 0, &e); }, 88},
        // Two descriptors (16 bytes each) and five floats.
        {"draw mesh, block",
         [](RenderingCommandBuffer& b, auto& p, auto&) { b.AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, 0, &p); }, 88 + 32 + 20},
        {"procedural",
         [](RenderingCommandBuffer& b, auto&, auto&) {
             b.AddDrawProcedural(Matrix4x4f::identity, nullptr, 0, kPrimitiveTriangles, 3, 1, nullptr);
         },
         96},
        {"procedural indirect",
         [](RenderingCommandBuffer& b, auto& p, auto&) {
             b.AddDrawProceduralIndirect(Matrix4x4f::identity, nullptr, 0, kPrimitiveTriangles, 1, 0, &p);
         },
         96 + 52},
        {"set target", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddSetRenderTarget(RenderTargetRef(), 0, -1); }, 24},
        {"set targets",
         [](RenderingCommandBuffer& b, auto&, auto&) {
             // One colour target is passed, yet the expected record is 124 bytes against 24 for
             // the single-target command, so its size can't be worked out by adding one more
             // target to that command.
             const RenderTargetRef c[1];
             b.AddSetRenderTargetMulti(1, c, RenderTargetRef(), 0, -1);
         },
         124},
        {"blit", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddBlit(RenderTargetRef(), RenderTargetRef(), nullptr, -1); }, 36},
        {"clear", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0); }, 32},
        {"get temporary", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddGetTemporaryRT(5, 16, 16, 0, 1, 1, 0, 1); }, 36},
        {"release temporary", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddReleaseTemporaryRT(5); }, 8},
        {"float", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddSetGlobalFloat(5, 1.0f); }, 12},
        {"vector", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddSetGlobalVector(5, Vector4f(1, 2, 3, 4)); }, 24},
        {"matrix", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddSetGlobalMatrix(5, Matrix4x4f::identity); }, 72},
        {"texture", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddSetGlobalTexture(5, RenderTargetRef()); }, 20},
        {"plug-in event", [](RenderingCommandBuffer& b, auto&, auto&) { b.AddIssuePluginEvent(&RecordPluginEvent, 3); }, 16},
    };
    for (const Case& c : cases)
    {
        // A fresh buffer per case makes the size that of one record, with no earlier record to
        // subtract.
        BufferRef buffer;
        c.record(*buffer, block, empty);
        EXPECT_EQ(buffer->GetSizeInBytes(), c.size) << c.name;
    }
}

TEST_F(CommandBufferRecording, GrowsByItsStepOrByTheItemAndClearKeepsCapacityAndName)
{
    BufferRef buffer;
    EXPECT_EQ(buffer->GetName(), VelkaStr("Unnamed command buffer"));
    EXPECT_EQ(buffer->GetCapacityInBytes(), 256u);
    for (int i = 0; i < 21; ++i) // 21 x 12 bytes = 252: still fits
        buffer->AddSetGlobalFloat(i, 1.0f);
    EXPECT_EQ(buffer->GetCapacityInBytes(), 256u);
    // The 22nd record would end at byte 264, past the 256 available, so the stream grows by its
    // step of 8192 bytes to 8448.
    buffer->AddSetGlobalFloat(99, 2.0f);
    EXPECT_EQ(buffer->GetCapacityInBytes(), 256u + 8192u);

    // A block larger than the step grows the stream by the item itself.
    MaterialPropertyBlock large(kMemTempAlloc);
    // 3000 floats are 12000 bytes, more than the 8192-byte step, so growing by the step alone
    // could not hold them.
    std::vector<float> values(3000, 1.0f);
    large.AddProperty(Corvex::FastPropertyName("_Big"), values.data(), 1, 1, 3000);
    BufferRef big;
    big->AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, 0, &large);
    // The fixed part, one descriptor and the values: 88 + 16 + 12000 = 12104 bytes.
    EXPECT_EQ(big->GetSizeInBytes(), 88u + 16u + 12000u);
    // The first 88 + 16 = 104 bytes fit in the initial 256. The growth comes when the values are
    // written, and it adds their full 12000 bytes, not the amount that is short.
    EXPECT_EQ(big->GetCapacityInBytes(), 256u + 12000u);
    big->AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, 0, &large);
    // The second draw's 104 bytes end at 12104 + 104 = 12208 and still fit in 12256. Its values
    // don't, so the stream grows by 12000 once more, to 24256.
    EXPECT_EQ(big->GetCapacityInBytes(), 256u + 12000u + 12000u);

    buffer->SetName("Shadows");
    // Taken after the growth above, so the check shows that Clear keeps the grown capacity and
    // does not go back to the initial 256 bytes.
    const size_t capacity = buffer->GetCapacityInBytes();
    buffer->Clear();
    EXPECT_EQ(buffer->GetSizeInBytes(), 0u);
    EXPECT_EQ(buffer->GetCapacityInBytes(), capacity);
    EXPECT_EQ(buffer->GetName(), VelkaStr("Shadows"));
}

TEST_F(CommandBufferRecording, BlockIsCopiedAtRecordingTime)
{
    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyFloat(Corvex::FastPropertyName("_A"), 1.5f);
    BufferRef buffer;
    buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, nullptr, 0, 0, &block);
    // The caller may change or reuse its block as soon as the draw is recorded. If the stream
    // merely referred to the block, the value read below would be 7.
    block.ReplacePropertyFloat(Corvex::FastPropertyName("_A"), 7.0f);
    float stored;
    // The first value lies at byte 104: 4 for the kind, 84 for the draw's fixed payload and 16 for
    // the single descriptor. A change to any of these layouts moves it. memcpy reads the float
    // from raw bytes without alignment or aliasing trouble.
    std::memcpy(&stored, buffer->GetStreamData() + 4 + 84 + 16, sizeof(stored));
    EXPECT_EQ(stored, 1.5f);
}

TEST(CommandBufferEventLists, AddingTwiceTakesTwoReferencesAndOneRemoveTakesBoth)
{
    BufferRef a;
    BufferRef b;
    CommandBufferEventLists lists;
    // Init fixes how many events have a list, so it comes before the first Add.
    lists.Init(kRenderCameraEventTypeCount);
    lists.Add(kCameraEventAfterSkybox, a.buffer);
    lists.Add(kCameraEventAfterSkybox, b.buffer);
    lists.Add(kCameraEventAfterSkybox, a.buffer);
    lists.Add(kCameraEventAfterEverything, a.buffer);
    // The test's own reference plus three listings: two under one event and one under another.
    EXPECT_EQ(a->GetRefCount(), 4);
    // Count adds up entries, not distinct buffers, so the buffer listed three times counts three
    // times.
    EXPECT_EQ(lists.Count(), 4);

    lists.Remove(kCameraEventAfterSkybox, a.buffer);
    // Both entries under this event went, and each gave back its reference: 4 - 2 = 2. What
    // remains is the test's own reference and the listing under the other event.
    EXPECT_EQ(a->GetRefCount(), 2);
    ASSERT_EQ(lists.Get(kCameraEventAfterSkybox).size(), 1u);
    EXPECT_EQ(lists.Get(kCameraEventAfterSkybox)[0], b.buffer);
    // Removing a buffer that is not listed changes nothing.
    lists.Remove(kCameraEventBeforeSkybox, b.buffer);
    // Still the test's reference and the one listing after the skybox. Giving back a reference for
    // an entry that was not found would make this 1 and later free the buffer too early.
    EXPECT_EQ(b->GetRefCount(), 2);

    lists.RemoveAll(kCameraEventAfterEverything);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_TRUE(lists.Get(kCameraEventAfterEverything).empty());
    lists.Clear();
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(lists.Count(), 0);
}

TEST(CommandBufferEventLists, ListsOutliveTheScriptsReference)
{
    // Held as a bare pointer because the test gives up the creating reference itself, halfway
    // through.
    RenderingCommandBuffer* buffer = NewBuffer();
    buffer->AddSetGlobalFloat(1, 1.0f);
    CommandBufferEventLists lists;
    lists.Init(kRenderLightEventTypeCount);
    lists.Add(kLightEventAfterShadowMap, buffer);
    buffer->Release(); // the managed object goes away
    ASSERT_EQ(lists.Get(kLightEventAfterShadowMap).size(), 1u);
    // The pointer is read back from the list, whose reference is now the sole one; the recorded 12
    // bytes are still there to be replayed.
    EXPECT_EQ(lists.Get(kLightEventAfterShadowMap)[0]->GetRefCount(), 1);
    EXPECT_EQ(lists.Get(kLightEventAfterShadowMap)[0]->GetSizeInBytes(), 12u);
    lists.Clear(); // the last reference: freed here (the leak checker sees it otherwise)
}

// A light has events 0-3: an index past them (or below 0) reaches no list,
// takes no reference and runs nothing, and the real lists stay as they were.
TEST_F(CommandBufferReplayTest, LightEventsOutsideZeroToThreeReachNoList)
{
    BufferRef buffer;
    buffer->AddClearRenderTarget(7, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    CommandBufferEventLists lists;
    lists.Init(kRenderLightEventTypeCount);
    lists.Add(kLightEventAfterScreenspaceMask, buffer.buffer);
    // One index below the range, the first one past it and one far past it: -1, 4 and 24.
    for (const int event : {-1, int(kRenderLightEventTypeCount), int(kRenderLightEventTypeCount) + 20})
    {
        SCOPED_TRACE(event);
        lists.Add(event, buffer.buffer);
        // One reference is the test's and one is the valid listing's. A refused Add must not take
        // a third, since no list entry would exist to give it back.
        EXPECT_EQ(buffer->GetRefCount(), 2);
        EXPECT_TRUE(lists.Get(event).empty());
        // Emptied on each pass so that any line found afterwards comes from this event's
        // execution.
        m_Device.ClearLog();
        ExecuteCommandBuffersForEvent(lists, event, m_Context);
        EXPECT_TRUE(m_Device.Lines().empty());
        lists.Remove(event, buffer.buffer);
        lists.RemoveAll(event);
        // Remove and RemoveAll with a bad index must not fall through to a real list, which would
        // drop the count to 1.
        EXPECT_EQ(buffer->GetRefCount(), 2);
    }
    EXPECT_EQ(lists.Count(), 1);
    m_Device.ClearLog();
    // The counterpart to the empty logs above: the same buffer does produce device calls when its
    // event is valid, so the silence came from the index and not from the buffer.
    ExecuteCommandBuffersForEvent(lists, kLightEventAfterScreenspaceMask, m_Context);
    EXPECT_FALSE(m_Device.Lines().empty()) << "the listed event still runs";
    lists.Clear();
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

TEST_F(CommandBufferReplayTest, EmptyBufferLeavesDeviceAndStencilFlagAlone)
{
    BufferRef buffer;
    // Set to false first so that a replay which switched the flag on and left it on would show up
    // below.
    gPassStencilAllowed = false;
    m_Device.ClearLog();
    buffer->ExecuteCommands(m_Context);
    EXPECT_TRUE(m_Device.Lines().empty());
    EXPECT_FALSE(gPassStencilAllowed);
}

TEST_F(CommandBufferReplayTest, ClearAndGlobalsReachDeviceAndContext)
{
    BufferRef buffer;
    const Corvex::FastPropertyName f("_Fade"), v("_Tint"), m("_Warp");
    // The colour and depth values are exact in binary, so the logged text can be compared as a
    // whole without rounding.
    buffer->AddClearRenderTarget(6, ColorRGBAf(0.25f, 0.5f, 0.75f, 1), 0.5f, 3);
    buffer->AddSetGlobalFloat(f.index, 0.75f);
    buffer->AddSetGlobalVector(v.index, Vector4f(1, 2, 3, 4));
    Matrix4x4f warp = Matrix4x4f::identity;
    // The identity has 0 here, so reading back 5 proves that the recorded matrix arrived and not a
    // default one.
    warp.Get(0, 3) = 5.0f;
    buffer->AddSetGlobalMatrix(m.index, warp);
    buffer->AddIssuePluginEvent(&RecordPluginEvent, 42);
    gPassStencilAllowed = false;

    const std::vector<std::string> lines = Replay(*buffer);
    ASSERT_FALSE(lines.empty());
    // The clear was recorded first and must be logged first, which also shows that nothing touches
    // the device ahead of it.
    EXPECT_EQ(lines[0], "Clear flags=6 color=(0.25,0.5,0.75,1) depth=0.5 stencil=3");
    EXPECT_FALSE(gPassStencilAllowed) << "restored after the replay";
    EXPECT_EQ(g_PluginEvents, std::vector<int>{42});
    Corvex::PropertyLocation where;
    // No property sheet is passed as the first argument, so the value found has to come from the
    // context that the replay wrote to.
    EXPECT_EQ(Corvex::ResolveFloatProperty(nullptr, &m_Context.properties, f, where), 0.75f);
    EXPECT_EQ(Corvex::ResolveVectorProperty(nullptr, &m_Context.properties, v, where), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(Corvex::ResolveMatrixProperty(nullptr, &m_Context.properties, m, where).Get(0, 3), 5.0f);
}

TEST_F(CommandBufferReplayTest, DrawMeshDrawsEachPassWithTheRecordedMatrixAndBlock)
{
    Velka::Material* material = MakeMaterial(2);
    Mesh* mesh = MakeMesh();
    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyFloat(Corvex::FastPropertyName("_A"), 1.0f);
    BufferRef buffer;
    // The last two numbers are the submesh and the pass. Pass -1 means every pass, so this draw
    // gives two device draws with the two-pass material, and the next one, with pass 1, gives one.
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 1, -1, &block);
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 1, nullptr);

    const std::vector<std::string> lines = Replay(*buffer);
    int draws = 0, blocks = 0;
    for (const std::string& line : lines)
    {
        // rfind with position 0 tests for a prefix, and the bool it yields is added as 0 or 1.
        draws += line.rfind("DrawBuffers", 0) == 0;
        blocks += line == "SetShaderProperties";
    }
    EXPECT_EQ(draws, 3) << "two passes of the first, one of the second";
    // One per device draw, the draw recorded without a block included.
    EXPECT_EQ(blocks, 3);
    ASSERT_FALSE(lines.empty());
    // The matrix has to be set before the first draw, or the mesh would be drawn with whatever
    // matrix was current.
    EXPECT_EQ(lines[0].rfind("SetWorldMatrix", 0), 0u) << lines[0];
}

namespace cmdbuftest
{
// A plug-in event that gives the material the other shader between draws.
inline Velka::Material* g_SwapMaterial = nullptr;
inline Shader* g_SwapShader = nullptr;
// A plug-in event is a plain function taking an int and can't carry state, so the material and the
// shader reach it through the two globals above. Both must be set before a replay runs it.
inline void SwapShaderEvent(int) { g_SwapMaterial->SetShader(g_SwapShader); }
} // namespace cmdbuftest

TEST_F(CommandBufferReplayTest, DrawsSeeAShaderChangedBetweenThem)
{
    // Back-to-back draws of one material share its lookup; any other
    // command in between (here one that swaps the shader) ends that.
    Velka::Material* material = MakeMaterial(1);
    cmdbuftest::g_SwapMaterial = material;
    // Taken from a second material purely to get a shader with a different pass count, which makes
    // the swap visible in the number of draws.
    cmdbuftest::g_SwapShader = MakeMaterial(3)->GetShader();
    Shader* original = material->GetShader();
    Mesh* mesh = MakeMesh();
    BufferRef buffer;
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, -1, nullptr);
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, -1, nullptr);
    buffer->AddIssuePluginEvent(&cmdbuftest::SwapShaderEvent, 1);
    // If the lookup from the first two draws were still in use here, this draw would give one
    // device draw instead of three, and the total would be 3, not 5.
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, -1, nullptr);
    auto drawCount = [](const std::vector<std::string>& lines) {
        int draws = 0;
        for (const std::string& line : lines)
            draws += line.rfind("DrawBuffers", 0) == 0;
        return draws;
    };
    EXPECT_EQ(drawCount(Replay(*buffer)), 1 + 1 + 3);
    // The next replay starts with the three-pass shader, then swaps again.
    EXPECT_EQ(drawCount(Replay(*buffer)), 3 + 3 + 3);
    // The material still holds the three-pass shader at this point, so the first two draws give
    // three each and the event then brings back the one-pass shader: 3 + 3 + 1 = 7.
    cmdbuftest::g_SwapShader = original;
    EXPECT_EQ(drawCount(Replay(*buffer)), 3 + 3 + 1);
}

TEST_F(CommandBufferReplayTest, InvalidPassIsReportedOnceAndLaterCommandsRun)
{
    Velka::Material* material = MakeMaterial(2);
    Mesh* mesh = MakeMesh();
    BufferRef buffer;
    // The material has passes 0 and 1. Pass 3 lies well past them, and pass 2 in the next command
    // is the first invalid index, which catches a check that is off by one.
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 3, nullptr);
    buffer->AddDrawProcedural(Matrix4x4f::identity, material, 2, kPrimitiveTriangles, 3, 1, nullptr);
    buffer->AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    LogCapture log;
    const std::vector<std::string> first = Replay(*buffer);
    const std::vector<std::string> second = Replay(*buffer);
    // Two replays meet each bad command twice but log it once, so the report is remembered beyond
    // a single replay. This keeps a buffer that runs every frame from flooding the log.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"RenderingCommandBuffer: invalid pass index 3 in DrawMesh",
                                                                     "RenderingCommandBuffer: invalid pass index 2 in DrawProcedural"}));
    for (const auto* lines : {&first, &second})
    {
        // Just the clear is left in both runs: the invalid draws send nothing to the device, not
        // even a matrix, and do not stop the replay.
        ASSERT_EQ(lines->size(), 1u);
        EXPECT_EQ(lines->front(), "Clear flags=1 color=(0,0,0,0) depth=1 stencil=0");
    }
}

TEST_F(CommandBufferReplayTest, DestroyedObjectsMakeTheirCommandsSilentNoOps)
{
    Velka::Material* material = MakeMaterial(1);
    Mesh* mesh = MakeMesh();
    BufferRef buffer;
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 0, nullptr);
    buffer->AddDrawMesh(Matrix4x4f::identity, nullptr, material, 0, 0, nullptr);
    buffer->AddDrawRenderer(nullptr, material, 0, 0);
    // Destroyed after recording, so the replay has to notice that the mesh is gone rather than use
    // what was a valid pointer when the draw was recorded.
    DestroySingleObject(mesh);

    LogCapture log;
    EXPECT_TRUE(Replay(*buffer).empty());
    // A missing mesh or renderer is not reported at any level, unlike a material destroyed after
    // recording, which gets a warning.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(CommandBufferReplayTest, AMaterialDestroyedAfterRecordingDrawsNothingAndIsReportedOnce)
{
    Velka::Material* material = MakeMaterial(1);
    Mesh* mesh = MakeMesh();
    BufferRef buffer;
    buffer->SetName("Glow");
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 0, nullptr);
    buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, -1, nullptr);
    buffer->AddBlit(RenderTargetRef(), RenderTargetRef(), material, -1);
    DestroySingleObject(material);

    LogCapture log;
    for (int run = 0; run < 2; ++run)
    {
        const std::vector<std::string> lines = Replay(*buffer);
        // This rules out draw calls and nothing else, so the blit may still log other device
        // calls. The run number tells which replay failed.
        EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Draw", 0) == 0; })) << run;
    }
    // Six failing commands, three in each of two runs, give two messages: the buffer reports once
    // per command kind, so the second DrawMesh adds nothing while the Blit is named separately.
    EXPECT_EQ(log.Messages(LogType_Warning),
              (std::vector<std::string>{"CommandBuffer: the material was destroyed before executing Glow (DrawMesh)",
                                        "CommandBuffer: the material was destroyed before executing Glow (Blit)"}));
}

TEST_F(CommandBufferReplayTest, UnknownKindStopsTheReplayWithOneError)
{
    BufferRef buffer;
    buffer->SetName("Broken");
    buffer->AddSetGlobalFloat(1, 1.0f);
    buffer->AddReleaseTemporaryRT(7);
    buffer->AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    int32_t bad = 77;
    // The float record fills bytes 0 to 11, so byte 12 holds the kind word of the release command.
    // Overwriting it leaves the record before it intact.
    std::memcpy(buffer->GetStreamDataForTests() + 12, &bad, sizeof(bad));

    LogCapture log;
    // A record's length follows from its kind, so after an unknown kind the start of the next
    // record can't be found and the replay has to end there.
    EXPECT_TRUE(Replay(*buffer).empty()) << "the clear after the unknown kind never runs";
    // A second run over the same damaged stream must not add another error. The previous command
    // named in the message is the float record, the last one that could be read.
    Replay(*buffer);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"Unknown RenderingCommandBuffer command: 77 (previous command: 10) in Broken"});
}

TEST_F(CommandBufferReplayTest, DamagedCountsNeverReadPastTheStreamEnd)
{
    Mesh* mesh = MakeMesh();
    Velka::Material* material = MakeMaterial(1);
    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyFloat(Corvex::FastPropertyName("_A"), 1.0f);
    struct Case
    {
        // The two counts are the last words of the draw's 88 fixed bytes, at 80 and 84, and both
        // hold 1 before the damage. The first case times 16 bytes per descriptor no longer fits in
        // 32 bits, so a narrow size check could wrap round and pass. A negative count turns huge
        // when read as unsigned. Nine values need 36 bytes where 4 are left.
        const char* name;
        size_t offset; // of the word overwritten
        int32_t value;
    } cases[] = {
        {"huge property count", 4 + 76, 0x7FFFFFF0},
        {"negative value count", 4 + 80, -4},
        {"values past the end", 4 + 80, 9},
    };
    for (const Case& c : cases)
    {
        BufferRef buffer;
        buffer->AddDrawMesh(Matrix4x4f::identity, mesh, material, 0, 0, &block);
        std::memcpy(buffer->GetStreamDataForTests() + c.offset, &c.value, sizeof(c.value));
        LogCapture log;
        // The draw is dropped as a whole. Mesh and material are valid here, so a replay that
        // ignored the bad count would log a draw.
        EXPECT_TRUE(Replay(*buffer).empty()) << c.name;
        EXPECT_EQ(log.Messages(LogType_Assert).size(), 1u) << c.name;
    }
}

TEST_F(CommandBufferReplayTest, MissingTemporaryIsWarnedOnceAndTheNextCommandRuns)
{
    const Corvex::FastPropertyName name("_Blurred");
    RenderTargetRef temporary;
    // The target refers to the temporary by name alone, and no command in this buffer creates one
    // under that name.
    temporary.type = kRenderTargetFromTexture;
    temporary.nameID = name.index;
    BufferRef buffer;
    buffer->SetName("Blur");
    buffer->AddSetGlobalTexture(Corvex::FastPropertyName("_Source").index, temporary);
    buffer->AddClearRenderTarget(2, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    LogCapture log;
    // The one line is the clear, in the first run and again in the second; the missing texture
    // skips its own command and leaves the rest of the buffer running.
    EXPECT_EQ(Replay(*buffer).size(), 1u);
    EXPECT_EQ(Replay(*buffer).size(), 1u);
    EXPECT_EQ(
        log.Messages(LogType_Warning),
        std::vector<std::string>{"CommandBuffer: temporary render texture _Blurred not found while executing Blur (SetGlobalTexture)"});
}

TEST_F(CommandBufferReplayTest, BuiltinTypeWithoutCameraIsBackBufferOnlyForTypesOneAndTwo)
{
    BufferRef buffer;
    buffer->SetName("Builtins");
    // No current camera is set. Types 1 and 2 must resolve without a warning, so the single
    // message expected below, for type 3, checks all three at once.
    for (int type : {1, 2, 3})
    {
        RenderTargetRef builtin;
        builtin.type = type;
        buffer->AddSetGlobalTexture(Corvex::FastPropertyName("_T").index, builtin);
    }
    LogCapture log;
    Replay(*buffer);
    EXPECT_EQ(
        log.Messages(LogType_Warning),
        std::vector<std::string>{"CommandBuffer: built-in render texture type 3 not found while executing Builtins (SetGlobalTexture)"});
}

namespace
{
RenderTexture* g_CameraTarget = nullptr;
// The hook passes just the camera, so the texture to hand back is kept in a file-level pointer
// that the test fills in beforehand.
RenderTexture* ResolveCameraTarget(const Camera&) { return g_CameraTarget; }
} // namespace

// A built-in target names the texture of the camera being rendered: the
// camera target is what that camera draws into, as a target of its own
// would be.
TEST_F(CommandBufferReplayTest, TheCameraTargetIsTheTextureTheCurrentCameraDrawsInto)
{
    g_CameraTarget = MakeRenderTexture(16, 8, "Target");
    BufferRef direct;
    direct->AddSetRenderTarget(TextureTarget(g_CameraTarget), 0, -1);
    direct->ExecuteCommands(m_Context);
    // The reference result: the same texture bound directly as a target. Comparing against these
    // lines avoids spelling out how the device prints a texture.
    const std::vector<std::string> expected = Take("SetRenderTargets");
    ASSERT_EQ(expected.size(), 2u) << "the texture, then the earlier target again";

    // A full copy is kept so that changing one hook can be undone without touching the others.
    const CameraHooks saved = GetCameraHooks();
    CameraHooks hooks = saved;
    hooks.renderLoop.resolveTargetTexture = &ResolveCameraTarget;
    SetCameraHooks(hooks);
    auto* camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
    camera->Reset();
    camera->SetupRender(m_Context, kRenderFlagDontSetMatrices);
    GetRenderManager().SetCurrentCamera(camera);
    // Creating and setting up the camera may have logged calls of its own; they are dropped so
    // that the lines below belong to the buffer.
    m_Device.ClearLog();
    RenderTargetRef builtin;
    builtin.type = kBuiltinRenderTextureCameraTarget;
    BufferRef viaCamera;
    viaCamera->AddSetRenderTarget(builtin, 0, -1);
    viaCamera->ExecuteCommands(m_Context);
    const std::vector<std::string> lines = Take("SetRenderTargets");
    // Restored before the comparison, once the replay has run and the changed hook is no longer
    // needed.
    SetCameraHooks(saved);
    EXPECT_EQ(lines, expected);
    // The manager must let go of the camera before it is destroyed, or it would keep a pointer to
    // a dead object.
    GetRenderManager().SetCurrentCamera(nullptr);
    DestroySingleObject(camera);
    g_CameraTarget = nullptr;
}

TEST_F(CommandBufferReplayTest, SetTargetRestoresTheEarlierTargetsAtMipZeroAndClearOnlyLeavesThem)
{
    RenderTexture* earlier = MakeRenderTexture(32, 32, "Earlier");
    RenderTexture* target = MakeRenderTexture(16, 8, "Target");
    ASSERT_TRUE(RenderTexture::SetActive(earlier));
    // Take also empties the log, so the checks that follow see new calls alone. This line is how
    // the device prints the earlier target, and the restore must repeat it exactly.
    const std::vector<std::string> before = Take("SetRenderTargets");
    ASSERT_EQ(before.size(), 1u);

    BufferRef clearOnly;
    clearOnly->AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    clearOnly->ExecuteCommands(m_Context);
    // A buffer that sets no target must not bind the earlier one again either, as that would be a
    // needless target change.
    EXPECT_TRUE(Take("SetRenderTargets").empty());

    BufferRef buffer;
    buffer->AddSetRenderTarget(TextureTarget(target), 0, -1);
    buffer->AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    buffer->ExecuteCommands(m_Context);
    const std::vector<std::string> lines = Take("SetRenderTargets");
    ASSERT_EQ(lines.size(), 2u);
    // The first change must go to the new texture; without this check, binding the earlier target
    // twice would pass as well.
    EXPECT_NE(lines[0], before[0]);
    EXPECT_EQ(lines[1], before[0]) << "the earlier target again, at mip 0";
    EXPECT_EQ(RenderTexture::GetActive(0), earlier);
}

TEST_F(CommandBufferReplayTest, TemporariesLiveUntilReleasedByTheBufferOrItsOwner)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    CommandBufferEventLists lists;
    lists.Init(kRenderCameraEventTypeCount);
    BufferRef kept;
    kept->AddGetTemporaryRT(Corvex::FastPropertyName("_Kept").index, 16, 16, 0, 1, 1, 0, 1);
    kept->AddSetRenderTarget(TemporaryTarget("_Kept"), 0, -1);
    BufferRef released;
    released->AddGetTemporaryRT(Corvex::FastPropertyName("_Brief").index, 8, 8, 0, 0, 0, 0, 1);
    released->AddReleaseTemporaryRT(Corvex::FastPropertyName("_Brief").index);
    lists.Add(kCameraEventAfterSkybox, kept.buffer);
    lists.Add(kCameraEventAfterSkybox, released.buffer);

    LogCapture log;
    // Run through the lists, not through the buffers, because the clean-up below goes through the
    // lists too.
    ExecuteCommandBuffersForEvent(lists, kCameraEventAfterSkybox, m_Context);
    EXPECT_TRUE(log.Messages().empty());
    // A temporary outlives the replay that created it, so that buffers run later can use it by
    // name. It goes back to the pool by a release command or by the lists' clean-up.
    EXPECT_EQ(pool.GetInUseCount(), 1) << "the kept one, until the camera's clean-up";
    EXPECT_EQ(pool.GetFreeCount(), 1) << "the released one is back already";
    ASSERT_EQ(kept->GetTemporaries().size(), 1u);
    EXPECT_EQ(kept->GetTemporaries()[0].texture->GetWidth(), 16);
    // It is bound as a global texture under its name.
    Corvex::PropertyLocation where;
    const TexEnvData* bound =
        Corvex::ResolveTextureProperty(nullptr, &m_Context.properties, Corvex::FastPropertyName("_Kept"), kTexDimAny, where);
    ASSERT_NE(bound, nullptr);
    // The global texture has to be the very one the buffer holds, not another texture of the same
    // size.
    EXPECT_EQ(bound->textureID, kept->GetTemporaries()[0].texture->GetTextureID());

    lists.ReleaseTemporaries();
    EXPECT_EQ(pool.GetInUseCount(), 0);
    // The kept texture joins the brief one among the free ones, so it is returned to the pool for
    // reuse and not destroyed.
    EXPECT_EQ(pool.GetFreeCount(), 2);
    EXPECT_TRUE(kept->GetTemporaries().empty());
    lists.Clear();
}

TEST_F(CommandBufferReplayTest, RefusedTemporaryRecordsNothingAndLaterCommandsFindNoTexture)
{
    BufferRef buffer;
    buffer->SetName("Refused");
    // A sample count of 3 is refused by the pool.
    buffer->AddGetTemporaryRT(Corvex::FastPropertyName("_Odd").index, 16, 16, 0, 0, 0, 0, 3);
    // A camera-relative size without a current camera is refused too.
    buffer->AddGetTemporaryRT(Corvex::FastPropertyName("_Half").index, -2, -2, 0, 0, 0, 0, 1);
    // A refused temporary leaves no entry under its name, so the failure shows up here, where the
    // name is used. The refusals themselves add no warning to the two expected below.
    buffer->AddSetRenderTarget(TemporaryTarget("_Odd"), 0, -1);
    buffer->AddBlit(TemporaryTarget("_Half"), RenderTargetRef(), nullptr, -1);
    buffer->AddClearRenderTarget(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    LogCapture log;
    buffer->ExecuteCommands(m_Context);
    EXPECT_TRUE(buffer->GetTemporaries().empty());
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    EXPECT_EQ(log.Messages(LogType_Warning),
              (std::vector<std::string>{"CommandBuffer: temporary render texture _Odd not found while executing Refused (SetRenderTarget)",
                                        "CommandBuffer: temporary render texture _Half not found while executing Refused (Blit source)"}));
    EXPECT_TRUE(Take("SetRenderTargets").empty()) << "nothing changed targets, so nothing is restored";
}

TEST_F(CommandBufferReplayTest, BufferAddedTwiceRunsTwicePerEvent)
{
    BufferRef buffer;
    buffer->AddClearRenderTarget(4, ColorRGBAf(0, 0, 0, 0), 1.0f, 1);
    CommandBufferEventLists lists;
    lists.Init(kRenderLightEventTypeCount);
    lists.Add(kLightEventBeforeShadowMap, buffer.buffer);
    // The second Add makes a second entry, and the event walks its entries, so the one recorded
    // clear reaches the device twice.
    lists.Add(kLightEventBeforeShadowMap, buffer.buffer);
    m_Device.ClearLog();
    ExecuteCommandBuffersForEvent(lists, kLightEventBeforeShadowMap, m_Context);
    EXPECT_EQ(Take("Clear").size(), 2u);
    // A neighbouring event of the same lists has no entries and must run nothing. The two earlier
    // clears were already taken from the log.
    ExecuteCommandBuffersForEvent(lists, kLightEventAfterShadowMap, m_Context);
    EXPECT_TRUE(Take("Clear").empty());
    lists.Clear();
}

// Compute on the recording GL: the barrier tracker's rules, random-write
// slots, the uniform setters and their checks, kernel resolution from a
// reflection, and the device's compute operations (the master context is a
// real EGL one) with the barriers they send around dispatches and draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Calls of the fake that begin with prefix.
size_t CountPrefix(const FakeGL& fake, const std::string& prefix)
{
    // Passing 0 as the start makes rfind test position 0 alone, so a prefix found later in a call
    // does not count. The comparison adds 0 or 1 for each recorded call.
    size_t count = 0;
    for (const std::string& call : fake.Calls())
        count += call.rfind(prefix, 0) == 0;
    return count;
}

// Start() runs in the constructor, so api and fake are ready before a test body runs. The tracker
// is a member and gtest builds a fixture for each test, so each test begins with no stamps and
// nothing owed.
class ComputeTrackerGLES : public FakeApiGLESTest
{
protected:
    ComputeTrackerGLES() { Start(); }
    MemoryBarrierTrackerGLES tracker;
};

TEST_F(ComputeTrackerGLES, EachKindIssuesItsBitOnceForAWrite)
{
    // Indexed by barrier kind, in the order of the kinds. The values jump from 0x8 to 0x20, so a
    // kind cannot be used as a shift count. If the kind count grows without a new string here, the
    // last entry is null and building the expected text from it is undefined.
    const char* const bits[kBarrierKindCountGLES] = {"0x1",   "0x2",   "0x4",   "0x8",   "0x20",   "0x40",  "0x80",
                                                     "0x100", "0x200", "0x400", "0x800", "0x1000", "0x2000"};
    for (int kind = 0; kind < kBarrierKindCountGLES; ++kind)
    {
        SCOPED_TRACE(kind);
        // A new tracker for each kind keeps the stamps and the barriers of the previous kind out
        // of this round.
        MemoryBarrierTrackerGLES fresh;
        fake.ClearCalls();
        fresh.IssueNow(api, 0, kind);
        EXPECT_TRUE(fake.Calls().empty()) << "a resource never written needs no barrier";
        // Written by an operation that has run (its flush ended it).
        const uint64_t written = fresh.NextWriteStamp();
        // Nothing is owed, so this flush only ends the operation and moves the counter on. Without
        // it the stamp would still belong to an operation that has yet to run, and the second
        // IssueNow below could not be dropped.
        fresh.Flush(api);
        fresh.IssueNow(api, written, kind);
        fresh.IssueNow(api, written, kind);
        EXPECT_EQ(fake.CallsOf("glMemoryBarrier"), std::vector<std::string>{std::string("glMemoryBarrier(") + bits[kind] + ")"});
        // Written by the operation still to come: this barrier cannot cover it.
        const uint64_t pending = fresh.NextWriteStamp();
        fresh.IssueNow(api, pending, kind);
        fresh.Flush(api);
        fresh.IssueNow(api, pending, kind);
        // The total since ClearCalls: one barrier for the finished write, one issued too early for
        // the pending write, and one more after the flush, when the pending operation has run.
        // Dropping the last one would leave that write uncovered.
        EXPECT_EQ(fake.CountOf("glMemoryBarrier"), 3u);
    }
}

TEST_F(ComputeTrackerGLES, FlushSendsTheOwedBitsTheOperationNeeds)
{
    // Stamp 1 belongs to the first operation of a new tracker. Owe sends nothing by itself; it
    // collects bits until a flush whose operation needs them.
    tracker.Owe(1, kBarrierShaderStorageGLES);
    tracker.Owe(1, kBarrierCommandGLES);
    tracker.Owe(1, kBarrierBufferUpdateGLES);
    tracker.Flush(api);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glMemoryBarrier(0x2000)"}) << "a draw reads no command or buffer-update bits";
    // 0x240 is the command bit 0x40 plus the buffer-update bit 0x200. Bits the operation does not
    // need stay owed instead of being dropped.
    EXPECT_EQ(tracker.Owed(), GLbitfield(0x240));

    fake.ClearCalls();
    tracker.SetNextOperation(kBarrierBitsIndirectDrawGLES);
    tracker.Flush(api);
    // Of the two bits still owed, an indirect draw needs the command bit, so 0x200 goes on
    // waiting.
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glMemoryBarrier(0x40)"});
    EXPECT_EQ(tracker.NextOperation(), kBarrierBitsDrawGLES) << "back to the draw bits after each flush";

    // A dispatch does not read vertex inputs: the bit waits for the next draw.
    fake.ClearCalls();
    // Two flushes have run, so Counter() is the stamp of the operation that has just finished. A
    // barrier sent from now on covers it.
    tracker.Owe(tracker.Counter(), kBarrierVertexAttribArrayGLES);
    tracker.SetNextOperation(kBarrierBitsDispatchGLES);
    tracker.Flush(api);
    EXPECT_TRUE(fake.Calls().empty());
    // No operation was set, so this flush uses the draw bits and sends the vertex-attribute bit
    // that the dispatch left owed.
    tracker.Flush(api);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glMemoryBarrier(0x1)"});
}

TEST_F(ComputeTrackerGLES, EveryOperationGetsAStampOfItsOwn)
{
    // Nothing owed before the writing operation: the counter still moves on,
    // so the barrier issued before the reader covers the write exactly once.
    const uint64_t written = tracker.NextWriteStamp();
    tracker.SetNextOperation(kBarrierBitsDispatchGLES);
    tracker.Flush(api);
    EXPECT_TRUE(fake.Calls().empty());
    for (int draw = 0; draw < 3; ++draw)
    {
        // The same write is owed before every draw. The first flush sends the storage barrier,
        // which is newer than the write's stamp, so the two later calls add nothing.
        tracker.Owe(written, kBarrierShaderStorageGLES);
        tracker.Flush(api);
    }
    EXPECT_EQ(fake.CountOf("glMemoryBarrier"), 1u);
    // One flush for the dispatch and three for the draws. The counter moves by one each time,
    // whether or not a barrier was sent.
    EXPECT_EQ(tracker.Counter(), 4u);
}

TEST_F(ComputeTrackerGLES, AReadBackBeforeTheDispatchLeavesItsWritesOwed)
{
    // One operation writes X and Y; then B is bound for the dispatch to
    // write, X is read back, and the dispatch waits for Y.
    const uint64_t first = tracker.NextWriteStamp();
    tracker.Flush(api);
    // Taken after the first operation ended and before the dispatch is flushed, so it is the
    // dispatch's own stamp and is newer than first.
    const uint64_t pending = tracker.NextWriteStamp();
    tracker.IssueNow(api, first, kBarrierBufferUpdateGLES);
    // The read-back above sent the buffer-update bit 0x200 for the same stamp. That does not cover
    // storage reads, since each kind is tracked apart, so 0x2000 is still sent at the flush.
    tracker.Owe(first, kBarrierShaderStorageGLES);
    tracker.SetNextOperation(kBarrierBitsDispatchGLES);
    tracker.Flush(api);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glMemoryBarrier(0x200)", "glMemoryBarrier(0x2000)"}));

    // A draw reading B.
    fake.ClearCalls();
    // The last storage barrier went out in the dispatch's flush, before the dispatch could write.
    // Its stamp must therefore compare as older than pending, or this draw would read B without
    // waiting.
    tracker.Owe(pending, kBarrierShaderStorageGLES);
    tracker.Flush(api);
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glMemoryBarrier(0x2000)"})
        << "the barrier before the dispatch cannot cover its writes";
}

TEST(RandomWriteTargetsGLES, SlotsHoldATextureOrABuffer)
{
    RandomWriteTargetsGLES targets;
    EXPECT_FALSE(targets.Any());
    {
        LogCapture log;
        // The first index past the end, a negative one and a far one. Each is refused by both
        // setters, which gives the six warnings expected below.
        for (int index : {8, -1, 1000})
        {
            EXPECT_FALSE(targets.SetTexture(index, 11));
            EXPECT_FALSE(targets.SetBuffer(index, 3));
        }
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>(6, "Random write target index out of bounds"));
        EXPECT_EQ(targets.highest, -1) << "a refused index changes nothing";
    }
    EXPECT_TRUE(targets.SetTexture(2, 11));
    EXPECT_TRUE(targets.SetBuffer(5, 3));
    // Setting a lower slot after slot 5 must not lower highest, which is checked on the next line.
    EXPECT_TRUE(targets.SetTexture(1, 12));
    EXPECT_EQ(targets.highest, 5);
    // Slot 2 holds texture 11 here. Setting a buffer has to zero the texture, and the reverse is
    // tried on slot 5, so a slot never offers two resources for one binding.
    EXPECT_TRUE(targets.SetBuffer(2, 4));
    EXPECT_EQ(targets.textures[2], 0u);
    EXPECT_EQ(targets.buffers[2], 4u);
    EXPECT_TRUE(targets.SetTexture(5, 13));
    EXPECT_EQ(targets.buffers[5], 0u);
    targets.Clear();
    EXPECT_FALSE(targets.Any());
    for (int i = 0; i < kRandomWriteTargetSlotsGLES; ++i)
        EXPECT_TRUE(targets.textures[i] == 0 && targets.buffers[i] == 0) << i;
}

class ComputeUniformsGLES : public FakeApiGLESTest
{
protected:
    ComputeUniformsGLES() { Start(); }
};

// Each row describes one uniform and the bytes offered for it, then the GL call, warning or error
// that must follow. The needed size is rows * columns * arraySize * 4 bytes: two vec4 take 32.
TEST_F(ComputeUniformsGLES, SettersFollowTypeAndShape)
{
    struct Row
    {
        int type, rows, columns, arraySize;
        size_t bytes;
        const char* call; // prefix up to the values pointer; "" for none
        const char* warning;
        const char* error;
    };
    const char* const noSetter = "has no setter; it is not set.";
    // GL names matrices columns first, so 3 rows and 2 columns give Matrix2x3. Too many bytes warn
    // and still set the uniform: 20 bytes are 5 floats where 4 fit. Too few send nothing: 16 bytes
    // are 4 floats where 8 are needed. The -3 by -3 row has a positive product, 9, so a check of
    // the size alone would let it through.
    const Row rows[] = {
        {0, 1, 1, 1, 4, "glProgramUniform1fv(7, 3, 1, ", "", ""},
        {0, 2, 1, 1, 8, "glProgramUniform2fv(7, 3, 1, ", "", ""},
        {0, 3, 1, 1, 12, "glProgramUniform3fv(7, 3, 1, ", "", ""},
        {0, 4, 1, 2, 32, "glProgramUniform4fv(7, 3, 2, ", "", ""},
        {0, 4, 1, 1, 20, "glProgramUniform4fv(7, 3, 1, ", "with 5 elements whereas only 4 were expected. The excess data", ""},
        {0, 4, 1, 2, 16, "", "", "with 4 elements whereas 8 were expected. Could not set uniform."},
        {0, 2, 2, 1, 16, "glProgramUniformMatrix2fv(7, 3, 1, 0, ", "", ""},
        {0, 3, 2, 1, 24, "glProgramUniformMatrix2x3fv(7, 3, 1, 0, ", "", ""},
        {0, 4, 2, 1, 32, "glProgramUniformMatrix2x4fv(7, 3, 1, 0, ", "", ""},
        {0, 2, 3, 1, 24, "glProgramUniformMatrix3x2fv(7, 3, 1, 0, ", "", ""},
        {0, 3, 3, 3, 108, "glProgramUniformMatrix3fv(7, 3, 3, 0, ", "", ""},
        {0, 4, 3, 1, 48, "glProgramUniformMatrix3x4fv(7, 3, 1, 0, ", "", ""},
        {0, 2, 4, 1, 32, "glProgramUniformMatrix4x2fv(7, 3, 1, 0, ", "", ""},
        {0, 3, 4, 1, 48, "glProgramUniformMatrix4x3fv(7, 3, 1, 0, ", "", ""},
        {0, 4, 4, 1, 64, "glProgramUniformMatrix4fv(7, 3, 1, 0, ", "", ""},
        {1, 1, 1, 4, 16, "glProgramUniform1iv(7, 3, 4, ", "", ""},
        {1, 3, 1, 1, 12, "glProgramUniform3iv(7, 3, 1, ", "", ""},
        {2, 2, 1, 1, 8, "glProgramUniform2uiv(7, 3, 1, ", "", ""},
        {9, 4, 1, 1, 16, "glProgramUniform4uiv(7, 3, 1, ", "", ""},
        // Shapes without a table entry: the empty entries, and rows or
        // columns that would index past the table.
        {0, 1, 2, 1, 64, "", noSetter, ""},
        {0, 1, 3, 1, 64, "", noSetter, ""},
        {0, 1, 4, 1, 64, "", noSetter, ""},
        {0, 0, 1, 1, 64, "", noSetter, ""},
        {0, 5, 1, 1, 64, "", noSetter, ""},
        {0, 4, 5, 1, 128, "", noSetter, ""},
        {0, 4, 0, 1, 64, "", noSetter, ""},
        {0, -3, -3, 1, 64, "", noSetter, ""},
        {1, 2, 2, 1, 64, "", noSetter, ""},
        {2, 4, 4, 1, 64, "", noSetter, ""},
        {0, 4, 1, 0, 64, "", noSetter, ""},
    };
    // 32 floats are 128 bytes, as much as the largest row claims to have, so no row's byte count
    // runs past this array.
    const float values[32] = {};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.type << " " << row.rows << "x" << row.columns << "[" << row.arraySize << "] " << row.bytes);
        fake.ClearCalls();
        LogCapture log;
        ComputeShaderParam param;
        param.type = row.type;
        // For a uniform outside any block the offset is its location, the 3 in every expected
        // call. The 7 before it is the program.
        param.offset = 3;
        param.arraySize = row.arraySize;
        param.rowCount = row.rows;
        param.colCount = row.columns;
        const bool sent = SetComputeUniformGLES(api, 7, param, row.bytes, values);
        EXPECT_EQ(sent, row.call[0] != '\0');
        if (row.call[0] != '\0')
        {
            // A fatal check, because the next line indexes the first call and an empty list would
            // crash the test.
            ASSERT_EQ(fake.Calls().size(), 1u);
            EXPECT_EQ(fake.Calls()[0].substr(0, std::strlen(row.call)), row.call);
        }
        else
            EXPECT_TRUE(fake.Calls().empty());
        const std::vector<std::string> warnings = log.Messages(LogType_Warning);
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        EXPECT_EQ(warnings.size(), row.warning[0] != '\0' ? 1u : 0u);
        EXPECT_EQ(errors.size(), row.error[0] != '\0' ? 1u : 0u);
        // The size checks above are not fatal, so the list may be empty or hold an unexpected
        // message here. Both conditions are needed before reading entry 0.
        if (!warnings.empty() && row.warning[0] != '\0')
        {
            EXPECT_NE(warnings[0].find(row.warning), std::string::npos) << warnings[0];
        }
        if (!errors.empty() && row.error[0] != '\0')
        {
            // The error is compared in full, while the warning above is only searched for a part
            // of its text.
            EXPECT_EQ(errors[0], std::string("ComputeShader: Trying to set uniform ") + row.error);
        }
    }
    // The setter table is asked by index. One below the start and one past the end must both give
    // null instead of a stray pointer.
    EXPECT_EQ(GetComputeUniformSetterGLES(-1), nullptr);
    EXPECT_EQ(GetComputeUniformSetterGLES(kComputeUniformSetterCountGLES), nullptr);
}

TEST(ComputeCountersGLES, CountersLieInsideTheCounterBuffers)
{
    struct Row
    {
        int binding, offset;
        bool valid;
    };
    // An atomic counter takes 4 bytes, so in a 1024-byte buffer 1020 is the last offset that fits
    // and 1021 is refused. The offset 0x7FFFFFFF is there because adding 4 to it would overflow a
    // signed int, so a range check must not rely on that sum.
    const Row rows[] = {{0, 0, true},     {7, 1020, true},  {3, 512, true}, {8, 0, false},          {-1, 0, false},
                        {0, 1021, false}, {0, 1024, false}, {0, -4, false}, {0x7FFFFFFF, 0, false}, {0, 0x7FFFFFFF, false}};
    for (const Row& row : rows)
        EXPECT_EQ(IsValidComputeCounterGLES(row.binding, row.offset), row.valid) << row.binding << ", " << row.offset;
}

// Reflections and kernels hold names as indices. The name table must be set up before the first
// call, which the fixture's SetUp does.
int32_t Name(const char* text) { return Corvex::PropertyNameToIndex(text); }

// Builds by hand the reflection of a program with one loose uniform, one block, two textures, one
// buffer with a counter and one image. The kernel and both shared lists start empty, and each test
// fills in what was stored before resolving.
class ComputeKernelGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        Corvex::InitializePropertyNames();
        // In order: name, type, location, array size, rows and columns. So this is an array of two
        // four-component float vectors at location 5.
        reflection.looseUniforms.push_back({Name("_Scale"), 0, 5, 2, 4, 1});
        ComputeReflectionGLES::Block& block = reflection.blocks.emplace_back();
        block.name = Name("Params");
        block.byteSize = 32;
        block.binding = 3;
        block.members.push_back({Name("_Offset"), 1, 16, 1, 1, 1});
        reflection.textures.push_back({Name("_Source"), 0, -1, 0});
        reflection.textures.push_back({Name("_Noise"), 1, -1, 0});
        // Bound at 2, with its counter at binding 4 and offset 8. The textures and images around
        // it carry -1 as the counter binding, which means they have none.
        reflection.buffers.push_back({Name("Data"), 2, 4, 8});
        reflection.images.push_back({Name("_Result"), 6, -1, 0});
    }
    ComputeReflectionGLES reflection;
    ComputeShaderKernel kernel;
    dynamic_array<ComputeShaderCB> constantBuffers{kMemShader};
    dynamic_array<ComputeShaderParam> loose{kMemShader};
};

TEST_F(ComputeKernelGLES, UnresolvedKernelsTakeTheProgramsBindings)
{
    // Entries the reflection does not know. They must be gone afterwards, since an unresolved
    // kernel takes its lists from the program.
    kernel.textures.push_back({Name("_Stale"), -1, 9, {}});
    kernel.cbs.push_back({Name("Stale"), -1, 1, {}});
    ResolveComputeKernelGLES(reflection, kernel, constantBuffers, loose, false);

    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0].name, Name("_Scale"));
    EXPECT_EQ(loose[0].offset, 5) << "a loose uniform's location";
    EXPECT_EQ(loose[0].arraySize, 2);
    ASSERT_EQ(constantBuffers.size(), 1u);
    EXPECT_EQ(constantBuffers[0].byteSize, 32);
    ASSERT_EQ(constantBuffers[0].params.size(), 1u);
    EXPECT_EQ(constantBuffers[0].params[0].offset, 16);
    ASSERT_EQ(kernel.cbs.size(), 1u);
    EXPECT_EQ(kernel.cbs[0].name, Name("Params"));
    EXPECT_EQ(kernel.cbs[0].bindPoint, 3);

    ASSERT_EQ(kernel.textures.size(), 2u) << "the stored list is replaced";
    EXPECT_EQ(kernel.textures[1].name, Name("_Noise"));
    EXPECT_EQ(kernel.textures[1].bindPoint, 1);
    // One sampler entry is made for each texture, so the two lists stay in step.
    ASSERT_EQ(kernel.builtinSamplers.size(), 2u);
    EXPECT_EQ(kernel.builtinSamplers[0].sampler, 4) << "no sampler object";
    ASSERT_EQ(kernel.inBuffers.size(), 1u);
    EXPECT_EQ(kernel.inBuffers[0].bindPoint, 2);
    EXPECT_EQ(kernel.inBuffers[0].counter.bindpoint, 4);
    EXPECT_EQ(kernel.inBuffers[0].counter.offset, 8);
    // The image lands among the outputs, while the storage buffer was put among the inputs.
    ASSERT_EQ(kernel.outBuffers.size(), 1u);
    EXPECT_EQ(kernel.outBuffers[0].name, Name("_Result"));
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 6);

    // A second kernel of the variant finds the buffer and keeps its layout.
    ComputeShaderKernel second;
    // Moved away from the reflection's 16, so that a second resolve writing the layout again would
    // show up as 16 below.
    constantBuffers[0].params[0].offset = 20;
    ResolveComputeKernelGLES(reflection, second, constantBuffers, loose, false);
    ASSERT_EQ(constantBuffers.size(), 1u);
    EXPECT_EQ(constantBuffers[0].params[0].offset, 20);
    // Loose uniforms are added for each kernel without looking for the name, unlike constant
    // buffers, so _Scale is now listed twice.
    EXPECT_EQ(loose.size(), 2u);
}

TEST_F(ComputeKernelGLES, ResolvedKernelsKeepTheirListsAndTakeTheLinkersPlaces)
{
    kernel.textures.push_back({Name("_Gone"), -1, 0, {}});
    kernel.textures.push_back({Name("_Noise"), -1, 0, {}});
    // Samplers pair with textures by position: 2 belongs to _Gone and 1 to _Noise. Removing a
    // texture without its sampler would hand _Noise the wrong one.
    kernel.builtinSamplers.push_back({2, 0});
    kernel.builtinSamplers.push_back({1, 0});
    // The stored counter {1, 4} differs from the reflection's {4, 8}, which shows that the
    // program's place replaces the stored one. Outputs are looked up among both buffers and
    // images.
    kernel.outBuffers.push_back({Name("Data"), -1, 0, {1, 4}});
    kernel.outBuffers.push_back({Name("_Result"), -1, 0, {}});
    ResolveComputeKernelGLES(reflection, kernel, constantBuffers, loose, true);

    ASSERT_EQ(kernel.textures.size(), 1u) << "a texture the program lacks leaves with its sampler";
    EXPECT_EQ(kernel.textures[0].name, Name("_Noise"));
    EXPECT_EQ(kernel.textures[0].bindPoint, 1);
    ASSERT_EQ(kernel.builtinSamplers.size(), 1u);
    EXPECT_EQ(kernel.builtinSamplers[0].sampler, 1);
    EXPECT_EQ(kernel.builtinSamplers[0].bindPoint, 1);
    // The reflection does have Data, but it is already listed as an output. _Source is likewise
    // left out of the textures.
    EXPECT_TRUE(kernel.inBuffers.empty()) << "nothing is added to resolved lists";
    ASSERT_EQ(kernel.outBuffers.size(), 2u);
    EXPECT_EQ(kernel.outBuffers[0].bindPoint, 2);
    EXPECT_EQ(kernel.outBuffers[0].counter.bindpoint, 4);
    EXPECT_EQ(kernel.outBuffers[0].counter.offset, 8);
    EXPECT_EQ(kernel.outBuffers[1].bindPoint, 6);
}

// The device on the recording GL.
class ComputeDeviceGLES : public FakeDeviceGLESTest
{
protected:
    // Creates a device with compute support, a small program and a buffer of 16 four-byte
    // elements, never written by a shader.
    void SetUp() override
    {
        FakeDeviceGLESTest::SetUp();
        // Limits the device is to find must be in the fake before CreateDevice, which reads the
        // capabilities.
        fake.integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 16;
        fake.integers[GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS] = 8;
        // A fatal failure inside a helper returns only from that helper. This wrapper ends SetUp
        // too, so the lines below do not use a null device.
        ASSERT_NO_FATAL_FAILURE(CreateDevice());
        ASSERT_TRUE(device->GetCapsGLES().hasCompute);
        device->CreateComputeProgram(&program, reinterpret_cast<const uint8_t*>(kKernel), std::strlen(kKernel));
        ASSERT_TRUE(program.IsValid());
        device->CreateComputeBuffer(kBuffer, 16, 4, 0);
        // Drops the calls made by the setup, so tests count from zero.
        fake.ClearCalls();
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp failed, so there may be no device. The program is
        // destroyed before the base class cleans up.
        if (device != nullptr)
            device->DestroyComputeProgram(program);
        FakeDeviceGLESTest::TearDown();
    }
    // A dispatch that writes the buffer at binding 0.
    void DispatchWriting(ComputeBufferID buffer, uint64_t counter = uint64_t(-1) >> 32)
    {
        const ComputeBufferID buffers[1] = {buffer};
        const TextureID textures[1] = {0};
        const uint32_t dimensions[1] = {2};
        const int slots[1] = {0};
        // The low half holds the counter's binding and the high half its offset. The default,
        // uint64_t(-1) >> 32, is 0xFFFFFFFF: binding -1 and offset 0, so no counter.
        const uint64_t pairs[1] = {counter};
        device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, buffers, textures,
                                       dimensions, slots, pairs);
        device->DispatchComputeProgram(program, 1, 1, 1);
    }
    size_t IndexOfPrefix(const std::string& prefix) const
    {
        const std::vector<std::string>& calls = fake.Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].rfind(prefix, 0) == 0)
                return i;
        // With no match the result lies past every call, so a missing barrier compares as the
        // latest and fails the EXPECT_LT order checks.
        return calls.size();
    }

    static constexpr const char* kKernel = "#version 430\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    static constexpr ComputeBufferID kBuffer = 7;
    ComputeProgramHandle program;
};

TEST_F(ComputeDeviceGLES, ADrawReadingWhatADispatchWroteWaitsOnce)
{
    DispatchWriting(kBuffer);
    EXPECT_EQ(fake.CountOf("glMemoryBarrier"), 0u) << "nothing was written before the dispatch";
    EXPECT_EQ(fake.CountOf("glDispatchCompute"), 1u);

    fake.ClearCalls();
    // Binding the buffer for reading records what is owed for the dispatch's write. The barrier
    // itself is sent by the draw.
    device->SetComputeBufferGLES(0, kBuffer, -1, 0);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(fake.CallsOf("glMemoryBarrier"), std::vector<std::string>{"glMemoryBarrier(0x2000)"});
    EXPECT_LT(IndexOfPrefix("glMemoryBarrier"), IndexOfPrefix("glDrawArrays"));

    fake.ClearCalls();
    // Bound again on purpose, so the same write is owed a second time and the tracker has to see
    // that it is already covered.
    device->SetComputeBufferGLES(0, kBuffer, -1, 0);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(fake.CountOf("glMemoryBarrier"), 0u) << "the second draw reads what the first already waited for";
    EXPECT_EQ(fake.CountOf("glDrawArrays"), 1u);
}

TEST_F(ComputeDeviceGLES, ReadingBackAfterADispatchWaitsAtOnce)
{
    DispatchWriting(kBuffer);
    fake.ClearCalls();
    // Starts at 1, so the zero checked below must have come from the read-back.
    uint32_t values[16] = {1};
    device->GetComputeBufferData(kBuffer, values, sizeof(values));
    // Mapping is no draw or dispatch, so nothing would flush an owed bit in time. The barrier is
    // sent right here, ahead of the map.
    EXPECT_EQ(fake.CallsOf("glMemoryBarrier"), std::vector<std::string>{"glMemoryBarrier(0x200)"});
    EXPECT_LT(IndexOfPrefix("glMemoryBarrier"), IndexOfPrefix("glMapNamedBufferRange"));
    EXPECT_EQ(values[0], 0u) << "a new buffer reads back as zeros";

    fake.ClearCalls();
    device->GetComputeBufferData(kBuffer, values, sizeof(values));
    EXPECT_EQ(fake.CountOf("glMemoryBarrier"), 0u);
    EXPECT_EQ(fake.CountOf("glMapNamedBufferRange"), 1u);
}

TEST_F(ComputeDeviceGLES, NewDataWaitsForShaderWritesOrTakesAnotherBuffer)
{
    const uint32_t values[16] = {5};
    // Lets enough frames pass that no earlier use of the buffer stands in the way of rewriting it
    // in place.
    for (uint32_t frame = 0; frame < kDataBufferInUseFrames; ++frame)
        device->EndFrame();
    DispatchWriting(kBuffer);
    fake.ClearCalls();
    device->SetComputeBufferData(kBuffer, values, sizeof(values));
    EXPECT_EQ(fake.CallsOf("glMemoryBarrier"), std::vector<std::string>{"glMemoryBarrier(0x200)"})
        << "written, not read: rewritten in place";
    EXPECT_EQ(fake.CountOf("glCreateBuffers"), 0u);

    // Read by a dispatch this frame: the GPU may still use it, so the data
    // goes into another buffer and nothing waits.
    const ComputeBufferID buffers[1] = {kBuffer};
    const int slots[1] = {0};
    const uint64_t pairs[1] = {uint64_t(-1) >> 32};
    // The buffer is passed in the list of inputs this time, and the list of outputs is empty.
    device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 1, buffers, slots, pairs, 0, nullptr, nullptr, nullptr,
                                   nullptr, nullptr);
    device->DispatchComputeProgram(program, 1, 1, 1);
    fake.ClearCalls();
    device->SetComputeBufferData(kBuffer, values, sizeof(values));
    EXPECT_EQ(fake.CountOf("glMemoryBarrier"), 0u);
    EXPECT_EQ(fake.CountOf("glCreateBuffers"), 1u);
}

TEST_F(ComputeDeviceGLES, CountsAreCopiedAfterTheWritesThatMadeThem)
{
    constexpr ComputeBufferID kDestination = 9;
    device->CreateComputeBuffer(kDestination, 2, 4, 0);
    device->CopyComputeBufferCount(kBuffer, kDestination, 4);
    fake.ClearCalls();
    // Gives the buffer a counter at binding 3, offset 16. This is where the copy has to read from.
    DispatchWriting(kBuffer, uint64_t(3) | uint64_t(16) << 32);
    device->CopyComputeBufferCount(kBuffer, kDestination, 4);
    // The destination has 2 * 4 = 8 bytes. A 4-byte count at offset 4 ends at 8 and fits; at
    // offset 5 it would end at 9 and is refused.
    device->CopyComputeBufferCount(kBuffer, kDestination, 5);
    device->CopyComputeBufferCount(kBuffer, 99, 0);
    // 0x200 is the GL bit for buffer updates and copies, 0x1000 the one for atomic counters. The
    // calls that are refused add no barriers.
    EXPECT_EQ(fake.CallsOf("glMemoryBarrier"), (std::vector<std::string>{"glMemoryBarrier(0x200)", "glMemoryBarrier(0x1000)"}));
    const std::vector<std::string> copies = fake.CallsOf("glCopyBufferSubData");
    ASSERT_EQ(copies.size(), 1u) << "no counter before the dispatch; none past the destination's end; no destination";
    // Read offset 16, write offset 4, size 4.
    EXPECT_NE(copies[0].find(", 16, 4, 4)"), std::string::npos) << copies[0];
    EXPECT_LT(IndexOfPrefix("glMemoryBarrier"), IndexOfPrefix("glCopyBufferSubData"));
}

TEST_F(ComputeDeviceGLES, IndirectDrawsWaitForArgumentsADispatchWrote)
{
    // Four 4-byte elements are the 16 bytes that glDrawArraysIndirect reads as its arguments.
    device->CreateComputeBuffer(8, 4, 4, kComputeBufferIndirectArgs);
    DispatchWriting(8);
    fake.ClearCalls();
    device->DrawNullGeometryIndirect(kPrimitiveTriangles, 8, 0);
    // The GPU fetches the arguments as a command, so the wait uses the command bit 0x40 and not
    // the storage bit 0x2000.
    EXPECT_EQ(fake.CallsOf("glMemoryBarrier"), std::vector<std::string>{"glMemoryBarrier(0x40)"});
    EXPECT_EQ(CountPrefix(fake, "glDrawArraysIndirect(0x0004, "), 1u);
    fake.ClearCalls();
    device->DrawNullGeometryIndirect(kPrimitiveTriangles, 99, 0);
    EXPECT_TRUE(fake.Calls().empty()) << "no record, no draw";
}

TEST_F(ComputeDeviceGLES, CountersFromAssetDataStayInsideTheCounterBuffers)
{
    struct Row
    {
        int binding, offset;
        bool bound;
    };
    const Row rows[] = {{1, 1020, true}, {8, 0, false}, {0, 1021, false}, {200, 4, false}, {0, 1 << 30, false}, {-1, 0, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.binding << ", " << row.offset);
        fake.ClearCalls();
        LogCapture log;
        // The casts through uint32_t matter for negative values. Widening -1 directly would set
        // all 64 bits and overwrite the offset in the high half.
        DispatchWriting(kBuffer, uint64_t(uint32_t(row.binding)) | uint64_t(uint32_t(row.offset)) << 32);
        EXPECT_EQ(CountPrefix(fake, "glBindBufferBase(0x92C0, 1, "), row.bound ? 1u : 0u);
        // The target without an index also catches a refused counter that was bound at some other
        // slot.
        EXPECT_EQ(CountPrefix(fake, "glBindBufferBase(0x92C0, "), row.bound ? 1u : 0u);
        const bool warned = !log.Messages(LogType_Warning).empty();
        EXPECT_EQ(warned, !row.bound && row.binding >= 0) << "a negative binding means no counter";
    }
    // Counter buffers are made when a valid counter first needs them. Slot 0 was named by refused
    // rows alone, so it must still be empty.
    EXPECT_NE(device->GetCounterBuffer(1), nullptr);
    for (int slot : {0, 2, 7})
        EXPECT_EQ(device->GetCounterBuffer(slot), nullptr) << slot;
}

TEST_F(ComputeDeviceGLES, RandomWriteTexturesWithoutAnImageFormatAreNeverBound)
{
    TextureID writeTexture; // allocated: a fixed number may be another test's texture by now
    device->AllocTextureID(&writeTexture);
    // Gives the ID a texture record that has no format yet. The draws then find a texture but no
    // image format to bind it with.
    device->GetOrCreateTextureGLES(writeTexture, kTexDim2D);
    device->SetRandomWriteTargetTexture(1, writeTexture);
    EXPECT_TRUE(device->HasRandomWriteTargets());
    LogCapture log;
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>(2, "Bad render texture format for random writes: Not supported as GL image unit format."));
    EXPECT_EQ(fake.CountOf("glBindImageTexture"), 0u);
    EXPECT_EQ(fake.CountOf("glDrawArrays"), 2u);
    // Emptied before the texture is deleted, so no slot keeps naming it.
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasRandomWriteTargets());
    device->DeleteTexture(writeTexture);
}

TEST_F(ComputeDeviceGLES, RandomWriteBuffersAreBoundForEveryDraw)
{
    device->SetRandomWriteTargetBuffer(2, kBuffer);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(fake.CountOf("glBindBufferBase"), 1u) << "the cache keeps the binding; the device asks every draw";
    EXPECT_EQ(CountPrefix(fake, "glBindBufferBase(0x90D2, 2, "), 1u);
    // The first draw wrote the buffer; the second reads it after a barrier.
    EXPECT_EQ(fake.CallsOf("glMemoryBarrier"), std::vector<std::string>{"glMemoryBarrier(0x2000)"});
}

TEST_F(ComputeDeviceGLES, ProgramsReportCompileAndLinkFailures)
{
    ComputeProgramHandle failed;
    // nextName is the name the fake hands out next, so the result is planted under the name the
    // coming shader will get.
    fake.shaders[fake.nextName].compileStatus = 0;
    fake.shaders[fake.nextName].log = "0:1: syntax error";
    {
        ConsoleCapture console;
        device->CreateComputeProgram(&failed, reinterpret_cast<const uint8_t*>("bad"), 3);
        EXPECT_NE(console.Finish().find("0:1: syntax error"), std::string::npos);
    }
    EXPECT_FALSE(failed.IsValid()) << "a failed compile gives no handle";
    // The shader object is released on failure, and no program is ever created for it.
    EXPECT_EQ(fake.CountOf("glDeleteShader"), 1u);
    EXPECT_EQ(fake.CountOf("glCreateProgram"), 0u);

    fake.ClearCalls();
    // The shader takes nextName and the program the name after it, hence the + 1. Compilation
    // succeeds this time and linking fails.
    fake.programs[fake.nextName + 1].linkStatus = 0;
    LogCapture log;
    device->CreateComputeProgram(&failed, reinterpret_cast<const uint8_t*>(kKernel), std::strlen(kKernel));
    ASSERT_TRUE(failed.IsValid()) << "a failed link still gives a handle";
    // The handle owns an object that holds a marker in place of a program name. Later calls
    // compare against it to know that there is nothing to run.
    EXPECT_EQ(*static_cast<const GLuint*>(failed.object), kGLUnknown);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "ERROR: Unable to link compute shader!");
    EXPECT_EQ(fake.CountOf("glDeleteProgram"), 1u);

    fake.ClearCalls();
    device->DispatchComputeProgram(failed, 1, 1, 1);
    const float value[4] = {};
    device->SetComputeUniform(failed, ComputeShaderParam{-1, 0, 0, 1, 4, 1}, sizeof(value), value);
    EXPECT_TRUE(fake.Calls().empty()) << "nothing is sent for a program that did not link";
    // The handle of a failed link still has to be destroyed, and is reset by it.
    device->DestroyComputeProgram(failed);
    EXPECT_FALSE(failed.IsValid());
}

TEST_F(ComputeDeviceGLES, ConstantBuffersUploadTheDirtyBlocksTheyBind)
{
    const uint32_t sizes[3] = {16, 16, 32};
    const uint32_t offsets[3] = {0, 16, 32};
    ConstantBufferHandle handles[3];
    device->CreateComputeConstantBuffers(3, sizes, handles);
    for (const ConstantBufferHandle& handle : handles)
        ASSERT_TRUE(handle.IsValid());
    uint8_t data[64] = {};
    const int bindPoints[3] = {0, -1, 2};
    fake.ClearCalls();
    // 0x6 marks blocks 1 and 2 as dirty. Block 1 has bind point -1, so it is neither bound nor
    // uploaded. Block 0 is clean but is still bound, which gives two binds and one upload.
    device->UpdateComputeConstantBuffers(3, handles, 0x6, sizeof(data), data, sizes, offsets, bindPoints);
    EXPECT_EQ(fake.CountOf("glNamedBufferData") + fake.CountOf("glNamedBufferSubData"), 1u) << "only block 2 is dirty and bound";
    EXPECT_EQ(CountPrefix(fake, "glBindBufferBase(0x8A11, 0, "), 1u);
    EXPECT_EQ(CountPrefix(fake, "glBindBufferBase(0x8A11, 2, "), 1u);
    EXPECT_EQ(CountPrefix(fake, "glBindBufferBase(0x8A11, "), 2u);

    // A block whose bytes lie past the data is bound but never read.
    fake.ClearCalls();
    // All three are dirty, but just 40 bytes are given. Block 2 covers bytes 32 to 64 and is
    // skipped, block 1 is not bound, and block 0 covers bytes 0 to 16 and is uploaded.
    device->UpdateComputeConstantBuffers(3, handles, 0x7, 40, data, sizes, offsets, bindPoints);
    EXPECT_EQ(fake.CountOf("glNamedBufferData") + fake.CountOf("glNamedBufferSubData"), 1u) << "block 0 only";
    device->DestroyComputeConstantBuffers(3, handles);
    for (const ConstantBufferHandle& handle : handles)
        EXPECT_FALSE(handle.IsValid());
}
} // namespace

// Direct3D 11 programs and constant buffers on lavapipe: the five stages
// made from sub-program texts with their debug names, the refusals and their
// messages, the profiles by feature level, applying parameters into the
// shared constant buffers, and the buffers' uploads and binds read back as
// pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11ReadBack.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
using D3D11ShaderTest = D3D11DeviceOnLavapipeTest;

// The colour is cb1[0] + cb0[1]: two buffers at two slots.
constexpr char kTwoBufferPixel[] = "ps_4_0\n"
                                   "output SV_Target 0 TARGET float o0 xyzw\n"
                                   "dcl_constantbuffer cb0[2], immediateIndexed\n"
                                   "dcl_constantbuffer cb1[1], immediateIndexed\n"
                                   "dcl_output o0.xyzw\n"
                                   "add o0.xyzw, cb1[0].xyzw, cb0[1].xyzw\n"
                                   "ret\n";
// Passes its single POSITION input straight through. That one-element input list is what the
// signature test compares with other vertex programs.
constexpr char kPositionVertex[] = "vs_4_0\n"
                                   "input POSITION 0 NONE float v0 xyzw\n"
                                   "output SV_Position 0 POSITION float o0 xyzw\n"
                                   "dcl_input v0.xyzw\n"
                                   "dcl_output_siv o0.xyzw, position\n"
                                   "mov o0.xyzw, v0.xyzw\n"
                                   "ret\n";

// The text with its profile replaced (the stage letter kept).
std::string WithProfile(const std::string& text, const char* profile)
{
    // Keeps the first character and everything from the first space on. "vs_4_0 rest" with
    // "s_4_0_level_9_3" becomes "vs_4_0_level_9_3 rest". The text must contain a space, since
    // substr throws when given npos.
    const size_t separator = text.find(' ');
    return text.substr(0, 1) + profile + text.substr(separator);
}

} // namespace

TEST_F(D3D11ShaderTest, EachStageMakesItsShaderNamedByTheTextLength)
{
    // One row per stage. Each creator must yield the stage and the debug name prefix beside it,
    // and the source's profile digit decides the expected profile kind.
    const struct
    {
        GpuProgramCreatorFunc creator;
        ShaderType stage;
        std::string source;
        const char* prefix;
    } rows[] = {
        {&CreateD3D11VertexProgram, kShaderVertex, kPositionVertex, "VS-"},
        {&CreateD3D11PixelProgram, kShaderFragment, kTwoBufferPixel, "PS-"},
        {&CreateD3D11GeometryProgram, kShaderGeometry, "gs_4_0\nret\n", "GS-"},
        {&CreateD3D11HullProgram, kShaderHull, "hs_5_0\nret\n", "HS-"},
        {&CreateD3D11DomainProgram, kShaderDomain, "ds_5_0\nret\n", "DS-"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.prefix);
        // Filler between the pairs counts in the length, not in the bytes.
        std::string text = EncodedD3D11Program(row.source);
        // Pads to exactly 1234 characters, the number expected in the debug name; a 900 character
        // text gets 334 spaces. The text may not be longer already, as the unsigned subtraction
        // would wrap and append would throw.
        text.append(1234 - text.size(), ' ');
        CreateGpuProgramOutput output;
        ConsoleCapture console;
        D3D11ProgramPtr program(row.creator(kGpuProgramSourceUnknown, VelkaStr(text.c_str()), 0, output));
        // A successful creation prints nothing.
        EXPECT_EQ(console.Finish(), "");
        ASSERT_NE(program, nullptr);
        D3D11Shader* shader = AsD3D11Shader(program);
        EXPECT_EQ(shader->GetStage(), row.stage);
        EXPECT_TRUE(shader->IsSupported());
        // Index 3 is the major version digit: "vs_4_0" has '4' there and expects kind 4, "hs_5_0"
        // has '5' and expects kind 6.
        EXPECT_EQ(shader->GetProfileKind(), row.source[3] == '5' ? 6 : 4);
        EXPECT_EQ(D3D11DebugName(shader->GetShader()), std::string(row.prefix) + "1234");
        // Only the vertex stage carries an input signature; for the other four the pointer must be
        // null.
        EXPECT_EQ(shader->GetInputSignature() != nullptr, row.stage == kShaderVertex);
    }
}

TEST_F(D3D11ShaderTest, ARefusedTextGivesAFailedProgramAndItsStagesMessage)
{
    std::string vertex = EncodedD3D11Program(kPositionVertex);
    // One letter of the checksum changed: the container no longer matches it.
    const size_t checksumLetter = vertex.find(' ', 7) + 1 + 8;
    // Picks a letter that surely differs from the one in place: 'a' becomes 'b', anything else
    // becomes 'a'. Writing a fixed letter could leave the text unchanged.
    vertex[checksumLetter] = vertex[checksumLetter] == 'a' ? 'b' : 'a';
    const std::string pixelAsVertex = EncodedD3D11Program(kTwoBufferPixel);
    const std::string geometry = WithProfile(EncodedD3D11Program("gs_4_0\nret\n"), "s_4_0");
    // Two message forms are expected. The first three rows carry an error code in brackets; the
    // geometry text given to the hull stage and the empty text have none. In each case the whole
    // refused text is repeated, followed by a newline.
    const struct
    {
        ShaderType stage;
        std::string text;
        std::string message;
    } rows[] = {
        {kShaderVertex, vertex, "D3D shader create error for shader [0x80070057] " + vertex + "\n"},
        // A pixel program's bytecode is refused by the vertex stage.
        {kShaderVertex, pixelAsVertex, "D3D shader create error for shader [0x80070057] " + pixelAsVertex + "\n"},
        {kShaderFragment, "pgarbage", "D3D shader create error for shader [0x80070057] pgarbage\n"},
        {kShaderHull, geometry, "D3D shader create error for shader " + geometry + "\n"},
        {kShaderDomain, "", "D3D shader create error for shader \n"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.message);
        ConsoleCapture console;
        D3D11ProgramPtr program(CreateD3D11Shader(row.stage, row.text.c_str()));
        EXPECT_EQ(console.Finish(), row.message);
        // A refusal still returns an object, so callers test IsSupported() and not the pointer.
        // The shader inside it is null.
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(AsD3D11Shader(program)->GetShader(), nullptr);
    }
}

// Uses no fixture because each row needs its own device, created with a different feature level
// option.
TEST(D3D11ShaderProfiles, TheLevel9ProfilesAreKnownOnlyOnLevel9Devices)
{
    const std::string text = WithProfile(EncodedD3D11Program(kPositionVertex), "s_4_0_level_9_3");
    const struct
    {
        const char* option;
        bool supported;
        int kind;
    } rows[] = {{"-force-feature-level-9-3", true, 2}, {"-force-feature-level-10-0", false, 4}}; // "s_4_0" matches first
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.option);
        // Modules and arguments are put in place before the device is created, and the arguments
        // are emptied at the end of the pass so that no option reaches the next row.
        InstallD3D11DeviceModules();
        SetD3DTestArguments({row.option});
        GfxDeviceD3D11* device = nullptr;
        {
            // This capture lives in its own scope and ends before the next one starts. Creation
            // messages therefore stay out of the shader's messages and are shown only if no device
            // came back.
            ConsoleCapture creation;
            device = CreateGfxDeviceD3D11Object();
            ASSERT_NE(device, nullptr) << creation.Finish();
        }
        ConsoleCapture console;
        D3D11ProgramPtr program(CreateD3D11Shader(kShaderVertex, text.c_str()));
        const std::string messages = console.Finish();
        EXPECT_EQ(program->IsSupported(), row.supported) << messages;
        EXPECT_EQ(AsD3D11Shader(program)->GetProfileKind(), row.kind);
        // The program goes before the device that made its shader. Left to its destructor, it
        // would be released at the end of the pass, after the device is gone.
        program.reset();
        VELKA_DELETE(device, kMemGfxDevice);
        SetD3DTestArguments({});
    }
}

TEST_F(D3D11ShaderTest, ByteIdenticalInputSignaturesShareOneRecord)
{
    // Records may already exist when the test starts, so the check at the end uses the difference
    // from this count.
    const size_t before = GetD3D11InputSignatureCount();
    // The same inputs, other instructions.
    const std::string other = std::string(kPositionVertex)
                                  .replace(std::string(kPositionVertex).find("mov o0.xyzw, v0.xyzw"), 20, "add o0.xyzw, v0.xyzw, v0.xyzw");
    // The 20 in the replacement above is the length of the mov instruction without its newline, so
    // the line structure stays intact. Programs a and b then differ in their instructions alone.
    D3D11ProgramPtr a(CreateD3D11Shader(kShaderVertex, EncodedD3D11Program(kPositionVertex).c_str()));
    D3D11ProgramPtr b(CreateD3D11Shader(kShaderVertex, EncodedD3D11Program(other).c_str()));
    D3D11ProgramPtr c(CreateD3D11Shader(kShaderVertex, EncodedD3D11Program(kD3D11FullScreenVertex).c_str()));
    ASSERT_TRUE(a->IsSupported() && b->IsSupported() && c->IsSupported());
    EXPECT_EQ(AsD3D11Shader(a)->GetInputSignature(), AsD3D11Shader(b)->GetInputSignature());
    EXPECT_NE(AsD3D11Shader(a)->GetInputSignature(), AsD3D11Shader(c)->GetInputSignature());
    // Three programs add two records: a and b share one, c brings its own.
    EXPECT_EQ(GetD3D11InputSignatureCount(), before + 2);
}

TEST_F(D3D11ShaderTest, ApplyWritesValuesIntoTheSharedBuffersAtTheirSlots)
{
    D3D11ConstantBufferSet& set = m_Device->GetConstantBuffers();
    // A buffer is identified by name and size together. Of these three registrations the second
    // finds the first one's record, while 128 makes a new one, giving index 0 for 112 bytes and
    // index 1 for 128.
    m_Device->RegisterConstantBuffer(501, 112);
    m_Device->RegisterConstantBuffer(501, 112); // a second program with the same buffer
    m_Device->RegisterConstantBuffer(501, 128); // the same name, another size
    ASSERT_EQ(set.GetCount(), 2);
    EXPECT_EQ(D3D11DebugName(set.Get(0).buffer), "ConstantBuffer-501-112");
    EXPECT_EQ(D3D11DebugName(set.Get(1).buffer), "ConstantBuffer-501-128");

    GpuProgramParameters params;
    // Name 501 at slot 3 with size 112 selects the first record. The 128 byte buffer of the same
    // name must stay unused, which the stageMask check on index 1 confirms.
    const int block = params.AddConstantBuffer(501, 3, 112);
    // The second argument tells float (0) from integer (1), the third is the byte offset in the
    // buffer and the fourth the number of components.
    params.AddVectorParam(601, 0, 0, 4, block, nullptr);  // float4 at 0
    params.AddVectorParam(602, 1, 16, 3, block, nullptr); // int3 at 16
    params.AddMatrixParam("_Custom", 603, 0, 32, 4, 4, block, nullptr);
    params.AddVectorParam(604, 0, 96, 2, block, nullptr); // float2 at 96
    params.AddBufferParam(2, 4, 801, 0, 0, nullptr);
    // The packed values follow the order in which the parameters were added. A vector takes four
    // floats whatever its component count, a matrix is preceded by its element count, and a buffer
    // parameter is a 4 byte ID. The parts start at bytes 0, 16, 32 (count), 36 (matrix), 100 and
    // 116, and end at 120.
    std::vector<uint8_t> packed;
    PutD3D11Floats(packed, {0.25f, 0.5f, 0.75f, 1.0f});
    PutD3D11Floats(packed, {1.9f, -2.7f, 3.2f, 9.0f});
    // The element count that comes before the matrix: 16 floats, 64 bytes. Leaving it out would
    // shift everything after it by four bytes.
    const uint32_t sixteen = 16;
    packed.insert(packed.end(), reinterpret_cast<const uint8_t*>(&sixteen), reinterpret_cast<const uint8_t*>(&sixteen) + 4);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i + 1);
    packed.insert(packed.end(), reinterpret_cast<const uint8_t*>(matrix), reinterpret_cast<const uint8_t*>(matrix) + 64);
    PutD3D11Floats(packed, {5.0f, 6.0f, 7.0f, 8.0f});
    const ComputeBufferID bufferId = 42;
    packed.insert(packed.end(), reinterpret_cast<const uint8_t*>(&bufferId), reinterpret_cast<const uint8_t*>(&bufferId) + 4);

    D3D11ProgramPtr program(CreateD3D11Shader(kShaderGeometry, EncodedD3D11Program("gs_4_0\nret\n").c_str()));
    // The arrays are indexed by stage, and the fourth entry is the geometry stage. The shorter
    // initializer leaves the remaining stages null.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, nullptr, nullptr, program.get()};
    const GpuProgramParameters* paramsOf[kShaderTypeCount] = {nullptr, nullptr, nullptr, &params};
    const uint8_t* buffers[kShaderTypeCount] = {nullptr, nullptr, nullptr, packed.data()};
    m_Device->SetShadersThreadable(programs, paramsOf, buffers);

    const D3D11ConstantBuffer& record = set.Get(0);
    EXPECT_EQ(record.bindSlot[kShaderGeometry], 3);
    // One bit per stage using the buffer. An exact match shows that no other stage was marked.
    EXPECT_EQ(record.stageMask, 1u << kShaderGeometry);
    EXPECT_EQ(set.Get(1).stageMask, 0u);
    float floats[4];
    std::memcpy(floats, record.data, 16);
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    int32_t ints[4];
    std::memcpy(ints, record.data + 16, 16);
    // Truncated toward zero; the fourth word is not the parameter's.
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{1, -2, 3, 0}));
    EXPECT_EQ(std::memcmp(record.data + 32, matrix, 64), 0);
    // Reads the last 16 bytes of the 112 byte buffer. The parameter has two components, so 7 and 8
    // are consumed from the packed values but not stored, and those words stay zero.
    std::memcpy(floats, record.data + 96, 16);
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{5.0f, 6.0f, 0.0f, 0.0f}));
    // The buffer parameter writes nothing into a constant buffer. Its ID is kept per stage at
    // index 4, the second argument of AddBufferParam.
    EXPECT_EQ(m_Device->GetStageComputeBuffer(kShaderGeometry, 4), 42u);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderGeometry));
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));

    // SetShadersThreadable has filled the CPU copy and noted the slot. After this call the buffer
    // must be bound at geometry slot 3 and its record no longer marked as changed.
    m_Device->BeforeDrawCall();
    EXPECT_EQ(set.GetBound(kShaderGeometry, 3), record.buffer);
    EXPECT_FALSE(record.dirty);

    // Another program at the stage without the buffer: the stage stops using it.
    GpuProgramParameters none;
    // The program pointer stays the same; the empty parameter object alone makes the stage let go.
    // The record is a reference into the set, so the checks below see its slot fall to -1 and its
    // mask to 0.
    paramsOf[kShaderGeometry] = &none;
    m_Device->SetShadersThreadable(programs, paramsOf, buffers);
    EXPECT_EQ(record.bindSlot[kShaderGeometry], -1);
    EXPECT_EQ(record.stageMask, 0u);
}

TEST_F(D3D11ShaderTest, BuffersUploadOnlyWhenChangedAndBindOnlyWhenNotInPlace)
{
    D3D11ConstantBufferSet& set = m_Device->GetConstantBuffers();
    // Registers with the set directly, without programs or parameters, so that the counters below
    // reflect only the calls made here.
    set.Register(700, 32);
    ASSERT_EQ(set.GetCount(), 1);
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    // Used by the vertex stage at slot 2 and the pixel stage at slot 5.
    EXPECT_EQ(set.FindAndSetSlot(700, kShaderVertex, 2, 32), 0);
    // The result is the record's index, or -1 when no buffer has that name and size. The call with
    // 48 below fails that way and must leave slot 5 as it was, since the first draw expects
    // exactly two binds.
    EXPECT_EQ(set.FindAndSetSlot(700, kShaderFragment, 5, 32), 0);
    EXPECT_EQ(set.FindAndSetSlot(700, kShaderFragment, 5, 48), -1);
    // Sixteen bytes at offset 16 fill the second half of the 32 byte buffer.
    set.WriteByKey(D3D11ConstantBufferKey(700, 32), 16, value, sizeof(value));

    // The numbers are what a single step adds to the counters. Steps run in order on the same set,
    // and each depends on the state the previous one left.
    struct Step
    {
        const char* what;
        void (*act)(D3D11ConstantBufferSet&, GfxDeviceD3D11&, const float*);
        int uploads, binds;
    };
    // The first draw uploads once and binds twice, once per stage. Writing equal bytes changes
    // nothing, so it costs neither. Invalidation forgets the bindings but not the contents: 0
    // uploads, 2 binds. The write past the end would reach byte 24 + 16 = 40 of 32 and is dropped
    // whole.
    const Step steps[] = {
        {"first draw", [](D3D11ConstantBufferSet&, GfxDeviceD3D11&, const float*) {}, 1, 2},
        {"the same value again", [](D3D11ConstantBufferSet& s, GfxDeviceD3D11&, const float* v) { s.WriteByIndex(0, 16, v, 16); }, 0, 0},
        {"one changed word",
         [](D3D11ConstantBufferSet& s, GfxDeviceD3D11&, const float*) {
             // Four differing bytes are enough for a new upload. The buffer object stays the same,
             // so both stages' bindings remain valid and no bind follows.
             const float f = 9.0f;
             s.WriteByIndex(0, 0, &f, 4);
         },
         1, 0},
        {"after invalidation", [](D3D11ConstantBufferSet&, GfxDeviceD3D11& d, const float*) { d.InvalidateState(); }, 0, 2},
        {"a write past the end", [](D3D11ConstantBufferSet& s, GfxDeviceD3D11&, const float* v) { s.WriteByIndex(0, 24, v, 16); }, 0, 0},
        {"the pixel stage cleared",
         [](D3D11ConstantBufferSet& s, GfxDeviceD3D11&, const float* v) {
             // Both stages are cleared here, leaving the buffer without a user. The write changes
             // the first word from 9 back to 1, which marks the record as changed although nothing
             // is uploaded.
             s.ClearStageSlots(kShaderFragment);
             s.ClearStageSlots(kShaderVertex);
             s.WriteByIndex(0, 0, v, 4);
         },
         0, 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // The counters only add up, so their values are taken before the step and subtracted
        // afterwards.
        const int uploads = set.GetUploadCount();
        const int binds = set.GetBindCount();
        step.act(set, *m_Device, value);
        set.UploadAndBind();
        EXPECT_EQ(set.GetUploadCount() - uploads, step.uploads);
        EXPECT_EQ(set.GetBindCount() - binds, step.binds);
    }
    // Unused buffers keep their change until a stage uses them.
    EXPECT_TRUE(set.Get(0).dirty);
    // Giving the vertex stage its slot back makes the buffer used again. The pending change from
    // the last step then goes up without another write.
    set.FindAndSetSlot(700, kShaderVertex, 2, 32);
    const int uploads = set.GetUploadCount();
    set.UploadAndBind();
    EXPECT_EQ(set.GetUploadCount() - uploads, 1);
}

TEST_F(D3D11ShaderTest, AFailedLockIsReportedAndLeavesTheBufferClean)
{
    D3D11ConstantBufferSet& set = m_Device->GetConstantBuffers();
    set.Register(710, 16);
    // Nothing is written before the upload below, yet a lock is attempted: a newly registered
    // buffer already counts as changed and uploads once it has a user.
    set.FindAndSetSlot(710, kShaderVertex, 0, 16);
    ID3D11Buffer* buffer = set.Get(0).buffer;
    ASSERT_NE(buffer, nullptr);
    // A buffer already mapped cannot be mapped again.
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Maps through the context, behind the set's back, so the set's own lock of the same buffer
    // fails.
    ASSERT_EQ(GetD3D11Context()->Map(buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
    ConsoleCapture console;
    set.UploadAndBind();
    char expected[128];
    // The message contains the buffer's address, which differs between runs, so the expected text
    // is built here.
    std::snprintf(expected, sizeof(expected), "d3d11: failed to lock constant buffer %p of size 16 [0x80070057].\n",
                  static_cast<void*>(buffer));
    EXPECT_EQ(console.Finish(), expected);
    GetD3D11Context()->Unmap(buffer, 0);
    // The change mark is dropped although nothing was uploaded, and the buffer is bound all the
    // same. The failure is thus reported once and not again at each draw; a later write with new
    // bytes marks the buffer again.
    EXPECT_FALSE(set.Get(0).dirty);
    EXPECT_EQ(set.GetBound(kShaderVertex, 0), buffer);
}

TEST_F(D3D11ShaderTest, ProgramValuesReachThePixelsThroughTwoBuffers)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 8, target);
    // With culling off, the triangle's winding cannot hide it.
    SetD3D11CullOff(*m_Device);
    D3D11ProgramPtr vertex(CreateD3D11Shader(kShaderVertex, EncodedD3D11Program(kD3D11FullScreenVertex).c_str()));
    D3D11ProgramPtr pixel(CreateD3D11Shader(kShaderFragment, EncodedD3D11Program(kTwoBufferPixel).c_str()));
    ASSERT_TRUE(vertex->IsSupported() && pixel->IsSupported());
    m_Device->RegisterConstantBuffer(801, 32);
    m_Device->RegisterConstantBuffer(802, 16);

    GpuProgramParameters params;
    const int first = params.AddConstantBuffer(801, 0, 32);
    // The offsets mirror the pixel program: cb0[1] is the second 16 byte register, so byte 16 of
    // buffer 801 at slot 0; cb1[0] is byte 0 of buffer 802 at slot 1.
    params.AddVectorParam(901, 0, 16, 4, first, nullptr);
    const int second = params.AddConstantBuffer(802, 1, 16);
    params.AddVectorParam(902, 0, 0, 4, second, nullptr);
    GpuProgramParameters noParams;

    // Each pixel is a + b. First frame: 0.25 + 0.75, 0 + 1, 0 and 0.5 + 0.5 give 255, 255, 0, 255.
    // Second frame: 0.25, 0, 0.5 and 0.5 give about 64, 0, 128, 128. The unchanged first buffer
    // must still supply its red and alpha there.
    const struct
    {
        std::initializer_list<float> a, b;
        uint32_t expected;
    } frames[] = {
        {{0.25f, 0.0f, 0.0f, 0.5f}, {0.75f, 1.0f, 0.0f, 0.5f}, D3D11Rgba(255, 255, 0, 255)},
        // Only the second buffer changes.
        {{0.25f, 0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.5f, 0.0f}, D3D11Rgba(64, 0, 128, 128)},
    };
    for (const auto& frame : frames)
    {
        std::vector<uint8_t> packed;
        // Values go in parameter order: a for the buffer at slot 0, then b for the one at slot 1.
        // Swapping them would put each value in the other buffer, and the sum would not show it.
        PutD3D11Floats(packed, frame.a);
        PutD3D11Floats(packed, frame.b);
        GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex.get(), pixel.get()};
        const GpuProgramParameters* paramsOf[kShaderTypeCount] = {nullptr, &noParams, &params};
        const uint8_t* buffers[kShaderTypeCount] = {nullptr, packed.data(), packed.data()};
        m_Device->SetShadersThreadable(programs, paramsOf, buffers);
        // The draw below goes straight to the context, so the device's pending work has to be
        // flushed by hand first. The topology is set by hand for the same reason.
        m_Device->BeforeDrawCall();
        GetD3D11Context()->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        GetD3D11Context()->Draw(3, 0);
        uint32_t texel = 0;
        // A fatal failure inside the helper returns only from the helper. The macro ends the test
        // too, so an unread texel is not compared.
        ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(static_cast<D3D11ColorSurface*>(target.object)->resource, 4, 4, texel));
        EXPECT_TRUE(D3D11TexelNear(texel, frame.expected));
    }
    m_Device->DestroyRenderSurface(target);
}

TEST_F(D3D11ShaderTest, DrawsWithARefusedProgramBindNoShaderAndGoOn)
{
    std::string damaged = EncodedD3D11Program(kD3D11FullScreenVertex);
    // Alters one letter near the end, again to one that surely differs, so the refusal comes from
    // damage in the body and not at the front.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'a' ? 'b' : 'a';
    ConsoleCapture console;
    D3D11ProgramPtr vertex(CreateD3D11Shader(kShaderVertex, damaged.c_str()));
    D3D11ProgramPtr pixel(CreateD3D11Shader(kShaderFragment, EncodedD3D11Program(kTwoBufferPixel).c_str()));
    const std::string messages = console.Finish();
    // One newline means one message: the damaged vertex program's. The intact pixel program must
    // add none.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    ASSERT_FALSE(vertex->IsSupported());
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 4, target);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Blue is the reference colour. The pixel program would write something else from its
    // constants, so a draw that went through would show in the texel.
    m_Device->Clear(kGfxClearColor, blue, 1.0f, 0);
    GpuProgramParameters none;
    const uint8_t bytes[64] = {};
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex.get(), pixel.get()};
    const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &none, &none};
    const uint8_t* buffers[kShaderTypeCount] = {nullptr, bytes, bytes};
    // Repeating the sequence shows that the refused program leaves no state behind that stops
    // later draws. The vertex stage stays inactive while the valid pixel program is still taken
    // up.
    for (int frame = 0; frame < 3; ++frame)
    {
        m_Device->SetShadersThreadable(programs, params, buffers);
        EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
        EXPECT_TRUE(m_Device->IsShaderActive(kShaderFragment));
        // Draws through the device and not the raw context, so the device's own handling of the
        // missing vertex shader is exercised.
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }
    // Nothing was drawn over the clear.
    uint32_t texel = 0;
    ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(static_cast<D3D11ColorSurface*>(target.object)->resource, 1, 1, texel));
    EXPECT_TRUE(D3D11TexelNear(texel, D3D11Rgba(0, 0, 255, 255)));
    m_Device->DestroyRenderSurface(target);
}

TEST_F(D3D11ShaderTest, PropertyBlocksReachEveryBoundStageThatNamesTheProperty)
{
    D3D11ProgramPtr vertex = MakeD3D11Program(kShaderVertex, kD3D11FullScreenVertex);
    D3D11ProgramPtr pixel = MakeD3D11Program(kShaderFragment, kTwoBufferPixel);
    m_Device->RegisterConstantBuffer(510, 96);
    m_Device->RegisterConstantBuffer(520, 48);
    GpuProgramParameters vertexParams;
    const int vertexBlock = vertexParams.AddConstantBuffer(510, 0, 96);
    // Property 610 is placed at byte 0 here and at byte 16 in the pixel buffer, so one entry of
    // the block has to be written to two places. Property 612 exists only in the vertex stage and
    // 611 only in the pixel stage.
    vertexParams.AddVectorParam(610, 0, 0, 4, vertexBlock, nullptr);
    vertexParams.AddMatrixParam("_M", 612, 0, 32, 4, 4, vertexBlock, nullptr);
    GpuProgramParameters pixelParams;
    const int pixelBlock = pixelParams.AddConstantBuffer(520, 2, 48);
    pixelParams.AddVectorParam(610, 0, 16, 4, pixelBlock, nullptr); // the same vector, elsewhere
    pixelParams.AddVectorParam(611, 1, 32, 2, pixelBlock, nullptr); // an integer pair
    pixelParams.AddTextureParam(710, 5, 1, kTexDim2D, nullptr);
    // Everything starts from zeros, so any other value found later came from the property block.
    const std::vector<uint8_t> zeros(256, 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex.get(), pixel.get()};
    const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
    const uint8_t* buffers[kShaderTypeCount] = {nullptr, zeros.data(), zeros.data()};
    // The programs and their parameters are set first, because the property block is matched
    // against the parameters of the stages bound at that moment.
    m_Device->SetShadersThreadable(programs, params, buffers);
    const std::vector<uint8_t> texels(16, 0xFF);
    // Two by two texels of four bytes make up the 16 bytes passed in.
    m_Device->UploadTexture2D(4199, kTexDim2D, texels.data(), 16, 2, 2, kTexFormatRGBA32, 1, 0, TextureUsageMode(0), kTexColorSpaceLinear);

    MaterialPropertyBlock block(kMemTempAlloc);
    // Builds a property name from a bare index, so that the block's entries match the numbers used
    // in the parameters above.
    auto name = [](int index) {
        Corvex::FastPropertyName n;
        n.index = index;
        return n;
    };
    Matrix4x4f counting;
    for (int i = 0; i < 16; ++i)
        counting.m_Data[i] = float(i + 1);
    block.AddPropertyVector(name(610), Vector4f(1, 2, 3, 4));
    block.AddPropertyFloat(name(611), 7.8f);
    block.AddPropertyMatrix(name(612), counting);
    block.AddPropertyTexture(name(710), kTexDim3D, TextureID(4198)); // another dimension: not this parameter
    block.AddPropertyTexture(name(710), kTexDim2D, TextureID(4199));
    block.AddPropertyVector(name(999), Vector4f(9, 9, 9, 9)); // nobody's
    // No draw follows: the values are checked in the records' CPU copies, which this call writes
    // directly.
    m_Device->SetShaderProperties(block);

    D3D11ConstantBufferSet& set = m_Device->GetConstantBuffers();
    // Records are looked up by name and size, so the test does not depend on the order of
    // registration.
    const D3D11ConstantBuffer& v = set.Get(set.Find(D3D11ConstantBufferKey(510, 96)));
    const D3D11ConstantBuffer& p = set.Get(set.Find(D3D11ConstantBufferKey(520, 48)));
    float floats[16];
    std::memcpy(floats, v.data, 16);
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{1, 2, 3, 4}));
    // The matrix covers bytes 32 to 96, the rest of the 96 byte buffer.
    std::memcpy(floats, v.data + 32, 64);
    EXPECT_EQ(std::memcmp(floats, counting.m_Data, 64), 0);
    std::memcpy(floats, p.data + 16, 16);
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{1, 2, 3, 4}));
    // A float entry gives its value and zeros; an integer parameter truncates.
    int32_t ints[4];
    // 7.8 is stored as the integer 7. The parameter has two components, so the entry supplies 7
    // and 0, and the last two words keep their initial zeros.
    std::memcpy(ints, p.data + 32, 16);
    EXPECT_EQ(std::vector<int32_t>(ints, ints + 4), (std::vector<int32_t>{7, 0, 0, 0}));
    // Applying the properties must leave the slot from the parameters, 2, in place.
    EXPECT_EQ(p.bindSlot[kShaderFragment], 2);
    EXPECT_EQ(m_Device->GetBoundTexture(kShaderFragment, 5), 4199u);
    m_Device->DeleteTexture(4199);
}

// A draw whose programs bring no values this time (only built-ins, which
// the device writes) still takes the vertex program's input signature and
// its constant buffers' slots.
TEST_F(D3D11ShaderTest, ProgramsWithoutValuesKeepTheirSignatureAndBufferSlots)
{
    // Holds the two programs together with their parameter objects, which are passed again by hand
    // below.
    D3D11FlatColourPrograms programs(*m_Device);
    programs.Set(*m_Device, {1.0f, 0.0f, 0.0f, 1.0f});
    const D3D11InputSignature* signature = AsD3D11Shader(programs.vertex)->GetInputSignature();
    ASSERT_NE(signature, nullptr);
    // Another program pair in between, then the same ones without values.
    GpuProgram* none[kShaderTypeCount] = {};
    // Empty arrays clear all stages, and the signature becomes null. Without this step the final
    // comparison could pass on a signature merely left over from the first call.
    const GpuProgramParameters* noParams[kShaderTypeCount] = {};
    const uint8_t* noBuffers[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(none, noParams, noBuffers);
    EXPECT_EQ(m_Device->GetCurrentInputSignature(), nullptr);
    GpuProgram* both[kShaderTypeCount] = {nullptr, programs.vertex.get(), programs.pixel.get()};
    const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &programs.noParams, &programs.colourParams};
    // The parameter objects are passed but no value bytes. The signature has to come from the
    // vertex program and the slots from the parameters, with nothing read from the null buffers.
    m_Device->SetShadersThreadable(both, params, noBuffers);
    EXPECT_EQ(m_Device->GetCurrentInputSignature(), signature);
    D3D11ConstantBufferSet& set = m_Device->GetConstantBuffers();
    const int index = set.Find(D3D11ConstantBufferKey(950, 16));
    // A negative index means the buffer is not registered, so the test stops here before using it.
    ASSERT_GE(index, 0);
    EXPECT_EQ(set.Get(index).bindSlot[kShaderFragment], 0);
}

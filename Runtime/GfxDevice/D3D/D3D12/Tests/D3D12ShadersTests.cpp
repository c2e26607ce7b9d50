// Direct3D 12 programs: creation from sub-program texts (profiles, headers
// shorter than the bytecode's declarations, damaged bytecode), the binding
// tier check, and the three paths that write constants: a program's own
// parameters, property blocks and the per-draw built-in matrices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "External/D3D12/D3D12.h"
#include "External/DXGI/DXGI.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12DescriptorHeaps.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/D3D/TestSupport/D3DTestArguments.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Fixes the order SRVs, CBVs, samplers, UAVs that each expected vector in these tests follows.
std::vector<int> Counts(const D3DBindingCounts& c) { return {c.srvs, c.cbvs, c.samplers, c.uavs}; }

// Each count is narrowed to a byte, so arguments must lie in 0 to 255; 256 would become 0.
D3DBindingCounts MakeCounts(int srvs, int cbvs, int samplers, int uavs)
{
    D3DBindingCounts c;
    c.srvs = uint8_t(srvs);
    c.cbvs = uint8_t(cbvs);
    c.samplers = uint8_t(samplers);
    c.uavs = uint8_t(uavs);
    return c;
}

// A pixel program reading two textures with one sampler and two constant
// buffers: the assembler's counts are 2, 2, 1, 0.
AssembledD3DShader TwoTexturesTwoBuffers()
{
    // A failed assembly is reported with EXPECT because ASSERT cannot be used in a function that
    // returns a value. The caller still gets a shader back, so tests that depend on its contents
    // check the counts themselves.
    AssembledD3DShader shader;
    std::string error;
    EXPECT_TRUE(AssembleD3DShader(R"(ps_5_0
input TEXCOORD 0 NONE float v0 xy
output SV_Target 0 TARGET float o0 xyzw
dcl_constantbuffer cb0[1], immediateIndexed
dcl_constantbuffer cb1[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_resource_texture2d (float,float,float,float) t1
dcl_input_ps linear v0.xy
dcl_output o0.xyzw
dcl_temps 2
sample r0.xyzw, v0.xyxx, t0.xyzw, s0
sample r1.xyzw, v0.xyxx, t1.xyzw, s0
mul r0.xyzw, r0.xyzw, r1.xyzw
mul r0.xyzw, r0.xyzw, cb0[0].xyzw
add o0.xyzw, r0.xyzw, cb1[0].xyzw
ret
)",
                                  shader, error))
        << error;
    return shader;
}

// Plain copies of what a program reported, which stay valid once the program is deleted.
struct Created
{
    int stage;
    int kind;
    size_t bytecodeSize;
    std::vector<int> counts;
    std::vector<std::string> messages;
};

// Creates a program, copies its properties and log messages, checks that its code description
// agrees with its getters, then deletes it. The result is dereferenced without a null check: even
// empty or unknown text is expected to give a program object.
Created Create(ShaderType stage, const std::string& text, int tier)
{
    // The capture has to exist before creation, because the messages under test are logged while
    // the text is decoded.
    LogCapture log;
    GpuProgramD3D12* program = CreateGpuProgramD3D12(stage, text.c_str(), tier);
    Created out = {program->GetStage(), program->GetProfileKind(), program->GetBytecode().size(), Counts(program->GetCounts()),
                   log.Messages()};
    const D3D12ProgramCode& code = program->GetCode();
    // The addresses are compared, not the bytes: the code description must point into the
    // program's own bytecode. That ties it to the program's lifetime, so these checks come before
    // the delete.
    EXPECT_EQ(code.bytecode.pShaderBytecode, program->GetBytecode().data());
    EXPECT_EQ(code.bytecode.BytecodeLength, program->GetBytecode().size());
    EXPECT_EQ((std::vector<int>{code.srvCount, code.cbvCount, code.samplerCount, code.uavCount}), out.counts);
    VELKA_DELETE(program, kMemGfxDevice);
    return out;
}

// A null device that keeps each texture binding as a flat record, so a test can compare the whole
// sequence of calls at once.
class TextureRecordingDevice : public GfxDeviceNull
{
public:
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override
    {
        // An array of several textures becomes one record per texture, so the records do not show
        // how the bindings were grouped into calls.
        for (int i = 0; i < count; ++i)
            calls.push_back({stage, textures[i].textureUnit, textures[i].samplerIndex, textures[i].texture});
    }
    struct Call
    {
        int stage, unit, sampler;
        TextureID texture;
        // The defaulted comparison lets EXPECT_EQ compare whole vectors of calls.
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

// The offset is in bytes but the count is in 4-byte values: offset 96 with count 4 reads bytes 96
// to 111. The caller must keep that range inside the buffer.
std::vector<float> FloatsAt(const ConstantBufferD3D12& buffer, size_t offset, size_t count)
{
    std::vector<float> out(count);
    std::memcpy(out.data(), buffer.data + offset, count * 4);
    return out;
}
// Same reading as FloatsAt, with the bits taken as integers; it shows whether a parameter was
// converted or had its float bits copied.
std::vector<int32_t> IntsAt(const ConstantBufferD3D12& buffer, size_t offset, size_t count)
{
    std::vector<int32_t> out(count);
    std::memcpy(out.data(), buffer.data + offset, count * 4);
    return out;
}
// Copies the sixteen elements in storage order, which is the order the constant buffers are
// compared in.
std::vector<float> Floats(const Matrix4x4f& m) { return std::vector<float>(m.m_Data, m.m_Data + 16); }

// Appends the raw bytes of a value with no padding, so a value's position in the stream depends
// only on the sizes put before it. T has to be trivially copyable.
template<class T>
void Put(std::vector<uint8_t>& out, const T& value)
{
    // The old size is read before resizing and data() after it, since resizing may move the
    // storage.
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// Sixteen different elements, so a transposed, shifted or shortened copy cannot compare equal.
const Matrix4x4f kCountingMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
} // namespace

// Puts one valid container behind several headers and follows how the header's counts and the
// bytecode's declarations are merged. The larger value is kept for each count separately, and a
// message is logged when any declared count exceeds the header's.
TEST(D3D12Programs, CreationDecodesTheTextAndRaisesShortHeadersToTheDeclaredRegisters)
{
    const AssembledD3DShader shader = TwoTexturesTwoBuffers();
    const std::vector<uint8_t>& container = shader.container;
    // The expectations below rest on these declared counts, so the test stops here if the
    // assembler gives others.
    ASSERT_EQ(Counts(shader.counts), (std::vector<int>{2, 2, 1, 0}));
    const std::string exact = EncodeD3DShaderText(shader);
    // Below the declarations in two places: SRVs 1 against 2 and CBVs 0 against 2. Samplers and
    // UAVs already agree.
    const std::string shortHeader = EncodeD3DShaderText('p', "s_5_0", MakeCounts(1, 0, 1, 0), container.data(), container.size());
    // At or above the declarations in each count, with 15 CBVs to pass the tier 1 limit of 14.
    const std::string longerHeader = EncodeD3DShaderText('p', "s_5_0", MakeCounts(3, 15, 1, 2), container.data(), container.size());
    // Short in SRVs and CBVs but far above in UAVs, so replacing all four counts with the declared
    // ones would lose the 200.
    const std::string manyUavs = EncodeD3DShaderText('p', "s_5_0", MakeCounts(1, 0, 1, 200), container.data(), container.size());
    // Only the first byte of the container's "DXBC" mark changes. The size and the word at byte 4
    // stay the same, so the checksum text built below fits the messages of both containers.
    std::vector<uint8_t> damaged(container.begin(), container.end());
    damaged[0] = 'Z';
    const std::string damagedText = EncodeD3DShaderText('p', "s_5_0", MakeCounts(1, 1, 0, 0), damaged.data(), damaged.size());
    // Builds the program's name as the log prints it: the six-character profile, then the
    // container's word at byte 4 as eight hex digits. The buffer of nine characters holds those
    // digits and the terminator.
    std::string name = exact.substr(0, 6) + " program ";
    char checksum[9];
    uint32_t word;
    std::memcpy(&word, container.data() + 4, 4);
    std::snprintf(checksum, sizeof(checksum), "%08x", word);
    name += checksum;

    struct Case
    {
        const char* name;
        ShaderType stage;
        std::string text;
        int tier;
        Created expected;
    };
    // Expected values are stage, profile kind, bytecode size, counts and messages. Header {1, 0,
    // 1, 200} against declared {2, 2, 1, 0} gives {2, 2, 1, 200}, and the message prints the
    // merged count before the header's, hence "UAVs 200 > 200". The damaged case puts a pixel text
    // in the vertex stage: the stage comes from the argument, the profile from the text. In the
    // last three cases the text cannot be decoded, which leaves no bytecode, zero counts and no
    // message.
    const Case cases[] = {
        {"header matching the bytecode", kShaderFragment, exact, 1, {2, 6, container.size(), {2, 2, 1, 0}, {}}},
        {"header shorter than the bytecode declares",
         kShaderFragment,
         shortHeader,
         3,
         {2,
          6,
          container.size(),
          {2, 2, 1, 0},
          {"d3d12: the pixel " + name +
           " declares more registers than its header gives (SRVs 2 > 1, CBVs 2 > 0, samplers 1 > 1, UAVs 0 > 0); the declared "
           "counts are used."}}},
        {"raising the short counts keeps the header's larger ones",
         kShaderFragment,
         manyUavs,
         3,
         {2,
          6,
          container.size(),
          {2, 2, 1, 200},
          {"d3d12: the pixel " + name +
           " declares more registers than its header gives (SRVs 2 > 1, CBVs 2 > 0, samplers 1 > 1, UAVs 200 > 200); the declared "
           "counts are used."}}},
        {"a header above the declarations is kept, and its tier message logged",
         kShaderFragment,
         longerHeader,
         1,
         {2, 6, container.size(), {3, 15, 1, 2}, {"Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: 15."}}},
        {"bytecode the scanner refuses keeps the header's counts",
         kShaderVertex,
         damagedText,
         1,
         {1,
          6,
          damaged.size(),
          {1, 1, 0, 0},
          {"d3d12: the shader scanner refused the bytecode of the vertex " + exact.substr(0, 6) + " program " + checksum + " [-3]"}}},
        {"unknown profile", kShaderVertex, "vs_3_0 root12:abababab " + exact.substr(24), 1, {1, 0, 0, {0, 0, 0, 0}, {}}},
        {"no root header", kShaderDomain, "ds_5_0 " + exact.substr(24), 1, {5, 6, 0, {0, 0, 0, 0}, {}}},
        {"empty text", kShaderHull, "", 1, {4, 0, 0, {0, 0, 0, 0}, {}}},
    };
    for (const Case& c : cases)
    {
        // Adds the case's name to any failure inside the loop body.
        SCOPED_TRACE(c.name);
        const Created got = Create(c.stage, c.text, c.tier);
        EXPECT_EQ(got.stage, c.expected.stage);
        EXPECT_EQ(got.kind, c.expected.kind);
        EXPECT_EQ(got.bytecodeSize, c.expected.bytecodeSize);
        EXPECT_EQ(got.counts, c.expected.counts);
        EXPECT_EQ(got.messages, c.expected.messages);
    }
}

// The check goes through CBVs, then SRVs, then samplers and stops at the first excess, so a
// program over several limits logs one message.
TEST(D3D12Programs, TheBindingTierCheckLogsTheFirstExceededLimitOnly)
{
    struct Case
    {
        int tier;
        D3DBindingCounts counts;
        bool ok;
        std::vector<std::string> messages;
    };
    // The tier 1 rows lower one count at a time to reach the next limit: 15 CBVs hide the 200
    // SRVs, 14 CBVs let the SRVs be reported, and 128 SRVs let the samplers be reported. Counts
    // equal to a limit pass, as 128, 14 and 16 do, and 100 UAVs are not objected to. At tier 2
    // only the CBV limit remains, so even 255 SRVs and samplers pass. Tiers 3 and 0 accept all of
    // these counts.
    const Case cases[] = {
        {1, MakeCounts(200, 15, 20, 0), false, {"Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: 15."}},
        {1, MakeCounts(200, 14, 20, 0), false, {"Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: 200."}},
        {1, MakeCounts(128, 14, 17, 0), false, {"Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: 17."}},
        {1, MakeCounts(128, 14, 16, 100), true, {}},
        {2, MakeCounts(200, 15, 20, 0), false, {"Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: 15."}},
        {2, MakeCounts(255, 14, 255, 0), true, {}},
        {3, MakeCounts(200, 15, 20, 0), true, {}},
        {0, MakeCounts(200, 15, 20, 0), true, {}},
    };
    // A program without declarations, so that the header's counts stand.
    AssembledD3DShader shader;
    std::string error;
    // One container serves each row; only the header's counts change.
    ASSERT_TRUE(AssembleD3DShader("ps_5_0\noutput SV_Target 0 TARGET float o0 xyzw\ndcl_output o0.xyzw\nmov o0.xyzw, l(1.0, 0.0, 0.0, "
                                  "1.0)\nret\n",
                                  shader, error))
        << error;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tier " << c.tier << " counts " << testing::PrintToString(Counts(c.counts)));
        const std::string text = EncodeD3DShaderText('p', "s_5_0", c.counts, shader.container.data(), shader.container.size());
        // Created with tier 0, for which the check has no limits, so the row's own tier is applied
        // only by the explicit call below.
        GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderFragment, text.c_str(), 0);
        // Makes sure the row tests its own numbers, not counts raised while the bytecode was
        // scanned.
        ASSERT_EQ(Counts(program->GetCounts()), Counts(c.counts));
        // Begins after creation, so only the messages of the check itself are compared.
        LogCapture log;
        EXPECT_EQ(CheckD3D12ResourceBindingTier(*program, c.tier), c.ok);
        EXPECT_EQ(log.Messages(LogType_Error), c.messages);
        VELKA_DELETE(program, kMemGfxDevice);
    }
}

// Builds a parameter list and a packed value stream by hand, applies them to a recording device
// and reads the results back from the constant buffer, the texture calls and the buffer callback.
TEST(D3D12Programs, ApplyWritesEveryConstantBufferValueThenBindsTexturesAndBuffers)
{
    GpuProgramParameters params;
    // The 112 bytes are the last vector's offset, 96, plus one full 16-byte register, although
    // that vector fills only half of it.
    const int block = params.AddConstantBuffer(501, 1, 112);
    params.AddVectorParam(601, 0, 0, 4, block, nullptr);  // float4 at 0
    params.AddVectorParam(602, 1, 16, 3, block, nullptr); // int3 at 16
    params.AddMatrixParam("_Custom", 603, 0, 32, 4, 4, block, nullptr);
    params.AddVectorParam(604, 0, 96, 2, block, nullptr); // float2 at 96
    params.AddTextureParam(701, 3, 2, kTexDim2D, nullptr);
    params.AddBufferParam(18, 4, 801, 0, 0, nullptr);

    // Apply reads this stream in sequence without names or offsets, so the order of the Put calls
    // is part of the test. Each vector takes four floats whatever its width: bytes 0 to 15, 16 to
    // 31 and, after the matrix, 100 to 115. The matrix has a 32-bit integer 16 at byte 32 and its
    // elements from byte 36. Texture and buffer values come last.
    std::vector<uint8_t> packed;
    for (float f : {0.25f, 0.5f, 0.75f, 1.0f})
        Put(packed, f);
    // Integer parameters also travel as floats and are converted when written. The 9 belongs to no
    // component of the int3 and must not reach the buffer.
    for (float f : {1.9f, -2.7f, 3.2f, 9.0f})
        Put(packed, f);
    Put(packed, int32_t(16));
    Put(packed, kCountingMatrix);
    for (float f : {5.0f, 6.0f, 7.0f, 8.0f})
        Put(packed, f);
    Put(packed, GfxTextureParam{3, 2, TextureID(77)});
    Put(packed, ComputeBufferID(42));

    ConstantBuffersD3D12 buffers;
    // Apply has to find this same entry, so name and size must match the block added above. The
    // count of 1 checked later shows that no second buffer was made.
    ConstantBufferD3D12& entry = buffers.FindOrCreate(D3D12ConstantBufferKey(501, 112), 112);
    // Cleared here so that only Apply can make the later dirty check pass.
    entry.dirty = false;
    TextureRecordingDevice device;
    struct Bound
    {
        int stage, slot;
        ComputeBufferID id;
    };
    std::vector<Bound> bound;
    D3D12ProgramApplyContext context;
    context.device = &device;
    context.constantBuffers = &buffers;
    context.user = &bound;
    // The lambda captures nothing; it reaches the list through the user pointer set on the
    // context.
    context.bindBuffer = [](void* user, ShaderType stage, int slot, ComputeBufferID id) {
        static_cast<std::vector<Bound>*>(user)->push_back({stage, slot, id});
    };

    // Built from a stage alone, without bytecode: Apply works from the parameter list and the
    // stream it is given. The geometry stage makes the stage easy to recognise in the recorded
    // calls.
    GpuProgramD3D12 program(kShaderGeometry);
    program.Apply(context, params, packed.data());

    EXPECT_EQ(buffers.GetCount(), 1u);
    EXPECT_TRUE(entry.dirty);
    EXPECT_EQ(FloatsAt(entry, 0, 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    // Truncated toward zero; the fourth word is not the parameter's.
    EXPECT_EQ(IntsAt(entry, 16, 4), (std::vector<int32_t>{1, -2, 3, 0}));
    EXPECT_EQ(FloatsAt(entry, 32, 16), Floats(kCountingMatrix));
    // The stream carried 5, 6, 7, 8 for this float2; only two components are written and the rest
    // of the register stays zero.
    EXPECT_EQ(FloatsAt(entry, 96, 4), (std::vector<float>{5.0f, 6.0f, 0.0f, 0.0f}));
    EXPECT_EQ(device.calls, (std::vector<TextureRecordingDevice::Call>{{kShaderGeometry, 3, 2, TextureID(77)}}));
    // Stops the test before bound[0] is read from an empty list.
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].stage, kShaderGeometry);
    // The slot comes from the parameter list and the ID from the end of the stream.
    EXPECT_EQ(bound[0].slot, 4);
    EXPECT_EQ(bound[0].id, 42u);

    // The same values again still mark the buffer dirty.
    entry.dirty = false;
    program.Apply(context, params, packed.data());
    EXPECT_TRUE(entry.dirty);
}

// Property blocks are matched by name index against each bound stage. Name 610 is in two stages at
// different offsets, so writing to the first match alone would fail.
TEST(D3D12Programs, PropertyBlocksReachEveryBoundStageThatNamesTheProperty)
{
    GpuProgramParameters vertex;
    const int vertexBlock = vertex.AddConstantBuffer(510, 0, 96);
    vertex.AddVectorParam(610, 0, 0, 4, vertexBlock, nullptr);           // vector
    vertex.AddMatrixParam("_M", 612, 0, 32, 4, 4, vertexBlock, nullptr); // matrix
    GpuProgramParameters pixel;
    const int pixelBlock = pixel.AddConstantBuffer(520, 0, 48);
    pixel.AddVectorParam(610, 0, 16, 4, pixelBlock, nullptr); // the same vector, elsewhere
    pixel.AddVectorParam(611, 1, 32, 2, pixelBlock, nullptr); // an integer pair
    pixel.AddTextureParam(710, 5, 1, kTexDim2D, nullptr);
    // Indexed by shader stage, with vertex at 1 and pixel at 2. A null entry is a stage with no
    // program, which the function must step over.
    const GpuProgramParameters* stages[kShaderTypeCount] = {nullptr, &vertex, &pixel, nullptr, nullptr, nullptr};

    MaterialPropertyBlock block(kMemTempAlloc);
    // Builds a property name straight from an index, so the block's entries match the numbers used
    // in the parameter lists.
    auto name = [](int index) {
        Corvex::FastPropertyName n;
        n.index = index;
        return n;
    };
    block.AddPropertyVector(name(610), Vector4f(1, 2, 3, 4));
    // A plain float aimed at a two-component integer parameter: 7.8 becomes 7 and the second
    // component becomes 0.
    block.AddPropertyFloat(name(611), 7.8f);
    block.AddPropertyMatrix(name(612), kCountingMatrix);
    block.AddPropertyTexture(name(710), kTexDim2D, TextureID(99));
    block.AddPropertyTexture(name(710), kTexDim3D, TextureID(98)); // wrong dimension
    block.AddPropertyVector(name(999), Vector4f(9, 9, 9, 9));      // nobody's

    ConstantBuffersD3D12 buffers;
    ConstantBufferD3D12& v = buffers.FindOrCreate(D3D12ConstantBufferKey(510, 96), 96);
    ConstantBufferD3D12& p = buffers.FindOrCreate(D3D12ConstantBufferKey(520, 48), 48);
    // Both flags are cleared so that each must be set again by the writes to its own buffer.
    v.dirty = p.dirty = false;
    TextureRecordingDevice device;
    ApplyD3D12ShaderProperties(block, stages, device, buffers);

    // Still two buffers: the property without a taker created none, and both stages found their
    // existing entries.
    EXPECT_EQ(buffers.GetCount(), 2u);
    EXPECT_TRUE(v.dirty);
    EXPECT_TRUE(p.dirty);
    EXPECT_EQ(FloatsAt(v, 0, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(FloatsAt(v, 32, 16), Floats(kCountingMatrix));
    // Bytes 16 to 31 lie between the vector and the matrix and belong to no parameter, so they
    // must stay zero.
    EXPECT_EQ(FloatsAt(v, 16, 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(FloatsAt(p, 16, 4), (std::vector<float>{1, 2, 3, 4}));
    // A float entry gives its value and zeros; an integer parameter truncates.
    EXPECT_EQ(IntsAt(p, 32, 4), (std::vector<int32_t>{7, 0, 0, 0}));
    EXPECT_EQ(FloatsAt(p, 0, 4), (std::vector<float>{0, 0, 0, 0}));
    // Exactly one call: the 2D texture reached unit 5 with sampler 1, and the 3D entry under the
    // same name was left out.
    EXPECT_EQ(device.calls, (std::vector<TextureRecordingDevice::Call>{{kShaderFragment, 5, 1, TextureID(99)}}));
}

// The same built-ins are placed in two stages and three buffers, and each copy is compared with a
// matrix worked out by hand.
TEST(D3D12Programs, BuiltinMatricesAreWrittenWhereTheBoundStagesUseThem)
{
    // World: scale 2, then move by (1, 2, 3). The view is the identity, so
    // world-view is the same; the device projection flips y and halves z.
    Matrix4x4f world = Matrix4x4f::identity;
    world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = 2;
    world.Get(0, 3) = 1;
    world.Get(1, 3) = 2;
    world.Get(2, 3) = 3;
    Matrix4x4f projection = Matrix4x4f::identity;
    projection.Get(1, 1) = -1;
    projection.Get(2, 2) = 0.5f;

    // Takes the elements row by row, as they are written on paper, and returns them in the
    // matrix's storage order. The expectations therefore do not depend on how Matrix4x4f lays out
    // its elements.
    auto matrix = [](std::vector<float> rowMajor) {
        Matrix4x4f m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.Get(r, c) = rowMajor[size_t(r * 4 + c)];
        return Floats(m);
    };
    // Projection times world-view. Row 1 is -1 * (0, 2, 0, 2) = (0, -2, 0, -2), and row 2 is 0.5 *
    // (0, 0, 2, 3) = (0, 0, 1, 1.5).
    const std::vector<float> mvp = matrix({2, 0, 0, 1, 0, -2, 0, -2, 0, 0, 1, 1.5f, 0, 0, 0, 1});
    const std::vector<float> mv = matrix({2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1});
    const std::vector<float> transposed = matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1});
    // Undoing a scale of 2 and a move by (1, 2, 3) takes a scale of 0.5 and a move by -(1, 2, 3) /
    // 2 = (-0.5, -1, -1.5).
    const std::vector<float> inverse = matrix({0.5f, 0, 0, -0.5f, 0, 0.5f, 0, -1, 0, 0, 0.5f, -1.5f, 0, 0, 0, 1});
    const std::vector<float> invTrans = matrix({0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, -0.5f, -1, -1.5f, 1});

    GpuProgramParameters vertex;
    const int vertexBlock = vertex.AddConstantBuffer(530, 2, 128);
    vertex.AddMatrixParam("glstate_matrix_mvp", 630, 0, 0, 4, 4, vertexBlock, nullptr);
    vertex.AddMatrixParam("_World2Object", 631, 0, 64, 4, 4, vertexBlock, nullptr);
    GpuProgramParameters pixel;
    const int pixelBlock = pixel.AddConstantBuffer(540, 0, 64);
    pixel.AddConstantBuffer(541, 1, 256);
    // Index of buffer 541 in the pixel parameters: the second one added, counting from 0.
    const int secondPixelBlock = 1;
    pixel.AddMatrixParam("glstate_matrix_modelview0", 640, 0, 0, 4, 4, pixelBlock, nullptr);
    // Four matrices of 64 bytes at 0, 64, 128 and 192 fill the 256 bytes exactly, so a write at a
    // wrong offset lands on a neighbour and shows.
    pixel.AddMatrixParam("glstate_matrix_transpose_modelview0", 641, 0, 0, 4, 4, secondPixelBlock, nullptr);
    pixel.AddMatrixParam("glstate_matrix_invtrans_modelview0", 642, 0, 64, 4, 4, secondPixelBlock, nullptr);
    pixel.AddMatrixParam("_Object2World", 643, 0, 128, 4, 4, secondPixelBlock, nullptr);
    // The vertex stage uses this built-in too; a writer that stopped at the first user would leave
    // this copy unwritten.
    pixel.AddMatrixParam("glstate_matrix_mvp", 644, 0, 192, 4, 4, secondPixelBlock, nullptr);
    const GpuProgramParameters* stages[kShaderTypeCount] = {nullptr, &vertex, &pixel, nullptr, nullptr, nullptr};

    ConstantBuffersD3D12 buffers;
    ConstantBufferD3D12& v = buffers.FindOrCreate(D3D12ConstantBufferKey(530, 128), 128);
    ConstantBufferD3D12& p0 = buffers.FindOrCreate(D3D12ConstantBufferKey(540, 64), 64);
    ConstantBufferD3D12& p1 = buffers.FindOrCreate(D3D12ConstantBufferKey(541, 256), 256);
    v.dirty = p0.dirty = p1.dirty = false;
    // The same matrix is passed for world and for world-view, which are equal under an identity
    // view.
    WriteD3D12BuiltinMatrices(stages, world, world, projection, buffers);

    EXPECT_EQ(buffers.GetCount(), 3u);
    EXPECT_TRUE(v.dirty && p0.dirty && p1.dirty);
    EXPECT_EQ(FloatsAt(v, 0, 16), mvp);
    EXPECT_EQ(FloatsAt(v, 64, 16), inverse);
    EXPECT_EQ(FloatsAt(p0, 0, 16), mv);
    EXPECT_EQ(FloatsAt(p1, 0, 16), transposed);
    EXPECT_EQ(FloatsAt(p1, 64, 16), invTrans);
    // Compared with the world-view values, since the world matrix is the same here.
    EXPECT_EQ(FloatsAt(p1, 128, 16), mv);
    EXPECT_EQ(FloatsAt(p1, 192, 16), mvp);

    // No buffer is dirtied when no bound stage uses a built-in.
    GpuProgramParameters plain;
    // Same name and size as the buffer behind v, so a stray write would find that entry and mark
    // it dirty.
    plain.AddConstantBuffer(530, 2, 128);
    const GpuProgramParameters* onlyPlain[kShaderTypeCount] = {nullptr, &plain, nullptr, nullptr, nullptr, nullptr};
    v.dirty = false;
    WriteD3D12BuiltinMatrices(onlyPlain, world, world, projection, buffers);
    EXPECT_FALSE(v.dirty);
}

// Destroying a program only queues it with a fence value; it is released once Process is given
// that value or a later one.
TEST(D3D12Programs, ADestroyedProgramWaitsInTheReleaseQueueForItsFenceValue)
{
    // The queue is shared by the whole process. Emptying it first makes the exact pending counts
    // below independent of earlier tests.
    D3D12ReleaseQueue::Shutdown();
    GpuProgramD3D12* program = CreateGpuProgramD3D12(kShaderVertex, "", 0);
    DestroyGpuProgramD3D12(program, 7);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 1u);
    // 6 is below the program's value of 7, so the program has to stay queued.
    D3D12ReleaseQueue::Process(6);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 1u);
    // The comparison includes equality: reaching 7 is enough to release it.
    D3D12ReleaseQueue::Process(7);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 0u);
    // A null program is accepted and adds nothing to the queue.
    DestroyGpuProgramD3D12(nullptr, 8);
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), 0u);
}

// The same kind of apply as above, but through ApplyGpuProgram, which takes no context and works
// on the running device's own buffers and binding state.
TEST(D3D12ProgramsOnTheDevice, ApplyingOnTheRunningDeviceFillsItsConstantBuffersAndBufferSlots)
{
    // The module tables have to be in place before the device is created, because its creator
    // loads the libraries through them.
    InstallD3D12Modules();
    InstallDXGIModules();
    SetD3DTestArguments({});
    GfxDeviceD3D12* device = static_cast<GfxDeviceD3D12*>(CreateD3D12GfxDevice());
    ASSERT_NE(device, nullptr) << "lavapipe must be installed (mesa-vulkan-drivers)";

    GpuProgramParameters params;
    const int block = params.AddConstantBuffer(550, 0, 16);
    params.AddVectorParam(650, 0, 0, 4, block, nullptr);
    params.AddBufferParam(18, 3, 850, 0, 0, nullptr);
    // Sixteen bytes for the vector, then the buffer's ID, in the order the parameters are read.
    std::vector<uint8_t> packed;
    for (float f : {4.0f, 3.0f, 2.0f, 1.0f})
        Put(packed, f);
    Put(packed, ComputeBufferID(61));

    GpuProgramD3D12 program(kShaderFragment);
    program.ApplyGpuProgram(params, packed.data());
    // Looked up after the apply. Had the apply used another key, this call would make a new entry
    // and the comparison below would fail.
    ConstantBufferD3D12& entry = device->GetConstantBuffers().FindOrCreate(D3D12ConstantBufferKey(550, 16), 16);
    EXPECT_EQ(FloatsAt(entry, 0, 4), (std::vector<float>{4, 3, 2, 1}));
    // No buffer with ID 61 is created in this test; what is checked is that the ID was recorded
    // for pixel slot 3.
    EXPECT_EQ(device->GetBindingState().GetBufferMark(kShaderFragment, 3), 61u);
    VELKA_DELETE(device, kMemGfxDevice);
}

// The creator used by the hook accepts stages 1 to 5 and returns null outside that range.
TEST(D3D12Programs, TheHookCreatorMakesProgramsOfTheFiveStagesOnly)
{
    const std::string text = EncodeD3DShaderText(TwoTexturesTwoBuffers());
    const VelkaStr source(text.c_str());
    CreateGpuProgramOutput output;
    // 0 and 6 lie just outside the range on either side; -1 covers a negative stage.
    for (int stage : {0, 6, -1})
        EXPECT_EQ(CreateGpuProgramD3D12FromSource(kGpuProgramSourceD3D11Pixel50, source, stage, output), nullptr) << stage;
    // One pixel text serves all five stages. The program takes its stage from the argument, and
    // its counts from the text stay the same.
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
    {
        GpuProgram* program = CreateGpuProgramD3D12FromSource(kGpuProgramSourceD3D11Pixel50, source, stage, output);
        ASSERT_NE(program, nullptr) << stage;
        // The creator returns the base type; the cast reaches the getters that only the Direct3D
        // 12 class has.
        const GpuProgramD3D12* d3d12 = static_cast<const GpuProgramD3D12*>(program);
        EXPECT_EQ(d3d12->GetStage(), stage);
        EXPECT_EQ(Counts(d3d12->GetCounts()), (std::vector<int>{2, 2, 1, 0}));
        VELKA_DELETE(program, kMemGfxDevice);
    }
}

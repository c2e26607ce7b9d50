// Compute shaders and compute buffers on the recording compute device: the
// variant chosen for the running device, the run-time data and what a
// dispatch hands the device, value, texture and buffer parameters, the
// 16-slot limits, the stored form in both byte orders and through the
// tolerant reader, and the upload sizes and refusals of compute buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Fixtures/ComputeShaderFixtures.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/TestSupport/ComputeTestDevice.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace ShaderTest
{
namespace
{
// An index belongs to the registry that SetUp builds afresh, so names are looked up inside a
// running test and not kept between tests.
int Name(const char* text) { return Corvex::PropertyNameToIndex(text); }

// The two counter values describe where a buffer's counter lives and stay 0 for resources that
// have none, such as textures and constant buffers.
ComputeShaderResource Resource(const char* name, int bindPoint, int counterBind = 0, int counterOffset = 0)
{
    ComputeShaderResource r;
    r.name = Name(name);
    r.bindPoint = bindPoint;
    r.counter.bindpoint = counterBind;
    r.counter.offset = counterOffset;
    return r;
}

// Describes a single scalar, one row by one column with no array, which the tests write as 4
// bytes.
ComputeShaderParam Param(const char* name, int offset)
{
    ComputeShaderParam p;
    p.name = Name(name);
    p.offset = offset;
    p.arraySize = 1;
    p.rowCount = 1;
    p.colCount = 1;
    return p;
}

// Offsets are not compared with byteSize, which lets a test describe a parameter that overruns its
// buffer.
ComputeShaderCB Buffer(const char* name, int byteSize, std::vector<ComputeShaderParam> params)
{
    ComputeShaderCB cb;
    cb.name = Name(name);
    cb.byteSize = byteSize;
    for (const ComputeShaderParam& p : params)
        cb.params.push_back(p);
    return cb;
}

// The terminating zero is not copied, so the code size equals the text length: "12345" gives five
// bytes.
ComputeShaderKernel Kernel(const char* name, const char* code)
{
    ComputeShaderKernel k;
    k.name = Name(name);
    for (const char* c = code; *c != 0; ++c)
        k.code.push_back(uint8_t(*c));
    return k;
}

// Gives each test a fresh name registry, a recording device and an object model that knows compute
// shaders. Shaders made through MakeShader or Woken belong to the fixture and live until TearDown;
// tests must not destroy them.
class ComputeShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are global and tests change them, so the whole struct is saved before
        // the first change and put back in TearDown.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.hasComputeShader = true;
        ResetPropertyNames();
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_ComputeShader});
    }
    void TearDown() override
    {
        // The shaders go first, while the object model and the device they were created with are
        // still in place.
        for (ComputeShader* s : m_Shaders)
            DestroySingleObject(s);
        ResetObjectModel();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
        ResetPropertyNames();
    }

    // Returns a shader that holds the variants but has not been woken, so it has no run-time data
    // yet. The cast relies on 72 being the class ID of the type registered in SetUp.
    ComputeShader* MakeShader(std::vector<ComputeShaderVariant> variants)
    {
        auto* shader = static_cast<ComputeShader*>(Object::Produce(72, 0, kMemBaseObject, kObjectCreationLocked));
        shader->GetVariants() = std::move(variants);
        m_Shaders.push_back(shader);
        return shader;
    }
    // Waking builds the programs and constant buffers, so the device log already has lines when
    // this returns; tests interested in later calls clear it first.
    ComputeShader* Woken(std::vector<ComputeShaderVariant> variants)
    {
        ComputeShader* shader = MakeShader(std::move(variants));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }

    // Three constant buffers; kernel "A" binds 0 and 2, kernel "B" binds 1.
    static ComputeShaderVariant ThreeBufferVariant()
    {
        ComputeShaderVariant v;
        v.targetRenderer = 2;
        // In 16 bytes a 4-byte value at 12 ends exactly at the limit, while one at 14 would need
        // 18.
        v.constantBuffers.push_back(Buffer("CB0", 16, {Param("x", 0), Param("atEnd", 12), Param("pastEnd", 14)}));
        // "twice" is in CB1 and again in CB2, at different offsets, to show which buffer wins a
        // value set by name.
        v.constantBuffers.push_back(Buffer("CB1", 32, {Param("y", 16), Param("twice", 4)}));
        v.constantBuffers.push_back(Buffer("CB2", 8, {Param("z", 4), Param("twice", 0)}));
        ComputeShaderKernel a = Kernel("A", "a");
        a.cbs.push_back(Resource("CB0", 3));
        a.cbs.push_back(Resource("CB2", 5));
        a.textures.push_back(Resource("_In", 1));
        // "_Shared" is both an input texture here and the first output below, so one set by name
        // has to reach two tables.
        a.textures.push_back(Resource("_Shared", 2));
        // Both numbers end up in one word on the device: 7 * 65536 + 2 = 458754, the value the
        // dispatch test expects.
        ComputeShaderBuiltinSampler sampler;
        sampler.sampler = 7;
        sampler.bindPoint = 2;
        a.builtinSamplers.push_back(sampler);
        a.inBuffers.push_back(Resource("_Data", 4, 6, 8));
        a.outBuffers.push_back(Resource("_Shared", 9));
        a.outBuffers.push_back(Resource("_Result", 1, 2, 4));
        ComputeShaderKernel b = Kernel("B", "b");
        b.cbs.push_back(Resource("CB1", 0));
        v.kernels.push_back(a);
        v.kernels.push_back(b);
        return v;
    }

    GraphicsCaps m_SavedCaps;
    ComputeTestDevice m_Device;
    std::vector<ComputeShader*> m_Shaders;
};

// Narrows the log to one kind of call, keeping its order, so a test does not depend on unrelated
// lines around it.
std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const char* prefix)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}
} // namespace

// For renderer 17 a stored level serves a running level at or above it: 11 skips core12 and takes
// core10, and 9 finds nothing. Levels 3 and 4 form a separate family, so core-es3 serves 4 but not
// 9, and es3 does not serve 13. Renderer 2 ignores levels: the first entry wins although it is
// stored with level 5 and the device runs at 0.
TEST_F(ComputeShaderTest, CompatibleVariantByRendererAndLevel)
{
    auto variant = [](int renderer, int level, const char* code) {
        ComputeShaderVariant v;
        v.targetRenderer = renderer;
        v.targetLevel = level;
        v.kernels.push_back(Kernel("K", code));
        return v;
    };
    const struct
    {
        int renderer, level;
        const char* code; // of the chosen variant's kernel; null: the empty variant
    } cases[] = {
        {17, 13, "core12"},
        {17, 12, "core12"},
        {17, 11, "core10"},
        {17, 10, "core10"},
        {17, 9, nullptr},
        // An ES level stored under the core renderer serves ES contexts only.
        {17, 4, "core-es3"},
        {17, 2, nullptr},
        {11, 3, "es3"},
        {11, 4, "es3"},
        {11, 13, nullptr},
        {2, 0, "d3d11-first"},
        {18, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own shader, so an empty variant handed out for one renderer cannot
        // influence the next case.
        ComputeShader* shader = MakeShader({variant(17, 12, "core12"), variant(17, 10, "core10"), variant(17, 3, "core-es3"),
                                            variant(11, 3, "es3"), variant(2, 5, "d3d11-first"), variant(2, 0, "d3d11-second")});
        m_Device.SetRenderer(static_cast<GfxDeviceRenderer>(c.renderer));
        m_Device.SetOpenGLLevel(c.level);
        // Taken by reference, because the checks below compare addresses as well as contents.
        ComputeShaderVariant& chosen = shader->GetCompatibleVariant(kRendererRunningDevice, 0);
        const std::string what = std::to_string(c.renderer) + " at level " + std::to_string(c.level);
        EXPECT_EQ(shader->GetVariants().size(), 6u) << what << ": the stored list never grows";
        if (c.code == nullptr)
        {
            // Without a match the caller still gets a usable variant, one with no kernels that
            // carries the renderer asked for.
            EXPECT_TRUE(chosen.kernels.empty()) << what;
            EXPECT_EQ(chosen.targetRenderer, c.renderer) << what;
            EXPECT_EQ(&chosen, &shader->GetCompatibleVariant(kRendererRunningDevice, 0)) << what << ": the same empty variant";
            continue;
        }
        ASSERT_EQ(chosen.kernels.size(), 1u) << what;
        EXPECT_EQ(std::string(chosen.kernels[0].code.begin(), chosen.kernels[0].code.end()), c.code) << what;
    }
    // Asked by renderer, without the running device, only the exact level counts.
    ComputeShader* shader = MakeShader({variant(17, 12, "core12")});
    // A running device at level 13 accepts core12, as the first case above shows; the explicit
    // request does not.
    EXPECT_TRUE(shader->GetCompatibleVariant(17, 13).kernels.empty());
    EXPECT_EQ(shader->GetCompatibleVariant(17, 12).kernels.size(), 1u);
}

TEST_F(ComputeShaderTest, RuntimeDataAndDispatchHandTheDeviceTheKernelsTables)
{
    ComputeShader* shader = Woken({ThreeBufferVariant()});
    // Waking starts by releasing what an earlier wake left, hence the destroy line with a count of
    // 0. Each kernel's program is created and resolved in turn, and the constant buffers follow
    // once all kernels are done.
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{
                                    "DestroyComputeConstantBuffers 0",
                                    "CreateComputeProgram P1 code=a",
                                    "ResolveComputeProgramResources P1 cbs=3 resolved=0",
                                    "CreateComputeProgram P2 code=b",
                                    "ResolveComputeProgramResources P2 cbs=3 resolved=0",
                                    "CreateComputeConstantBuffers 3 sizes=[16 32 8]",
                                }));
    EXPECT_EQ(shader->FindKernel(Name("B")), 1);
    EXPECT_EQ(shader->FindKernel(Name("C")), -1);
    // The buffers lie back to back in one block: 16 + 32 + 8 = 56, with starts at 0, 16 and 48.
    EXPECT_EQ(shader->GetConstantBufferDataSize(), 56);
    m_Device.ClearLog();

    shader->SetTextureParam(0, Name("_In"), 21, 3);
    shader->SetBufferParam(0, Name("_Data"), 5);
    shader->SetBufferParam(0, Name("_Result"), 6);
    shader->Dispatch(0, 4, 2, 1);
    // Constants go first, then resources, then the dispatch. No value was set, so dirty is 0. The
    // binds list has one entry per buffer of the variant, with -1 for CB1, which kernel A does not
    // use. "_Shared" was never set: its texture and buffer read 0 and its dimension keeps the
    // default 2. "_Result" is the second output, so its handle 6 stands second, beside slot 1 and
    // counter 2:4.
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{
                                    "UpdateComputeConstantBuffers 3 dirty=0 size=56 sizes=[16 32 8] offsets=[0 16 48] binds=[3 -1 5]",
                                    "UpdateComputeResources textures=[21 0] dims=[3 2] slots=[1 2] samplers=[458754] in=[5] inSlots=[4] "
                                    "inCounters=[6:8] out=[0 6] outTextures=[0 0] outDims=[2 2] outSlots=[9 1] outCounters=[0:0 2:4]",
                                    "DispatchComputeProgram P1 4 2 1",
                                }));
}

TEST_F(ComputeShaderTest, ValuesGoToTheFirstBufferHoldingTheNameWithinItsSize)
{
    ComputeShader* shader = Woken({ThreeBufferVariant()});
    const float one = 1.0f;
    const float two = 2.0f;
    // Copies the bytes out of the shader's own constant block, where values wait until a dispatch
    // sends them.
    auto floatAt = [&](int offset) {
        float v;
        std::memcpy(&v, shader->GetConstantBufferData() + offset, 4);
        return v;
    };
    shader->SetValueParam(Name("atEnd"), 4, &one);
    EXPECT_EQ(floatAt(12), 1.0f) << "byteSize - 4 is stored";
    shader->SetValueParam(Name("pastEnd"), 4, &two);
    // A write at 14 would have overwritten the upper half of the float at 12, so reading that
    // float again reveals it.
    EXPECT_EQ(floatAt(14 - 2), 1.0f) << "byteSize - 2 is ignored";
    EXPECT_EQ(shader->GetConstantBufferDirtyMask(), 1u);
    // A huge count from a script array must not wrap the bounds check.
    shader->SetValueParam(Name("x"), size_t(0xFFFFFFF0u), &two);
    EXPECT_EQ(floatAt(0), 0.0f);

    shader->SetValueParam(Name("twice"), 4, &two);
    // CB1 starts at 16 and CB2 at 48, so the two candidates for "twice" are bytes 20 and 48.
    EXPECT_EQ(floatAt(16 + 4), 2.0f) << "CB1 holds it first";
    EXPECT_EQ(floatAt(48 + 0), 0.0f) << "CB2 untouched";
    // One bit per buffer: CB0 has 1 and CB1 adds 2. The next write goes to CB2 and adds 4, giving
    // 7.
    EXPECT_EQ(shader->GetConstantBufferDirtyMask(), 3u);
    shader->SetValueParam(Name("z"), 4, &two);
    EXPECT_EQ(shader->GetConstantBufferDirtyMask(), 7u);

    // Kernel A binds buffers 0 and 2: only bit 1 stays for kernel B.
    shader->Dispatch(0, 1, 1, 1);
    // A dispatch clears the bits of the buffers it binds and no others; clearing CB1's bit here
    // would lose the value for kernel B.
    EXPECT_EQ(shader->GetConstantBufferDirtyMask(), 2u);
    shader->Dispatch(1, 1, 1, 1);
    EXPECT_EQ(shader->GetConstantBufferDirtyMask(), 0u);
}

TEST_F(ComputeShaderTest, NamesOutsideTheBuffersReachTheLooseUniformsOfEveryKernel)
{
    // Starts from a scalar description and replaces only the offset, which here carries a location
    // instead of a byte position.
    ComputeShaderParam uniform = Param("loose", 0);
    uniform.offset = 11; // the GL location
    // Filled before the wake, since that is when the kernels' programs are created and their
    // resources resolved.
    m_Device.m_LooseUniforms[Name("A")] = {uniform};
    uniform.offset = 22;
    m_Device.m_LooseUniforms[Name("B")] = {uniform, Param("other", 33)};
    ComputeShader* shader = Woken({ThreeBufferVariant()});
    m_Device.ClearLog();
    const int v[4] = {1, 2, 3, 4};
    // No constant buffer has this name, so the value goes to the device at once, once per kernel
    // that knows it and with that kernel's own location. Nothing is kept for the next dispatch.
    shader->SetValueParam(Name("loose"), 16, v);
    EXPECT_EQ(m_Device.Lines(),
              (std::vector<std::string>{"SetComputeUniform P1 location=11 bytes=16", "SetComputeUniform P2 location=22 bytes=16"}));
    shader->SetValueParam(Name("missing"), 4, v);
    // Still the two lines from before: a name known nowhere is dropped without a device call.
    EXPECT_EQ(m_Device.Lines().size(), 2u);
}

TEST_F(ComputeShaderTest, OutputSlotsSwitchBetweenTextureAndBuffer)
{
    ComputeShader* shader = Woken({ThreeBufferVariant()});
    // Refers to the live state, so each later set shows up here without asking for it again.
    const ComputeShaderKernelState& state = *shader->GetKernelState(0);
    shader->SetTextureParam(0, Name("_Shared"), 30, 4);
    EXPECT_EQ(state.textureIDs[1], 30u) << "the input texture of the name";
    EXPECT_EQ(state.outTextureIDs[0], 30u);
    // Bit 31 marks the output slot as holding a texture, and the low bits keep bind point 9. Code
    // that reads a bind point has to mask the bit off.
    EXPECT_EQ(uint32_t(state.outBindPoints[0]), 0x80000009u);
    EXPECT_EQ(state.outTextureDimensions[0], 4u);
    shader->SetBufferParam(0, Name("_Shared"), 8);
    EXPECT_EQ(state.outBindPoints[0], 9) << "bit 31 cleared";
    EXPECT_EQ(state.outBufferHandles[0], 8u);
    // The old ID is harmless because the cleared bit, not the ID, tells which of the two the slot
    // uses.
    EXPECT_EQ(state.outTextureIDs[0], 30u) << "the texture ID stays";
}

TEST_F(ComputeShaderTest, BadKernelIndicesAndMissingComputeDoNothing)
{
    ComputeShader* shader = Woken({ThreeBufferVariant()});
    m_Device.ClearLog();
    // The shader has kernels 0 and 1, so 2 is the first index past the end. Minus one turns into
    // the largest unsigned value and must fail the same range check.
    shader->SetTextureParam(2, Name("_In"), 1, 2);
    shader->SetTextureParam(unsigned(-1), Name("_In"), 1, 2);
    shader->SetBufferParam(7, Name("_Data"), 1);
    shader->Dispatch(2, 1, 1, 1);
    shader->Dispatch(unsigned(-1), 1, 1, 1);
    EXPECT_TRUE(m_Device.Lines().empty());

    // Switched off only after the wake, so the kernels exist and it is the dispatch itself that
    // has to refuse. Unlike a bad index, this is reported as an error.
    gGraphicsCaps.hasComputeShader = false;
    LogCapture log;
    shader->Dispatch(0, 1, 1, 1);
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Platform does not support compute shaders"});
    EXPECT_TRUE(m_Device.Lines().empty());
}

// The same buffers under renderer 17 are not passed on: resolving gets cbs=0, where renderer 2 got
// 3. This device adds none of its own, so the list it is then asked to create is empty. The
// kernels are kept regardless.
TEST_F(ComputeShaderTest, OpenGLRenderersLetTheDeviceRebuildTheConstantBuffers)
{
    ComputeShaderVariant v = ThreeBufferVariant();
    v.targetRenderer = 17;
    v.targetLevel = 13;
    m_Device.SetRenderer(static_cast<GfxDeviceRenderer>(17));
    m_Device.SetOpenGLLevel(13);
    ComputeShader* shader = Woken({v});
    EXPECT_EQ(LinesStartingWith(m_Device.Lines(), "Resolve")[0], "ResolveComputeProgramResources P1 cbs=0 resolved=0");
    EXPECT_EQ(LinesStartingWith(m_Device.Lines(), "CreateComputeConstantBuffers"),
              std::vector<std::string>{"CreateComputeConstantBuffers 0 sizes=[]"});
    EXPECT_EQ(shader->GetKernelCount(), 2);
}

TEST_F(ComputeShaderTest, AssetDataBeyondTheSixteenSlotsIsDropped)
{
    ComputeShaderVariant v = ThreeBufferVariant();
    ComputeShaderKernel big = Kernel("Big", "big");
    // Seventeen outputs are one more than a kernel may bind.
    for (int i = 0; i < 17; ++i)
        big.outBuffers.push_back(Resource("_Out", i));
    // Placed in front so that dropping it moves the others: A becomes kernel 0 and B kernel 1.
    // Indices therefore follow the kept kernels, not the stored list.
    v.kernels.insert(v.kernels.begin(), big);
    ComputeShader* shader = nullptr;
    {
        // The capture ends with this block, so the error it collects is not mixed with those of
        // the later captures.
        LogCapture log;
        shader = Woken({v});
        ASSERT_EQ(log.Messages(LogType_Error).size(), 1u);
        EXPECT_NE(log.Messages(LogType_Error)[0].find("kernel Big binds more than 16"), std::string::npos)
            << log.Messages(LogType_Error)[0];
    }
    EXPECT_EQ(shader->GetKernelCount(), 2);
    EXPECT_EQ(shader->FindKernel(Name("Big")), -1);
    EXPECT_EQ(shader->FindKernel(Name("B")), 1);
    EXPECT_EQ(m_Device.m_LivePrograms, 2) << "the dropped kernel's program is destroyed";
    m_Device.ClearLog();
    shader->Dispatch(1, 1, 1, 1);
    // Programs were made in stored order, P1 for the dropped kernel, P2 for A and P3 for B, so
    // kernel 1 must run P3.
    EXPECT_EQ(LinesStartingWith(m_Device.Lines(), "Dispatch"), std::vector<std::string>{"DispatchComputeProgram P3 1 1 1"});

    ComputeShaderVariant many = ThreeBufferVariant();
    // Adds buffers until there are 17. Unlike too many outputs in one kernel, which cost only that
    // kernel, this leaves the whole shader without kernels.
    while (many.constantBuffers.size() <= 16)
        many.constantBuffers.push_back(Buffer("Extra", 4, {}));
    LogCapture log;
    ComputeShader* tooMany = Woken({many});
    EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    EXPECT_EQ(tooMany->GetKernelCount(), 0);
    EXPECT_EQ(tooMany->FindKernel(Name("A")), -1);
    EXPECT_EQ(tooMany->GetVariants()[0].constantBuffers.size(), 17u) << "the asset data stays as read";

    // A negative size, or sizes that add up past 2^31, cannot be laid out.
    for (int32_t size : {-4, 0x7FFFFFF0})
    {
        ComputeShaderVariant bad = ThreeBufferVariant();
        bad.constantBuffers[1].byteSize = size;
        if (size > 0)
            bad.constantBuffers[2].byteSize = 0x7FFFFFF0;
        LogCapture badLog;
        ComputeShader* badShader = Woken({bad});
        EXPECT_EQ(badLog.Messages(LogType_Error).size(), 1u) << size;
        EXPECT_EQ(badShader->GetKernelCount(), 0) << size;
        EXPECT_EQ(badShader->GetConstantBufferDataSize(), 0) << size;
        // The two still alive belong to the first shader of this test.
        EXPECT_EQ(m_Device.m_LivePrograms, 2) << "the programs made before the check are destroyed";
    }
}

// A second wake on the same shader keeps nothing that was set on it. Whoever reloads a shader has
// to set its values and bindings again.
TEST_F(ComputeShaderTest, ReleaseAndWakeStartOverFromZeroedConstantsAndEmptyBindings)
{
    ComputeShader* shader = Woken({ThreeBufferVariant()});
    const float one = 1.0f;
    shader->SetValueParam(Name("x"), 4, &one);
    shader->SetBufferParam(0, Name("_Data"), 5);
    m_Device.ClearLog();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    const std::vector<std::string> lines = m_Device.Lines();
    ASSERT_GE(lines.size(), 3u);
    // The old programs go first, in kernel order, then the three constant buffers; only after that
    // is the new set built.
    EXPECT_EQ(lines[0], "DestroyComputeProgram P1");
    EXPECT_EQ(lines[1], "DestroyComputeProgram P2");
    EXPECT_EQ(lines[2], "DestroyComputeConstantBuffers 3 C1 C2 C3");
    EXPECT_EQ(shader->GetConstantBufferDirtyMask(), 0u);
    float x;
    std::memcpy(&x, shader->GetConstantBufferData(), 4);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(shader->GetKernelState(0)->inBufferHandles[0], 0u);
    // Two, not four: each old program was destroyed and replaced by one new one.
    EXPECT_EQ(m_Device.m_LivePrograms, 2);
}

TEST_F(ComputeShaderTest, StoredFormRoundTripsInBothByteOrders)
{
    for (bool swap : {false, true})
    {
        ComputeShader* written = MakeShader(MakeFixtureComputeVariants());
        SerializedFixture fixture;
        MakeFixture(*written, fixture, swap);
        // Starts without variants, so whatever is compared below has come from the bytes.
        ComputeShader* read = MakeShader({});
        ReadFromBytes(*read, fixture.data, swap);
        // Asserted rather than expected, because the loops below index both lists with the same
        // counter.
        ASSERT_EQ(read->GetVariants().size(), written->GetVariants().size()) << swap;
        for (size_t i = 0; i < read->GetVariants().size(); ++i)
        {
            const ComputeShaderVariant& a = written->GetVariants()[i];
            const ComputeShaderVariant& b = read->GetVariants()[i];
            EXPECT_EQ(b.targetRenderer, a.targetRenderer);
            EXPECT_EQ(b.targetLevel, a.targetLevel);
            EXPECT_EQ(b.resourcesResolved, a.resourcesResolved);
            ASSERT_EQ(b.kernels.size(), a.kernels.size());
            for (size_t k = 0; k < a.kernels.size(); ++k)
            {
                EXPECT_EQ(b.kernels[k].name, a.kernels[k].name);
                EXPECT_EQ(std::string(b.kernels[k].code.begin(), b.kernels[k].code.end()),
                          std::string(a.kernels[k].code.begin(), a.kernels[k].code.end()));
                ASSERT_EQ(b.kernels[k].inBuffers.size(), a.kernels[k].inBuffers.size());
                for (size_t j = 0; j < a.kernels[k].inBuffers.size(); ++j)
                {
                    EXPECT_EQ(b.kernels[k].inBuffers[j].name, a.kernels[k].inBuffers[j].name);
                    EXPECT_EQ(b.kernels[k].inBuffers[j].bindPoint, a.kernels[k].inBuffers[j].bindPoint);
                    EXPECT_EQ(b.kernels[k].inBuffers[j].counter.bindpoint, a.kernels[k].inBuffers[j].counter.bindpoint);
                    EXPECT_EQ(b.kernels[k].inBuffers[j].counter.offset, a.kernels[k].inBuffers[j].counter.offset);
                }
            }
            ASSERT_EQ(b.constantBuffers.size(), a.constantBuffers.size());
            for (size_t c = 0; c < a.constantBuffers.size(); ++c)
            {
                EXPECT_EQ(b.constantBuffers[c].byteSize, a.constantBuffers[c].byteSize);
                ASSERT_EQ(b.constantBuffers[c].params.size(), a.constantBuffers[c].params.size());
                // Looks at the first parameter of each buffer, so a fixture buffer needs at least
                // one.
                EXPECT_EQ(b.constantBuffers[c].params[0].name, a.constantBuffers[c].params[0].name);
                EXPECT_EQ(b.constantBuffers[c].params[0].offset, a.constantBuffers[c].params[0].offset);
            }
        }
        // The tolerant reader gives the same.
        ComputeShader* safe = MakeShader({});
        // Reads the same bytes by way of the fixture's type tree; the byte order is not passed
        // separately as it is above.
        SafeReadFixture(*safe, fixture);
        ASSERT_EQ(safe->GetVariants().size(), written->GetVariants().size());
        EXPECT_EQ(safe->GetVariants()[0].kernels[0].code.size(), written->GetVariants()[0].kernels[0].code.size());
        EXPECT_TRUE(safe->GetVariants()[0].resourcesResolved);
    }
}

// Pins the stored layout byte by byte, since a change in field order, padding or naming would
// affect files already written.
TEST_F(ComputeShaderTest, CodeIsPaddedToFourBytesAndTheCounterFieldIsLowerCase)
{
    ComputeShaderVariant v;
    ComputeShaderKernel k = Kernel("K", "12345");
    k.inBuffers.push_back(Resource("_B", 1, 2, 3));
    v.kernels.push_back(k);
    ComputeShader* shader = MakeShader({v});
    SerializeByteArray bytes;
    WriteToBytes(*shader, bytes);
    // The object name, variant count, renderer, level, kernel count, kernel
    // name "K" (4 + 1 + 3), five lists, code 4 + 5 + 3, cb count, resolved byte + 3.
    const size_t nameBytes = 4;
    // "_B" takes a length of 4, two characters and two bytes of padding. With the empty name, the
    // bind point and the two counter numbers the resource takes 8 + 4 + 4 + 8 = 24 bytes.
    const size_t resourceBytes = (4 + 4) + (4 + 0) + 4 + 8; // "_B", empty generated name, bind point, counter
    // The sum is 92 bytes. The input list is the one with an entry, 4 + 24; the other four lists
    // hold only their count of 4. Five code bytes take 4 + 5 + 3 = 12.
    const size_t expected = nameBytes + 4 + 4 + 4 + 4 + 8 + 4 + 4 + 4 + (4 + resourceBytes) + 4 + (4 + 5 + 3) + 4 + 4;
    EXPECT_EQ(bytes.size(), expected);

    TypeTree tree;
    GenerateTypeTree(*shader, tree);
    std::string dump;
    // Joins all field names into one text that can be searched and also printed when a check
    // fails.
    for (const TypeTreeNode& node : tree.GetNodes())
        dump += std::string(tree.GetString(node.m_NameStrOffset)) + " ";
    // The search is case-sensitive, so the resource's own bindPoint does not satisfy it. Field
    // names matter because the tolerant reader finds data by them.
    EXPECT_NE(dump.find("bindpoint"), std::string::npos) << dump;
    EXPECT_NE(dump.find("resourcesResolved"), std::string::npos) << dump;
}

TEST_F(ComputeShaderTest, ATypeTreeWithoutResourcesResolvedLeavesItFalse)
{
    SerializedFixture fixture;
    MakeComputeShaderFixtureWithoutResourcesResolved(fixture, false);
    ComputeShader* read = MakeShader({});
    SafeReadFixture(*read, fixture);
    ASSERT_FALSE(read->GetVariants().empty());
    EXPECT_FALSE(read->GetVariants()[0].resourcesResolved);
    // The kernels have still been read, so the missing field costs only its own value and not the
    // rest of the variant.
    EXPECT_FALSE(read->GetVariants()[0].kernels.empty());
}

// Takes over the device and capability set-up unchanged; the separate name only groups the buffer
// tests.
class ComputeBufferTest : public ComputeShaderTest
{
};

// The size is the smaller of the request and count * stride, rounded down to whole elements: 100
// bytes at stride 16 give 6 * 16 = 96, and 1000 are cut to 160. A stride of 0 gives 0 without
// dividing by it. The last case asks for 2^33 bytes, which would become 0 if narrowed to 32 bits
// before being limited to 12.
TEST_F(ComputeBufferTest, UploadSizesAreWholeElementsOfWhatFits)
{
    const struct
    {
        int count, stride;
        size_t bytes;
        uint32_t uploaded;
    } cases[] = {
        {10, 16, 100, 96}, {10, 16, 1000, 160}, {10, 16, 160, 160}, {10, 16, 15, 0}, {10, 0, 100, 0}, {3, 4, size_t(1) << 33, 12},
    };
    for (const auto& c : cases)
    {
        ComputeBuffer buffer(c.count, c.stride, 0);
        m_Device.ClearLog();
        std::vector<uint8_t> data(16);
        buffer.SetData(data.data(), c.bytes);
        buffer.GetData(data.data(), c.bytes);
        const ComputeBufferID id = buffer.GetBufferHandle();
        // A size that rounds to 0 is still sent: the 15-byte case logs both calls with size=0.
        EXPECT_EQ(m_Device.Lines(),
                  (std::vector<std::string>{"SetComputeBufferData " + std::to_string(id) + " size=" + std::to_string(c.uploaded),
                                            "GetComputeBufferData " + std::to_string(id) + " size=" + std::to_string(c.uploaded)}))
            << c.count << " x " << c.stride << ", " << c.bytes << " bytes";
        buffer.Release();
    }
}

TEST_F(ComputeBufferTest, CreationReleaseAndRefusals)
{
    ComputeBuffer buffer(10, 16, kComputeBufferTypeRaw);
    const ComputeBufferID id = buffer.GetBufferHandle();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(buffer.GetCount(), 10);
    EXPECT_EQ(buffer.GetStride(), 16);
    EXPECT_EQ(m_Device.Lines(), std::vector<std::string>{"CreateComputeBuffer " + std::to_string(id) + " count=10 stride=16 flags=1"});
    m_Device.ClearLog();
    uint8_t byte = 0;
    // A null pointer or a length of 0 stops before the device, unlike a length that merely rounds
    // down to 0.
    buffer.SetData(nullptr, 16);
    buffer.SetData(&byte, 0);
    buffer.GetData(nullptr, 16);
    EXPECT_TRUE(m_Device.Lines().empty());

    ComputeBuffer append(4, 4, kComputeBufferTypeAppend);
    ComputeBuffer counter(4, 4, kComputeBufferTypeCounter);
    ComputeBuffer args(4, 4, kComputeBufferTypeIndirectArgs);
    m_Device.ClearLog();
    // The arguments are source, destination and byte offset. A raw buffer is refused as a source,
    // and so is a null on either side; append and counter buffers are accepted, so two of the five
    // calls get through.
    ComputeBuffer::CopyCount(&buffer, &args, 0);
    ComputeBuffer::CopyCount(nullptr, &args, 0);
    ComputeBuffer::CopyCount(&append, nullptr, 0);
    ComputeBuffer::CopyCount(&append, &args, 4);
    ComputeBuffer::CopyCount(&counter, &args, 8);
    const std::string a = std::to_string(append.GetBufferHandle());
    const std::string c = std::to_string(counter.GetBufferHandle());
    const std::string g = std::to_string(args.GetBufferHandle());
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{"CopyComputeBufferCount " + a + " " + g + " offset=4",
                                                          "CopyComputeBufferCount " + c + " " + g + " offset=8"}));

    m_Device.ClearLog();
    buffer.Release();
    // The buffer is destroyed before its ID is freed, so the ID cannot be handed out again while
    // the device still has a buffer under it.
    EXPECT_EQ(m_Device.Lines(),
              (std::vector<std::string>{"DestroyComputeBuffer " + std::to_string(id), "FreeComputeBufferID " + std::to_string(id)}));
    // Handle 0 marks a released buffer, which is why a live one is checked above to be non-zero.
    EXPECT_EQ(buffer.GetBufferHandle(), 0u);
    m_Device.ClearLog();
    buffer.SetData(&byte, 1);
    // The source is valid here, so it is the released destination alone that stops the copy.
    ComputeBuffer::CopyCount(&append, &buffer, 0);
    EXPECT_TRUE(m_Device.Lines().empty()) << "a released buffer does nothing";
    append.Release();
    counter.Release();
    args.Release();
}
} // namespace ShaderTest

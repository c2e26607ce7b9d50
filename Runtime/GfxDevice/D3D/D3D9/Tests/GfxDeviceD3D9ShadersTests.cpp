// The Direct3D 9 device's programs: the write-combining register cache,
// creation and its messages, apply with the register clamp, binding, the
// built-in matrices, and a drawn quad through the whole path on llvmpipe.
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/D3D/Fixtures/BuiltinD3DShaders.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Sink for the ranges a flush sends. Calls holds one pair per callback, while values runs flat,
// four floats per register, so a log used for two flushes would hold both joined together. Each
// flush under test therefore gets its own log.
struct UploadLog
{
    std::vector<std::pair<int, int>> calls; // first, count
    std::vector<float> values;
};
// Handed to Flush as its callback, with the log's address as the user pointer. The count is in
// registers, not floats, hence the factor of 4. The floats are copied so the log doesn't depend on
// the cache's memory after the flush.
void Record(void* user, int first, const float* values, int count)
{
    auto* log = static_cast<UploadLog*>(user);
    log->calls.push_back({first, count});
    log->values.insert(log->values.end(), values, values + count * 4);
}

TEST(D3D9ConstantCache, CombinesWritesIntoRanges)
{
    const float a[4] = {1, 2, 3, 4};
    const float b[4] = {5, 6, 7, 8};
    struct Row
    {
        const char* name;
        std::vector<int> registers; // single-register writes of `a`, after a flush of `a` into register 0
        // Expected ranges of the second flush, in the order they are sent.
        std::vector<std::pair<int, int>> uploads;
    };
    // Ranges grow only upwards and keep the order of the writes: 4, 5, 6 extend one range to {4,
    // 3}, but 4 after 6 opens a second range that is neither sorted nor merged across the gap.
    // Writing 7 again while it is pending adds nothing, so 8 extends the same range to {7, 2}.
    const Row rows[] = {
        {"the same value to an uploaded register", {0}, {}},
        {"a never-written register", {9}, {{9, 1}}},
        {"4, 5, 6", {4, 5, 6}, {{4, 3}}},
        {"6 then 4", {6, 4}, {{6, 1}, {4, 1}}},
        {"a pending register again", {7, 7, 8}, {{7, 2}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh cache per row means that register 0 is the only one already uploaded when the
        // row's writes begin.
        D3D9ConstantCache cache(256);
        cache.Write(0, a, 1);
        UploadLog first;
        cache.Flush(&Record, &first);
        // Register 0 must really have been sent here; otherwise the empty expectation of the first
        // row would prove nothing.
        ASSERT_EQ(first.calls.size(), 1u);
        for (int r : row.registers)
            cache.Write(r, a, 1);
        UploadLog log;
        cache.Flush(&Record, &log);
        EXPECT_EQ(log.calls, row.uploads);
        // A flush consumes the pending ranges, so a second one would have nothing to send.
        EXPECT_TRUE(cache.Pending().empty());
    }
    // A different value to an uploaded register is sent, the latest value of
    // a pending one too.
    D3D9ConstantCache cache(256);
    // Register 2 is uploaded with one value and then given another, while register 3 is
    // overwritten before it was ever sent. Both end up in the single range {2, 2}, and both carry
    // the second value.
    cache.Write(2, a, 1);
    UploadLog ignored;
    cache.Flush(&Record, &ignored);
    cache.Write(2, b, 1);
    cache.Write(3, a, 1);
    cache.Write(3, b, 1);
    UploadLog log;
    cache.Flush(&Record, &log);
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(log.values, (std::vector<float>{5, 6, 7, 8, 5, 6, 7, 8}));
    // After an invalidation even equal values go again.
    cache.Invalidate();
    // Register 2 was last uploaded with this very value, so without the invalidation the write
    // would be dropped like the first row's write to register 0. Now it leaves one pending range.
    cache.Write(2, b, 1);
    EXPECT_EQ(cache.Pending().size(), 1u);
}

TEST(D3D9ConstantCache, WritesPastTheRegistersAreClamped)
{
    // Four registers' worth of counting floats: source register k starts with the value 4k, which
    // shows which end of a clamped write was kept.
    float rows[16];
    for (int i = 0; i < 16; ++i)
        rows[i] = float(i);
    struct Row
    {
        int registers, first, count;
        // What Write returns: true only if every register of the write fits.
        bool whole;
        std::vector<std::pair<int, int>> uploads;
    };
    // From 254 with 256 registers, four rows would end at 257, so two are kept as {254, 2}; with
    // 224 registers a write from 222 likewise keeps {222, 2}. A start at or past the end keeps
    // nothing, and neither does a start at -1.
    const Row table[] = {
        {256, 252, 4, true, {{252, 4}}}, {256, 254, 4, false, {{254, 2}}}, {224, 222, 4, false, {{222, 2}}},
        {224, 224, 1, false, {}},        {256, 300, 4, false, {}},         {256, -1, 1, false, {}},
    };
    for (const Row& row : table)
    {
        SCOPED_TRACE(testing::Message() << row.registers << " registers, " << row.count << " from " << row.first);
        D3D9ConstantCache cache(row.registers);
        EXPECT_EQ(cache.Write(row.first, rows, row.count), row.whole);
        UploadLog log;
        cache.Flush(&Record, &log);
        EXPECT_EQ(log.calls, row.uploads);
        // Clamping cuts the tail, so what is sent still starts with the first source register, 0
        // to 3. Rows that send nothing have no values to read, hence the guard.
        if (!row.uploads.empty())
        {
            EXPECT_EQ(std::vector<float>(log.values.begin(), log.values.begin() + 4), (std::vector<float>{0, 1, 2, 3}));
        }
    }
}

// Every message goes to the default handling; the window exists only to give the device something
// to present to.
LRESULT ShaderTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test its own window and device, and puts back the global capabilities that the tests
// overwrite. Programs made through Create belong to the test, which must destroy them before
// TearDown compares the layer's object count with the baseline.
class GfxDeviceD3D9ShaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A copy from before the device exists, since the tests write shaderCaps straight into the
        // global and later tests must not inherit it.
        m_Caps = gGraphicsCaps;
        InstallD3D9Modules();
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &ShaderTestWindowProc;
        windowClass.lpszClassName = u"GfxDeviceD3D9ShaderTest";
        RegisterClassExW(&windowClass);
        m_Window = CreateWindowExW(0, u"GfxDeviceD3D9ShaderTest", u"d3d9", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        // Taken before the device is created, so everything the device makes in the layer counts
        // against it in TearDown.
        m_Baseline = D3D9LayerLiveObjects();
        // Captures what creation prints, so that a failed creation can show its reason in the
        // assertion below.
        ConsoleCapture console;
        m_Device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDevice(false, {m_Window, 8, 8}));
        // EGL must start here: no device is a failure.
        ASSERT_NE(m_Device, nullptr) << console.Finish();
    }

    // GoogleTest runs this even after a fatal failure in SetUp, so the device may be null. The
    // device goes first: only then can the live object count be back at the baseline, and only
    // then is its window destroyed.
    void TearDown() override
    {
        if (m_Device != nullptr)
            VELKA_DELETE(m_Device, kMemGfxDevice);
        EXPECT_EQ(D3D9LayerLiveObjects(), m_Baseline) << "layer objects left alive";
        DestroyWindow(m_Window);
        WGLForgetWindow(m_Window);
        UnregisterClassW(u"GfxDeviceD3D9ShaderTest", nullptr);
        gGraphicsCaps = m_Caps;
    }

    // Chooses the kind from the first letter of the text: 'v' makes a vertex program, anything
    // else a pixel program. The source type passed is the 2.0 one even for vs_3_0 and ps_3_0
    // texts, so the version line in the text carries the shader model. The caller owns the result
    // and hands it to DestroyGpuProgram.
    D3D9Program* Create(const char* text)
    {
        CreateGpuProgramOutput output;
        const bool vertex = text[0] == 'v';
        GpuProgram* program = vertex ? CreateD3D9VertexProgram(kGpuProgramSourceD3D9Vertex20, text, 0, output)
                                     : CreateD3D9PixelProgram(kGpuProgramSourceD3D9Pixel20, text, 0, output);
        return static_cast<D3D9Program*>(program);
    }

    HWND m_Window = nullptr;
    GfxDeviceD3D9* m_Device = nullptr;
    GraphicsCaps m_Caps;
    int m_Baseline = 0;
};

// The fixture writer's shader-model 3 programs (the "d3d9" sub-programs of
// the built-in and demo shaders) assemble and are made by the layer, and
// read no more registers than their bindings give.
TEST_F(GfxDeviceD3D9ShaderTest, TheFixtureWritersShaderModel3ProgramsAreMade)
{
    int made = 0;
    for (const NamedD3DProgram& p : AllBuiltinD3DPrograms())
    {
        // Programs without a shader-model 3 text have nothing to assemble here and don't count as
        // made.
        if (p.program.sm3.empty())
            continue;
        SCOPED_TRACE(p.name);
        ConsoleCapture console;
        D3D9Program* program = Create(p.program.sm3.c_str());
        const std::string printed = console.Finish();
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->IsFailed()) << printed << p.program.sm3;
        EXPECT_EQ(program->IsVertex(), p.program.sm3[0] == 'v');
        // Every bound register lies below the ones the programs define
        // (c250 in vertex programs, c220 in pixel programs).
        const int defined = program->IsVertex() ? 250 : 220;
        // An empty sm3Params means that the shader-model 3 program uses the same bindings as the
        // general list.
        for (const D3DProgramParam& param : p.program.sm3Params.empty() ? p.program.params : p.program.sm3Params)
        {
            // A texture's index doesn't name a constant register, so the limit doesn't apply to
            // it.
            if (param.kind != D3DProgramParam::kTexture2D && param.kind != D3DProgramParam::kTextureCube)
            {
                // A matrix fills four registers, so its last one is index + 3. In a pixel program
                // a matrix at 216 ends at 219 and passes, while one at 217 would reach c220.
                EXPECT_LT(param.index + (param.kind == D3DProgramParam::kMatrix ? 3 : 0), defined) << param.name;
            }
        }
        m_Device->DestroyGpuProgram(program);
        ++made;
    }
    // Guards against an empty list or skipped entries letting the loop pass without testing
    // anything.
    EXPECT_GE(made, 30);
}

TEST_F(GfxDeviceD3D9ShaderTest, CreationGivesLevelsFailuresAndTheirMessages)
{
    struct Row
    {
        const char* text;
        // Written to the global capabilities before creation: 30 admits shader model 3, 20
        // doesn't.
        int shaderCaps;
        bool failed;
        int level;
        const char* log;     // the error logged, "" none
        const char* console; // printed, "" none
    };
    // Only vs_3_0 gives level 2, and it keeps that level when the capabilities refuse it; the
    // pixel programs and vs_2_0 give 0. A refusal for lack of capabilities is silent, an assembly
    // error goes to the log, and a refusal by the layer is printed to the console only.
    const Row rows[] = {
        {"vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", 30, false, 2, "", ""},
        {"vs_2_0\ndcl_position v0\nmov oPos, v0\n", 30, false, 0, "", ""},
        {"ps_3_0\nmov oC0, c0\n", 30, false, 0, "", ""},
        {"ps_3_0\nmov oC0, c0\n", 20, true, 0, "", ""},
        {"vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", 20, true, 2, "", ""},
        {"vs_2_0\nfoo r0\n", 30, true, 0,
         "Shader error, D3D9 shader assembly failed with: (2): error: unknown instruction 'foo'\n\nShader Assembly: vs_2_0\nfoo r0", ""},
        // Assembles, and the layer refuses: the sampler is not declared.
        {"ps_2_0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0\n", 30, true, 0, "",
         "D3D shader create error for shader ps_2_0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0\n\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        gGraphicsCaps.shaderCaps = row.shaderCaps;
        LogCapture log;
        ConsoleCapture console;
        D3D9Program* program = Create(row.text);
        const std::string printed = console.Finish();
        // A failed creation still returns a program object, marked as failed and without a native
        // shader, so callers must ask IsFailed rather than test for null.
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->IsFailed(), row.failed);
        EXPECT_EQ(program->GetNativeShader() == nullptr, row.failed);
        EXPECT_EQ(program->GetProgramLevel(), row.level);
        const std::vector<std::string> messages = log.Messages();
        EXPECT_EQ(messages.empty() ? std::string() : messages[0], row.log);
        // The console also shows the logged error.
        const size_t created = printed.find("D3D shader create error");
        // Takes everything from the create error to the end of the output, so extra text after the
        // message would fail the comparison too.
        EXPECT_EQ(created == std::string::npos ? std::string() : printed.substr(created), row.console);
        // Rows that expect neither message must print nothing at all, which catches output the
        // search above would pass over.
        if (*row.log == 0 && *row.console == 0)
        {
            EXPECT_EQ(printed, "");
        }
        m_Device->DestroyGpuProgram(program);
    }
}

TEST_F(GfxDeviceD3D9ShaderTest, ApplyWritesFloatsToTheCacheAndClampsPastTheRegisters)
{
    gGraphicsCaps.shaderCaps = 30;
    D3D9Program* program = Create("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
    GpuProgramParameters params;
    params.AddVectorParam(601, 0, 3, 4, -1, nullptr);                // float4 at c3
    params.AddMatrixParam("_Custom", 602, 0, 10, 3, 4, -1, nullptr); // three rows at c10
    params.AddVectorParam(603, 1, 2, 4, -1, nullptr);                // int4 at i2
    params.AddMatrixParam("_Far", 604, 0, 254, 4, 4, -1, nullptr);   // four rows from c254
    // The values lie packed in the order the parameters were added: a vector is 16 bytes, a matrix
    // a 32-bit element count of 16 followed by 64 bytes. That makes 16 + 68 + 16 + 68 = 168 bytes
    // before the end marker.
    std::vector<uint8_t> buffer;
    auto put = [&](const void* data, size_t bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        buffer.insert(buffer.end(), p, p + bytes);
    };
    const float vector[4] = {1, 2, 3, 4};
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i); // column-major: row r holds r, r + 4, r + 8, r + 12
    const uint32_t sixteen = 16;
    // The integer parameter's values travel through the buffer as floats, just like those of a
    // float vector.
    const float ints[4] = {3, 0, 1, 0};
    put(vector, 16);
    put(&sixteen, 4), put(matrix.m_Data, 64);
    put(ints, 16);
    put(&sixteen, 4), put(matrix.m_Data, 64);
    // One byte beyond the last value. Apply must return a pointer to it, which proves that it
    // consumed all 168 bytes, including those of dropped or clipped rows.
    const uint8_t end = 0xAB;
    put(&end, 1);

    D3D9ConstantCache& cache = m_Device->GetConstantCache(true);
    D3D9ProgramApplyContext context;
    context.native = GetD3DDevice();
    context.cache = &cache;
    LogCapture log;
    const uint8_t* after = program->Apply(context, params, buffer.data());
    EXPECT_EQ(after, buffer.data() + buffer.size() - 1);
    EXPECT_EQ(std::vector<float>(cache.Value(3), cache.Value(3) + 4), (std::vector<float>{1, 2, 3, 4}));
    // The buffer holds columns and a register holds a row, so register 11 gets {1, 5, 9, 13}. The
    // buffer carries all 16 floats even though only three rows are bound.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(std::vector<float>(cache.Value(10 + row), cache.Value(10 + row) + 4),
                  (std::vector<float>{float(row), float(row + 4), float(row + 8), float(row + 12)}));
    EXPECT_EQ(cache.State(13), 0) << "only the parameter's rows";
    EXPECT_EQ(cache.State(2), 0) << "integers go to the device, not the cache";
    // Of the four rows from 254, rows 0 and 1 fit into c254 and c255, and rows 2 and 3 are
    // dropped. So c255 holds row 1.
    EXPECT_EQ(std::vector<float>(cache.Value(255), cache.Value(255) + 4), (std::vector<float>{1, 5, 9, 13}));
    // The parameter past the end is reported once, however often applied.
    program->Apply(context, params, buffer.data());
    const std::vector<std::string> messages = log.Messages();
    // The log spans both applies, so exactly one message shows that the second stayed quiet. It is
    // an assertion because the next line indexes the list.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "D3D9: shader parameter 604 at register 254 runs past the 256 constant registers; the rest is dropped");
    m_Device->DestroyGpuProgram(program);
}

TEST_F(GfxDeviceD3D9ShaderTest, BindingTracksTheNativeShadersAndForgetsDestroyedPrograms)
{
    gGraphicsCaps.shaderCaps = 30;
    D3D9Program* vertex = Create("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
    D3D9Program* pixel = Create("ps_3_0\nmov oC0, c0\n");
    // Doesn't assemble, so it stands for a program object without a native shader.
    D3D9Program* failed = Create("ps_3_0\nnot an instruction\n");
    GpuProgramParameters vertexParams, pixelParams;
    // Indexed by shader type: the vertex program sits in slot 1, the pixel program in slot 2, and
    // the remaining slots are null, meaning no program.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex, pixel};
    const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
    // The parameter tables are empty, so there are no values to supply and all buffers stay null.
    const uint8_t* buffers[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderFragment));
    // A failed program binds as no shader.
    programs[kShaderFragment] = failed;
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_TRUE(m_Device->IsShaderActive(kShaderVertex));
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderFragment));
    // A null entry unbinds that stage, just as a failed program does.
    programs[kShaderVertex] = nullptr;
    m_Device->SetShadersThreadable(programs, params, buffers);
    EXPECT_FALSE(m_Device->IsShaderActive(kShaderVertex));
    // The test owns all three programs, the failed one included; a native shader left alive would
    // show up in TearDown's object count.
    m_Device->DestroyGpuProgram(vertex);
    m_Device->DestroyGpuProgram(pixel);
    m_Device->DestroyGpuProgram(failed);
}

TEST_F(GfxDeviceD3D9ShaderTest, BuiltinMatricesReachTheRegistersOfThePrograms)
{
    gGraphicsCaps.shaderCaps = 30;
    D3D9Program* vertex = Create("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
    GpuProgramParameters params;
    // Adding a matrix under one of these built-in names also enters it in the built-in table,
    // which is where the device finds the registers to fill. The assertion below checks this for
    // the MVP at register 0.
    params.AddMatrixParam("glstate_matrix_mvp", 701, 0, 0, 4, 4, -1, nullptr);
    params.AddMatrixParam("glstate_matrix_transpose_modelview0", 702, 0, 8, 3, 4, -1, nullptr);
    ASSERT_EQ(params.GetBuiltinMatrices().entries[kShaderInstanceMatMVP].location, 0);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex};
    const GpuProgramParameters* tables[kShaderTypeCount] = {nullptr, &params};
    const uint8_t* buffers[kShaderTypeCount] = {};
    m_Device->SetShadersThreadable(programs, tables, buffers);

    Matrix4x4f world, view, projection;
    for (int i = 0; i < 16; ++i)
    {
        // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix.
        world.m_Data[i] = i % 5 == 0 ? 2.0f : 0.0f;
        view.m_Data[i] = i % 5 == 0 ? 1.0f : 0.0f;
        projection.m_Data[i] = i % 5 == 0 ? 0.5f : 0.0f;
    }
    world.m_Data[12] = 3.0f; // a translation
    projection.m_Data[14] = -1.0f;
    m_Device->SetWorldMatrix(world);
    m_Device->SetViewMatrix(view);
    m_Device->SetProjectionMatrix(projection);
    // Stands in for a draw: it writes the built-in matrices into the cache and flushes it, so
    // afterwards the registers are uploaded and nothing is pending.
    m_Device->BeforeDrawCall();

    // What the device holds (the transforms are the device's own part).
    const D3D9ConstantCache& cache = m_Device->GetConstantCache(true);
    Matrix4x4f worldView, mvp;
    MultiplyMatrices4x4(&m_Device->GetViewMatrix(), &m_Device->GetWorldMatrix(), &worldView);
    // Uses the projection as converted for Direct3D, not the one passed in above, because that is
    // what the program must receive.
    MultiplyMatrices4x4(&m_Device->GetDeviceProjectionMatrix(), &worldView, &mvp);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            // A register holds one row, gathered from column-major storage with a stride of 4.
            EXPECT_FLOAT_EQ(cache.Value(row)[column], mvp.m_Data[column * 4 + row]) << "MVP row " << row;
            if (row < 3)
            {
                // The transposed matrix puts a column of world-view into each register, so the
                // index is the other way round. Only three rows were declared, which is why c11
                // must stay untouched.
                EXPECT_FLOAT_EQ(cache.Value(8 + row)[column], worldView.m_Data[row * 4 + column]) << "transposed MV row " << row;
            }
        }
        EXPECT_EQ(cache.State(row), D3D9ConstantCache::kUploaded);
    }
    EXPECT_EQ(cache.State(11), 0);
    EXPECT_TRUE(cache.Pending().empty());
    m_Device->DestroyGpuProgram(vertex);
}
TEST_F(GfxDeviceD3D9ShaderTest, PropertyBlocksWriteTheProgramsRegisters)
{
    gGraphicsCaps.shaderCaps = 30;
    D3D9Program* vertex = Create("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n");
    D3D9Program* pixel = Create("ps_3_0\nmov oC0, c0\n");
    GpuProgramParameters vertexParams, pixelParams;
    // Property 801 lives at c5 in the vertex program and at c7 in the pixel program, so a single
    // entry in the block has to reach two different registers.
    vertexParams.AddVectorParam(801, 0, 5, 4, -1, nullptr);
    vertexParams.AddMatrixParam("_M", 802, 0, 20, 2, 4, -1, nullptr); // two rows
    pixelParams.AddVectorParam(801, 0, 7, 4, -1, nullptr);            // the same property elsewhere
    pixelParams.AddVectorParam(803, 0, 1, 1, -1, nullptr);            // a float
    GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex, pixel};
    const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
    const uint8_t* buffers[kShaderTypeCount] = {};
    // With null buffers, binding only makes the programs and their tables known; the values come
    // from the property block later.
    m_Device->SetShadersThreadable(programs, params, buffers);

    MaterialPropertyBlock block(kMemTempAlloc);
    // Builds a property name straight from a number, so it matches the ids given to the parameter
    // tables without any string lookup.
    auto name = [](int index) {
        Corvex::FastPropertyName n;
        n.index = index;
        return n;
    };
    Matrix4x4f counting;
    for (int i = 0; i < 16; ++i)
        counting.m_Data[i] = float(i);
    block.AddPropertyVector(name(801), Vector4f(1, 2, 3, 4));
    block.AddPropertyMatrix(name(802), counting);
    block.AddPropertyFloat(name(803), 7.5f);
    block.AddPropertyVector(name(999), Vector4f(9, 9, 9, 9)); // nobody's
    // Has to follow the binding, because the bound programs' tables decide which registers each
    // property goes to.
    m_Device->SetShaderProperties(block);

    const D3D9ConstantCache& v = m_Device->GetConstantCache(true);
    const D3D9ConstantCache& p = m_Device->GetConstantCache(false);
    // Copies the four floats of one register so that they can be compared as a whole.
    auto value = [](const D3D9ConstantCache& cache, int r) { return std::vector<float>(cache.Value(r), cache.Value(r) + 4); };
    EXPECT_EQ(value(v, 5), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(value(v, 20), (std::vector<float>{0, 4, 8, 12})) << "rows of the column-major matrix";
    EXPECT_EQ(value(v, 21), (std::vector<float>{1, 5, 9, 13}));
    // The matrix was bound with two rows, so its third row isn't written.
    EXPECT_EQ(v.State(22), 0);
    EXPECT_EQ(value(p, 7), (std::vector<float>{1, 2, 3, 4}));
    // A lone float fills x, and the rest of the register becomes zero.
    EXPECT_EQ(value(p, 1), (std::vector<float>{7.5f, 0, 0, 0}));
    // The vertex program's c5 must not leak into the pixel registers of the same number.
    EXPECT_EQ(p.State(5), 0);
    m_Device->DestroyGpuProgram(vertex);
    m_Device->DestroyGpuProgram(pixel);
}
} // namespace

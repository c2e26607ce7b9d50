// Compute on the Direct3D 11 device over lavapipe: a program assembled here
// reads an input buffer and its constants and writes a structured buffer
// read back through a staging copy; a program writes a random-write texture
// a later draw samples; buffers and their views by flags and feature level;
// draws whose arguments sit in a compute buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"

namespace
{
using D3D11ComputeTest = D3D11DeviceOnLavapipeTest;

// Returns the assembled container's bytes. A failed assembly is reported with EXPECT, so the
// caller still runs on. That matters most in the level 10 test, which expects a null program: a
// broken source would give the same null there, and only this report tells the two apart.
std::vector<uint8_t> AssembleCompute(const std::string& source)
{
    AssembledD3DShader shader;
    std::string error;
    EXPECT_TRUE(AssembleD3DShader(source, shader, error)) << error;
    return shader.container;
}

// out[i] = in[i] + i * cb0[0].x, in 32-bit integers.
constexpr char kScaleAndAdd[] = "cs_5_0\n"
                                "dcl_globalFlags refactoringAllowed | enableRawAndStructuredBuffers\n"
                                "dcl_constantbuffer cb0[1], immediateIndexed\n"
                                "dcl_resource_structured t0, 4\n"
                                "dcl_uav_structured u0, 4\n"
                                "dcl_input vThreadID.x\n"
                                "dcl_temps 1\n"
                                "dcl_thread_group 8, 1, 1\n"
                                "ld_structured r0.x, vThreadID.x, l(0), t0.xxxx\n"
                                "imad r0.x, vThreadID.x, cb0[0].x, r0.x\n"
                                "store_structured u0.x, vThreadID.x, l(0), r0.x\n"
                                "ret\n";

// Every texel of u0 (8 x 8 per group) the colour (x / 16, y / 16, 0.5, 1).
constexpr char kGradient[] = "cs_5_0\n"
                             "dcl_uav_typed_texture2d (float,float,float,float) u0\n"
                             "dcl_input vThreadID.xy\n"
                             "dcl_temps 1\n"
                             "dcl_thread_group 8, 8, 1\n"
                             "utof r0.xy, vThreadID.xyxx\n"
                             "mul r0.xy, r0.xyxx, l(0.0625, 0.0625, 0.0, 0.0)\n"
                             "mov r0.zw, l(0.0, 0.0, 0.5, 1.0)\n"
                             "store_uav_typed u0.xyzw, vThreadID.xyyy, r0.xyzw\n"
                             "ret\n";

// The texel of t0 under the pixel.
constexpr char kLoadPixel[] = "ps_4_0\n"
                              "input SV_Position 0 POSITION float v0 xyzw\n"
                              "output SV_Target 0 TARGET float o0 xyzw\n"
                              "dcl_resource_texture2d (float,float,float,float) t0\n"
                              "dcl_input_ps_siv linear noperspective v0.xy, position\n"
                              "dcl_output o0.xyzw\n"
                              "dcl_temps 1\n"
                              "ftou r0.xy, v0.xyxx\n"
                              "mov r0.zw, l(0, 0, 0, 0)\n"
                              "ld r0.xyzw, r0.xyzw, t0.xyzw\n"
                              "mov o0.xyzw, r0.xyzw\n"
                              "ret\n";

struct BufferShape
{
    // The order of these fields is relied on by the brace initialisers in ShapeOf and in the case
    // table.
    UINT byteWidth, miscFlags, bindFlags;
};

// Asks the buffer itself for its description, so the tests compare what was really created and not
// what was requested.
BufferShape ShapeOf(ID3D11Buffer* buffer)
{
    D3D11_BUFFER_DESC desc = {};
    buffer->GetDesc(&desc);
    return {desc.ByteWidth, desc.MiscFlags, desc.BindFlags};
}
} // namespace

// Runs the whole compute path in order: create the program and buffers, fill the input, update the
// constants, bind the resources, dispatch, read back. The constants and bindings have to be in
// place before the dispatch, since the program reads them while it runs.
TEST_F(D3D11ComputeTest, AProgramWritesAStructuredBufferFromItsInputAndConstants)
{
    const std::vector<uint8_t> code = AssembleCompute(kScaleAndAdd);
    ComputeProgramHandle program;
    m_Device->CreateComputeProgram(&program, code.data(), code.size());
    ASSERT_NE(program.object, nullptr);
    EXPECT_EQ(D3D11DebugName(static_cast<ID3D11ComputeShader*>(program.object)), "ComputeShader-" + std::to_string(code.size()));

    // Must stay a multiple of 8, the thread group's width. 32 / 8 gives 4 groups, and vThreadID.x
    // then runs from 0 to 31, once for each element.
    constexpr int kCount = 32;
    const ComputeBufferID input = 31, output = 32;
    m_Device->CreateComputeBuffer(input, kCount, 4, 0);
    m_Device->CreateComputeBuffer(output, kCount, 4, 0);
    // The inputs fall by 7 per element, so each is different and a shifted index shows up. With a
    // scale of 5, element 3 is 979 + 15 = 994.
    std::vector<int32_t> values(kCount);
    for (int i = 0; i < kCount; ++i)
        values[i] = 1000 - 7 * i;
    m_Device->SetComputeBufferData(input, values.data(), values.size() * 4);

    const uint32_t sizes[2] = {16, 32};
    ConstantBufferHandle constants[2];
    m_Device->CreateComputeConstantBuffers(2, sizes, constants);
    ASSERT_NE(constants[0].object, nullptr);
    EXPECT_EQ(D3D11DebugName(static_cast<ID3D11Buffer*>(constants[0].object)), "CSConstantBuffer-0-16");
    EXPECT_EQ(D3D11DebugName(static_cast<ID3D11Buffer*>(constants[1].object)), "CSConstantBuffer-1-32");
    // The second buffer has no slot; the first one's bytes sit at offset 16.
    uint8_t block[48] = {};
    const int32_t scale = 5;
    std::memcpy(block + 16, &scale, 4);
    // The offsets are in bytes into the block. The scale lies at byte 16 and the rest is zero, so
    // if the first offset were ignored the scale would read as 0 and the output would merely equal
    // the input.
    const uint32_t offsets[2] = {16, 0};
    const int slots[2] = {0, -1};
    m_Device->UpdateComputeConstantBuffers(2, constants, 3, sizeof(block), block, sizes, offsets, slots);

    // Slot 0 here is t0 in the program, and the output slot 0 is u0.
    const int inputSlot = 0;
    const int outputSlot = 0;
    const ComputeBufferID outputs[1] = {output};
    // Buffer and texture ids for the outputs are passed as parallel arrays. A texture id of 0
    // leaves the entry to the buffer id; the texture test further down does the reverse.
    const TextureID noTextures[1] = {0};
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 1, &input, &inputSlot, nullptr, 1, outputs, noTextures,
                                     nullptr, &outputSlot, nullptr);
    m_Device->DispatchComputeProgram(program, kCount / 8, 1, 1);

    // Four extra elements hold -1 as a guard, so a copy longer than the requested 128 bytes would
    // be noticed.
    std::vector<int32_t> result(kCount + 4, -1);
    m_Device->GetComputeBufferData(output, result.data(), kCount * 4);
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(result[i], values[i] + i * scale) << i;
    EXPECT_EQ(result[kCount], -1) << "nothing past the requested size";

    // A size of 0, or an id without a buffer, writes nothing.
    std::vector<int32_t> untouched(4, -1);
    m_Device->GetComputeBufferData(output, untouched.data(), 0);
    m_Device->GetComputeBufferData(999, untouched.data(), 16);
    EXPECT_EQ(untouched, std::vector<int32_t>(4, -1));

    m_Device->DestroyComputeConstantBuffers(2, constants);
    EXPECT_EQ(constants[0].object, nullptr);
    m_Device->DestroyComputeProgram(program);
    EXPECT_EQ(program.object, nullptr);
    m_Device->DestroyComputeBuffer(input);
    m_Device->DestroyComputeBuffer(output);
    // The device keeps its compute buffers by id in the texture manager, so a count of 0 shows
    // that both records are gone.
    EXPECT_EQ(m_Device->GetTextureManager().GetComputeBufferCount(), 0u);
}

TEST_F(D3D11ComputeTest, BuffersAndViewsFollowTheirFlags)
{
    struct Case
    {
        const char* what;
        int count, stride;
        uint32_t flags;
        BufferShape shape;
        bool views;
        DXGI_FORMAT format;
        UINT elements;
    };
    // The structured row has 10 elements of 16 bytes, 160 in all. The raw row has 8 x 8 = 64
    // bytes, seen by its views as 16 elements of 32 bits. The indirect row asks for 4 bytes and
    // gets 12, and its format and element count are not compared because it has no views.
    const Case cases[] = {
        {"structured",
         10,
         16,
         0,
         {160, D3D11_RESOURCE_MISC_BUFFER_STRUCTURED, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS},
         true,
         DXGI_FORMAT_UNKNOWN,
         10},
        {"raw",
         8,
         8,
         1,
         {64, D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS},
         true,
         DXGI_FORMAT_R32_TYPELESS,
         16},
        {"indirect",
         1,
         4,
         0x100,
         {12, D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_UNORDERED_ACCESS},
         false,
         DXGI_FORMAT_UNKNOWN,
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Id 5 is created again for each row without being destroyed in between, so a create on an
        // id in use has to put the new buffer in its place. The single destroy after the loop then
        // leaves no record.
        m_Device->CreateComputeBuffer(5, size_t(c.count), size_t(c.stride), c.flags);
        const D3D11ComputeBuffer* record = m_Device->GetTextureManager().FindComputeBuffer(5);
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->buffer, nullptr);
        const BufferShape shape = ShapeOf(record->buffer);
        EXPECT_EQ(shape.byteWidth, c.shape.byteWidth);
        EXPECT_EQ(shape.miscFlags, c.shape.miscFlags);
        EXPECT_EQ(shape.bindFlags, c.shape.bindFlags);
        const std::string size = std::to_string(c.count) + "x" + std::to_string(c.stride);
        EXPECT_EQ(D3D11DebugName(record->buffer), "ComputeBuffer-" + size);
        // Views come as a pair or not at all. These are ASSERTs because the checks below
        // dereference both pointers.
        ASSERT_EQ(record->uav != nullptr, c.views);
        ASSERT_EQ(record->srv != nullptr, c.views);
        if (!c.views)
            continue;
        D3D11_UNORDERED_ACCESS_VIEW_DESC uav = {};
        record->uav->GetDesc(&uav);
        EXPECT_EQ(uav.Format, c.format);
        EXPECT_EQ(uav.Buffer.NumElements, c.elements);
        D3D11_SHADER_RESOURCE_VIEW_DESC srv = {};
        record->srv->GetDesc(&srv);
        EXPECT_EQ(srv.Format, c.format);
        // Direct3D 11 allows a raw shader resource view only through the BUFFEREX dimension, which
        // carries the raw flag; a structured buffer uses the plain one.
        EXPECT_EQ(srv.ViewDimension, c.format == DXGI_FORMAT_R32_TYPELESS ? D3D11_SRV_DIMENSION_BUFFEREX : D3D11_SRV_DIMENSION_BUFFER);
        EXPECT_EQ(D3D11DebugName(record->uav), "ComputeBuffer-UAV-" + size);
        EXPECT_EQ(D3D11DebugName(record->srv), "ComputeBuffer-SRV-" + size);
    }
    m_Device->DestroyComputeBuffer(5);
    EXPECT_EQ(m_Device->GetTextureManager().FindComputeBuffer(5), nullptr);
}

TEST_F(D3D11ComputeTest, AtLevel10ABufferHasNoViewsAndNoProgramIsMade)
{
    // The fixture's own device is shut down first, so that a second one can be made at the forced
    // level.
    TearDown();
    // A fatal failure inside a helper only returns from that helper. The wrapper ends the test as
    // well, so it does not go on with a device that was not made.
    ASSERT_NO_FATAL_FAILURE(MakeDevice({"-force-feature-level-10-0"}));
    // Confirms that the option took effect; otherwise the expectations below would be tried
    // against another level.
    ASSERT_EQ(GetD3D11FeatureLevel(), D3D_FEATURE_LEVEL_10_0);
    m_Device->CreateComputeBuffer(6, 4, 16, 0);
    m_Device->CreateComputeBuffer(7, 1, 4, 0x100);
    const D3D11ComputeBuffer* record = m_Device->GetTextureManager().FindComputeBuffer(6);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->buffer, nullptr);
    EXPECT_EQ(record->srv, nullptr);
    EXPECT_EQ(record->uav, nullptr);
    // Unordered access is gone from the bind flags. The shader resource flag stays, although no
    // view is made for it.
    EXPECT_EQ(ShapeOf(record->buffer).bindFlags, UINT(D3D11_BIND_SHADER_RESOURCE));
    const D3D11ComputeBuffer* indirect = m_Device->GetTextureManager().FindComputeBuffer(7);
    ASSERT_NE(indirect, nullptr);
    ASSERT_NE(indirect->buffer, nullptr);
    EXPECT_EQ(ShapeOf(indirect->buffer).byteWidth, 12u);
    // The size is still widened from 4 to 12 bytes, but the indirect-argument flag of the higher
    // level is dropped.
    EXPECT_EQ(ShapeOf(indirect->buffer).miscFlags, 0u);

    const std::vector<uint8_t> code = AssembleCompute(kGradient);
    ComputeProgramHandle program;
    m_Device->CreateComputeProgram(&program, code.data(), code.size());
    // The cs_5_0 program cannot run at this level, so the handle stays null and callers have to
    // check it.
    EXPECT_EQ(program.object, nullptr);
}

TEST_F(D3D11ComputeTest, AProgramWritesATextureThatALaterDrawSamples)
{
    constexpr int kSize = 16;
    const TextureID texture = 4401;
    RenderSurfaceHandle written;
    // The random-write flag is what gives the surface the unordered access view checked below; the
    // compute program writes through that view.
    m_Device->CreateRenderColorSurface(&written, texture, kSize, kSize, 1, 1, kTexDim2D, kRTFmtARGB32, kSurfaceCreateRandomWrite);
    ASSERT_TRUE(written.IsValid());
    ASSERT_NE(static_cast<D3D11ColorSurface*>(written.object)->uav, nullptr);

    const std::vector<uint8_t> code = AssembleCompute(kGradient);
    ComputeProgramHandle program;
    m_Device->CreateComputeProgram(&program, code.data(), code.size());
    ASSERT_NE(program.object, nullptr);
    // The low bits choose u0. The top bit is set here, where the output is a texture, and clear in
    // the buffer test, where the same slot is passed as plain 0.
    const int slot = int(0x80000000u);
    const ComputeBufferID noBuffer[1] = {0};
    m_Device->UpdateComputeResources(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, 1, noBuffer, &texture, nullptr,
                                     &slot, nullptr);
    // The groups are 8 x 8 threads, so 2 x 2 of them cover the 16 x 16 texture exactly.
    m_Device->DispatchComputeProgram(program, kSize / 8, kSize / 8, 1);

    RenderSurfaceHandle target;
    // The draw goes to a second surface of the same size, since a texture cannot be read while it
    // is the render target.
    BindD3D11TestTarget(*m_Device, kSize, target);
    SetD3D11CullOff(*m_Device);
    D3D11FlatColourPrograms programs(*m_Device);
    // Only the pixel program is replaced. It truncates the pixel centre, so 3.5 becomes texel 3,
    // and target and texture match one to one only because both are kSize wide and high.
    programs.pixel = MakeD3D11Program(kShaderFragment, kLoadPixel);
    const GfxTextureParam param = {0, -1, texture};
    m_Device->SetTextures(kShaderFragment, 1, &param);
    programs.Draw(*m_Device, {0.0f, 0.0f, 0.0f, 0.0f});

    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadD3D11Pixels(static_cast<D3D11ColorSurface*>(target.object)->resource, width, height);
    // Checked before the loop, which indexes the bytes directly.
    ASSERT_EQ(pixels.size(), size_t(kSize * kSize * 4));
    // The steps give rows 0, 5, 10, 15 and columns 0, 3, 6, 9, 12, 15, so each of the four thread
    // groups is sampled, and the last row and column too.
    for (int y = 0; y < kSize; y += 5)
        for (int x = 0; x < kSize; x += 3)
        {
            uint32_t texel = 0;
            std::memcpy(&texel, &pixels[(size_t(y) * kSize + x) * 4], 4);
            // Adding 8 before dividing by 16 rounds to the nearest value. For x = 3, 3/16 of 255
            // is 47.8, and (765 + 8) / 16 gives 48. Blue is 0.5, which becomes 128.
            const uint32_t expected = D3D11Rgba((x * 255 + 8) / 16, (y * 255 + 8) / 16, 128, 255);
            EXPECT_TRUE(D3D11TexelNear(texel, expected)) << x << "," << y;
        }
    m_Device->DestroyComputeProgram(program);
    m_Device->DestroyRenderSurface(target);
    m_Device->DestroyRenderSurface(written);
}

TEST_F(D3D11ComputeTest, ATextureThatIsTheRenderTargetSwitchesRenderingToTheBackBufferWhenBoundAsInput)
{
    const TextureID texture = 4402;
    RenderSurfaceHandle color;
    m_Device->CreateRenderColorSurface(&color, texture, 8, 8, 1, 1, kTexDim2D, kRTFmtARGB32, 0);
    RenderSurfaceHandle other;
    m_Device->CreateRenderColorSurface(&other, 4403, 8, 8, 1, 1, kTexDim2D, kRTFmtARGB32, 0);
    const uint32_t slots[1] = {0xFFFF0000u};
    // The false round is the control: with another surface as the target, binding the texture must
    // leave that target alone.
    for (const bool isTarget : {false, true})
    {
        GfxRenderTargetSetup setup = {};
        setup.color[0] = isTarget ? color : other;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
        // Direct3D 11 does not let one subresource be a render target and a shader input at once;
        // the runtime would bind null as the input. The device therefore has to leave the target
        // before it binds the texture.
        m_Device->UpdateComputeResources(1, &texture, nullptr, slots, 0, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
        RenderSurfaceHandle active;
        m_Device->GetActiveRenderColorSurface(&active, 0);
        RenderSurfaceHandle back;
        m_Device->GetBackBufferColorSurface(&back);
        // After the conflict the active colour surface is the back buffer, so a caller that wants
        // to go on drawing to its own target must set it again.
        EXPECT_EQ(active.object, isTarget ? back.object : other.object) << isTarget;
    }
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(other);
}

TEST_F(D3D11ComputeTest, DrawsReadTheirArgumentsFromAnIndirectBuffer)
{
    constexpr int kSize = 8;
    struct Case
    {
        uint32_t arguments[8];
        uint32_t offset;
        bool drawn;
    };
    // The four values of a draw are vertex count, instance count, first vertex and first instance,
    // 16 bytes together, and the offset is in bytes. Offset 16 starts at the fifth value; the
    // zeros before it would draw nothing, so a triangle proves the offset was used. In the last
    // row 20 + 16 = 36 exceeds the 32-byte buffer.
    const Case cases[] = {
        {{3, 1, 0, 0, 0, 0, 0, 0}, 0, true},
        {{0, 0, 0, 0, 3, 1, 0, 0}, 16, true},
        {{0, 1, 0, 0, 0, 0, 0, 0}, 0, false},
        // Arguments that would run past the buffer are not read.
        {{3, 1, 0, 0, 3, 1, 0, 0}, 20, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // Flag 0x100 makes this an indirect-argument buffer; 8 elements of 4 bytes match the size
        // of the arguments array uploaded next.
        m_Device->CreateComputeBuffer(40, 8, 4, 0x100);
        m_Device->SetComputeBufferData(40, c.arguments, sizeof(c.arguments));
        RenderSurfaceHandle target;
        BindD3D11TestTarget(*m_Device, kSize, target);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // Clearing to opaque black gives the rows without a draw a known colour to compare with.
        m_Device->Clear(kGfxClearColor, black, 1.0f, 0);
        SetD3D11CullOff(*m_Device);
        D3D11FlatColourPrograms programs(*m_Device);
        programs.Set(*m_Device, {0.0f, 1.0f, 0.0f, 1.0f});
        m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, 40, c.offset);
        uint32_t texel = 0;
        ASSERT_NO_FATAL_FAILURE(ReadD3D11Texel(static_cast<D3D11ColorSurface*>(target.object)->resource, 3, 5, texel));
        EXPECT_TRUE(D3D11TexelNear(texel, c.drawn ? D3D11Rgba(0, 255, 0, 255) : D3D11Rgba(0, 0, 0, 255)));
        m_Device->DestroyRenderSurface(target);
        m_Device->DestroyComputeBuffer(40);
    }
}

TEST_F(D3D11ComputeTest, ABufferRandomWriteTargetTakesTheSlotAfterTheColours)
{
    RenderSurfaceHandle target;
    m_Device->CreateComputeBuffer(41, 16, 4, 0);
    // The buffer is set before the render target is bound, and its view is looked up after that
    // binding. Slot 1 is the first free one, because in Direct3D 11 colour targets and pixel-stage
    // random-write views share one range of slots and the single colour target takes slot 0.
    m_Device->SetRandomWriteTargetBuffer(1, 41);
    EXPECT_TRUE(m_Device->HasRandomWriteTargets());
    BindD3D11TestTarget(*m_Device, 8, target);
    EXPECT_EQ(m_Device->GetAppliedRandomWriteView(1), m_Device->GetTextureManager().FindComputeBuffer(41)->uav);
    m_Device->ClearRandomWriteTargets();
    EXPECT_FALSE(m_Device->HasRandomWriteTargets());
    // Clearing takes the view off at once, without another render target change, so the buffer can
    // be destroyed below while no slot holds it.
    EXPECT_EQ(m_Device->GetAppliedRandomWriteView(1), nullptr);
    m_Device->DestroyRenderSurface(target);
    m_Device->DestroyComputeBuffer(41);
}

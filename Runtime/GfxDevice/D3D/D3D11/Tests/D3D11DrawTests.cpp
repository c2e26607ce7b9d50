// Direct3D 11 buffers, vertex declarations, input layouts and draws on
// lavapipe: dynamic buffers refilled in place, the lock types of the modes,
// the buffers' messages, layouts shared by equal signatures, the viewport
// flipped on the back buffer, the topology table, state set once for equal
// draws, and meshes and immediate-mode quads read back as pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D11/D3D11InputSignatures.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11TestPrograms.h"
#include "Runtime/GfxDevice/D3D/Fixtures/BuiltinD3DShaders.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
using D3D11DrawTest = D3D11DeviceOnLavapipeTest;

// o0 = cb0[0..3] (a column-major matrix) × position.
constexpr char kMatrixVertex[] = "vs_4_0\n"
                                 "input POSITION 0 NONE float v0 xyzw\n"
                                 "output SV_Position 0 POSITION float o0 xyzw\n"
                                 "dcl_constantbuffer cb0[4], immediateIndexed\n"
                                 "dcl_input v0.xyzw\n"
                                 "dcl_output_siv o0.xyzw, position\n"
                                 "dcl_temps 1\n"
                                 "mul r0.xyzw, v0.yyyy, cb0[1].xyzw\n"
                                 "mad r0.xyzw, cb0[0].xyzw, v0.xxxx, r0.xyzw\n"
                                 "mad r0.xyzw, cb0[2].xyzw, v0.zzzz, r0.xyzw\n"
                                 "mad o0.xyzw, cb0[3].xyzw, v0.wwww, r0.xyzw\n"
                                 "ret\n";
// The same inputs and another body: a byte-identical input signature.
constexpr char kPassThroughVertex[] = "vs_4_0\n"
                                      "input POSITION 0 NONE float v0 xyzw\n"
                                      "output SV_Position 0 POSITION float o0 xyzw\n"
                                      "dcl_input v0.xyzw\n"
                                      "dcl_output_siv o0.xyzw, position\n"
                                      "mov o0.xyzw, v0.xyzw\n"
                                      "ret\n";
// Reads a normal the mesh may not have.
constexpr char kNormalVertex[] = "vs_4_0\n"
                                 "input POSITION 0 NONE float v0 xyzw\n"
                                 "input NORMAL 0 NONE float v1 xyz\n"
                                 "output SV_Position 0 POSITION float o0 xyzw\n"
                                 "dcl_input v0.xyzw\n"
                                 "dcl_input v1.xyz\n"
                                 "dcl_output_siv o0.xyzw, position\n"
                                 "dcl_temps 1\n"
                                 "mul r0.xyz, v1.xyzx, l(0.0, 0.0, 0.0, 0.0)\n"
                                 "add o0.xyz, v0.xyzx, r0.xyzx\n"
                                 "mov o0.w, v0.w\n"
                                 "ret\n";

// The position takes 3 floats of 4 bytes, so a normal would begin at byte 12. Without one, channel
// 1 stays zeroed, and a position-only vertex has a stride of 12.
VertexChannelsLayout PositionLayout(bool withNormal)
{
    VertexChannelsLayout layout = {};
    layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
    if (withNormal)
        layout.channels[1] = {0, 12, kChannelFormatFloat, 3};
    return layout;
}

// The device's vertex and pixel programs with their parameters; the vertex
// one reads "glstate_matrix_mvp" from a 64-byte buffer (name 960) at slot 0.
struct MvpPrograms
{
    // Holds the programs, their parameter tables and the colour bytes together, because Set hands
    // the device raw pointers to all of them. The object must outlive at least that call, and the
    // tests keep it alive through their draws.
    D3D11ProgramPtr vertex;
    D3D11ProgramPtr pixel;
    GpuProgramParameters vertexParams;
    GpuProgramParameters pixelParams;
    std::vector<uint8_t> colour;

    MvpPrograms(GfxDevice& device, const std::string& vertexSource, std::initializer_list<float> rgba,
                const std::string& pixelSource = kD3D11FlatColourPixel)
        : vertex(MakeD3D11Program(kShaderVertex, vertexSource)), pixel(MakeD3D11Program(kShaderFragment, pixelSource))
    {
        // Buffer sizes follow their contents: 64 bytes for a matrix of 16 floats, 16 bytes for one
        // colour of 4 floats. The same names and sizes are used again when the parameter tables
        // are filled, and the two places must agree.
        device.RegisterConstantBuffer(960, 64);
        device.RegisterConstantBuffer(961, 16);
        // The returned index ties the parameter added next to this constant buffer, so the buffer
        // has to be added first.
        const int block = vertexParams.AddConstantBuffer(960, 0, 64);
        vertexParams.AddMatrixParam("glstate_matrix_mvp", 962, 0, 0, 4, 4, block, nullptr);
        const int pixelBlock = pixelParams.AddConstantBuffer(961, 0, 16);
        pixelParams.AddVectorParam(963, 0, 0, 4, pixelBlock, nullptr);
        PutD3D11Floats(colour, rgba);
    }
    void Set(GfxDeviceD3D11& device)
    {
        // The arrays are indexed by shader type: entry 0 is unused, the vertex program comes
        // second and the pixel program third. All three arrays must keep the same order, and the
        // stages not listed are null through aggregate initialisation.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex.get(), pixel.get()};
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &vertexParams, &pixelParams};
        const uint8_t* buffers[kShaderTypeCount] = {nullptr, colour.data(), colour.data()};
        device.SetShadersThreadable(programs, params, buffers);
    }
};

// The size is passed in bytes, so three positions make 9 floats or 36 bytes. The caller owns the
// result and gives it back with DeleteVertexBuffer while the device is still alive.
VertexBuffer* MakeVertices(GfxDevice& device, const std::vector<float>& floats, int mode = kGfxBufferModeStatic)
{
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(buffer, mode, 0, int(floats.size() * sizeof(float)), floats.data(), 0);
    return buffer;
}

// Issues one draw without indices: a null index buffer, one stream and one range. The range is
// zeroed first, so its start fields are 0 and the draw begins at the first vertex. The stride is
// in bytes and must match the declaration, 12 for positions alone.
void DrawTriangles(GfxDeviceD3D11& device, VertexBuffer* vertices, uint32_t stride, uint32_t vertexCount, VertexDeclaration* declaration,
                   uint32_t topology = kPrimitiveTriangles)
{
    const VertexStreamSource stream = {vertices, stride};
    DrawBuffersRange range = {};
    range.topology = topology;
    range.vertexCount = vertexCount;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, ChannelAssigns());
}
} // namespace

// One vertex buffer and one index buffer go through all the steps, so each row is judged against
// the state the previous row left behind.
TEST_F(D3D11DrawTest, DynamicBuffersOfTheSameModeAndSizeAreRefilledInPlace)
{
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    const std::vector<uint8_t> data(256, 7);
    struct Step
    {
        const char* what;
        int mode, size;
        bool withData, sameBuffer;
    };
    // A buffer is kept when the mode is not static and both mode and size equal those of the step
    // before. Going from 256 to 128 bytes makes a new one, and so does moving from dynamic to
    // streaming at 128. The last row repeats a static update with nothing changed and still
    // expects a new buffer.
    const Step steps[] = {
        {"first", kGfxBufferModeDynamic, 256, true, false},          {"same size, no data", kGfxBufferModeDynamic, 256, false, true},
        {"same size, data", kGfxBufferModeDynamic, 256, true, true}, {"another size", kGfxBufferModeDynamic, 128, true, false},
        {"streaming", kGfxBufferModeStreaming, 128, true, false},    {"streaming again", kGfxBufferModeStreaming, 128, true, true},
        {"static", kGfxBufferModeStatic, 128, true, false},          {"static again", kGfxBufferModeStatic, 128, true, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        ID3D11Buffer* vertexBefore = static_cast<VertexBufferD3D11*>(vertices)->d3d.buffer;
        ID3D11Buffer* indexBefore = static_cast<IndexBufferD3D11*>(indices)->d3d.buffer;
        // The extra reference keeps the old buffer alive through the update. Without it, a
        // released buffer's address could be given to its replacement, and the pointer comparison
        // would call them the same.
        if (vertexBefore != nullptr)
            vertexBefore->AddRef();
        if (indexBefore != nullptr)
            indexBefore->AddRef();
        ConsoleCapture console;
        m_Device->UpdateVertexBuffer(vertices, step.mode, 3, step.size, step.withData ? data.data() : nullptr, 0);
        m_Device->UpdateIndexBuffer(indices, step.mode, 3, step.size, step.withData ? data.data() : nullptr, 0);
        EXPECT_EQ(console.Finish(), "");
        ID3D11Buffer* vertexAfter = static_cast<VertexBufferD3D11*>(vertices)->d3d.buffer;
        ID3D11Buffer* indexAfter = static_cast<IndexBufferD3D11*>(indices)->d3d.buffer;
        ASSERT_NE(vertexAfter, nullptr);
        ASSERT_NE(indexAfter, nullptr);
        // In the first step the earlier pointer is null and the later one is not, which counts as
        // a new buffer.
        EXPECT_EQ(vertexAfter == vertexBefore, step.sameBuffer);
        EXPECT_EQ(indexAfter == indexBefore, step.sameBuffer);
        EXPECT_EQ(vertices->m_Size, step.size);
        EXPECT_EQ(vertices->m_Mode, step.mode);
        EXPECT_EQ(vertices->m_Usage, 3);
        D3D11_BUFFER_DESC desc = {};
        vertexAfter->GetDesc(&desc);
        // Dynamic usage is what lets the CPU map the buffer. The static mode takes default usage,
        // which is why it cannot be refilled through a map.
        EXPECT_EQ(desc.Usage, step.mode == kGfxBufferModeStatic ? D3D11_USAGE_DEFAULT : D3D11_USAGE_DYNAMIC);
        // The debug name carries the size, so it also shows that a replacement was named anew:
        // "VertexBuffer-256" is followed by "VertexBuffer-128".
        EXPECT_EQ(D3D11DebugName(vertexAfter), "VertexBuffer-" + std::to_string(step.size));
        // Drops the reference taken before the update. In the first step both pointers are null
        // and no reference was taken.
        ReleaseD3D11Object(vertexBefore);
        ReleaseD3D11Object(indexBefore);
    }
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteIndexBuffer(indices);
}

// Discard hands out fresh storage, so the GPU can go on reading the old contents. No-overwrite
// keeps the storage and is a promise to leave alone the bytes that pending draws may read, which
// suits appending. Streaming buffers choose by offset, while a dynamic buffer discards even at
// offset 256.
TEST_F(D3D11DrawTest, StreamingLocksDiscardAtTheStartAndAppendElsewhere)
{
    const struct
    {
        int mode, offset;
        D3D11_MAP expected;
    } rows[] = {
        {kGfxBufferModeStreaming, 0, D3D11_MAP_WRITE_DISCARD},
        {kGfxBufferModeStreaming, 256, D3D11_MAP_WRITE_NO_OVERWRITE},
        {kGfxBufferModeDynamic, 256, D3D11_MAP_WRITE_DISCARD},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.offset);
        // New buffers for every row, so that the recorded map type cannot come from an earlier
        // one.
        VertexBuffer* vertices = m_Device->CreateVertexBuffer();
        IndexBuffer* indices = m_Device->CreateIndexBuffer();
        // Null data still creates the storage. It must exist before a write begins, and 1024 bytes
        // leave room for 64 bytes at offset 256.
        m_Device->UpdateVertexBuffer(vertices, row.mode, 0, 1024, nullptr, 0);
        m_Device->UpdateIndexBuffer(indices, row.mode, 0, 1024, nullptr, 0);
        uint8_t* v = static_cast<uint8_t*>(m_Device->BeginVertexBufferWrite(vertices, row.offset, 64));
        ASSERT_NE(v, nullptr);
        std::memset(v, 1, 64);
        m_Device->EndVertexBufferWrite(vertices, 64);
        uint8_t* i = static_cast<uint8_t*>(m_Device->BeginIndexBufferWrite(indices, row.offset, 64));
        ASSERT_NE(i, nullptr);
        std::memset(i, 1, 64);
        m_Device->EndIndexBufferWrite(indices, 64);
        // The last map type stays readable after the write has ended, so it can be checked here
        // without a mapped buffer.
        EXPECT_EQ(static_cast<VertexBufferD3D11*>(vertices)->d3d.lastMap, row.expected);
        EXPECT_EQ(static_cast<IndexBufferD3D11*>(indices)->d3d.lastMap, row.expected);
        m_Device->DeleteVertexBuffer(vertices);
        m_Device->DeleteIndexBuffer(indices);
    }
}

TEST_F(D3D11DrawTest, BufferFailuresPrintTheirMessagesAndLeaveNoBuffer)
{
    VertexBuffer* vertices = m_Device->CreateVertexBuffer();
    IndexBuffer* indices = m_Device->CreateIndexBuffer();
    {
        ConsoleCapture console;
        // The two objects exist, but no update has given them a Direct3D buffer yet, so there is
        // nothing to map and the write returns null.
        EXPECT_EQ(m_Device->BeginVertexBufferWrite(vertices, 0, 4), nullptr);
        EXPECT_EQ(m_Device->BeginIndexBufferWrite(indices, 0, 4), nullptr);
        EXPECT_EQ(console.Finish(), "d3d11: attempt to lock null vertex buffer\nd3d11: attempt to lock null index buffer\n");
    }
    {
        // The layer refuses empty buffers.
        ConsoleCapture console;
        m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, 0, 0, nullptr, 0);
        m_Device->UpdateIndexBuffer(indices, kGfxBufferModeDynamic, 0, 0, nullptr, 0);
        EXPECT_EQ(console.Finish(), "d3d11: failed to create vertex buffer of size 0 [0x80070057]\n"
                                    "d3d11: failed to create index buffer of size 0 [0x80070057]\n");
        EXPECT_EQ(static_cast<VertexBufferD3D11*>(vertices)->d3d.buffer, nullptr);
        EXPECT_EQ(static_cast<IndexBufferD3D11*>(indices)->d3d.buffer, nullptr);
        // After a failed creation the index buffer does not keep the requested dynamic mode, and
        // both sizes are 0, so the fields do not describe a buffer that was never made.
        EXPECT_EQ(indices->m_Mode, kD3D11BufferModeNone);
        EXPECT_EQ(indices->m_Size, 0);
        EXPECT_EQ(vertices->m_Size, 0);
    }
    {
        // A static buffer cannot be mapped.
        m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeStatic, 0, 64, nullptr, 0);
        // The failure message prints the buffer's address, so the pointer is read here to build
        // the expected text.
        ID3D11Buffer* buffer = static_cast<VertexBufferD3D11*>(vertices)->d3d.buffer;
        // Opened after the static buffer is made, so that the captured text holds the lock message
        // alone.
        ConsoleCapture console;
        EXPECT_EQ(m_Device->BeginVertexBufferWrite(vertices, 0, 16), nullptr);
        char expected[128];
        std::snprintf(expected, sizeof(expected), "d3d11: failed to lock vertex buffer %p of size 64 [0x80070057].\n",
                      static_cast<void*>(buffer));
        EXPECT_EQ(console.Finish(), expected);
    }
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DeleteIndexBuffer(indices);
}

TEST_F(D3D11DrawTest, InputLayoutsAreMadeOncePerDeclarationAndSignature)
{
    D3D11ProgramPtr matrix = MakeD3D11Program(kShaderVertex, kMatrixVertex);
    D3D11ProgramPtr passThrough = MakeD3D11Program(kShaderVertex, kPassThroughVertex);
    D3D11ProgramPtr normal = MakeD3D11Program(kShaderVertex, kNormalVertex);
    // Stops here if a program was not created, since the signature checks below need all three.
    ASSERT_TRUE(matrix->IsSupported() && passThrough->IsSupported() && normal->IsSupported());
    VertexDeclaration* positions = m_Device->GetVertexDeclaration(PositionLayout(false));
    // Asking again with an equal layout returns the same declaration. Input layouts are kept per
    // declaration, so sharing it is what lets meshes of one format share their layouts.
    EXPECT_EQ(m_Device->GetVertexDeclaration(PositionLayout(false)), positions);
    D3D11VertexDeclaration* declaration = AsD3D11(positions);

    const D3D11InputSignature* signature = AsD3D11Shader(matrix)->GetInputSignature();
    ASSERT_NE(signature, nullptr);
    // Signatures are compared by address. The two programs differ in body but read the same input,
    // and they must get one shared signature object for the layout lookup to find the existing
    // entry.
    EXPECT_EQ(AsD3D11Shader(passThrough)->GetInputSignature(), signature);
    ID3D11InputLayout* layout = GetD3D11InputLayout(declaration, signature, false, 0);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(D3D11DebugName(layout), "InputLayout-8");
    EXPECT_EQ(GetD3D11InputLayout(declaration, AsD3D11Shader(passThrough)->GetInputSignature(), false, 0), layout);
    // A mesh without normals still feeds a program that reads them.
    ID3D11InputLayout* withNormal = GetD3D11InputLayout(declaration, AsD3D11Shader(normal)->GetInputSignature(), false, 0);
    EXPECT_NE(withNormal, nullptr);
    EXPECT_NE(withNormal, layout);
    // The absent normal is pointed at the start of slot 0, so it reads the first 4 bytes of the
    // position. As UNORM those bytes always decode to finite values from 0 to 1, whatever they
    // hold. The values mean nothing, which is why the test program multiplies them by zero.
    const D3D11_INPUT_ELEMENT_DESC& missing = declaration->GetElements()[1];
    EXPECT_STREQ(missing.SemanticName, "NORMAL");
    EXPECT_EQ(missing.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(missing.InputSlot, 0u);
    EXPECT_EQ(missing.AlignedByteOffset, 0u);
    // Skinning inputs make layouts of their own, one per bone count.
    const struct
    {
        int bones;
        const char* name;
    } skins[] = {{4, "InputLayout-10"}, {2, "InputLayout-10"}, {1, "InputLayout-9"}};
    // The names for 4 and 2 bones are equal, so a name does not identify a layout. Asking twice
    // shows that each bone count finds its own entry again.
    for (const auto& skin : skins)
    {
        SCOPED_TRACE(skin.bones);
        ID3D11InputLayout* skinned = GetD3D11InputLayout(declaration, signature, true, skin.bones);
        ASSERT_NE(skinned, nullptr);
        EXPECT_NE(skinned, layout);
        EXPECT_EQ(D3D11DebugName(skinned), skin.name);
        EXPECT_EQ(GetD3D11InputLayout(declaration, signature, true, skin.bones), skinned);
    }
    // One layout shared by the matrix and pass-through programs, one for the program with a
    // normal, and three for the bone counts make 5. The repeated requests added none, and the
    // skinned layouts for 4 and 2 bones are separate entries in spite of their equal names.
    EXPECT_EQ(declaration->GetLayoutCount(), 5u);
    // Without a signature there is nothing to check the elements against, so the result is null.
    EXPECT_EQ(GetD3D11InputLayout(declaration, nullptr, false, 0), nullptr);
}

TEST_F(D3D11DrawTest, AViewportOnTheBackBufferIsFlippedWithinItsHeight)
{
    // Passes if the call reports success or the height is already 600. The expected values below
    // are worked out from that height.
    ASSERT_TRUE(m_Device->SetBackBufferPlaceholderSize(800, 600) || m_Device->GetColorPlaceholder().height == 600);
    GfxRenderTargetSetup setup = {};
    // The placeholder surfaces stand for the back buffer, and binding them is what turns the flip
    // on.
    setup.color[0].object = &m_Device->GetColorPlaceholder();
    setup.colorCount = 1;
    setup.depth.object = &m_Device->GetDepthPlaceholder();
    setup.cubemapFace = -1;
    m_Device->SetRenderTargets(setup);
    // The flipped top is 600 - (y + height). The first row gives 600 - 100 = 500. The second gives
    // 600 - 650 = -50, so the top is clamped to 0 and the height loses those 50, leaving 50. The
    // third gives 600 - 50 = 550 and keeps its height of 100, although it then reaches 650, past
    // the bottom edge.
    const struct
    {
        RectT<int> in;
        float y, height;
    } rows[] = {
        {{0, 0, 800, 100}, 500.0f, 100.0f},
        {{10, 550, 100, 100}, 0.0f, 50.0f},   // partly above the top
        {{0, -50, 800, 100}, 550.0f, 100.0f}, // only the top is clamped
    };
    for (const auto& row : rows)
    {
        m_Device->SetViewport(row.in);
        const D3D11_VIEWPORT applied = m_Device->GetAppliedViewport();
        EXPECT_EQ(applied.TopLeftX, float(row.in.x));
        EXPECT_EQ(applied.Width, float(row.in.width));
        EXPECT_EQ(applied.TopLeftY, row.y);
        EXPECT_EQ(applied.Height, row.height);
        RectT<int> stored;
        // The stored rectangle stays as the caller gave it, so reading a viewport and setting it
        // again does not flip it twice.
        m_Device->GetViewport(&stored);
        EXPECT_EQ(stored.y, row.in.y);
    }
    // A render texture keeps the rectangle as given.
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 8, target);
    m_Device->SetViewport(RectT<int>(0, 0, 800, 100));
    EXPECT_EQ(m_Device->GetAppliedViewport().TopLeftY, 0.0f);
    m_Device->DestroyRenderSurface(target);
}

// Needs no device, since the mapping depends on its two arguments alone. With tessellation a list
// becomes patches with as many control points as the primitive has vertices: 3 for triangles, 4
// for quads, 2 for lines and 1 for points. Strips have no patch form and map to undefined, which
// tells the caller to skip the draw. Direct3D 11 has no quad topology, so plain quads go out as a
// triangle list.
TEST(D3D11Topology, HullOrDomainProgramsDrawPatchesAndSkipStrips)
{
    const struct
    {
        GfxPrimitiveType type;
        D3D11_PRIMITIVE_TOPOLOGY plain, tessellated;
    } rows[] = {
        {kPrimitiveTriangles, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST},
        {kPrimitiveTriangleStrip, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {kPrimitiveQuads, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST, D3D_PRIMITIVE_TOPOLOGY_4_CONTROL_POINT_PATCHLIST},
        {kPrimitiveLines, D3D11_PRIMITIVE_TOPOLOGY_LINELIST, D3D_PRIMITIVE_TOPOLOGY_2_CONTROL_POINT_PATCHLIST},
        {kPrimitiveLineStrip, D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP, D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED},
        {kPrimitivePoints, D3D11_PRIMITIVE_TOPOLOGY_POINTLIST, D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(int(row.type));
        EXPECT_EQ(GetD3D11Topology(row.type, false), row.plain);
        EXPECT_EQ(GetD3D11Topology(row.type, true), row.tessellated);
    }
    // A value outside the table gives undefined instead of some neighbouring entry.
    EXPECT_EQ(GetD3D11Topology(static_cast<GfxPrimitiveType>(6), false), D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED);
}

TEST_F(D3D11DrawTest, AMeshDrawnWithTheMvpMatrixCoversItsProjectedSilhouette)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 16, target);
    // With culling off, the winding of the triangle cannot decide whether it shows up.
    SetD3D11CullOff(*m_Device);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, clear, 1.0f, 0);
    // The fixture writer's "d3d11" position and colour programs.
    MvpPrograms programs(*m_Device, D3DPositionVertexProgram().assembly, {0.0f, 1.0f, 0.0f, 1.0f}, D3DColorPixelProgram().assembly);
    ASSERT_TRUE(programs.vertex->IsSupported() && programs.pixel->IsSupported());

    // A small triangle moved and scaled by world, view and projection.
    const std::vector<float> positions = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f};
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(0.5f, 0.25f, 0.0f));
    view.SetScale(Vector3f(0.5f, 0.5f, 1.0f));
    projection.SetScale(Vector3f(0.75f, 0.75f, 1.0f));
    // The matrices are set before the draw, in which the device has to combine them into the MVP
    // constant that the vertex program reads.
    m_Device->SetViewMatrix(view);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetWorldMatrix(world);
    VertexBuffer* vertices = MakeVertices(*m_Device, positions);
    programs.Set(*m_Device);
    DrawTriangles(*m_Device, vertices, 12, 3, m_Device->GetVertexDeclaration(PositionLayout(false)));

    // The test's own projection of the three corners to pixels.
    Matrix4x4f worldView, mvp;
    // World acts first and view second. The corner at x = -1 moves to -0.5 and is then scaled to
    // -0.25; in the other order the scale would come before the move and give 0.
    MultiplyMatrices4x4(&view, &world, &worldView);
    // The projection is read back from the device, so any change the device makes to it enters the
    // expected pixels as well.
    MultiplyMatrices4x4(&m_Device->GetDeviceProjectionMatrix(), &worldView, &mvp);
    float px[3], py[3];
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f p = mvp.MultiplyPoint3(Vector3f(positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]));
        // Maps clip space from -1..1 to 0..16 pixels, with y turned over because pixel rows count
        // downwards. If the device leaves x and y of the projection alone, the first corner is at
        // x = -0.1875 and y = -0.28125, which lands at pixel position 6.5, 10.25.
        px[i] = (p.x + 1.0f) * 0.5f * 16.0f;
        py[i] = (1.0f - p.y) * 0.5f * 16.0f;
    }
    // The average of the corners always lies inside a triangle, so this pixel must have the drawn
    // colour. With the numbers above it is 8, 8.
    const int cx = int((px[0] + px[1] + px[2]) / 3.0f);
    const int cy = int((py[0] + py[1] + py[2]) / 3.0f);
    // Outside: beyond the right-angle corner, away from the hypotenuse.
    const int ox = int(px[0]) - 2;
    const int oy = int(py[0]) + 2;
    // Keeps the outside probe on the 16-pixel target, so a change to the matrices fails here and
    // not as a read beyond the image.
    ASSERT_TRUE(ox >= 0 && oy < 16) << ox << ", " << oy;
    const uint32_t green = D3D11Rgba(0, 255, 0, 255);
    const uint32_t black = D3D11Rgba(0, 0, 0, 255);
    // The two far corners of the target are checked too, so a triangle drawn without its scale, or
    // filling the whole target, does not pass.
    ExpectD3D11Pixels(target, {{cx, cy, green}, {ox, oy, black}, {15, 15, black}, {0, 0, black}}, "d3d11-mvp-mesh");
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(D3D11DrawTest, EqualDrawsSetTheirStateOnceAndAMissingNormalStillDraws)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 8, target);
    SetD3D11CullOff(*m_Device);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, clear, 1.0f, 0);
    // This vertex program ignores the matrix and passes positions straight through, so the
    // vertices below are already in clip space.
    MvpPrograms programs(*m_Device, kNormalVertex, {1.0f, 0.0f, 1.0f, 1.0f});
    // The corners at 3 reach beyond the clip square, so this single triangle covers the whole
    // target and any pixel can be probed.
    VertexBuffer* vertices = MakeVertices(*m_Device, {-1.0f, -1.0f, 0.5f, 3.0f, -1.0f, 0.5f, -1.0f, 3.0f, 0.5f});
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(PositionLayout(false));
    D3D11ConstantBufferSet& buffers = m_Device->GetConstantBuffers();

    programs.Set(*m_Device);
    DrawTriangles(*m_Device, vertices, 12, 3, declaration);
    // The counters are read after the first draw, which has to set everything. From here on the
    // test expects no change at all.
    const int topologies = m_Device->GetTopologySetCount();
    const int layouts = m_Device->GetInputLayoutSetCount();
    const int binds = buffers.GetBindCount();
    const int uploads = buffers.GetUploadCount();
    ID3D11RasterizerState* rasterizer = m_Device->GetAppliedRasterizerState();
    // The programs are set again in every round, so the device must notice by comparison that
    // nothing differs. Repeating the draw alone would not test that.
    for (int i = 0; i < 5; ++i)
    {
        programs.Set(*m_Device);
        DrawTriangles(*m_Device, vertices, 12, 3, declaration);
    }
    EXPECT_EQ(m_Device->GetTopologySetCount(), topologies);
    EXPECT_EQ(m_Device->GetInputLayoutSetCount(), layouts);
    EXPECT_EQ(buffers.GetBindCount(), binds);
    // The colour and the matrices keep their values, so the constant buffers need no new upload
    // even though they are handed over again each time.
    EXPECT_EQ(buffers.GetUploadCount(), uploads);
    // The same state object must still be applied, which a comparison of addresses shows.
    EXPECT_EQ(m_Device->GetAppliedRasterizerState(), rasterizer);
    EXPECT_NE(m_Device->GetCurrentInputLayout(), nullptr);
    ExpectD3D11Pixels(target, {{4, 4, D3D11Rgba(255, 0, 255, 255)}}, "d3d11-missing-normal");
    m_Device->DeleteVertexBuffer(vertices);
    m_Device->DestroyRenderSurface(target);
}

TEST_F(D3D11DrawTest, AnImmediateModeQuadIsDrawn)
{
    RenderSurfaceHandle target;
    BindD3D11TestTarget(*m_Device, 16, target);
    SetD3D11CullOff(*m_Device);
    const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_Device->Clear(kGfxClearColor, clear, 1.0f, 0);
    // The colour is chosen to convert exactly to bytes: 0.2 × 255 = 51 and 0.6 × 255 = 153. No
    // matrix is set in this test, so the expected pixels rely on the device starting with matrices
    // that leave x and y unchanged.
    MvpPrograms programs(*m_Device, kMatrixVertex, {0.2f, 0.6f, 1.0f, 1.0f});
    programs.Set(*m_Device);
    m_Device->ImmediateBegin(kPrimitiveQuads, nullptr);
    // The corners follow the outline of the quad, so its two triangles fill it without crossing.
    // An x of -0.5 lands at (-0.5 + 1) × 8 = 4 and 0.5 lands at 12, which puts the centres of
    // pixels 4 to 11 inside.
    m_Device->ImmediateVertex(-0.5f, -0.5f, 0.5f);
    m_Device->ImmediateVertex(-0.5f, 0.5f, 0.5f);
    m_Device->ImmediateVertex(0.5f, 0.5f, 0.5f);
    m_Device->ImmediateVertex(0.5f, -0.5f, 0.5f);
    m_Device->ImmediateEnd();
    // The quad covers pixels 4..11 in both directions.
    const uint32_t blue = D3D11Rgba(51, 153, 255, 255);
    const uint32_t black = D3D11Rgba(0, 0, 0, 255);
    // If the quad is split between its first and third corners, pixels 5, 5 and 10, 10 lie in
    // different triangles, so losing either one is noticed. The black probes lie beyond the right
    // and lower edges and off the upper left corner.
    ExpectD3D11Pixels(target, {{8, 8, blue}, {5, 5, blue}, {10, 10, blue}, {2, 2, black}, {13, 8, black}, {8, 13, black}},
                      "d3d11-immediate-quad");
    m_Device->DestroyRenderSurface(target);
}

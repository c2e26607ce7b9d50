// Programs driven through the device on Mesa core 4.5, checked by the pixels
// they draw: property blocks (values and textures) reaching the current program, built-in matrices
// inside a uniform block, and a storage buffer the fragment stage reads.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Textures/ImageReference.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Edge of the square target in pixels. A quad scaled to half covers pixels 2 to 5, which puts (4,
// 4) inside and (0, 0) outside, as the matrix test needs.
constexpr int kSize = 8;

// Channels are int so that they print as numbers, where uint8_t would print as characters.
struct Rgba
{
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Lets a failed comparison show the colour; it has to stay in the namespace of Rgba for the test
// library to find it.
std::ostream& operator<<(std::ostream& out, const Rgba& c) { return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")"; }

// Sets up a small colour target, a quad covering it and plain render state. A test calls
// MakeProgram, then SetProgram, then sets properties or matrices, draws and reads a pixel.
// MakeProgram comes first because SetProgram and Draw use the program and the output it fills.
class MesaDeviceProgramsGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        Corvex::InitializePropertyNames();
        device = CreateMesaDeviceGLES();
        ASSERT_NE(device, nullptr) << "EGL with Mesa must start for these tests";
        // The programs below are written in desktop GLSL 330 and 430, so an ES device would not
        // do.
        ASSERT_EQ(device->GetOpenGLLevel(), 13);
        device->AllocTextureID(&texture);
        // The surface is built on the texture ID allocated just before, so that order matters.
        device->CreateRenderColorSurface(&target, texture, kSize, kSize, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
        // One quad over the whole target, drawn as two triangles.
        const float positions[12] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 0.0f};
        // The two triangles share the diagonal from corner 0 to corner 2.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        vertices = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
        indexBuffer = device->CreateIndexBuffer();
        device->UpdateIndexBuffer(indexBuffer, 0, 0, sizeof(indices), indices, 0);
        VertexChannelsLayout layout{};
        // Positions are three floats, the 12-byte stride used in Draw. The shaders declare a vec4,
        // and GL fills the missing w with 1.
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
        declaration = device->GetVertexDeclaration(layout);

        GfxRenderTargetSetup setup{};
        setup.color[0] = target;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device->SetRenderTargets(setup);
        device->SetViewport(RectT<int>(0, 0, kSize, kSize));
        // Blending with one and zero, a depth test that always passes without writing, and no
        // culling let the fragment colour reach the target unchanged, whichever way the triangles
        // wind.
        device->SetBlendState(device->CreateBlendState(GfxBlendState{0xF, kBlendOne, kBlendZero, kBlendOne, kBlendZero, 0, 0, false, 0}));
        device->SetDepthState(device->CreateDepthState(GfxDepthState{false, kFuncAlways}));
        device->SetRasterState(device->CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f}));
        // Opaque black, so a pixel the quad did not touch reads (0, 0, 0, 255).
        const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device->Clear(kGfxClearColor, clear, 1.0f, 0);
    }
    void TearDown() override
    {
        // The device is null when SetUp failed, and TearDown runs even then.
        if (device != nullptr)
        {
            // Cached state is dropped before the buffers and the program it may refer to are
            // deleted.
            device->InvalidateState();
            device->DeleteVertexBuffer(vertices);
            device->DeleteIndexBuffer(indexBuffer);
            device->DestroyGpuProgram(program);
            device->DestroyComputeBuffer(kBuffer);
            ConsoleCapture capture; // the target is still current: the warning is expected
            device->DestroyRenderSurface(target);
            capture.Finish();
        }
        DestroyMesaDeviceGLES(device);
    }

    // Besides the program this fills output, whose parameters and channel assignments SetProgram
    // and Draw need.
    void MakeProgram(const char* text)
    {
        program = device->CreateGpuProgram(text, output);
        ASSERT_NE(program, nullptr);
        ASSERT_TRUE(program->IsSupported());
        ASSERT_NE(output.GetParams(), nullptr);
    }
    // The program becomes current with packed values (null: none).
    void SetProgram(const uint8_t* packed)
    {
        // The one program holds both stages, so it goes into the vertex slot with its parameters
        // and values, including those the fragment stage uses. The other slots stay null.
        GpuProgram* programs[kShaderTypeCount] = {};
        const GpuProgramParameters* params[kShaderTypeCount] = {};
        const uint8_t* buffers[kShaderTypeCount] = {};
        programs[kShaderVertex] = program;
        params[kShaderVertex] = output.GetParams();
        buffers[kShaderVertex] = packed;
        device->SetShadersThreadable(programs, params, buffers);
    }
    void Draw()
    {
        // The stride is 12 bytes, and the range takes six indices over four vertices.
        const VertexStreamSource stream{vertices, 12};
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 6, 0, 0, 4, 0};
        device->DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, *output.GetChannelAssigns());
    }
    // Reads the whole target on each call and picks one pixel. Pixel (4, 4) starts at byte (4 * 8
    // + 4) * 4 = 144.
    Rgba Pixel(int x, int y)
    {
        Image image(kSize, kSize, kTexFormatRGBA32);
        // An expectation, because a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        const uint8_t* p = image.GetImageData() + (static_cast<size_t>(y) * kSize + x) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    static constexpr ComputeBufferID kBuffer = 5;
    GfxDeviceGLES* device = nullptr;
    TextureID texture = 0;
    RenderSurfaceHandle target;
    VertexBuffer* vertices = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    // SetProgram passes the device pointers taken from this object, so it is kept for the whole
    // test.
    CreateGpuProgramOutput output;
    GpuProgram* program = nullptr;
};

// One text holds both stages, split by VERTEX and FRAGMENT. The result is _Tint * _Color, so the
// pixel depends on both a matrix and a vector uniform.
const char kColorProgram[] = "!!GL3x"
                             "#ifdef VERTEX\n"
                             "#version 330\n"
                             "in vec4 in_POSITION0;\n"
                             "void main() { gl_Position = in_POSITION0; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "#version 330\n"
                             "uniform vec4 _Color;\n"
                             "uniform mat4 _Tint;\n"
                             "layout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Tint * _Color; }\n"
                             "#endif\n";

// Draws twice with property blocks over a program whose packed colour is zero. A block that failed
// to reach the program would therefore show as a wrong pixel.
TEST_F(MesaDeviceProgramsGLES, PropertyBlocksReachTheCurrentProgram)
{
    MakeProgram(kColorProgram);
    // Packed values in the order the parameters hold them: zero colour, identity tint.
    std::vector<uint8_t> packed(static_cast<size_t>(output.GetParams()->GetValuesSize()), 0);
    // Byte position in packed; it must advance by the size of each value, since vectors and
    // matrices take different amounts.
    size_t at = 0;
    for (const ValueParameter& value : output.GetParams()->GetValues())
    {
        // A vector keeps the zeros the array was filled with, so only its space is skipped.
        if (!value.isMatrix)
        {
            at += GpuProgramParameters::kVectorBytes;
            continue;
        }
        // A packed matrix starts with its number of floats, 16, followed by the 64 bytes of the
        // floats themselves.
        const int32_t count = 16;
        std::memcpy(&packed[at], &count, 4);
        std::memcpy(&packed[at + 4], Matrix4x4f::identity.GetPtr(), 64);
        at += GpuProgramParameters::kMatrixBytes;
    }
    SetProgram(packed.data());

    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyVector(Corvex::FastPropertyName("_Color"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f));
    // Comes after SetProgram, because properties are applied to the program that is current.
    device->SetShaderProperties(block);
    Draw();
    // 0.5 * 255 is 127.5, stored as 128, and 0.25 * 255 is 63.75, stored as 64.
    EXPECT_EQ(Pixel(4, 4), (Rgba{255, 128, 64, 255}));

    // A matrix halves the colour; a vector-shaped property under the matrix's
    // name and a matrix-shaped one under the vector's are both ignored.
    Matrix4x4f half = Matrix4x4f::identity;
    // The fourth diagonal element stays 1, so alpha is not halved.
    half.Get(0, 0) = half.Get(1, 1) = half.Get(2, 2) = 0.5f;
    Matrix4x4f zero = Matrix4x4f::identity;
    for (int i = 0; i < 4; ++i)
        zero.Get(i, i) = 0.0f;
    MaterialPropertyBlock second(kMemTempAlloc);
    second.AddPropertyMatrix(Corvex::FastPropertyName("_Tint"), half);
    // Applying this matrix, or the zero vector after it, would give a different pixel from the one
    // expected below.
    second.AddPropertyMatrix(Corvex::FastPropertyName("_Color"), zero);
    second.AddPropertyVector(Corvex::FastPropertyName("_Tint"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    // The second block carries no colour vector, so the colour set by the first has to persist in
    // the program.
    device->SetShaderProperties(second);
    Draw();
    EXPECT_EQ(Pixel(4, 4), (Rgba{128, 64, 32, 255}));
}

// Binds a texture through a property block, first under the wrong dimension and then under the
// right one. The second sampler, _Other, gives the program two units, so the property has to find
// the one that belongs to _MainTex.
TEST_F(MesaDeviceProgramsGLES, ATexturePropertyIsBoundAtTheProgramsUnit)
{
    MakeProgram("!!GL3x"
                "#ifdef VERTEX\n"
                "#version 330\n"
                "in vec4 in_POSITION0;\n"
                "void main() { gl_Position = in_POSITION0; }\n"
                "#endif\n"
                "#ifdef FRAGMENT\n"
                "#version 330\n"
                "uniform sampler2D _Other;\n"
                "uniform sampler2D _MainTex;\n"
                "layout(location = 0) out vec4 SV_Target0;\n"
                "void main() { SV_Target0 = texture(_MainTex, vec2(0.5)) + 0.0 * texture(_Other, vec2(0.5)); }\n"
                "#endif\n");
    // Looked up by name, as the order of the textures is not assumed.
    const TextureParameter* main = nullptr;
    for (const TextureParameter& sampler : output.GetParams()->GetTextures())
        if (sampler.name == Corvex::PropertyNameToIndex("_MainTex"))
            main = &sampler;
    ASSERT_NE(main, nullptr);
    // Allocated like every other texture: a fixed number is taken by the
    // render target once enough textures were allocated before this test.
    TextureID sampled;
    device->AllocTextureID(&sampled);
    // Four different values, so swapped channels would show in the pixel.
    const uint8_t texel[4] = {32, 64, 128, 255};
    device->UploadTexture2D(sampled, kTexDim2D, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, kTexUsageNone, kTexColorSpaceLinear);
    // With nearest filtering the single texel comes back unchanged.
    device->SetTextureParams(sampled, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 0, 0.0f, false, kTexColorSpaceLinear);
    // The packed textures name no texture; the property supplies it.
    std::vector<GfxTextureParam> packed;
    for (const TextureParameter& sampler : output.GetParams()->GetTextures())
        packed.push_back(GfxTextureParam{sampler.unit, sampler.sampler, 0});
    // The shader's only uniforms are the two samplers, so the packed bytes are just this array.
    SetProgram(reinterpret_cast<const uint8_t*>(packed.data()));

    MaterialPropertyBlock block(kMemTempAlloc);
    block.AddPropertyTexture(Corvex::FastPropertyName("_MainTex"), kTexDim3D, sampled); // another dimension: not this sampler
    device->SetShaderProperties(block);
    Draw();
    // In OpenGL a sampler without a complete texture returns (0, 0, 0, 1), which gives opaque
    // black.
    EXPECT_EQ(Pixel(4, 4), (Rgba{0, 0, 0, 255})) << "no texture on the unit yet";

    MaterialPropertyBlock right(kMemTempAlloc);
    // Name and texture are the same as before; the dimension alone decides that this one is bound.
    right.AddPropertyTexture(Corvex::FastPropertyName("_MainTex"), kTexDim2D, sampled);
    device->SetShaderProperties(right);
    Draw();
    EXPECT_EQ(Pixel(4, 4), (Rgba{32, 64, 128, 255}));
    // Allocated by this test, so TearDown does not delete it.
    device->DeleteTexture(sampled);
}

// Places the combined matrix inside a uniform block and checks, by what the quad covers, that a
// projection set on the device reaches that block before each draw.
TEST_F(MesaDeviceProgramsGLES, BuiltinMatricesInAUniformBlockReachTheDraw)
{
    MakeProgram("!!GL3x"
                "#ifdef VERTEX\n"
                "#version 330\n"
                "in vec4 in_POSITION0;\n"
                "layout(std140) uniform PerDraw { vec4 _Pad; mat4 glstate_matrix_mvp; };\n"
                "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
                "#endif\n"
                "#ifdef FRAGMENT\n"
                "#version 330\n"
                "layout(location = 0) out vec4 SV_Target0;\n"
                "void main() { SV_Target0 = vec4(1.0, 0.5, 0.25, 1.0); }\n"
                "#endif\n");
    const BuiltinMatrixParamSlots::Entry& mvp = output.GetParams()->GetBuiltinMatrices().entries[kShaderInstanceMatMVP];
    // A nonzero constantBuffer marks the matrix as a block member, and location is then its byte
    // offset in the block.
    ASSERT_NE(mvp.constantBuffer, 0) << "the matrix lives in the block";
    EXPECT_EQ(mvp.location, 16) << "after the vec4";
    // The program has nothing to pack: its one uniform block holds a matrix the device supplies
    // and a vector no shader reads.
    SetProgram(nullptr);

    // The quad shrinks to the middle half of the target.
    Matrix4x4f scale = Matrix4x4f::identity;
    // Halving x and y leaves the quad on pixels 2 to 5 of 8.
    scale.Get(0, 0) = scale.Get(1, 1) = 0.5f;
    // Set after the program became current, so the draw itself has to bring the new matrix into
    // the block.
    device->SetProjectionMatrix(scale);
    Draw();
    EXPECT_EQ(Pixel(4, 4), (Rgba{255, 128, 64, 255}));
    EXPECT_EQ(Pixel(0, 0), (Rgba{0, 0, 0, 255})) << "outside the scaled quad";

    // A later projection reaches the same buffer: the whole target is covered.
    device->SetProjectionMatrix(Matrix4x4f::identity);
    Draw();
    // Nothing is cleared between the draws, so this corner changes from black only if the second
    // matrix arrived.
    EXPECT_EQ(Pixel(0, 0), (Rgba{255, 128, 64, 255}));
}

// Passes a storage buffer through the packed values of an ordinary draw and has the fragment stage
// output its second element.
TEST_F(MesaDeviceProgramsGLES, AStorageBufferInThePackedValuesIsReadByTheDraw)
{
    // The buffer below is created with the compute operations, so the device must support compute.
    ASSERT_TRUE(device->GetCapsGLES().hasCompute);
    MakeProgram("!!GL3x"
                "#ifdef VERTEX\n"
                "#version 430\n"
                "in vec4 in_POSITION0;\n"
                "void main() { gl_Position = in_POSITION0; }\n"
                "#endif\n"
                "#ifdef FRAGMENT\n"
                "#version 430\n"
                "layout(std430, binding = 2) readonly buffer Colors { vec4 colors[]; };\n"
                "layout(location = 0) out vec4 SV_Target0;\n"
                "void main() { SV_Target0 = colors[1]; }\n"
                "#endif\n");
    const dynamic_array<BufferParameter>& buffers = output.GetParams()->GetBuffers();
    ASSERT_EQ(buffers.size(), 3u) << "indexed by binding: two reserved slots, then the block";
    EXPECT_EQ(buffers[2].name, Corvex::PropertyNameToIndex("Colors"));

    // Two elements of 16 bytes, one vec4 each, match the eight floats uploaded below.
    device->CreateComputeBuffer(kBuffer, 2, 16, 0);
    // The first element is all zero, so reading the wrong one would give (0, 0, 0, 0). The second
    // comes out as 64, 128, 255, 255.
    const float colors[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.5f, 1.0f, 1.0f};
    device->SetComputeBufferData(kBuffer, colors, sizeof(colors));
    // The buffer part: one ComputeBufferID per slot, the reserved ones empty.
    const ComputeBufferID packed[3] = {0, 0, kBuffer};
    // The shader has neither loose values nor textures, so the packed bytes consist of the buffer
    // part alone.
    SetProgram(reinterpret_cast<const uint8_t*>(packed));
    Draw();
    EXPECT_EQ(Pixel(4, 4), (Rgba{64, 128, 255, 255}));
}
} // namespace

// 2,000 fixed-function draws of small meshes (20 meshes of two triangles,
// each drawn 100 times with its own world matrix) through the Direct3D 9
// device (world matrix and DrawBuffers) and through the Direct3D 9 layer,
// against the same draws written directly in GL on the layer's context: the
// same vertex data in buffers of its own, a program doing the same transform
// and vertex colour, one matrix uniform a draw. All on llvmpipe, each pass
// ending with glFinish; 64 x 64 targets.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#undef GL_GLEXT_PROTOTYPES
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"

namespace
{
// The 2,000 draws fill a grid of 40 by 50 positions in WorldOf, and draw % kMeshes picks the mesh.
// All three benchmarks go through the same draws in the same order, so a change here changes them
// alike. MeshVertices' colour formula keeps its channels within a byte only up to 26 meshes.
constexpr int kDraws = 2000;
constexpr int kMeshes = 20;
constexpr UINT kSize = 64;

// Sixteen bytes: the position at offset 0 and the colour at offset 12. The declaration in Setup,
// the channel layout in BM_D3D9DeviceDraws and the attribute pointers in BM_RawGLDraws all write
// the 12 by hand, so they must change with this struct.
struct Vertex
{
    float x, y, z;
    D3DCOLOR color;
};

void Fail(const char* why)
{
    fprintf(stderr, "D3D9 draw benchmark: %s\n", why);
    exit(1);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

// Four corners a mesh in strip order (top left, top right, bottom left, bottom right), with no
// indices. Mesh n therefore starts at vertex 4 * n, which the draw loops rely on.
std::vector<Vertex> MeshVertices()
{
    std::vector<Vertex> vertices;
    for (int mesh = 0; mesh < kMeshes; ++mesh)
    {
        const float s = 0.05f + 0.01f * float(mesh);
        // Mesh 0 gets red 0 and green 255, mesh 19 red 190 and green 65.
        const D3DCOLOR color = D3DCOLOR_ARGB(255, 10 * mesh, 255 - 10 * mesh, 128);
        vertices.insert(vertices.end(), {{-s, s, 0.5f, color}, {s, s, 0.5f, color}, {-s, -s, 0.5f, color}, {s, -s, 0.5f, color}});
    }
    return vertices;
}

// A translation in Direct3D's row-vector form, with the offset in the fourth row. Draw 0 lands at
// (-1, -1), draw 41 at column 1, row 1, so (-0.95, -0.96), and draw 1999 at (0.95, 0.96). In
// memory the offset is floats 12 to 14, where a column-major matrix also has it.
D3DMATRIX WorldOf(int draw)
{
    D3DMATRIX m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    m.m[3][0] = float(draw % 40) / 20.0f - 1.0f;
    m.m[3][1] = float(draw / 40 % 50) / 25.0f - 1.0f;
    return m;
}

struct Setup
{
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;

    Setup()
    {
        // Set before the device is created, because llvmpipe reads it when it starts. The last
        // argument, 0, lets a value already in the environment win.
        setenv("LP_NUM_THREADS", "2", 0);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.lpszClassName = u"D3D9DrawBenchmark";
        RegisterClassExW(&windowClass);
        window = CreateWindowExW(0, u"D3D9DrawBenchmark", u"", 0, 0, 0, kSize, kSize, nullptr, nullptr, nullptr, nullptr);
        d3d = D3D9LayerCreate(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = parameters.BackBufferHeight = kSize;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.Windowed = TRUE;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // The tests run left to right, so CreateDevice is called only once both the window and d3d
        // exist.
        if (window == nullptr || d3d == nullptr || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &parameters, &device)))
            Fail("no device on EGL");
        const std::vector<Vertex> vertices = MeshVertices();
        const UINT bytes = UINT(vertices.size() * sizeof(Vertex));
        void* data = nullptr;
        // An offset and size of 0 lock the whole buffer. Lock is reached only if the buffer was
        // created.
        if (FAILED(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr)) ||
            FAILED(buffer->Lock(0, 0, &data, 0)))
            Fail("no vertex buffer");
        memcpy(data, vertices.data(), bytes);
        buffer->Unlock();
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END()};
        device->CreateVertexDeclaration(elements, &declaration);
        // These states make the fixed-function pipeline do what the GL program does. Culling off
        // draws both triangles whatever their winding, as GL does by default. Lighting, on by
        // default, would replace the vertex colour with a lit one.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Stage 0 would by default modulate with a texture. Selecting the diffuse argument passes
        // the vertex colour through alone, like kFragmentSource. View and projection keep their
        // identity defaults, so the world matrix leads straight to clip space.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }
    ~Setup()
    {
        // Objects made by the device go before it, the device before d3d, and the window last,
        // since the device was created on it.
        declaration->Release();
        buffer->Release();
        device->Release();
        d3d->Release();
        DestroyWindow(window);
        WGLForgetWindow(window);
    }
};

Setup& GetSetup()
{
    // Built by whichever benchmark asks first, outside its timed loop, then shared by the rest and
    // destroyed at exit.
    static Setup s_Setup;
    return s_Setup;
}

void BM_D3D9LayerDraws(benchmark::State& state)
{
    Setup& s = GetSetup();
    IDirect3DDevice9* device = s.device;
    device->SetVertexDeclaration(s.declaration);
    device->SetStreamSource(0, s.buffer, 0, sizeof(Vertex));
    for (auto _ : state)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        for (int draw = 0; draw < kDraws; ++draw)
        {
            const D3DMATRIX world = WorldOf(draw);
            device->SetTransform(D3DTS_WORLD, &world);
            // The start is counted in vertices and the length in primitives: draw 45 uses mesh 5,
            // so it starts at vertex 20 and draws 2 triangles from 4 vertices.
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, UINT(draw % kMeshes) * 4, 2);
        }
        // Waits for the rasterising too; without it the time would cover little more than queueing
        // the commands.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_D3D9LayerDraws)->Unit(benchmark::kMillisecond);

// The device on a window of its own: one vertex buffer of the meshes, a
// declaration from the cache, a world matrix and a DrawBuffers a draw.
void BM_D3D9DeviceDraws(benchmark::State& state)
{
    // Called for its effects: it registers the window class that the next line names and sets the
    // llvmpipe thread count.
    GetSetup();
    HWND window = CreateWindowExW(0, u"D3D9DrawBenchmark", u"", 0, 0, 0, kSize, kSize, nullptr, nullptr, nullptr, nullptr);
    auto* device = static_cast<GfxDeviceD3D9*>(CreateD3D9GfxDeviceForWindow(false, window, int(kSize), int(kSize)));
    if (device == nullptr)
        Fail("no Direct3D 9 device");
    const std::vector<Vertex> vertices = MeshVertices();
    VertexBuffer* buffer = device->CreateVertexBuffer();
    device->UpdateVertexBuffer(buffer, kGfxBufferModeStatic, 0, int(vertices.size() * sizeof(Vertex)), vertices.data(), 0);
    VertexChannelsLayout layout{};
    layout.channels[0] = {0, 0, kChannelFormatFloat, 3};
    layout.channels[2] = {0, 12, kChannelFormatColor, 4};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    GfxRasterState raster{};
    // Matches D3DCULL_NONE in Setup, so that neither path drops triangles the other draws.
    raster.cullMode = kCullOff;
    device->SetRasterState(device->CreateRasterState(raster));
    device->SetProjectionMatrix(Matrix4x4f::identity);
    device->SetViewMatrix(Matrix4x4f::identity);
    const VertexStreamSource stream = {buffer, sizeof(Vertex)};
    const ChannelAssigns channels{};
    const float clear[4] = {0, 0, 0, 0};
    for (auto _ : state)
    {
        device->Clear(kGfxClearColor, clear, 1.0f, 0);
        for (int draw = 0; draw < kDraws; ++draw)
        {
            const D3DMATRIX world = WorldOf(draw);
            Matrix4x4f matrix;
            // Copies the 16 floats as they lie, without a transpose: the translation stays in
            // floats 12 to 14.
            memcpy(matrix.m_Data, &world, sizeof(world));
            device->SetWorldMatrix(matrix);
            // Unlike DrawPrimitive, the length here is 4 vertices, not 2 primitives; the value
            // before it is the mesh's first vertex.
            const DrawBuffersRange range = {kPrimitiveTriangleStrip, 0, 0, 0, uint32_t(draw % kMeshes) * 4, 4, 0};
            device->DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    // The buffer is deleted through the device, so it must go first; the window outlives the
    // device that draws to it.
    device->DeleteVertexBuffer(buffer);
    VELKA_DELETE(device, kMemGfxDevice);
    DestroyWindow(window);
    WGLForgetWindow(window);
}
BENCHMARK(BM_D3D9DeviceDraws)->Unit(benchmark::kMillisecond);

// The layer's own vertex program, less its conventions' fix-ups, which cost
// the same on both sides.
const char kVertexSource[] = "#version 330 core\nlayout(location = 0) in vec4 a_Position;\nlayout(location = 2) in vec4 a_Color;\n"
                             "uniform mat4 u_Transform;\nout vec4 v_Color;\n"
                             "void main() { gl_Position = u_Transform * a_Position; v_Color = a_Color; }\n";
const char kFragmentSource[] = "#version 330 core\nin vec4 v_Color;\nout vec4 o_Color;\nvoid main() { o_Color = v_Color; }\n";

// Doesn't check the compile status itself: a shader that failed to compile makes the link fail,
// and the caller tests that.
GLuint Compile(GLenum stage, const char* source)
{
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_RawGLDraws(benchmark::State& state)
{
    Setup& s = GetSetup();
    // The layer's context is current on this thread; its target stays bound.
    s.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // Read before anything is bound below, so that the end of the function can put the layer's
    // bindings back.
    GLint framebuffer = 0, layerVertexArray = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &layerVertexArray);
    const std::vector<Vertex> vertices = MeshVertices();
    GLuint vertexArray = 0, buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    // The attribute setup below is recorded in this array object, which keeps it out of the
    // layer's own.
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // A D3DCOLOR lies in memory as blue, green, red, alpha on a little-endian machine, hence
    // GL_BGRA, which GL accepts only with normalised values. The pointer is a byte offset into the
    // buffer bound above.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    GLuint program = glCreateProgram();
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexSource), fragment = Compile(GL_FRAGMENT_SHADER, kFragmentSource);
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
        Fail("the reference program does not link");
    glUseProgram(program);
    const GLint transform = glGetUniformLocation(program, "u_Transform");
    const float clear[4] = {0, 0, 0, 0};
    for (auto _ : state)
    {
        glClearBufferfv(GL_COLOR, 0, clear);
        for (int draw = 0; draw < kDraws; ++draw)
        {
            const D3DMATRIX world = WorldOf(draw);
            // No transpose: Direct3D's rows for row vectors have the same memory order as GL's
            // columns for column vectors.
            glUniformMatrix4fv(transform, 1, GL_FALSE, &world.m[0][0]);
            glDrawArrays(GL_TRIANGLE_STRIP, (draw % kMeshes) * 4, 4);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    // The program is still in use, so GL only marks it for deletion. It and its attached shaders
    // go once glUseProgram(0) below lets go of it.
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    // The layer's own bindings are its to restore.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(framebuffer));
    glBindVertexArray(GLuint(layerVertexArray));
    glUseProgram(0);
}
BENCHMARK(BM_RawGLDraws)->Unit(benchmark::kMillisecond);
} // namespace

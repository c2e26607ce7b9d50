// Direct3D 9 programs from assembly text against GLSL: the layer's sample
// programs of both models assembled, translated and compiled by
// CreateVertexShader/CreatePixelShader, against compiling the same GLSL
// directly on the same context (the translated text, so that the two
// compile the same work); and the assembly and translation alone. Mesa's
// shader cache is off, so that every compile is one. On llvmpipe.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#undef GL_GLEXT_PROTOTYPES
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "External/D3D9/D3D9ShaderTranslator.h"
#include "External/D3DX9/D3DX9.h"
#include "External/D3DX9/Fixtures/D3D9ShaderSamples.h"
#include "External/WGL/WGL.h"
#include "External/Win32/Window.h"

namespace
{
void Fail(const char* why)
{
    fprintf(stderr, "D3D9 shader benchmark: %s\n", why);
    exit(1);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

std::vector<DWORD> Assemble(const char* text)
{
    ID3DXBuffer* shader = nullptr;
    if (FAILED(D3DXAssembleShader(text, UINT(strlen(text)), nullptr, nullptr, D3DXSHADER_SKIPVALIDATION, &shader, nullptr)))
        Fail("a sample does not assemble");
    const DWORD* tokens = static_cast<const DWORD*>(shader->GetBufferPointer());
    std::vector<DWORD> out(tokens, tokens + shader->GetBufferSize() / 4);
    shader->Release();
    return out;
}

struct Setup
{
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<std::pair<bool, std::string>> glsl; // pixel stage, source

    Setup()
    {
        setenv("LP_NUM_THREADS", "2", 0);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.lpszClassName = u"D3D9ShaderBenchmark";
        RegisterClassExW(&windowClass);
        window = CreateWindowExW(0, u"D3D9ShaderBenchmark", u"", 0, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
        d3d = D3D9LayerCreate(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.Windowed = TRUE;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (window == nullptr || d3d == nullptr || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &parameters, &device)))
            Fail("no device on EGL");
        for (const D3D9ShaderSample& sample : kD3D9ShaderSamples)
        {
            const std::vector<DWORD> tokens = Assemble(sample.text);
            d3d9shader::TranslatedShader translated;
            std::string error;
            if (!d3d9shader::TranslateShader(tokens.data(), tokens.size(), translated, error))
                Fail("a sample does not translate");
            glsl.push_back(
                {translated.pixel, translated.pixel ? translated.source : d3d9shader::CompleteVertexSource(translated, nullptr)});
        }
    }
    ~Setup()
    {
        device->Release();
        d3d->Release();
        DestroyWindow(window);
        WGLForgetWindow(window);
    }
};

Setup& GetSetup()
{
    static Setup s_Setup;
    return s_Setup;
}

void BM_D3D9AssembleTranslateCompile(benchmark::State& state)
{
    IDirect3DDevice9* device = GetSetup().device;
    for (auto _ : state)
    {
        for (const D3D9ShaderSample& sample : kD3D9ShaderSamples)
        {
            const std::vector<DWORD> tokens = Assemble(sample.text);
            IUnknown* shader = nullptr;
            const HRESULT hr = sample.text[0] == 'v'
                                   ? device->CreateVertexShader(tokens.data(), reinterpret_cast<IDirect3DVertexShader9**>(&shader))
                                   : device->CreatePixelShader(tokens.data(), reinterpret_cast<IDirect3DPixelShader9**>(&shader));
            if (FAILED(hr))
                Fail("a sample is refused");
            shader->Release();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(std::size(kD3D9ShaderSamples)));
}
BENCHMARK(BM_D3D9AssembleTranslateCompile)->Unit(benchmark::kMillisecond);

void BM_GLSLCompileOfTheSamePrograms(benchmark::State& state)
{
    Setup& s = GetSetup();
    for (auto _ : state)
    {
        for (const auto& entry : s.glsl)
        {
            const GLuint shader = glCreateShader(entry.first ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
            const char* text = entry.second.c_str();
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            GLint compiled = GL_FALSE;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            if (compiled != GL_TRUE)
                Fail("a GLSL program does not compile");
            glDeleteShader(shader);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.glsl.size()));
}
BENCHMARK(BM_GLSLCompileOfTheSamePrograms)->Unit(benchmark::kMillisecond);

void BM_D3D9AssembleAndTranslateOnly(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const D3D9ShaderSample& sample : kD3D9ShaderSamples)
        {
            const std::vector<DWORD> tokens = Assemble(sample.text);
            d3d9shader::TranslatedShader translated;
            std::string error;
            benchmark::DoNotOptimize(d3d9shader::TranslateShader(tokens.data(), tokens.size(), translated, error));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(std::size(kD3D9ShaderSamples)));
}
BENCHMARK(BM_D3D9AssembleAndTranslateOnly)->Unit(benchmark::kMicrosecond);
} // namespace

// Direct3D 9 programs from assembly text against GLSL: the layer's sample
// programs of both models, and the shader-model 3 programs of the built-in
// and demo shaders that the fixture writer puts in data folders, assembled,
// translated and compiled by CreateVertexShader/CreatePixelShader, against
// compiling the same GLSL directly on the same context (the translated text,
// so that the two compile the same work); and the assembly and translation
// alone. Mesa's shader cache is off, so that every compile is one. On
// llvmpipe.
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
#include "Runtime/GfxDevice/D3D/Fixtures/BuiltinD3DShaders.h"

namespace
{
// Ends the whole run, so that no timing is reported for a set in which a program failed.
void Fail(const char* why)
{
    fprintf(stderr, "D3D9 shader benchmark: %s\n", why);
    exit(1);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcW(window, message, wParam, lParam); }

// Returns a copy of the tokens, because the pointer into the D3DX buffer dies with its Release.
// GetBufferSize counts bytes, so a 40-byte program gives 10 tokens.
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

// The texts of one set of programs.
std::vector<std::string> SampleTexts()
{
    std::vector<std::string> out;
    for (const D3D9ShaderSample& sample : kD3D9ShaderSamples)
        out.push_back(sample.text);
    return out;
}
std::vector<std::string> FixtureTexts()
{
    std::vector<std::string> out;
    // Programs without a shader-model 3 text are skipped: an empty string would have nothing to
    // assemble.
    for (const NamedD3DProgram& program : AllBuiltinD3DPrograms())
        if (!program.program.sm3.empty())
            out.push_back(program.program.sm3);
    return out;
}

// Holds the device and both sets of programs, prepared before any timing. The index of texts and
// glsl is the benchmark argument, and glsl[set][i] is the translation of texts[set][i], so the
// benchmarks handle the same programs in the same order.
struct Setup
{
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<std::string> texts[2];                 // samples, fixture programs
    std::vector<std::pair<bool, std::string>> glsl[2]; // pixel stage, source

    Setup()
    {
        // Both variables must be set before the device brings up Mesa. The thread count gives way
        // to a value already set, but the cache switch overwrites one, since a cached compile
        // would spoil the measurement.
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
        // Nothing is drawn here, so a tiny target will do; the device is needed for its shader
        // calls and its GL context.
        parameters.BackBufferWidth = parameters.BackBufferHeight = 16;
        parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.Windowed = TRUE;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (window == nullptr || d3d == nullptr || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &parameters, &device)))
            Fail("no device on EGL");
        texts[0] = SampleTexts();
        texts[1] = FixtureTexts();
        // Each text is assembled and translated once here, untimed. A text that fails stops the
        // run, so the timed loops start from texts known to pass both steps.
        for (int set = 0; set < 2; ++set)
            for (const std::string& text : texts[set])
            {
                const std::vector<DWORD> tokens = Assemble(text.c_str());
                d3d9shader::TranslatedShader translated;
                std::string error;
                if (!d3d9shader::TranslateShader(tokens.data(), tokens.size(), translated, error))
                    Fail("a program does not translate");
                // A pixel program's source is used as it stands, while a vertex program's goes
                // through CompleteVertexSource first.
                glsl[set].push_back(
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

// state.range(0): 0 the layer's samples, 1 the fixture writer's programs.
void BM_D3D9AssembleTranslateCompile(benchmark::State& state)
{
    Setup& s = GetSetup();
    const std::vector<std::string>& texts = s.texts[state.range(0)];
    for (auto _ : state)
    {
        for (const std::string& text : texts)
        {
            const std::vector<DWORD> tokens = Assemble(text.c_str());
            IUnknown* shader = nullptr;
            // The first character tells the stage: 'v' as in vs_3_0, otherwise a pixel program. A
            // text must therefore begin with its version, without a leading space or comment. Both
            // shader interfaces derive from IUnknown, so one pointer serves to release either.
            const HRESULT hr = text[0] == 'v'
                                   ? s.device->CreateVertexShader(tokens.data(), reinterpret_cast<IDirect3DVertexShader9**>(&shader))
                                   : s.device->CreatePixelShader(tokens.data(), reinterpret_cast<IDirect3DPixelShader9**>(&shader));
            if (FAILED(hr))
                Fail("a program is refused");
            // Released within the loop, so that shaders don't pile up over the iterations; the
            // release is part of the measured time.
            shader->Release();
        }
    }
    // Counts programs, not passes over the set, so the rates of the three benchmarks compare per
    // program.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
BENCHMARK(BM_D3D9AssembleTranslateCompile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GLSLCompileOfTheSamePrograms(benchmark::State& state)
{
    // GetSetup also brings up the device whose GL context the direct GL calls below need.
    const std::vector<std::pair<bool, std::string>>& glsl = GetSetup().glsl[state.range(0)];
    for (auto _ : state)
    {
        for (const auto& entry : glsl)
        {
            const GLuint shader = glCreateShader(entry.first ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
            const char* text = entry.second.c_str();
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            GLint compiled = GL_FALSE;
            // Asking for the status makes GL finish the compile, so a driver that defers the work
            // can't move it out of the measured time.
            glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            if (compiled != GL_TRUE)
                Fail("a GLSL program does not compile");
            glDeleteShader(shader);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glsl.size()));
}
BENCHMARK(BM_GLSLCompileOfTheSamePrograms)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_D3D9AssembleAndTranslateOnly(benchmark::State& state)
{
    const std::vector<std::string>& texts = GetSetup().texts[state.range(0)];
    for (auto _ : state)
    {
        for (const std::string& text : texts)
        {
            const std::vector<DWORD> tokens = Assemble(text.c_str());
            d3d9shader::TranslatedShader translated;
            std::string error;
            // The result is kept alive but not tested, since Setup has already translated each of
            // these texts. Fresh tokens and a fresh TranslatedShader per program put their
            // allocations in the measured time.
            benchmark::DoNotOptimize(d3d9shader::TranslateShader(tokens.data(), tokens.size(), translated, error));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(texts.size()));
}
// In microseconds, unlike the other two, because no GLSL is compiled here.
BENCHMARK(BM_D3D9AssembleAndTranslateOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
} // namespace

// Parameter upload of a GLSL program through its value cache against a raw
// loop of glUniform4fv/glUniformMatrix4fv for every parameter, on one Mesa
// core 4.5 context in the same run: 32 vec4 and 4 mat4 parameters, with
// half of the vectors unchanged per draw and with every value changing.
// Also program creation from the program-binary cache against compiling.
// Mesa keeps compiled texts in a disk cache of its own, which the compile
// figures include; MESA_SHADER_CACHE_DISABLE=true shows a full compile (Mesa
// then offers no program binaries, so the cache figure is not made).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "Runtime/Files/ApplicationPaths.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GpuProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramCacheGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/Shaders/PropertyNames.h"

namespace
{
// Builds one GLSL program with 36 uniforms and times how its values are uploaded and how such a
// program is created. UniformBenchContext makes the context, program and parameter list once, and
// its Buffer() packs a draw's values in the order of that list. ApplyParameters and the raw loop
// both consume these packed bytes, so layout and order must agree in all three places. The
// creation runs use the same text but point the application folder at a temporary directory while
// they last.
constexpr int kBenchVectors = 32;
constexpr int kBenchMatrices = 4;
// The folder callback below captures nothing, so it reads the path from here; the path must be set
// before the callback is installed.
std::string gBenchCacheBase;

// Every uniform contributes to gl_Position or to the output colour. One that did not could be
// dropped by the GLSL compiler, and the count checked in the constructor would no longer match.
std::string UniformProgramText()
{
    std::string text = "#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\n";
    for (int i = 0; i < kBenchMatrices; ++i)
        text += "uniform mat4 m" + std::to_string(i) + ";\n";
    text += "void main() { gl_Position = m0 * m1 * m2 * m3 * in_POSITION0; }\n#endif\n#ifdef FRAGMENT\n#version 330\n";
    for (int i = 0; i < kBenchVectors; ++i)
        text += "uniform vec4 v" + std::to_string(i) + ";\n";
    text += "out vec4 c;\nvoid main() { c = vec4(0.0)";
    for (int i = 0; i < kBenchVectors; ++i)
        text += " + v" + std::to_string(i);
    text += "; }\n#endif\n";
    return text;
}

struct UniformBenchContext
{
    UniformBenchContext()
    {
        setenv("LP_NUM_THREADS", "2", 0);
        // A master context that already exists in this process is borrowed. Only one made here is
        // destroyed by the destructor, which ownsMaster records.
        if (GetMasterGraphicsContext() == nullptr)
        {
            if (CreateMasterGraphicsContext(13) != 13)
                return;
            ownsMaster = true;
        }
        GraphicsContext* master = GetMasterGraphicsContext();
        if (!master || !wglMakeCurrent(master->hdc, master->hglrc))
            return;
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        Corvex::InitializePropertyNames();
        api.Init(caps, 13);
        programCaps.level = 13;
        // A driver may support the extension and still offer no formats; a count of 0 makes the
        // binary cache benchmark skip.
        programCaps.hasProgramBinary = api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) > 0;
        text = UniformProgramText();
        program = std::make_unique<GpuProgramGLES>(api, programCaps, VelkaStr(text.c_str()), output, "Bench");
        // The program must report exactly 32 + 4 = 36 values, or the runs would upload less than
        // their names promise.
        ready = program->IsSupported() && output.GetParams()->GetValues().size() == kBenchVectors + kBenchMatrices;
        for (const ValueParameter& v : output.GetParams()->GetValues())
            (v.isMatrix ? matrixLocations : vectorLocations).push_back(v.index);
    }
    ~UniformBenchContext()
    {
        // Members are destroyed after this body, which would be too late: the program has to go
        // while its context still exists.
        program.reset();
        if (ownsMaster)
        {
            wglMakeCurrent(nullptr, nullptr);
            DestroyMasterGraphicsContext();
        }
    }

    // The packed buffer of one draw: vectors whose index passes changes get
    // the draw number, the others stay; matrices follow their order.
    std::vector<uint8_t> Buffer(int draw, bool halfChanged) const
    {
        std::vector<uint8_t> bytes;
        int vector = 0;
        for (const ValueParameter& v : output.GetParams()->GetValues())
        {
            if (v.isMatrix)
            {
                // A matrix is packed as a 4-byte element count followed by 64 bytes of floats, 68
                // in all, while a vector is a bare 16 bytes. One draw is therefore 4 * 68 + 32 *
                // 16 = 784 bytes.
                const int32_t count = 16;
                float m[16] = {};
                // Draw 1 holds 1 to 16 and draw 2 holds 2 to 17, so every matrix element changes
                // between draws, in the half-changed mode too.
                for (int i = 0; i < 16; ++i)
                    m[i] = float(draw + i);
                bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
                bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(m), reinterpret_cast<const uint8_t*>(m) + 64);
                continue;
            }
            // Counts vectors only, not matrices. In the half-changed mode vectors 0, 2, up to 30
            // change, 16 of the 32.
            const bool changes = !halfChanged || vector % 2 == 0;
            const float value = changes ? float(draw) : 1.0f;
            // The last component is the vector's position and is the same in both draws. Vector 4
            // is {1, 2, 3, 4} in draw 1 and {2, 3, 4, 4} in draw 2.
            const float f[4] = {value, value + 1, value + 2, float(vector)};
            bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(f), reinterpret_cast<const uint8_t*>(f) + 16);
            ++vector;
        }
        return bytes;
    }

    GraphicsCapsGLES caps;
    ApiGLES api;
    GlslProgramCapsGLES programCaps;
    std::string text;
    CreateGpuProgramOutput output;
    std::unique_ptr<GpuProgramGLES> program;
    std::vector<GLint> vectorLocations, matrixLocations;
    bool ownsMaster = false;
    bool ready = false;
};

UniformBenchContext& UniformContext()
{
    static UniformBenchContext context;
    return context;
}

// Two alternating draws, so the changing values really change.
void RunApplyParameters(benchmark::State& state, bool halfChanged)
{
    UniformBenchContext& c = UniformContext();
    if (!c.ready)
    {
        state.SkipWithError("EGL with Mesa did not start or the program did not reflect");
        return;
    }
    // Both buffers are packed before the timing starts, so the loop measures the upload and not
    // the packing.
    const std::vector<uint8_t> buffers[2] = {c.Buffer(1, halfChanged), c.Buffer(2, halfChanged)};
    int draw = 0;
    for (auto _ : state)
    {
        c.program->ApplyParameters(*c.output.GetParams(), buffers[draw & 1].data());
        ++draw;
    }
    // Runs after the timed loop, so it adds nothing to the figure and leaves no queued work for
    // the next benchmark.
    c.api.gl.glFinish();
    state.SetItemsProcessed(state.iterations());
}

void RunRawUniforms(benchmark::State& state, bool halfChanged)
{
    UniformBenchContext& c = UniformContext();
    if (!c.ready)
    {
        state.SkipWithError("EGL with Mesa did not start or the program did not reflect");
        return;
    }
    const std::vector<uint8_t> buffers[2] = {c.Buffer(1, halfChanged), c.Buffer(2, halfChanged)};
    // glUniform calls write to the program in use, so it must be bound before the loop.
    c.api.BindProgram(c.program->GetProgram(), false);
    // Keeps the order in which Buffer() packed the values, so the read position below stays in
    // step with the parameters.
    const std::vector<ValueParameter> values(c.output.GetParams()->GetValues().begin(), c.output.GetParams()->GetValues().end());
    int draw = 0;
    for (auto _ : state)
    {
        const uint8_t* at = buffers[draw & 1].data();
        for (const ValueParameter& v : values)
        {
            if (v.isMatrix)
            {
                // Skips the 4-byte element count, which GL has no use for.
                c.api.gl.glUniformMatrix4fv(v.index, 1, GL_FALSE, reinterpret_cast<const float*>(at + 4));
                at += 68;
            }
            else
            {
                c.api.gl.glUniform4fv(v.index, 1, reinterpret_cast<const float*>(at));
                at += 16;
            }
        }
        ++draw;
    }
    c.api.gl.glFinish();
    state.SetItemsProcessed(state.iterations());
}

// The flag is halfChanged: true keeps every other vector constant, false changes them all.
void BM_RawUniformsHalfUnchanged(benchmark::State& state) { RunRawUniforms(state, true); }
void BM_ApplyParametersHalfUnchanged(benchmark::State& state) { RunApplyParameters(state, true); }
void BM_RawUniformsAllChanged(benchmark::State& state) { RunRawUniforms(state, false); }
void BM_ApplyParametersAllChanged(benchmark::State& state) { RunApplyParameters(state, false); }

void RunCreateProgram(benchmark::State& state, bool fromCache)
{
    UniformBenchContext& c = UniformContext();
    if (!c.ready || (fromCache && !c.programCaps.hasProgramBinary))
    {
        state.SkipWithError("EGL with Mesa did not start or has no program binaries");
        return;
    }
    // The process id keeps runs that overlap from sharing, or deleting, one another's cache.
    const std::filesystem::path base = std::filesystem::temp_directory_path() / ("velka-bench-cache-" + std::to_string(getpid()));
    std::filesystem::create_directories(base);
    gBenchCacheBase = base.string();
    SetApplicationFoldersForTests(nullptr, [] { return VelkaStr(gBenchCacheBase.c_str()); });
    // A copy, so switching binaries off for the compiling run does not alter the shared context's
    // caps.
    GlslProgramCapsGLES caps = c.programCaps;
    // The compiling run stops at fromCache and never initialises the cache, so its programs are
    // created with binaries turned off.
    caps.hasProgramBinary = fromCache && InitShaderBinaryCache();
    const VelkaStr text(c.text.c_str());
    {
        // Creates the program once untimed and destroys it again, so the timed loop of the cache
        // run finds a stored binary from its first pass.
        CreateGpuProgramOutput warm;
        GpuProgramGLES first(c.api, caps, text, warm, "Bench"); // stores the binary
    }
    bool allFromCache = true;
    for (auto _ : state)
    {
        CreateGpuProgramOutput output;
        GpuProgramGLES program(c.api, caps, text, output, "Bench");
        // Checked on every pass: one program that took the other path, or is unsupported, spoils
        // the whole run. The program is destroyed at the end of the pass, so its deletion is timed
        // as well.
        allFromCache = allFromCache && program.LoadedFromCache() == fromCache && program.IsSupported();
    }
    // The callback is removed before the folder it names is deleted.
    SetApplicationFoldersForTests(nullptr, nullptr);
    std::filesystem::remove_all(base);
    // Reports an error instead of a figure that would mix compiling with loading.
    if (!allFromCache)
        state.SkipWithError("a program did not come from where it should");
}

void BM_CreateProgramCompiling(benchmark::State& state) { RunCreateProgram(state, false); }
void BM_CreateProgramFromBinaryCache(benchmark::State& state) { RunCreateProgram(state, true); }
} // namespace

BENCHMARK(BM_RawUniformsHalfUnchanged);
BENCHMARK(BM_ApplyParametersHalfUnchanged);
BENCHMARK(BM_RawUniformsAllChanged);
BENCHMARK(BM_ApplyParametersAllChanged);
BENCHMARK(BM_CreateProgramCompiling)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateProgramFromBinaryCache)->Unit(benchmark::kMillisecond);

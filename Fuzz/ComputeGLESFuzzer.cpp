// Compute-shader data of assets through the GLES device's compute code on
// the recording GL (no driver): loose-uniform shapes and byte counts, and
// the counter binding and offset of compute buffers bound for dispatches and
// draws, with the counter reset and copied. A counter kept outside the
// counter buffers aborts, and every uniform call is checked to read no more
// than the bytes it was given.
// Input: 12-byte records.
//   uniform: 0, type, rows, columns, array size (2 bytes), byte count (2 bytes), 4 unused
//   counter: 1, flags (bit 0 reset, 1 copy the count out), binding (4 bytes), offset (4 bytes), 2 unused
// Built with VELKA_COMPUTE_GLES_SEEDS it is instead the seed writer:
//   VelkaComputeGLESSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"

#ifdef VELKA_COMPUTE_GLES_SEEDS
namespace
{
struct UniformSeed
{
    int type, rows, columns, arraySize, bytes;
};
struct CounterSeed
{
    int flags, binding, offset;
};

void AddUniform(std::vector<uint8_t>& bytes, const UniformSeed& seed)
{
    const uint8_t record[12] = {0,
                                uint8_t(seed.type),
                                uint8_t(seed.rows),
                                uint8_t(seed.columns),
                                uint8_t(seed.arraySize),
                                uint8_t(seed.arraySize >> 8),
                                uint8_t(seed.bytes),
                                uint8_t(seed.bytes >> 8),
                                0,
                                0,
                                0,
                                0};
    bytes.insert(bytes.end(), record, record + 12);
}

void AddCounter(std::vector<uint8_t>& bytes, const CounterSeed& seed)
{
    uint8_t record[12] = {1, uint8_t(seed.flags)};
    for (int i = 0; i < 4; ++i)
    {
        record[2 + i] = uint8_t(uint32_t(seed.binding) >> (8 * i));
        record[6 + i] = uint8_t(uint32_t(seed.offset) >> (8 * i));
    }
    bytes.insert(bytes.end(), record, record + 12);
}
} // namespace
#endif

#ifdef VELKA_COMPUTE_GLES_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    // The shapes GLSL compute programs reflect into, and counters as the
    // offline compiler places them, at and around the counter buffers' ends.
    std::vector<uint8_t> uniforms;
    for (const UniformSeed& seed : {UniformSeed{0, 1, 1, 1, 4}, UniformSeed{0, 4, 1, 2, 32}, UniformSeed{0, 4, 1, 2, 16},
                                    UniformSeed{0, 3, 3, 1, 36}, UniformSeed{0, 4, 4, 4, 256}, UniformSeed{0, 3, 2, 1, 24},
                                    UniformSeed{1, 2, 1, 3, 24}, UniformSeed{2, 4, 1, 1, 20}, UniformSeed{0, 1, 2, 1, 8}})
        AddUniform(uniforms, seed);
    std::vector<uint8_t> counters;
    for (const CounterSeed& seed : {CounterSeed{0, 0, 0}, CounterSeed{1, 7, 1020}, CounterSeed{3, 2, 8}, CounterSeed{1, 8, 0},
                                    CounterSeed{1, 0, 1021}, CounterSeed{1, 5, 1024}, CounterSeed{3, 6, -4}, CounterSeed{2, -1, 0}})
        AddCounter(counters, seed);
    std::vector<uint8_t> mixed = uniforms;
    mixed.insert(mixed.end(), counters.begin(), counters.end());
    if (!WriteSeedFile(argv[1], "uniforms", uniforms) || !WriteSeedFile(argv[1], "counters", counters) ||
        !WriteSeedFile(argv[1], "mixed", mixed))
        return 1;
    return 0;
}
#else
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ComputeGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DataBufferGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"

namespace
{
// Floats (or integers) one element of each glProgramUniform entry point reads.
size_t ElementsPerItem(const std::string& call)
{
    static const struct
    {
        const char* name;
        size_t elements;
    } kEntries[] = {
        {"glProgramUniformMatrix2x3fv(", 6},
        {"glProgramUniformMatrix2x4fv(", 8},
        {"glProgramUniformMatrix3x2fv(", 6},
        {"glProgramUniformMatrix3x4fv(", 12},
        {"glProgramUniformMatrix4x2fv(", 8},
        {"glProgramUniformMatrix4x3fv(", 12},
        {"glProgramUniformMatrix2fv(", 4},
        {"glProgramUniformMatrix3fv(", 9},
        {"glProgramUniformMatrix4fv(", 16},
        {"glProgramUniform1", 1},
        {"glProgramUniform2", 2},
        {"glProgramUniform3", 3},
        {"glProgramUniform4", 4},
    };
    for (const auto& entry : kEntries)
        if (call.rfind(entry.name, 0) == 0)
            return entry.elements;
    return 0;
}

// The count argument: the third one.
long CountOf(const std::string& call)
{
    size_t at = call.find('(');
    for (int comma = 0; comma < 2 && at != std::string::npos; ++comma)
        at = call.find(',', at + 1);
    return at == std::string::npos ? -1 : std::strtol(call.c_str() + at + 1, nullptr, 10);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakeGL* fake = new FakeGL;
    // The API object keeps pointing at its capability record.
    static GraphicsCapsGLES caps;
    static ApiGLES* api = [] {
        caps.level = 13;
        caps.hasCompute = true;
        caps.hasCopyBuffer = true;
        caps.hasMapBufferRange = true;
        caps.shaderStorageCount = 16;
        caps.atomicCounterCount = 8;
        ApiGLES* made = new ApiGLES;
        made->InitWithCaps(caps);
        return made;
    }();
    static DataBufferGLES* counters[kComputeCounterSlotsGLES] = {};

    ComputeStateGLES state;
    constexpr ComputeBufferID kBuffer = 1;
    constexpr ComputeBufferID kCount = 2;
    state.CreateBuffer(kBuffer, 4, 4, 0);
    state.CreateBuffer(kCount, 1, 4, 0);
    for (size_t at = 0; at + 12 <= size; at += 12)
    {
        const uint8_t* record = data + at;
        fake->ClearCalls();
        if (record[0] % 2 == 0)
        {
            ComputeShaderParam param;
            param.type = static_cast<int8_t>(record[1]);
            param.rowCount = static_cast<int8_t>(record[2]);
            param.colCount = static_cast<int8_t>(record[3]);
            param.arraySize = static_cast<int16_t>(record[4] | (record[5] << 8));
            const size_t bytes = record[6] | (record[7] << 8);
            std::vector<uint8_t> values(bytes);
            SetComputeUniformGLES(*api, 5, param, bytes, values.data());
            for (const std::string& call : fake->Calls())
            {
                const size_t elements = ElementsPerItem(call);
                const long count = CountOf(call);
                if (elements != 0 && (count < 0 || static_cast<size_t>(count) * elements * 4 > bytes))
                    abort();
            }
            continue;
        }
        int32_t binding = 0;
        int32_t offset = 0;
        for (int i = 0; i < 4; ++i)
        {
            binding = int32_t(uint32_t(binding) | uint32_t(record[2 + i]) << (8 * i));
            offset = int32_t(uint32_t(offset) | uint32_t(record[6 + i]) << (8 * i));
        }
        state.BindBuffer(*api, counters, kBuffer, 0, binding, offset, (record[1] & 1) != 0, true, true);
        // The engine's heaps leave no red zone after the counter mapping, so
        // the kept counter itself must lie inside the counter buffers.
        const ComputeBufferGLES* kept = state.FindBuffer(kBuffer);
        if (kept->counterBinding != -1 && (kept->counterBinding < 0 || kept->counterBinding >= kComputeCounterSlotsGLES ||
                                           kept->counterOffset < 0 || kept->counterOffset > kComputeCounterBufferBytesGLES - 4))
            abort();
        if (record[1] & 2)
            state.CopyBufferCount(*api, counters, kBuffer, kCount, 0);
    }
    state.ReleaseAll();
    return 0;
}
#endif

// A shader's default sheet built from its parse record, 25,000 to 400,000
// properties, to show how the start-up cost grows with the property count.
// The mix is a material's: a sixteenth textures (each with its three derived
// vectors), colours, vectors (some flagged as colours), floats and ranges.
// The names are interned by an untimed first build, as Google Benchmark
// would otherwise time it in the one iteration of the largest sheets and in
// one of many of the small ones; the sheet's freeing is not timed either.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderConversion.h"

namespace
{
std::unique_ptr<ParsedShader> MakeDefaultSheetRecord(int count)
{
    std::unique_ptr<ParsedShader> parsed(new ParsedShader);
    parsed->properties.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        ParsedProperty& p = parsed->properties[static_cast<size_t>(i)];
        p.name = ("_D" + std::to_string(i)).c_str();
        const int pick = i % 16;
        p.type = pick == 0   ? kParsedPropTexture
                 : pick < 4  ? kParsedPropColor
                 : pick < 7  ? kParsedPropVector
                 : pick < 12 ? kParsedPropFloat
                             : kParsedPropRange;
        if (pick == 5)
            p.flags = 0x20;
        for (int c = 0; c < 4; ++c)
            p.defaultValue[c] = static_cast<float>(i + c);
        if (p.type == kParsedPropTexture)
        {
            p.textureDimension = 2;
            p.defaultTexture = (i & 16) != 0 ? "white" : "";
        }
    }
    return parsed;
}

const ParsedShader& DefaultSheetRecord(int count)
{
    static std::map<int, std::unique_ptr<ParsedShader>> s_Records;
    std::unique_ptr<ParsedShader>& record = s_Records[count];
    if (!record)
        record = MakeDefaultSheetRecord(count);
    return *record;
}

void BM_BuildShaderDefaultSheet(benchmark::State& state)
{
    Corvex::InitializePropertyNames();
    const int count = static_cast<int>(state.range(0));
    const ParsedShader& parsed = DefaultSheetRecord(count);
    Corvex::PropertySheet* first = BuildDefaultProperties(parsed);
    if (first->DropReference())
        VELKA_DELETE(first, kMemShader);
    for (auto _ : state)
    {
        Corvex::PropertySheet* sheet = BuildDefaultProperties(parsed);
        benchmark::DoNotOptimize(sheet);
        state.PauseTiming();
        if (sheet->GetPropertyCount() < count)
            state.SkipWithError("properties missing from the sheet");
        if (sheet->DropReference())
            VELKA_DELETE(sheet, kMemShader);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_BuildShaderDefaultSheet)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

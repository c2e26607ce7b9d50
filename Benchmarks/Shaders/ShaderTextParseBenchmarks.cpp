// Shader text parsing throughput over about 1 MB of generated texts (many
// passes, properties, state commands and program blocks with long GLSL
// strings), against a plain tokenizer pass over the same bytes in the same
// run: one loop classifying words, numbers, strings, comments and
// punctuation, building no records. Reported as bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Fixtures/CorvexFixtures.h"
#include "Runtime/Shaders/ParsedShader.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParser.h"

namespace
{
// Generates the texts once, with seeds 1, 2, 3 and so on, and hands the same strings to both
// benchmarks. At 128 KiB apiece eight texts reach the 1 MiB target; if they come out shorter, the
// loop adds more.
const std::vector<std::string>& ParseBenchTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        size_t total = 0;
        for (unsigned seed = 1; total < (1u << 20); ++seed)
        {
            t.push_back(MakeLargeCorvexText(128 * 1024, seed));
            total += t.back().size();
        }
        return t;
    }();
    return texts;
}

// Sums the real lengths, since the total may overshoot the target and the throughput must be based
// on the bytes actually read.
size_t ParseBenchBytes()
{
    size_t n = 0;
    for (const std::string& t : ParseBenchTexts())
        n += t.size();
    return n;
}

// The static initializer runs its body once per process, however often the benchmark function is
// entered. It has to come before the first ParseCorvexRecords call; the plain tokenizer does not
// need it.
void ParseBenchStartUp()
{
    static bool done = [] {
        Corvex::InitializePropertyNames();
        Corvex::InitializeShaderSystem();
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        return true;
    }();
    (void)done;
}

// Digits count as word characters, but only after the first: a token starting with a digit has
// already gone to the number branch, so "2D" is a number followed by a word. Taking an unsigned
// char keeps bytes above 127 from turning negative; they end up as punctuation.
inline bool IsWordChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#';
}

// The lower bound: classify every byte once, no keywords, no records.
uint64_t PlainTokenCount(const std::string& text)
{
    // The order of the branches matters: both comment forms are tested before punctuation, so a
    // lone slash falls through to the last branch, and numbers are tested before words.
    const char* p = text.data();
    const char* end = p + text.size();
    uint64_t words = 0, numbers = 0, strings = 0, comments = 0, punctuation = 0;
    while (p < end)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            ++p;
        else if (c == '/' && p + 1 < end && p[1] == '/')
        {
            // Stops on the line break without consuming it; the whitespace branch takes it next.
            while (p < end && *p != '\n' && *p != '\r')
                ++p;
            ++comments;
        }
        else if (c == '/' && p + 1 < end && p[1] == '*')
        {
            p += 2;
            while (p + 1 < end && !(p[0] == '*' && p[1] == '/'))
                ++p;
            p += 2;
            ++comments;
        }
        else if (c == '"')
        {
            ++p;
            while (p < end && *p != '"')
                ++p;
            ++p;
            ++strings;
        }
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
        {
            ++p;
            while (p < end && ((*p >= '0' && *p <= '9') || *p == '.'))
                ++p;
            ++numbers;
        }
        else if (IsWordChar(c))
        {
            while (p < end && IsWordChar(static_cast<unsigned char>(*p)))
                ++p;
            ++words;
        }
        else
        {
            ++p;
            ++punctuation;
        }
    }
    // Every counter feeds the result, so the compiler cannot drop any of the classification. For
    // example, Color "a" 0.5 gives 1 + 5 + 3 = 9.
    return words + numbers * 3 + strings * 5 + comments * 7 + punctuation * 11;
}

void BM_ShaderTextPlainTokenizer(benchmark::State& state)
{
    const std::vector<std::string>& texts = ParseBenchTexts();
    for (auto _ : state)
        for (const std::string& t : texts)
            benchmark::DoNotOptimize(PlainTokenCount(t));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ParseBenchBytes()));
}
BENCHMARK(BM_ShaderTextPlainTokenizer)->Unit(benchmark::kMillisecond);

void BM_ParseCorvexRecords(benchmark::State& state)
{
    ParseBenchStartUp();
    const std::vector<std::string>& texts = ParseBenchTexts();
    for (auto _ : state)
        for (const std::string& t : texts)
        {
            // A new error list for each text, so nothing carries over from the previous one.
            Corvex::ShaderErrors errors;
            ParsedShader* shader = ParseCorvexRecords(t.data(), t.size(), 17, errors);
            if (shader == nullptr)
            {
                // After SkipWithError the loop has to be left at once. The pointer is null here,
                // so there is nothing to free.
                state.SkipWithError("a generated text did not parse");
                return;
            }
            benchmark::DoNotOptimize(shader->subShaders.size());
            // The caller owns the records. Freeing them inside the loop keeps memory flat and
            // makes their destruction part of the measured time.
            delete shader;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ParseBenchBytes()));
}
BENCHMARK(BM_ParseCorvexRecords)->Unit(benchmark::kMillisecond);
} // namespace

// 1,000 strings of 100 characters laid out with wrapping into a 300-pixel
// box in DejaVu Sans at 16 (a dynamic font whose characters are already in
// its texture), rich text off and on; the text-mesh cache's hit path for
// the same strings; and, as the same-run reference, a plain loop over the
// same strings that looks up each glyph, adds advances with the same
// kerning lookup, breaks at the same width and writes four vertices per
// character. Items are characters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Each benchmark builds its own LayoutScene, which installs a recording device, creates a dynamic
// font and asks for every character before timing, so glyph rendering stays out of the figures.
// The strings come from a fixed seed and are the same for all of them. The scene changes globals,
// and its destructor undoes that only if the font file was found. The plain reference reads glyph
// data from the same font and kerning table as the engine's layout, so the table's order must suit
// both lookups.
constexpr int kLayoutSize = 16;
constexpr size_t kStrings = 1000, kLength = 100;
constexpr float kWidth = 300.0f;

// Words of 2 to 9 letters between single spaces, from a fixed sequence.
std::vector<UTF16String> Strings()
{
    std::vector<UTF16String> out;
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A linear congruential step that wraps at 32 bits. The low bits of such a sequence repeat
        // quickly, so the lowest eight are dropped before the remainders are taken.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (size_t s = 0; s < kStrings; ++s)
    {
        std::string text;
        while (text.size() < kLength)
        {
            const size_t word = 2 + next() % 8;
            // The last word is cut so each string has exactly 100 characters. From 97, a
            // five-letter word adds three letters and no space follows.
            for (size_t i = 0; i < word && text.size() < kLength; ++i)
                text += char((next() % 4 == 0 ? 'A' : 'a') + next() % 26);
            if (text.size() < kLength)
                text += ' ';
        }
        out.emplace_back(text.c_str());
    }
    return out;
}

// The first and second characters of common pairs, ascending as the
// layout's lookup expects.
void AddKerning(Font& font)
{
    auto& entries = font.GetKerningValues().entries;
    // Crosses 15 first characters with 18 second ones, giving 270 pairs that each pull the second
    // character one unit closer.
    for (char a : std::string("AFLPTVWYafkrvwy"))
        for (char b : std::string("AJTVWYacdegoqsuvwy"))
            entries.push_back({{uint16_t(a), uint16_t(b)}, -1.0f});
    // The order compares the low bytes as signed values, and PlainKerning searches with the same
    // comparison. A byte of 0xE9 counts as -23 and would sort before 'A'; sorting such characters
    // as unsigned would break the binary search.
    std::sort(entries.begin(), entries.end(), [](const KerningPair& x, const KerningPair& y) {
        const int8_t xa = int8_t(x.first.first & 0xFF), xb = int8_t(x.first.second & 0xFF);
        const int8_t ya = int8_t(y.first.first & 0xFF), yb = int8_t(y.first.second & 0xFF);
        return xa < ya || (xa == ya && xb < yb);
    });
}

struct LayoutScene
{
    RecordingGfxDevice device;
    // Initialised before the constructor body runs, so it holds the capabilities as they were
    // before the texture limit is changed.
    GraphicsCaps saved = gGraphicsCaps;
    Font* font = nullptr;
    Texture2D* texture = nullptr;
    std::vector<UTF16String> strings = Strings();
    // Turns true only as the constructor's last step. Callers must check it before using font,
    // which stays null when the file is missing.
    bool ok = false;

    LayoutScene()
    {
        const std::vector<char> bytes = ReadDebianFontFile("DejaVuSans.ttf");
        if (bytes.empty())
            return;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Font, &RegisterClass_Mesh});
        Object::CallInitializeClass();
        font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
        texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        font->Reset();
        texture->Reset();
        font->SetConvertCase(kDynamicFont);
        font->SetTexture(texture);
        font->SetFontSize(kLayoutSize);
        font->SetFontData(bytes.data(), bytes.size());
        font->SetFontNamesDirect({"DejaVu Sans"});
        font->AwakeFromLoad(kDefaultAwakeFromLoad);
        AddKerning(*font);
        // Every character in the texture before timing.
        for (const UTF16String& s : strings)
            font->RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(s.text), s.length, kLayoutSize, 1, 0);
        ok = true;
    }
    ~LayoutScene()
    {
        if (!ok)
            return;
        // Cached meshes were made with this scene's font, so they are dropped before the object
        // model is reset.
        FlushTextMeshCacheEntries();
        ResetObjectModel();
        Font::CleanupClass();
        Texture::CleanupClass();
        // The device is a member and is destroyed after this body, so the global pointer is
        // cleared while it still exists.
        SetGfxDevice(nullptr);
        gGraphicsCaps = saved;
    }
};

void BM_TextLayout(benchmark::State& state)
{
    LayoutScene scene;
    if (!scene.ok)
    {
        state.SkipWithError("fonts-dejavu-core is not installed");
        return;
    }
    const bool rich = state.range(0) != 0;
    // Four vertices for each of 100 characters and four to spare, 404 in all. One buffer serves
    // every string, which keeps its allocation out of the timing.
    std::vector<UIVertex> vertices(kLength * 4 + 4);
    for (auto _ : state)
        for (const UTF16String& s : scene.strings)
        {
            // The box is 300 wide with no practical limit on height, so only the width causes
            // breaks. A new generator is built for each string, and its construction is part of
            // the measured time.
            TextMeshGenerator generator(s, scene.font, ColorRGBA32(0xFFFFFFFFu), kLayoutSize, 1.0f, Vector2f(kWidth, FLT_MAX), rich, 0,
                                        1.0f, 0, 4, true, 1.0f, false, false, vertices);
            generator.Prepare();
            benchmark::DoNotOptimize(generator.Layout());
            benchmark::DoNotOptimize(vertices.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kStrings * kLength));
}
BENCHMARK(BM_TextLayout)->Arg(0)->Arg(1)->ArgName("richText")->Unit(benchmark::kMillisecond);

// The cache's hit path: the same strings asked again each frame.
void BM_TextMeshCacheHit(benchmark::State& state)
{
    LayoutScene scene;
    if (!scene.ok)
    {
        state.SkipWithError("fonts-dejavu-core is not installed");
        return;
    }
    // One lambda fixes the arguments for both the filling pass and the timed pass. A differing
    // argument could make the timed calls ask for other meshes.
    auto get = [&scene](const UTF16String& s) {
        return GetCachedTextMesh(s, scene.font, 0, 0, kWidth, 4.0f, 1.0f, false, true, ColorRGBA32(0xFFFFFFFFu), 1.0f, kLayoutSize, 0);
    };
    for (const UTF16String& s : scene.strings)
        get(s);
    for (auto _ : state)
        for (const UTF16String& s : scene.strings)
            benchmark::DoNotOptimize(get(s));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kStrings * kLength));
}
BENCHMARK(BM_TextMeshCacheHit)->Unit(benchmark::kMillisecond);

float PlainKerning(const Font& font, unsigned previous, unsigned c)
{
    const auto& entries = font.GetKerningValues().entries;
    const auto less = [](const KerningPair& a, std::pair<int8_t, int8_t> key) {
        const int8_t first = int8_t(a.first.first & 0xFF), second = int8_t(a.first.second & 0xFF);
        return first < key.first || (first == key.first && second < key.second);
    };
    // Only the low byte of each character takes part, so characters that share a low byte share an
    // entry.
    const std::pair<int8_t, int8_t> key{int8_t(previous & 0xFF), int8_t(c & 0xFF)};
    const auto it = std::lower_bound(entries.begin(), entries.end(), key, less);
    // lower_bound returns the first entry not less than the key, which may be a different pair, so
    // both halves are checked before its value is used.
    if (it == entries.end() || int8_t(it->first.first & 0xFF) != key.first || int8_t(it->first.second & 0xFF) != key.second)
        return 0.0f;
    // Rounds to the nearest whole unit: -1.0 becomes floor(-0.5), which is -1.
    return std::floor(it->second + 0.5f);
}

void BM_PlainLayoutReference(benchmark::State& state)
{
    LayoutScene scene;
    if (!scene.ok)
    {
        state.SkipWithError("fonts-dejavu-core is not installed");
        return;
    }
    const float lineHeight = std::floor(scene.font->GetLineSpacing() + 0.5f);
    std::vector<Vector3f> positions(kLength * 4 + 4);
    std::vector<Vector2f> uvs(kLength * 4 + 4);
    for (auto _ : state)
        for (const UTF16String& s : scene.strings)
        {
            float x = 0.0f, y = 0.0f;
            // Zero stands for no previous character, so the first one in a string gets no kerning.
            unsigned previous = 0;
            for (int i = 0; i < s.length; ++i)
            {
                const unsigned c = s.text[i];
                Rectf vert, uv;
                bool flipped = false;
                scene.font->GetCharacterRects(c, kLayoutSize, 0, vert, uv, flipped);
                // Advances are rounded to whole pixels, so 9.6 moves the pen by 10.
                const float advance = std::floor(scene.font->GetCharacterAdvance(c, kLayoutSize, 0) + 0.5f);
                if (previous != 0)
                    x += PlainKerning(*scene.font, previous, c);
                // The break falls before any character that would cross the edge, with no regard
                // for words. At x = 295 an advance of 10 starts a new line, while ending exactly
                // at 300 still fits. Kerning has been added by then, so it can affect the
                // decision.
                if (x + advance > kWidth)
                {
                    x = 0.0f;
                    y += lineHeight;
                }
                // Character 3 owns slots 12 to 15, and the last, character 99, ends at 399.
                const size_t base = size_t(i) * 4;
                // y grows down the box while the glyph's vertical offsets are subtracted from it.
                // The four corners run in the same order as the texture coordinates below, and the
                // two must stay paired.
                positions[base] = Vector3f(x + vert.x, y - vert.y, 0.0f);
                positions[base + 1] = Vector3f(x + vert.x + vert.width, y - vert.y, 0.0f);
                positions[base + 2] = Vector3f(x + vert.x + vert.width, y - vert.y - vert.height, 0.0f);
                positions[base + 3] = Vector3f(x + vert.x, y - vert.y - vert.height, 0.0f);
                uvs[base] = Vector2f(uv.x, uv.y + uv.height);
                uvs[base + 1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
                uvs[base + 2] = Vector2f(uv.x + uv.width, uv.y);
                uvs[base + 3] = Vector2f(uv.x, uv.y);
                x += advance;
                previous = c;
            }
            benchmark::DoNotOptimize(positions.data());
            benchmark::DoNotOptimize(uvs.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kStrings * kLength));
}
BENCHMARK(BM_PlainLayoutReference)->Unit(benchmark::kMillisecond);
} // namespace

// Lays fuzzed UTF-8 text, rich-text tags and all, through the text layout:
// the UI text generator (conversion, Prepare, Layout, best fit, placement)
// and the text-mesh cache, with a static font whose glyphs, kerning and line
// spacing are fixed here. The first two bytes pick the settings; the rest is
// the text. Built with VELKA_TEXT_LAYOUT_SEEDS it is instead the seed
// writer (the layout tests' strings): VelkaTextLayoutSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"

#ifdef VELKA_TEXT_LAYOUT_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> texts = {
        "",
        "a<b>b</b>c",
        "<b>unclosed",
        "<i>a</b>",
        "a<x=1>b",
        "<color=#ff0000>red</color><color=nothing>w</color>",
        "<quad material=1 size=20 x=0.1 y=0.1 width=0.5 height=0.5>",
        "<material=9>m</material>",
        "averyveryveryveryverylongwordthatbreaks",
        "a\tb\t\tc wrapped past the width",
        "A V. AV",
        "<size=100000>big</size><size=-3>neg</size>",
        std::string("nul\0in\0text", 11),
        "\xED\xA0\x80 lone surrogate \xF0\x9F\x98\x80",
        "line\nline\n\n",
        "<b><i><color=#00ff0080><size=20>nested</size></color></i></b>",
    };
    bool ok = true;
    int n = 0;
    for (const std::string& text : texts)
        for (const std::string& settings : {std::string("\x01\x10", 2), std::string("\x7e\x93", 2)})
            ok &= WriteSeedFile(argv[1], "text-" + std::to_string(n++), settings + text);
    return ok ? 0 : 1;
}
#else
#include <cmath>
#include <limits>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
Font* MakeLayoutFont()
{
    auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
    font->Reset();
    font->SetFontSize(16);
    font->SetLineSpacing(19.0f);
    Font::CharacterInfos infos;
    for (unsigned c = 32; c < 127; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.vert = Rectf(0.0f, -2.0f, float(c % 7 + 3), -12.0f);
        info.uv = Rectf(float(c % 16) / 16.0f, float(c / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
        info.width = float(c % 5 + 4);
        infos.push_back(info);
    }
    font->SetCharacterRects(infos);
    // Ascending as the lookup expects, with a pair across a space.
    font->GetKerningValues().entries = {{{'A', 'V'}, -1.5f}, {{'V', ' '}, -0.5f}, {{'V', 'A'}, -1.0f}};
    return font;
}

const float kFloats[] = {0.0f, 1.0f, 0.5f, 2.0f, -1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN(), 1e-20f};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text meshes of the cache are made on the recording device.
    static RecordingGfxDevice device;
    static Font* font = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        SetGfxDevice(&device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Font, &RegisterClass_Mesh});
        Object::CallInitializeClass();
        return MakeLayoutFont();
    }();
    if (size < 2)
        return 0;
    const uint8_t a = data[0], b = data[1];
    const char* text = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;

    TextGenerationSettings s;
    s.fontSize = (b & 0x0F) == 15 ? 100000 : int(b & 0x0F) * 4;
    s.scaleFactor = kFloats[(b >> 4) & 7];
    s.lineSpacing = kFloats[a & 7];
    s.richText = (a & 0x08) != 0;
    s.bestFit = (a & 0x10) != 0;
    s.minSize = 4;
    s.maxSize = 40;
    s.horizontalOverflow = (a >> 5) & 1;
    s.verticalOverflow = (a >> 6) & 1;
    s.updateBounds = (b & 0x80) != 0;
    s.anchor = int(a % 11);
    s.extents = Vector2f(kFloats[(a >> 3) & 7] * 300.0f, kFloats[b & 7] * 100.0f);
    s.pivot = Vector2f(0.5f, kFloats[(b >> 3) & 7]);
    s.keepGoing = (a & 0x80) != 0;
    TextGenerator generator;
    generator.Populate(text, length, font, s);

    const UTF16String units = ConvertTextForLayout(text, length);
    GetCachedTextMesh(units, font, int(a % 10), int(b % 4), kFloats[(a >> 2) & 7] * 300.0f, kFloats[b & 7] * 8.0f, kFloats[a & 7],
                      (a & 0x08) != 0, (b & 0x40) != 0, ColorRGBA32(0xFF00FF80u), kFloats[(b >> 5) & 7], 0, 0);
    FlushTextMeshCacheEntries();
    device.ClearLog();
    return 0;
}
#endif

// Opens fuzzed bytes as a dynamic font's font file and renders glyphs from
// them at several sizes and styles in every rendering mode. The first byte
// picks the rendering mode and the first character; the rest is the font
// file. Built with VELKA_FONT_SEEDS it is instead the seed writer (the
// generated outline fonts and truncations of them): VelkaFontSeeds <dir>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Fuzz/SeedFiles.h"
#include "Runtime/Text/Fixtures/OutlineFontWriter.h"

#ifdef VELKA_FONT_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    OutlineFont squares;
    squares.family = "Squares";
    squares.glyphs = {OutlineSquareGlyph('A', 0, 0, 512, 512, 600), OutlineSquareGlyph('B', 0, 0, 544, 640, 600)};
    OutlineFont slope;
    slope.family = "Slope";
    slope.styleName = "Bold Italic";
    slope.bold = slope.italic = true;
    OutlineGlyph triangle;
    triangle.character = 'A';
    triangle.advance = 1024;
    triangle.contours.push_back({{0, 0}, {512, 1000}, {1000, 0}});
    slope.glyphs = {triangle};
    bool ok = true;
    int n = 0;
    for (const OutlineFont& font : {squares, slope})
    {
        const std::vector<char> bytes = WriteOutlineFont(font);
        for (size_t length : {bytes.size(), bytes.size() / 2, size_t(64), size_t(12)})
        {
            std::string seed(1, char(n));
            seed.append(bytes.data(), length);
            ok &= WriteSeedFile(argv[1], "font-" + std::to_string(n++), seed);
        }
    }
    return ok ? 0 : 1;
}
#else
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Font});
        Object::CallInitializeClass();
        return true;
    }();
    (void)started;
    if (size < 1)
        return 0;
    auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
    font->Reset();
    font->SetConvertCase(kDynamicFont);
    font->SetFontSize(16);
    font->SetFontRenderingMode(data[0] & 3);
    font->SetFontNamesDirect({"Fuzzed"});
    font->SetFontData(data + 1, size - 1);
    // No texture: the wake-up opens the faces, then the reset refuses.
    font->AwakeFromLoad(kDefaultAwakeFromLoad);
    const unsigned first = 'A' + (data[0] >> 2);
    for (unsigned c : {first, 'A' + 0u, 'B' + 0u, 0x4E00u})
        for (int fontSize : {0, 1, 8, 64, 500, 100000})
            for (int style : {0, 1, 2, 3, 0xFF})
                font->RasterizeGlyph(c, fontSize, style);
    DestroySingleObject(font);
    return 0;
}
#endif

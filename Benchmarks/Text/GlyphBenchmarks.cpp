// 1,000 distinct DejaVu Sans characters at sizes 12, 24 and 48: requested into a fresh
// dynamic font (rendered, placed and uploaded to the recording device), and
// the same glyphs loaded, rendered and copied into a plain buffer by calling
// FreeType directly. Items are glyphs.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Times the same character list at the same sizes through the engine's font and through FreeType
// alone. The list comes from opening the face directly, so both sides ask only for glyphs it has.
// The engine side builds a new font and texture for every iteration with the clock stopped,
// leaving just the request in the measurement. The direct side has no texture placement or upload,
// so it shows the cost of loading, rendering and copying by themselves.
constexpr size_t kGlyphs = 1000;

const std::vector<char>& DejaVu()
{
    // Read once and kept until the program ends. FreeType reads a memory face from the caller's
    // buffer without copying it, so the bytes must outlive each DirectFace.
    static const std::vector<char> bytes = ReadDebianFontFile("DejaVuSans.ttf");
    return bytes;
}

// The first 1,000 characters from "!" up that the face has.
std::vector<uint16_t> Characters(FT_Face face)
{
    std::vector<uint16_t> chars;
    // Glyph index 0 means the face lacks the character. A face with too few characters yields a
    // shorter list, which is why the item counts use its size and not kGlyphs.
    for (unsigned c = 0x21; c < 0xFFFF && chars.size() < kGlyphs; ++c)
        if (FT_Get_Char_Index(face, c) != 0)
            chars.push_back(uint16_t(c));
    return chars;
}

struct DirectFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    DirectFace()
    {
        FT_Init_FreeType(&library);
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(DejaVu().data()), FT_Long(DejaVu().size()), 0, &face);
    }
    ~DirectFace()
    {
        // The face belongs to the library and has to be released before it. It is still null if
        // opening failed.
        if (face != nullptr)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

// Counts the glyph uploads and leaves every other call unlogged: the row
// measures the font engine, not the recording device's text lines.
class UploadCountingDevice : public RecordingGfxDevice
{
public:
    UploadCountingDevice() { SetCountingOnly(true); }
    // Overrides the base call and looks at none of the arguments; each call counts as one upload
    // whatever its size.
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, TextureFormat, TextureColorSpace) override
    {
        ++uploads;
    }
    size_t uploads = 0;
};

void BM_DynamicFontGlyphs(benchmark::State& state)
{
    // This leaves before any global is changed, so nothing needs restoring.
    if (DejaVu().empty())
    {
        state.SkipWithError("fonts-dejavu-core is not installed");
        return;
    }
    const int size = int(state.range(0));
    DirectFace direct;
    const std::vector<uint16_t> chars = Characters(direct.face);
    UploadCountingDevice device;
    // The capabilities are global and other benchmarks in the process read them, so the old values
    // are kept and put back at the end.
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.maxTextureSize = 4096;
    SetGfxDevice(&device);
    // The classes have to be registered before Produce can create a Font or Texture2D in the loop.
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Font});
    Object::CallInitializeClass();
    double uploads = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // A font that had already served the request would find its glyphs in the texture and
        // render nothing, so each iteration starts with a new pair.
        auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
        auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        font->Reset();
        texture->Reset();
        font->SetConvertCase(kDynamicFont);
        font->SetTexture(texture);
        font->SetFontSize(size);
        font->SetFontData(DejaVu().data(), DejaVu().size());
        font->SetFontNamesDirect({"DejaVu Sans"});
        font->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Uploads made during setup are left out of the counter, which covers the timed request
        // alone.
        device.uploads = 0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(font->RequestCharactersInTexture(chars.data(), int(chars.size()), 0, 1, 0));
        state.PauseTiming();
        uploads += double(device.uploads);
        DestroySingleObject(font);
        DestroySingleObject(texture);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(chars.size()));
    // Texture uploads per request: the zero block and a glyph each, or one
    // when the texture the request empties is small enough to send whole.
    state.counters["uploads"] = uploads / double(state.iterations());
    ResetObjectModel();
    Font::CleanupClass();
    Texture::CleanupClass();
    // The device is a local of this function, so the global pointer must be cleared before it goes
    // out of scope.
    SetGfxDevice(nullptr);
    gGraphicsCaps = saved;
}
BENCHMARK(BM_DynamicFontGlyphs)->Arg(12)->Arg(24)->Arg(48)->ArgName("size")->Unit(benchmark::kMillisecond);

void BM_FreeTypeDirectGlyphs(benchmark::State& state)
{
    if (DejaVu().empty())
    {
        state.SkipWithError("fonts-dejavu-core is not installed");
        return;
    }
    const int size = int(state.range(0));
    DirectFace direct;
    const std::vector<uint16_t> chars = Characters(direct.face);
    // Sizes are in 64ths of a point, and at 72 dpi a point is one pixel: size 24 is passed as 1536
    // and gives 24 pixels. A width of 0 means the same as the height.
    FT_Set_Char_Size(direct.face, 0, size * 64, 72, 72);
    std::vector<uint8_t> buffer(256 * 256);
    for (auto _ : state)
    {
        size_t at = 0;
        for (uint16_t c : chars)
        {
            FT_Load_Glyph(direct.face, FT_Get_Char_Index(direct.face, c), FT_LOAD_NO_HINTING);
            FT_Render_Glyph(direct.face->glyph, FT_RENDER_MODE_NORMAL);
            // The bitmap lives in the face's single glyph slot, which the next load overwrites, so
            // it is copied out at once.
            const FT_Bitmap& bitmap = direct.face->glyph->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row)
            {
                // Writing starts over at the front when a row no longer fits. At offset 65530, a
                // row 20 bytes wide goes to 0. Overwriting is harmless because only the cost of
                // copying matters.
                if (at + bitmap.width > buffer.size())
                    at = 0;
                // Rows lie pitch bytes apart, which may exceed the width, so the source steps by
                // pitch while the output is packed tightly.
                std::memcpy(&buffer[at], bitmap.buffer + row * size_t(bitmap.pitch), bitmap.width);
                at += bitmap.width;
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(chars.size()));
}
BENCHMARK(BM_FreeTypeDirectGlyphs)->Arg(12)->Arg(24)->Arg(48)->ArgName("size")->Unit(benchmark::kMillisecond);
} // namespace

// Cursor images: the pixel conversion of a 32 x 32 cursor beside a plain
// byte-swap loop over the same pixels, and SetCursor of a cached texture
// beside an ordered-map look-up with the same key. Headless back end with
// a handle of its own, so only the engine's work is measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

#include "Platform/Windows/PlayerShell/CursorImages.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
HCURSOR BenchCreate(int, int, int, int, const uint32_t* pixels)
{
    benchmark::DoNotOptimize(pixels);
    return reinterpret_cast<HCURSOR>(uintptr_t(1));
}
void BenchDestroy(HCURSOR) {}
HCURSOR BenchArrow() { return nullptr; }
int BenchSize() { return 32; }
int BenchLimit() { return 256; }
void BenchApply(HCURSOR cursor) { benchmark::DoNotOptimize(cursor); }
const CursorBackEnd kBench = {&BenchCreate, &BenchDestroy, &BenchArrow, &BenchSize, &BenchLimit, &BenchApply};

std::vector<uint8_t> Pixels()
{
    std::vector<uint8_t> pixels(32 * 32 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    return pixels;
}

void BM_CreateCursorFromPixels32(benchmark::State& state)
{
    CursorManager cursors(kBench);
    const std::vector<uint8_t> pixels = Pixels();
    for (auto _ : state)
        benchmark::DoNotOptimize(cursors.CreateCursorFromPixels(pixels.data(), 32, 32, Vector2f(3.0f, 4.0f)));
}
BENCHMARK(BM_CreateCursorFromPixels32);

// Reference: the same exchange of red and blue, rows in order, into a
// buffer made each time as the cursor's is.
void BM_PlainByteSwap32(benchmark::State& state)
{
    const std::vector<uint8_t> pixels = Pixels();
    for (auto _ : state)
    {
        std::vector<uint32_t> out(32 * 32);
        const uint8_t* p = pixels.data();
        for (size_t i = 0; i < out.size(); ++i, p += 4)
            out[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainByteSwap32);

void BM_SetCursorCached(benchmark::State& state)
{
    GfxDeviceNull device;
    SetGfxDevice(&device);
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
    Object::CallInitializeClass();
    Texture2D* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
    texture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1, 1);
    {
        // At the cursor size the hot spot is not scaled: every call after
        // the first is a cache hit.
        CursorManager cursors(kBench);
        cursors.SetCursor(texture, Vector2f(1.0f, 2.0f), kCursorModeAuto);
        for (auto _ : state)
            cursors.SetCursor(texture, Vector2f(1.0f, 2.0f), kCursorModeAuto);
    }
    ResetObjectModel();
    Texture::CleanupClass();
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_SetCursorCached);

void BM_OrderedMapLookUp(benchmark::State& state)
{
    std::map<int, CursorInfo> cache;
    cache[12345] = CursorInfo();
    CursorInfo current;
    int key = 12345;
    for (auto _ : state)
    {
        // The key comes from memory each time, as SetCursor reads it from the texture.
        benchmark::DoNotOptimize(key);
        auto it = cache.find(key);
        if (it != cache.end())
            current = it->second;
        benchmark::DoNotOptimize(current);
    }
}
BENCHMARK(BM_OrderedMapLookUp);
} // namespace

/*
 * Builds live textures, sprites and sprite renderers, adds each to a serialized file description
 * and deletes it at once, so callers keep only the description. The pattern functions decide size
 * and opacity, and both the stored textures and the temporary ones behind sprites are filled from
 * them. Objects name each other by local ID within the file, not by live pointer. A caller
 * therefore has to give a sprite the ID of its texture, and a renderer the ID of its sprite.
 */
#include "Runtime/Sprites/Fixtures/SpriteFixtures.h"

#include <cstring>
#include <vector>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Takes over the object: it is gone when this returns, so the caller must finish all changes first
// and not touch it afterwards.
void AddAndDelete(SerializedFileDescription& description, Object& object, SInt64 localID)
{
    AddObjectToDescription(description, object, localID);
    DeleteObjectUnlocked(&object);
}

// A live, unregistered texture of the pattern in RGBA32.
Texture2D* PatternTexture(SpriteFixturePattern pattern, const char* name)
{
    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    texture->SetName(name);
    const int w = SpriteFixtureWidth(pattern), h = SpriteFixtureHeight(pattern);
    texture->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1);
    // Rows lie one after another, texel (x, y) at x + y * w. Clear texels keep the same colour and
    // differ only in alpha.
    std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(x + y * w)] = ColorRGBA32(200, 100, 50, SpriteFixtureOpaque(pattern, x, y) ? 255 : 0);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    return texture;
}

// Colour 565 of (200, 100, 50).
constexpr uint16_t kFixture565 = uint16_t(((200 >> 3) << 11) | ((100 >> 2) << 5) | (50 >> 3));
} // namespace

int SpriteFixtureWidth(SpriteFixturePattern pattern)
{
    switch (pattern)
    {
    case SpriteFixturePattern::kSinglePixel: return 16;
    case SpriteFixturePattern::kClear: return 48;
    default: return 64;
    }
}

int SpriteFixtureHeight(SpriteFixturePattern pattern)
{
    switch (pattern)
    {
    case SpriteFixturePattern::kSinglePixel: return 16;
    case SpriteFixturePattern::kClear: return 24;
    default: return 64;
    }
}

bool SpriteFixtureOpaque(SpriteFixturePattern pattern, int x, int y)
{
    switch (pattern)
    {
    case SpriteFixturePattern::kSinglePixel: return x == 8 && y == 8;
    case SpriteFixturePattern::kRing:
    {
        // Compares squared distances from (32, 32), so no root is needed, and both edges are
        // included: (40, 32) gives 64 and is opaque, (39, 32) gives 49 and is clear; (52, 32)
        // gives 400 and is opaque, (53, 32) gives 441 and is clear.
        const int dx = x - 32, dy = y - 32, d2 = dx * dx + dy * dy;
        return d2 >= 8 * 8 && d2 <= 20 * 20;
    }
    case SpriteFixturePattern::kSquare: return true;
    case SpriteFixturePattern::kClear: return false;
    }
    return false;
}

void AddSpriteTextureFixture(SerializedFileDescription& description, SInt64 localID, const char* name, SpriteFixturePattern pattern,
                             TextureFormat format)
{
    const int w = SpriteFixtureWidth(pattern), h = SpriteFixtureHeight(pattern);
    if (format == kTexFormatRGBA32)
    {
        AddAndDelete(description, *PatternTexture(pattern, name), localID);
        return;
    }
    auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    texture->SetName(name);
    texture->InitTexture(w, h, format, 0, 1, -1);
    uint8_t* data = texture->GetWritableImageData();
    if (format == kTexFormatAlpha8)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data[size_t(x + y * w)] = SpriteFixtureOpaque(pattern, x, y) ? 255 : 0;
    }
    else
    {
        // A 4 x 4 block takes 8 bytes in DXT1 and 16 in DXT5, where 8 bytes of alpha come before
        // the colour.
        const size_t block = format == kTexFormatDXT1 ? 8 : 16;
        uint8_t* out = data;
        // Block counts round up so that a partial block at an edge is still written; 48 x 24 gives
        // 12 x 6 blocks.
        for (int by = 0; by < (h + 3) / 4; ++by)
            for (int bx = 0; bx < (w + 3) / 4; ++bx, out += block)
            {
                // One texel speaks for the block: the single pixel at (8, 8) is the first texel of
                // block (2, 2), so all 16 texels of that block become opaque.
                const bool opaque = SpriteFixtureOpaque(pattern, bx * 4, by * 4);
                uint8_t* colour = out;
                std::memset(out, 0, block);
                if (format == kTexFormatDXT5)
                {
                    // Alpha end points 255 and 0; every index picks one of them.
                    out[0] = 255;
                    out[1] = 0;
                    std::memset(out + 2, opaque ? 0x00 : 0x49, 6);
                    if (!opaque)
                    {
                        // Index 1 in every 3-bit slot: 001 001 001 ... packed little-endian.
                        const uint64_t ones = 0x249249249249ull;
                        // On a little-endian host the first six bytes in memory are the low 48
                        // bits, which hold sixteen 3-bit indices.
                        std::memcpy(out + 2, &ones, 6);
                    }
                    colour = out + 8;
                    // Both end points get the same colour, 0xCB26 (25, 25 and 6 in 5, 6 and 5
                    // bits), low byte first. The zero indices then give that colour throughout,
                    // and alpha alone marks a block as clear.
                    colour[0] = uint8_t(kFixture565 & 0xFF);
                    colour[1] = uint8_t(kFixture565 >> 8);
                    colour[2] = uint8_t(kFixture565 & 0xFF);
                    colour[3] = uint8_t(kFixture565 >> 8);
                }
                else if (opaque)
                {
                    // colour0 > colour1: four opaque colours, index 0 everywhere.
                    colour[0] = uint8_t(kFixture565 & 0xFF);
                    // colour1 stays 0 from the memset, so 0xCB26 is the larger end point.
                    colour[1] = uint8_t(kFixture565 >> 8);
                }
                else
                {
                    // colour0 <= colour1 with index 3 everywhere: transparent black.
                    colour[2] = 0xFF;
                    colour[3] = 0xFF;
                    std::memset(colour + 4, 0xFF, 4);
                }
            }
    }
    AddAndDelete(description, *texture, localID);
}

void AddSpriteFixture(SerializedFileDescription& description, SInt64 localID, const char* name, const SpriteFixture& fixture)
{
    // A temporary source that gives Initialize real pixels to work on; it is never added to the
    // description.
    Texture2D* texture = PatternTexture(fixture.pattern, "source");
    auto* sprite = static_cast<Sprite*>(Object::Produce(CLASS_ID(Sprite), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    sprite->SetName(name);
    sprite->Initialize(texture, fixture.rect, fixture.pivot, fixture.pixelsToUnits, 0,
                       fixture.tight ? kSpriteMeshTypeTight : kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0));
    SpriteAssetRenderData& rd = sprite->GetRDForTests();
    // Replaces the reference to the temporary texture with one to the stored texture. This has to
    // follow Initialize, which was given the live one.
    rd.texture = PPtr<Texture2D>(FixtureReference(0, fixture.textureLocalID));
    // Clears the low six bits and keeps the rest. Bit 0 is the packed flag, bit 1 stays 0 and bits
    // 2 to 5 hold the rotation, cut to four bits: packed with rotation 3 gives 1 + 12 = 13.
    rd.settingsRaw = (rd.settingsRaw & ~0x3Fu) | (fixture.packed ? 1u : 0u) | ((fixture.rotation & 0xFu) << 2);
    AddAndDelete(description, *sprite, localID);
    // Deleted last, after the sprite made from it has been added and deleted.
    DeleteObjectUnlocked(texture);
}

void AddSpriteRendererFixture(SerializedFileDescription& description, SInt64 localID, SInt64 spriteLocalID, const ColorRGBAf& color)
{
    auto* renderer =
        static_cast<SpriteRenderer*>(Object::Produce(CLASS_ID(SpriteRenderer), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    renderer->SetColor(color);
    // The stored reference only: SetSprite would resolve and refresh.
    renderer->SetSpriteReferenceForTests(PPtr<Sprite>(FixtureReference(0, spriteLocalID)));
    AddAndDelete(description, *renderer, localID);
}

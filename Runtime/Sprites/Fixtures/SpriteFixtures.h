#pragma once
// Sprite objects for serialized-file fixtures: readable textures of
// generated alpha patterns (RGBA32, Alpha8, DXT1, DXT5), sprites over them
// (quads or tight meshes, packed or not, any packing rotation) and sprite
// renderers naming a sprite, each added to a description in its byte order
// and with or without its type tree. Written from live objects: the texture
// and sprite classes must be registered and a graphics device set.
// Main thread; never linked into the engine.
#include <cstdint>

#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Textures/TextureFormat.h"

enum class SpriteFixturePattern
{
    kSinglePixel, // one opaque texel in the middle of 16 x 16
    kRing,        // a ring of radii 8 and 20 in 64 x 64
    kSquare,      // 64 x 64, all opaque
    kClear,       // 48 x 24, all clear
};

// Whether texel (x, y) of the pattern is opaque.
bool SpriteFixtureOpaque(SpriteFixturePattern pattern, int x, int y);
int SpriteFixtureWidth(SpriteFixturePattern pattern);
int SpriteFixtureHeight(SpriteFixturePattern pattern);

// A readable texture of the pattern: colour (200, 100, 50) where opaque.
// DXT textures are opaque or clear a 4 x 4 block at a time, by the block's
// first texel.
void AddSpriteTextureFixture(SerializedFileDescription& description, SInt64 localID, const char* name, SpriteFixturePattern pattern,
                             TextureFormat format);

struct SpriteFixture
{
    SInt64 textureLocalID = 0; // in the same file, of AddSpriteTextureFixture
    SpriteFixturePattern pattern = SpriteFixturePattern::kSquare;
    Rectf rect{0, 0, 64, 64};
    Vector2f pivot{0.5f, 0.5f};
    float pixelsToUnits = 100.0f;
    bool tight = false;
    bool packed = false;
    uint32_t rotation = 0;
};
void AddSpriteFixture(SerializedFileDescription& description, SInt64 localID, const char* name, const SpriteFixture& sprite);

// A sprite renderer without a game object, naming a sprite of the same file.
void AddSpriteRendererFixture(SerializedFileDescription& description, SInt64 localID, SInt64 spriteLocalID, const ColorRGBAf& color);

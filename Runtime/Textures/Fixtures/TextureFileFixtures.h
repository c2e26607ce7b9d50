#pragma once
// Texture objects for serialized-file fixtures: a Texture2D (the current
// layout, version 2, or version 1 with its "m_MipMap" flag), a Cubemap and a
// Texture3D, each added to a description in its byte order and with or
// without its type tree. The pixel bytes follow TextureFixtureByte, so a
// test can tell every byte that was read back. The current layouts are
// written from live objects: the texture classes must be registered and a
// graphics device set. Main thread; never linked into the engine.
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Textures/TextureFormat.h"

// Byte i of a fixture texture's pixel data.
inline uint8_t TextureFixtureByte(size_t i) { return uint8_t(i * 7 + 3); }

void AddTexture2DFixture(SerializedFileDescription& description, SInt64 localID, const char* name, int width, int height,
                         TextureFormat format, bool mipMap);
// The version 1 layout is told apart only by its type tree: the
// description must store type trees.
void AddTexture2DVersion1Fixture(SerializedFileDescription& description, SInt64 localID, const char* name, int width, int height,
                                 TextureFormat format, bool mipMap);
void AddCubemapFixture(SerializedFileDescription& description, SInt64 localID, const char* name, int size, TextureFormat format,
                       bool mipMap);
// A 2D render texture description (no pixels are stored).
void AddRenderTextureFixture(SerializedFileDescription& description, SInt64 localID, const char* name, int width, int height,
                             int antiAliasing, int colorFormat, int depthFormat);
void AddTexture3DFixture(SerializedFileDescription& description, SInt64 localID, const char* name, int width, int height, int depth,
                         TextureFormat format);

// The splash's two built-in textures at their resource local IDs, drawn by
// code: "VelkaSplashBack.png" (64 x 64 of the splash background colour) and
// "VelkaSplash-text.png" (128 x 32, white bars on clear).
void AddSplashScreenTextureFixtures(SerializedFileDescription& description);

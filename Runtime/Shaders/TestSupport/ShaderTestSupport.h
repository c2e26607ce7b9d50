#pragma once
// Test helpers of the shader library: fresh name registries and keyword maps,
// a texture with settable facts, and the texture hooks answered by tests.
// Main thread; never linked into the engine.
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Shaders/ShadersHooks.h"

namespace ShaderTest
{
// A registry as at start-up with nothing queued: what was queued is interned
// first and thrown away with that registry.
void ResetPropertyNames();
// A keyword map holding only the built-in keywords.
void ResetShaderKeywords();

class FakeTexture : public ShaderTexture
{
public:
    FakeTexture(TextureID id, int dimension, int width, int height) : m_ID(id), m_Dimension(dimension), m_Width(width), m_Height(height) {}

    int GetDimension() const override { return m_Dimension; }
    TextureID GetTextureID() const override { return m_ID; }
    float GetTexelSizeX() const override { return 1.0f / static_cast<float>(m_Width); }
    float GetTexelSizeY() const override { return 1.0f / static_cast<float>(m_Height); }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetUsageMode() const override { return m_UsageMode; }
    int GetStoredColorSpace() const override { return m_ColorSpace; }

    TextureID m_ID;
    int m_Dimension;
    int m_Width;
    int m_Height;
    int m_UsageMode = 0;
    int m_ColorSpace = 1;
};

// Installs texture answers a test can recognise, restores the table after:
// decode values (usage mode, colour space, 7, 9); default texture 100 + dimension.
class ScopedTextureHooks
{
public:
    ScopedTextureHooks();
    ~ScopedTextureHooks();
    ScopedTextureHooks(const ScopedTextureHooks&) = delete;
    ScopedTextureHooks& operator=(const ScopedTextureHooks&) = delete;

private:
    ShadersHooks m_Saved;
};

// The active colour space answers linear (with an sRGB device) or gamma
// while the object lives.
class ScopedColorSpace
{
public:
    explicit ScopedColorSpace(bool linear);
    ~ScopedColorSpace();
    ScopedColorSpace(const ScopedColorSpace&) = delete;
    ScopedColorSpace& operator=(const ScopedColorSpace&) = delete;

private:
    MathHooks m_Saved;
};
}

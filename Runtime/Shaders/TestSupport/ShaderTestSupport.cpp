/*
 * Rebuilds the name and keyword registries between tests, and swaps entries in the hook tables
 * that shader and math code consult for functions with fixed answers. Each scoped object copies
 * the current table when built, replaces a few entries and puts the whole copy back when
 * destroyed, so nested scopes of one kind have to end in reverse order.
 */
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"

#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
Vector4f TestDecodeValues(int usageMode, int colorSpace)
{
    return Vector4f(static_cast<float>(usageMode), static_cast<float>(colorSpace), 7.0f, 9.0f);
}
TextureID TestDefaultTexture(int dimension) { return static_cast<TextureID>(100 + dimension); }
bool TestLinearSettings(int& space)
{
    space = 1;
    return true;
}
bool TestGammaSettings(int& space)
{
    space = 0;
    return true;
}
bool TestDeviceHasSRGB() { return true; }
} // namespace

namespace ShaderTest
{
void ResetPropertyNames()
{
    // One round is not enough: names still queued would be interned into the registry the test
    // gets.
    Corvex::CleanupPropertyNames();
    Corvex::InitializePropertyNames();
    Corvex::CleanupPropertyNames();
    Corvex::InitializePropertyNames();
}

void ResetShaderKeywords()
{
    ShaderKeywordMap::Cleanup();
    InitBuiltinShaderKeywords();
}

ScopedTextureHooks::ScopedTextureHooks() : m_Saved(GetShadersHooks())
{
    ShadersHooks hooks = m_Saved;
    hooks.getTextureDecodeValues = &TestDecodeValues;
    hooks.getDefaultTextureForDimension = &TestDefaultTexture;
    SetShadersHooks(hooks);
}

ScopedTextureHooks::~ScopedTextureHooks() { SetShadersHooks(m_Saved); }

ScopedColorSpace::ScopedColorSpace(bool linear) : m_Saved(GetMathHooks())
{
    MathHooks hooks = m_Saved;
    hooks.playerSettingsColorSpace = linear ? &TestLinearSettings : &TestGammaSettings;
    hooks.deviceSupportsSRGB = &TestDeviceHasSRGB;
    SetMathHooks(hooks);
}

ScopedColorSpace::~ScopedColorSpace() { SetMathHooks(m_Saved); }
}

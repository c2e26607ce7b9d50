/*
 * Keeps the one ShadersHooks table and answers the texture questions through it, testing an entry
 * for null before calling it; SetShadersHooks replaces the whole table, so entries left null go
 * back to their defaults.
 */
#include "Runtime/Shaders/ShadersHooks.h"

#include "Runtime/Serialize/BaseClasses/Object.h"

namespace
{
ShadersHooks s_ShadersHooks;
}

ShadersHooks GetShadersHooks() { return s_ShadersHooks; }
void SetShadersHooks(const ShadersHooks& hooks) { s_ShadersHooks = hooks; }

Vector4f GetTextureDecodeValues(int usageMode, int colorSpace)
{
    if (s_ShadersHooks.getTextureDecodeValues == nullptr)
        return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    return s_ShadersHooks.getTextureDecodeValues(usageMode, colorSpace);
}

TextureID GetDefaultTextureForDimension(int dimension)
{
    return s_ShadersHooks.getDefaultTextureForDimension != nullptr ? s_ShadersHooks.getDefaultTextureForDimension(dimension) : 0;
}

const ShaderTexture* ShaderTextureOf(const Object* texture)
{
    if (texture == nullptr || !texture->IsDerivedFrom(27))
        return nullptr;
    if (s_ShadersHooks.getShaderTexture != nullptr)
        return s_ShadersHooks.getShaderTexture(*texture);
    // Object and ShaderTexture are unrelated types, so this needs a runtime cast, null when the
    // class implements no ShaderTexture.
    return dynamic_cast<const ShaderTexture*>(texture);
}

/*
 * Writes built-in shader values, keyword bits and textures into global shader state. Built-in
 * names are resolved to an index on each call, and an unknown name is ignored without a message.
 */
#include "Runtime/Lighting/LightingShaderState.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Texture.h"

void SetBuiltinVector(const char* name, const Vector4f& value)
{
    int index = -1;
    // The index is usable only after the name lookup succeeds, so both tests come before the
    // write.
    if (!IsGfxDeviceCreated() || !IsBuiltinVectorParam(name, index))
        return;
    GetGfxDevice().GetBuiltinParamValues().GetVector(index) = value;
}

void SetBuiltinMatrix(const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (!IsGfxDeviceCreated() || !IsBuiltinMatrixParam(name, index))
        return;
    GetGfxDevice().GetBuiltinParamValues().GetMatrix(index) = value;
}

void SetBuiltinVectorIndexed(const char* baseName, int index, const Vector4f& value)
{
    char name[64];
    // "velka_LightColor" with 3 becomes "velka_LightColor3"; names over 63 characters are cut
    // short.
    std::snprintf(name, sizeof(name), "%s%d", baseName, index);
    SetBuiltinVector(name, value);
}

void SetGlobalKeyword(int keyword, bool enabled)
{
    ShaderKeywordSet& keywords = GetDefaultPassContext().keywords;
    if (enabled)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
}

void SetGlobalTexture(Corvex::ShaderPassContext& context, const char* name, const Texture* texture)
{
    // Whatever the property held before stays in place.
    if (texture == nullptr)
        return;
    TextureShaderFacts facts(*texture);
    context.properties.SetTexture(Corvex::FastPropertyName(name), &facts);
}

#pragma once
// The global shader state the lighting code writes: built-in vectors and
// matrices of the device by name, bits of the global keyword set, and
// global textures. Main thread only; without a device the built-in writes
// do nothing.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Texture;
namespace Corvex
{
class ShaderPassContext;
}

void SetBuiltinVector(const char* name, const Vector4f& value);
void SetBuiltinMatrix(const char* name, const Matrix4x4f& value);
// The eight-slot families ("velka_LightColor0" … "velka_LightColor7").
void SetBuiltinVectorIndexed(const char* baseName, int index, const Vector4f& value);
void SetGlobalKeyword(int keyword, bool enabled);
// The texture as a global property of the context; nothing for a null texture.
void SetGlobalTexture(Corvex::ShaderPassContext& context, const char* name, const Texture* texture);

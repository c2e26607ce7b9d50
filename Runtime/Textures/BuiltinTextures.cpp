#include "Runtime/Textures/BuiltinTextures.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Hidden in hierarchy and inspector, never saved, not editable.
constexpr int kBuiltinTextureHideFlags = 61;
constexpr uint8_t kDefaultTexel[4] = {128, 128, 128, 128};

// Instance IDs by TextureDimension.
int s_DefaultTextures[kTexDimCount] = {};

template<class T>
T* ProduceBuiltinTexture(const char* name)
{
    Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked);
    T* texture = dynamic_cast<T*>(object);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(kBuiltinTextureHideFlags);
    texture->SetName(name);
    return texture;
}

void FillDefaultTexels(uint8_t* texels, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        std::memcpy(texels + i * 4, kDefaultTexel, 4);
}

int CreateDefault2D()
{
    Texture2D* t = ProduceBuiltinTexture<Texture2D>("VelkaDefault2D");
    if (t == nullptr || !t->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1))
        return 0;
    t->SetStoredColorSpaceNoDirtyNoApply(kTexColorSpaceSRGB);
    t->SetAnisoLevel(0);
    FillDefaultTexels(t->GetWritableImageData(), size_t(t->GetGLWidth()) * t->GetGLHeight());
    t->UpdateImageDataDontTouchMipmap();
    return t->GetInstanceID();
}

int CreateDefaultCube()
{
    Cubemap* t = ProduceBuiltinTexture<Cubemap>("VelkaDefaultCube");
    if (t == nullptr || !t->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1))
        return 0;
    t->SetStoredColorSpaceNoDirtyNoApply(kTexColorSpaceSRGB);
    t->SetAnisoLevel(0);
    for (int face = 0; face < 6; ++face)
        FillDefaultTexels(t->GetWritableImageData(face), 1);
    t->UpdateImageDataDontTouchMipmap();
    t->SetWrapMode(kTexWrapClamp);
    t->ApplySettings();
    return t->GetInstanceID();
}

int CreateDefault3D()
{
    if (!gGraphicsCaps.has3DTexture)
        return 0;
    Texture3D* t = ProduceBuiltinTexture<Texture3D>("VelkaDefault3D");
    if (t == nullptr || !t->InitTexture(1, 1, 1, kTexFormatRGBA32, false))
        return 0;
    t->SetStoredColorSpaceNoDirtyNoApply(kTexColorSpaceSRGB);
    FillDefaultTexels(t->GetData(), 1);
    t->Apply(false);
    return t->GetInstanceID();
}
} // namespace

void BuiltinTextures::CreateDefaultTextures()
{
    if (Object::IDToPointer(s_DefaultTextures[kTexDim2D]) != nullptr)
        return;
    const int texture2D = CreateDefault2D();
    const int texture3D = CreateDefault3D();
    const int cube = CreateDefaultCube();
    s_DefaultTextures[kTexDimNone] = s_DefaultTextures[kTexDim1D] = 0;
    s_DefaultTextures[kTexDim2D] = s_DefaultTextures[kTexDimAny] = texture2D;
    s_DefaultTextures[kTexDim3D] = texture3D;
    s_DefaultTextures[kTexDimCube] = cube;
}

TextureID BuiltinTextures::GetDefaultTextureID(int dimension)
{
    if (dimension < 0 || dimension >= kTexDimCount)
        return 0;
    const Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(s_DefaultTextures[dimension]));
    return texture != nullptr ? texture->GetTextureID() : 0;
}

void BuiltinTextures::ForgetDefaultTextures()
{
    for (int& instanceID : s_DefaultTextures)
        instanceID = 0;
}

/*
 * Builds textures with predictable pixel bytes and adds them to a serialized file description
 * under a given local ID. Most fixtures follow one path: produce a live object, name it,
 * initialise and fill it, then serialise and delete it through AddAndDelete. The version 1
 * Texture2D has no live object; a plain struct lists the old fields in its Transfer method and is
 * handed to the description instead.
 */
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

#include <vector>

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/StoredObjectFixtures.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// The bytes run 3, 10, 17 and so on; byte 37 is 262 cut to 8 bits, which is 6. As 7 is odd, the
// sequence takes 256 bytes to repeat.
void FillFixtureBytes(uint8_t* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        data[i] = TextureFixtureByte(i);
}

// T has to be the class that classID stands for, because the cast is unchecked.
template<class T>
T* ProduceFixtureTexture(int classID, const char* name)
{
    T* texture = static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    texture->SetName(name);
    return texture;
}

// The object is gone on return, so callers must not touch their pointer, or pixel pointers taken
// from it, afterwards.
void AddAndDelete(SerializedFileDescription& description, Object& object, SInt64 localID)
{
    AddObjectToDescription(description, object, localID);
    DeleteObjectUnlocked(&object);
}

// The version 1 layout of Texture2D, field for field.
struct StoredTexture2DVersion1
{
    VelkaStr name;
    int width = 0, height = 0, imageSize = 0, format = 0;
    bool mipMap = false;
    bool readable = true, readAllowed = true;
    int imageCount = 1, dimension = 2;
    TextureSettings settings;
    int usageMode = 0, colorSpace = 1;
    std::vector<uint8_t> data;

    static const char* GetTypeString() { return "Texture2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        // The order of these calls is the stored field order and the strings are the stored field
        // names, so moving or renaming one changes the layout that is written.
        transfer.Transfer(name, "m_Name", kHideInEditorMask);
        transfer.Transfer(width, "m_Width", TransferMetaFlags(kTexture2DSizeMetaFlags));
        transfer.Transfer(height, "m_Height", TransferMetaFlags(kTexture2DSizeMetaFlags));
        transfer.Transfer(imageSize, "m_CompleteImageSize", TransferMetaFlags(kTexture2DSizeMetaFlags));
        transfer.Transfer(format, "m_TextureFormat", TransferMetaFlags(kTexture2DFormatMetaFlags));
        transfer.Transfer(mipMap, "m_MipMap");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(readAllowed, "m_ReadAllowed", TransferMetaFlags(kTexture2DSizeMetaFlags));
        // The three flags before this take a byte each; the padding puts m_ImageCount back on an
        // aligned offset.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", TransferMetaFlags(kTexture2DSizeMetaFlags));
        transfer.Transfer(dimension, "m_TextureDimension", TransferMetaFlags(kTexture2DFormatMetaFlags));
        transfer.Transfer(settings, "m_TextureSettings");
        transfer.Transfer(usageMode, "m_LightmapFormat");
        transfer.Transfer(colorSpace, "m_ColorSpace");
        unsigned dataSize = unsigned(data.size());
        transfer.TransferTypeless(&dataSize, "image data", TransferMetaFlags(kHideInEditorMask));
        transfer.TransferTypelessData(dataSize, data.data());
    }
};
} // namespace

void AddTexture2DFixture(SerializedFileDescription& description, SInt64 localID, const char* name, int width, int height,
                         TextureFormat format, bool mipMap)
{
    Texture2D* texture = ProduceFixtureTexture<Texture2D>(CLASS_ID(Texture2D), name);
    texture->InitTexture(width, height, format, mipMap ? kTextureCreateMipChain : 0);
    FillFixtureBytes(texture->GetWritableImageData(), size_t(texture->GetRawImageDataSize()));
    AddAndDelete(description, *texture, localID);
}

void AddTexture2DVersion1Fixture(SerializedFileDescription& description, SInt64 localID, const char* name, int width, int height,
                                 TextureFormat format, bool mipMap)
{
    StoredTexture2DVersion1 stored;
    stored.name = name;
    stored.width = width;
    stored.height = height;
    stored.format = int(format);
    stored.mipMap = mipMap;
    const int levels = mipMap ? CalculateMipMapCount3D(width, height, 1) : 1;
    // The stored size and the data length both come from this value, so they agree; with mipMap it
    // covers the whole chain.
    stored.imageSize = CalculateImageMipMapSize(width, height, format, levels);
    stored.data.resize(size_t(stored.imageSize));
    FillFixtureBytes(stored.data.data(), stored.data.size());

    AddStoredObjectToDescription(description, CLASS_ID(Texture2D), localID, stored);
}

void AddCubemapFixture(SerializedFileDescription& description, SInt64 localID, const char* name, int size, TextureFormat format,
                       bool mipMap)
{
    Cubemap* cubemap = ProduceFixtureTexture<Cubemap>(CLASS_ID(Cubemap), name);
    cubemap->InitTexture(size, size, format, mipMap ? kTextureCreateMipChain : 0);
    // The raw size counts one face. The six faces are filled as one run, so the byte pattern does
    // not restart at a face.
    FillFixtureBytes(cubemap->GetWritableImageData(), size_t(cubemap->GetRawImageDataSize()) * 6);
    AddAndDelete(description, *cubemap, localID);
}

void AddTexture3DFixture(SerializedFileDescription& description, SInt64 localID, const char* name, int width, int height, int depth,
                         TextureFormat format)
{
    Texture3D* texture = ProduceFixtureTexture<Texture3D>(CLASS_ID(Texture3D), name);
    texture->InitTexture(width, height, depth, format, false);
    FillFixtureBytes(texture->GetData(), texture->GetDataSize());
    AddAndDelete(description, *texture, localID);
}

void AddRenderTextureFixture(SerializedFileDescription& description, SInt64 localID, const char* name, int width, int height,
                             int antiAliasing, int colorFormat, int depthFormat)
{
    RenderTexture* texture = ProduceFixtureTexture<RenderTexture>(CLASS_ID(RenderTexture), name);
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetAntiAliasing(antiAliasing);
    // The formats arrive as ints and are cast unchecked, so callers pass values of the two enums.
    texture->SetColorFormat(RenderTextureFormat(colorFormat));
    texture->SetDepthFormat(DepthBufferFormat(depthFormat));
    AddAndDelete(description, *texture, localID);
}

void AddSplashScreenTextureFixtures(SerializedFileDescription& description)
{
    Texture2D* back = ProduceFixtureTexture<Texture2D>(CLASS_ID(Texture2D), "VelkaSplashBack.png");
    back->InitTexture(64, 64, kTexFormatRGBA32, 0);
    uint8_t* pixels = back->GetWritableImageData();
    for (int i = 0; i < 64 * 64; ++i)
    {
        pixels[i * 4 + 0] = 34;
        pixels[i * 4 + 1] = 44;
        pixels[i * 4 + 2] = 55;
        pixels[i * 4 + 3] = 255;
    }
    AddAndDelete(description, *back, 10406);

    Texture2D* text = ProduceFixtureTexture<Texture2D>(CLASS_ID(Texture2D), "VelkaSplash-text.png");
    text->InitTexture(128, 32, kTexFormatRGBA32, 0);
    // back is already deleted, so pixels must be pointed at the new texture before it is used
    // again.
    pixels = text->GetWritableImageData();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
        {
            // Bars are 8 columns wide and cover rows 8 to 23: x = 20 gives 20 / 8 = 2, even, so it
            // is on; x = 12 gives 1 and stays clear.
            const uint8_t on = (y >= 8 && y < 24 && (x / 8) % 2 == 0) ? 255 : 0;
            uint8_t* p = pixels + (y * 128 + x) * 4;
            // Clear pixels are white too, so filtering across a bar's edge changes alpha but not
            // colour.
            p[0] = p[1] = p[2] = 255;
            p[3] = on;
        }
    AddAndDelete(description, *text, 10404);
}

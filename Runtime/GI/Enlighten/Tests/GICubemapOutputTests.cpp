/*
 * Checks the cube maps and 2D textures made for GI output: their layout, cleared contents, upload
 * and lifetime, and what a refused size gives. A cube map is reached through a handle whose output
 * exposes the texture's own pixels, so a caller writes through a face pointer, calls Upload and
 * finally releases the handle, which destroys the texture. A 2D texture comes back as a bare
 * object that the caller destroys.
 */
#include <gtest/gtest.h>

#include "Runtime/GI/Enlighten/GICubemapOutput.h"
#include "Runtime/GI/Enlighten/Tests/GITestWorld.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
class GICubemapOutputs : public gitest::GIWorldTest
{
};

TEST_F(GICubemapOutputs, FacesPitchMipsAndOwner)
{
    // Four bytes per texel give the pitch, 8 * 4 = 32. Side 8 has the mips 8, 4, 2 and 1, so one
    // face takes 4 * (64 + 16 + 4 + 1) = 340 bytes.
    struct Case
    {
        int size;
        int pitch;
        int mips;
        size_t faceBytes; // every mip of one face
    } cases[] = {
        {1, 4, 1, 4},
        {8, 32, 4, 4 * (64 + 16 + 4 + 1)},
        {16, 64, 5, 4 * (256 + 64 + 16 + 4 + 1)},
    };
    // Only the addresses matter; they serve as two distinct owners.
    int owner = 0, other = 0;
    for (const Case& c : cases)
    {
        Enlighten::ICubemapOutputHandle* handle = CreateDynamicCubemapOutput(c.size, &owner);
        ASSERT_NE(handle, nullptr) << c.size;
        auto* output = dynamic_cast<GICubemapOutput*>(handle->GetOutput());
        ASSERT_NE(output, nullptr);
        auto* cube = dynamic_cast<Cubemap*>(Object::IDToPointer(output->GetTextureInstanceID()));
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube->GetName(), std::string("Velka GI cubemap"));
        EXPECT_EQ(cube->GetHideFlags(), 61);
        EXPECT_EQ(cube->GetTextureFormat(), kTexFormatRGBA32);
        EXPECT_EQ(cube->GetDataWidth(), c.size);
        EXPECT_EQ(output->GetRowPitch(), c.pitch) << c.size;
        EXPECT_EQ(output->GetMipCount(), c.mips) << c.size;
        EXPECT_EQ(output->GetSlicePitch(), -1);
        EXPECT_EQ(output->GetFacePointer(0), cube->GetImageData(0)) << "the texture's own, unshared data";
        for (int face = 1; face < 6; ++face)
        {
            // Each face is stored with its whole mip chain before the next begins, so the distance
            // between neighbours is more than the top level: 340 bytes for side 8, not 256.
            EXPECT_EQ(size_t(output->GetFacePointer(face) - output->GetFacePointer(face - 1)), c.faceBytes) << c.size;
            EXPECT_EQ(output->GetFacePointer(face), cube->GetImageData(face)) << face;
        }
        // Valid faces are 0 to 5; an index on either side gives null and not a stray address.
        EXPECT_EQ(output->GetFacePointer(6), nullptr);
        EXPECT_EQ(output->GetFacePointer(-1), nullptr);
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < c.size * c.size * 4; ++i)
                ASSERT_EQ(output->GetFacePointer(face)[i], 0) << face << ":" << i;
        EXPECT_TRUE(output->IsOwner(&owner));
        EXPECT_FALSE(output->IsOwner(&other));

        // Texels written through a face pointer are what the upload sends.
        output->GetFacePointer(5)[0] = 200;
        output->Upload();
        EXPECT_TRUE(cube->IsUploaded());
        // The upload must keep the texels on the CPU side.
        EXPECT_EQ(cube->GetImageData(5)[0], 200);

        // Taken before the release, because the output cannot be asked afterwards. Looking up an
        // ID of a destroyed object gives null, while the old pointer would dangle.
        const int id = output->GetTextureInstanceID();
        handle->Release();
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << "releasing the handle destroys the cube map";
    }
}

TEST_F(GICubemapOutputs, AFailedCubeMapIsReportedAndGivesNull)
{
    LogCapture log;
    // Zero, a negative side and one texel above the limit.
    for (int size : {0, -3, kMaxTextureSide + 1})
    {
        log.Clear();
        EXPECT_EQ(CreateDynamicCubemapOutput(size, nullptr), nullptr) << size;
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Error allocating texture for dynamic cubemap."})) << size;
    }
}

TEST_F(GICubemapOutputs, GITexturesAreHiddenZeroedUploadedAndWithoutMipmaps)
{
    Texture2D* texture = CreateGITexture2D(8, 4, kTexFormatRGBAHalf, TextureUsageMode(2), "GI output");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), std::string("GI output"));
    EXPECT_EQ(texture->GetHideFlags(), 61);
    EXPECT_EQ(texture->GetDataWidth(), 8);
    EXPECT_EQ(texture->GetDataHeight(), 4);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBAHalf);
    EXPECT_EQ(texture->CountDataMipmaps(), 1);
    EXPECT_EQ(texture->GetImageCount(), 1);
    EXPECT_EQ(int(texture->GetUsageMode()), 2);
    EXPECT_TRUE(texture->IsUploaded());
    // 8 by 4 texels with four 16-bit channels, 8 bytes each, make 256 bytes.
    ASSERT_EQ(texture->GetRawImageDataSize(), 8 * 4 * 8);
    for (int i = 0; i < texture->GetRawImageDataSize(); ++i)
        ASSERT_EQ(texture->GetImageData(0)[i], 0) << i;
    // There is no handle to release here, so the test destroys the texture itself.
    DestroySingleObject(texture);

    LogCapture log;
    EXPECT_EQ(CreateGITexture2D(-1, 4, kTexFormatRGBA32, TextureUsageMode(0), "refused"), nullptr);
}
} // namespace

// Texture2D objects on the OpenGL core device through EGL: an RGBA32 texture
// with its mip chain and a DXT1 texture applied through the texture class,
// drawn into a framebuffer with the device's blitter and read back through
// the device's read-back, texel for texel. A mismatch leaves the actual
// picture as PNG next to the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/BlitterGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/TestImage.h"

namespace
{
constexpr int kTexture2DSide = 4;

class MesaTexture2DGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceGLES();
        ASSERT_NE(nullptr, m_Device) << "EGL with Mesa must start for these tests";
        SetGfxDevice(m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The textures give their device textures back while the device lives.
            ResetObjectModel();
            Texture::CleanupClass();
            ApiGLES& api = m_Device->GetApi();
            m_Blitter.Release(api);
            api.BindFramebuffer(0, 0);
            api.BindFramebuffer(1, 0);
            if (m_Framebuffer != 0)
                api.DeleteFramebuffer(m_Framebuffer);
            if (m_Target != 0)
                api.DeleteTexture(m_Target);
            SetGfxDevice(nullptr);
        }
        DestroyMesaDeviceGLES(m_Device);
    }

    static Texture2D* MakeTexture(TextureFormat format, int flags)
    {
        Texture2D* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(t->InitTexture(kTexture2DSide, kTexture2DSide, format, flags));
        return t;
    }

    // Draws the GL texture 1:1 into a fresh RGBA8 target and reads the
    // target back, rows bottom first.
    std::vector<uint8_t> DrawAndReadBack(GLuint texture)
    {
        ApiGLES& api = m_Device->GetApi();
        if (m_Framebuffer == 0)
        {
            m_Target = api.CreateTextureName(kTexDim2D);
            api.gl.glTextureStorage2D(m_Target, 1, GL_RGBA8, kTexture2DSide, kTexture2DSide);
            api.gl.glGenFramebuffers(1, &m_Framebuffer);
            api.BindFramebuffer(0, m_Framebuffer);
            api.BindFramebuffer(1, m_Framebuffer);
            api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_Target, 0);
            EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
        }
        api.gl.glViewport(0, 0, kTexture2DSide, kTexture2DSide);
        const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        api.Clear(GL_COLOR_BUFFER_BIT, clear, 1.0f, 0);
        EXPECT_TRUE(m_Blitter.Prepare(*m_Device));
        m_Blitter.Blit(*m_Device, kTexture2DSide, kTexture2DSide, texture, 0, 0, kTexture2DSide, kTexture2DSide, 0, 0, kTexture2DSide,
                       kTexture2DSide);
        Image image(kTexture2DSide, kTexture2DSide, kTexFormatRGBA32);
        EXPECT_TRUE(ReadbackImageGLES(api, image, 0, 0, kTexture2DSide, kTexture2DSide, 0, 0));
        EXPECT_EQ(GLenum(GL_NO_ERROR), api.gl.glGetError());
        return std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + kTexture2DSide * kTexture2DSide * 4);
    }

    // Texel for texel within tolerance; a mismatch writes the actual image
    // (turned top row first) and names its path.
    void ExpectTexels(const std::vector<uint8_t>& actual, const uint8_t* expected, int tolerance, const char* name)
    {
        bool same = true;
        for (int y = 0; y < kTexture2DSide; ++y)
            for (int x = 0; x < kTexture2DSide; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const int i = (y * kTexture2DSide + x) * 4 + c;
                    const int difference = int(actual[i]) - int(expected[i]);
                    if (difference > tolerance || difference < -tolerance)
                    {
                        same = false;
                        ADD_FAILURE() << name << ": texel " << x << ", " << y << " channel " << c << " is " << int(actual[i])
                                      << ", expected " << int(expected[i]);
                    }
                }
        if (!same)
        {
            std::vector<uint8_t> topFirst(actual.size());
            const size_t row = kTexture2DSide * 4;
            for (int y = 0; y < kTexture2DSide; ++y)
                std::memcpy(topFirst.data() + y * row, actual.data() + (kTexture2DSide - 1 - y) * row, row);
            ADD_FAILURE() << "actual image: " << WriteTestImagePng(name, kTexture2DSide, kTexture2DSide, topFirst.data());
        }
    }

    static GLuint NativeName(const Texture2D& texture)
    {
        return static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(texture.GetTextureID()));
    }

    GfxDeviceGLES* m_Device = nullptr;
    TextureBlitterGLES m_Blitter;
    GLuint m_Framebuffer = 0;
    GLuint m_Target = 0;
};

TEST_F(MesaTexture2DGLES, RGBA32WithMipsDrawsEveryTexel)
{
    Texture2D* t = MakeTexture(kTexFormatRGBA32, kTextureCreateMipChain);
    ASSERT_EQ(3, t->CountMipmaps());
    uint8_t* level0 = t->GetWritableImageData();
    // Every byte distinct, alpha included, so a swapped channel, a flipped
    // row or a shifted texel shows.
    for (int i = 0; i < kTexture2DSide * kTexture2DSide; ++i)
    {
        level0[i * 4 + 0] = uint8_t(i * 16);
        level0[i * 4 + 1] = uint8_t(255 - i * 8);
        level0[i * 4 + 2] = uint8_t(40 + i * 13);
        level0[i * 4 + 3] = uint8_t(i % 2 ? 255 : 100 + i);
    }
    t->Apply(true, false);
    ASSERT_TRUE(t->IsUploaded());
    const GLuint name = NativeName(*t);
    ASSERT_NE(0u, name);

    ExpectTexels(DrawAndReadBack(name), t->GetImageData(), 0, "rgba32");

    // The mips the texture class rebuilt reached the driver as they are.
    ApiGLES& api = m_Device->GetApi();
    const uint8_t* mips = t->GetImageData() + 64;
    std::vector<uint8_t> level1(16), level2(4);
    api.gl.glGetTextureImage(name, 1, GL_RGBA, GL_UNSIGNED_BYTE, 16, level1.data());
    api.gl.glGetTextureImage(name, 2, GL_RGBA, GL_UNSIGNED_BYTE, 4, level2.data());
    EXPECT_EQ(std::vector<uint8_t>(mips, mips + 16), level1);
    EXPECT_EQ(std::vector<uint8_t>(mips + 16, mips + 20), level2);
}

TEST_F(MesaTexture2DGLES, DXT1DrawsAsItsDecode)
{
    ASSERT_TRUE(gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1]) << "Mesa decodes S3TC itself";
    // Endpoints magenta and green (four-colour mode); each row uses the
    // four indices in another order.
    const uint8_t block[8] = {0x1F, 0xF8, 0xE0, 0x07, 0xE4, 0x1B, 0x4E, 0xB1};
    Texture2D* t = MakeTexture(kTexFormatDXT1, 0);
    ASSERT_EQ(8, t->GetRawImageDataSize());
    std::memcpy(t->GetWritableImageData(), block, sizeof(block));
    t->Apply(false, false);
    const GLuint name = NativeName(*t);
    ASSERT_NE(0u, name);

    uint32_t decoded[16];
    ASSERT_TRUE(DecompressDXTImage(kTexFormatDXT1, 4, 4, block, 4, 4, decoded));
    // +-1 for the driver's rounding of the interpolated colours.
    ExpectTexels(DrawAndReadBack(name), reinterpret_cast<const uint8_t*>(decoded), 1, "dxt1");
}
} // namespace

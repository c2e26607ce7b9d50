// Texture uploads, render surfaces and read-back on Mesa through EGL: a
// cleared surface read into engine images, and a DXT1 texture decoded on the
// CPU when S3TC is hidden by Mesa's extension override in a child process.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <GL/glext.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ReadbackGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TextureUploadGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/DXTDecompression.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture.h"
#include "TestSupport/ConsoleCapture.h"

// Uploads textures and clears surfaces on a real driver, then reads the results back to check
// layout, conversion and decoding. The fixture owns the device and the framebuffers made through
// its BindFramebuffer. The DXT1 test plays two parts: the parent checks the driver's own decode,
// then starts this binary again with S3TC hidden, and the child writes its findings to a file
// which the parent compares. UploadAndReadDXT1 produces the same text layout in both, and
// ExpectPixelsOfCPUDecode checks the pixels and hands back the lines before them.
extern char** environ;

namespace
{
class MesaTexturesGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = CreateMesaDeviceGLES();
        ASSERT_NE(nullptr, m_Device);
    }
    void TearDown() override
    {
        // Framebuffers are deleted while the device and its api still live. The device is null
        // when SetUp could not create one.
        if (m_Device != nullptr)
        {
            ApiGLES& api = m_Device->GetApi();
            for (GLuint& framebuffer : m_Framebuffers)
                api.DeleteFramebuffer(framebuffer);
        }
        DestroyMesaDeviceGLES(m_Device);
    }
    // A framebuffer over the renderbuffer or 2D texture, bound to draw and read.
    void BindFramebuffer(GLuint renderbuffer, GLuint texture)
    {
        ApiGLES& api = m_Device->GetApi();
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        // Recorded before the completeness check, so TearDown deletes it even when that check
        // fails.
        m_Framebuffers.push_back(framebuffer);
        api.BindFramebuffer(0, framebuffer);
        api.BindFramebuffer(1, framebuffer);
        // A renderbuffer name of 0 selects the texture instead.
        if (renderbuffer != 0)
            api.gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        else
            api.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), api.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER));
    }

    GfxDeviceGLES* m_Device = nullptr;
    std::vector<GLuint> m_Framebuffers;
};

// The length of expected sets how many channels are compared, so a three-byte RGB24 pixel is not
// read past its end.
void ExpectNear(const uint8_t* pixel, std::vector<int> expected, int x, int y)
{
    for (size_t c = 0; c < expected.size(); ++c)
        EXPECT_NEAR(expected[c], pixel[c], 1) << "pixel " << x << ", " << y << " channel " << c;
}

TEST_F(MesaTexturesGLES, ClearedSurfaceReadsBackIntoImages)
{
    ApiGLES& api = m_Device->GetApi();
    RenderSurfaceGLES* surface = AllocRenderSurfaceGLES();
    RenderSurfaceDescGLES desc;
    desc.width = 16;
    desc.height = 16;
    InitRenderSurfaceGLES(api, *surface, true, 0, 0, kTexDim2D, 0, 0, desc);
    CreateSurfaceStorageGLES(api, *surface, 0, false);
    // No texture id was given, so the storage must be a renderbuffer; its name is what the
    // framebuffer attaches next.
    ASSERT_NE(0u, surface->renderbuffer);
    BindFramebuffer(surface->renderbuffer, 0);
    api.gl.glViewport(0, 0, 16, 16);
    const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    api.Clear(GL_COLOR_BUFFER_BIT, color, 1.0f, 0);

    Image rgba(16, 16, kTexFormatRGBA32);
    ASSERT_TRUE(ReadbackImageGLES(api, rgba, 0, 0, 16, 16, 0, 0));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ExpectNear(rgba.GetRowPtr(y) + x * 4, {255, 128, 64, 255}, x, y);

    // Formats without the driver's read layout go through the converter.
    Image argb(16, 16, kTexFormatARGB32);
    ASSERT_TRUE(ReadbackImageGLES(api, argb, 0, 0, 16, 16, 0, 0));
    // ARGB32 keeps alpha in the first byte, so the cleared 255, 128, 64, 255 turns into 255, 255,
    // 128, 64.
    ExpectNear(argb.GetRowPtr(7) + 9 * 4, {255, 255, 128, 64}, 9, 7);
    Image rgb(8, 8, kTexFormatRGB24);
    // Reads the 4 x 4 rectangle at 4, 4 into the image at 2, 3. The pixel checked is the first one
    // written, at three bytes per pixel.
    ASSERT_TRUE(ReadbackImageGLES(api, rgb, 4, 4, 4, 4, 2, 3));
    ExpectNear(rgb.GetRowPtr(3) + 2 * 3, {255, 128, 64}, 2, 3);
    Image floats(16, 16, kTexFormatRGBAFloat);
    ASSERT_TRUE(ReadbackImageGLES(api, floats, 0, 0, 16, 16, 0, 0));
    // A texel is four floats, 16 bytes, so this is the last texel of the last row. One 8-bit step
    // is allowed where the colour has no exact byte value.
    const float* texel = reinterpret_cast<const float*>(floats.GetRowPtr(15) + 15 * 16);
    EXPECT_FLOAT_EQ(1.0f, texel[0]);
    EXPECT_NEAR(0.5f, texel[1], 1.0f / 255);
    EXPECT_NEAR(0.25f, texel[2], 1.0f / 255);
    api.DeleteRenderbuffer(surface->renderbuffer);
    DeallocRenderSurfaceGLES(surface);
}

// One 4 x 4 DXT1 block: endpoints red and blue, every index used.
const uint8_t kDXT1Block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x1B, 0x6C, 0xB1, 0xE4};

// Uploads the block, reads the texture back and prints the
// console lines and the 16 pixels.
std::string UploadAndReadDXT1(GfxDeviceGLES& device)
{
    ApiGLES& api = device.GetApi();
    const GLuint texture = api.CreateTextureName(kTexDim2D);
    // Console output is caught around the upload alone and opens the returned text, so a caller
    // can tell whether the decompression warning was printed.
    ConsoleCapture capture;
    const int64_t consumed =
        UploadTextureGLES(api, texture, kTexDim2D, kTexFormatDXT1, kDXT1Block, sizeof(kDXT1Block), 8, 4, 4, 1, 1, false);
    std::string text = capture.Finish();
    text += "consumed " + std::to_string(consumed) + "\n";
    // A compressed texture is not colour-renderable: read the texture itself.
    Image image(4, 4, kTexFormatRGBA32);
    api.gl.glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, 64, image.GetImageData());
    // Four numbers to a line, one line for each of the 16 pixels.
    for (int i = 0; i < 64; ++i)
        text += std::to_string(image.GetImageData()[i]) + (i % 4 == 3 ? "\n" : " ");
    GLuint name = texture;
    api.DeleteTexture(name);
    return text;
}

// Splits the printed text at its first pixel line and compares the pixels
// with the CPU decode, +-1 for the driver's rounding of interpolated colours.
std::string ExpectPixelsOfCPUDecode(const std::string& text)
{
    uint32_t decoded[16];
    EXPECT_TRUE(DecompressDXTImage(kTexFormatDXT1, 4, 4, kDXT1Block, 4, 4, decoded));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(decoded);
    const size_t consumed = text.find("consumed 8\n");
    // Without the marker the whole text goes back, so the caller's comparison fails and shows what
    // was printed.
    if (consumed == std::string::npos)
        return text;
    // 11 is the length of the marker with its newline; the pixel numbers begin right after it.
    const size_t start = consumed + 11;
    std::istringstream in(text.substr(start));
    for (int i = 0; i < 64; ++i)
    {
        int value = -1;
        in >> value;
        EXPECT_NEAR(bytes[i], value, 1) << "byte " << i;
    }
    // The marker line stays in the result, so callers compare console lines and byte count in one
    // string.
    return text.substr(0, start);
}

TEST_F(MesaTexturesGLES, DXT1WithoutS3TCReadsBackAsTheCPUDecode)
{
    // The variable is set for the spawned child alone and decides which part this run plays.
    const char* childOut = std::getenv("VELKA_GLES_TEXTURE_CHILD_OUT");
    if (childOut != nullptr)
    {
        std::ofstream out(childOut);
        out << (gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1] ? "dxt supported\n" : "dxt unsupported\n");
        out << UploadAndReadDXT1(*m_Device);
        out.close();
        // _exit skips the fixture's teardown, so it is called by hand while the device is alive.
        TearDown();
        m_Device = nullptr;
        // _exit does not flush stdio buffers either. Leaving here also keeps the child from going
        // on to spawn a process of its own.
        std::fflush(nullptr);
        _exit(0);
    }
    // The driver decodes the same block itself.
    ASSERT_TRUE(gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1]);
    // The text before the pixels is just the byte count, so the driver path printed no warning.
    EXPECT_EQ("consumed 8\n", ExpectPixelsOfCPUDecode(UploadAndReadDXT1(*m_Device)));

    // mkstemp writes the unique name into this array, so it cannot be a string literal. The
    // descriptor is closed because the child opens the file by name.
    char outPath[] = "/tmp/velka-gles-texture-child-XXXXXX";
    const int fd = mkstemp(outPath);
    ASSERT_GE(fd, 0);
    close(fd);
    std::vector<std::string> env;
    // Inherited Mesa settings could change the extension list, and inherited gtest settings could
    // change which tests run or where results go; both are dropped.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "MESA_", 5) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
            env.emplace_back(*e);
    // Mesa keeps announcing the DXT1-only extension without S3TC; it goes too.
    env.emplace_back("MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_compression_s3tc -GL_EXT_texture_compression_dxt1");
    env.push_back(std::string("VELKA_GLES_TEXTURE_CHILD_OUT=") + outPath);
    std::vector<char*> envp;
    // Pointers are taken once env is complete, since a later push_back could move the strings. The
    // list must end in a null pointer.
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Limits the child to this one test.
    std::string filter = "--gtest_filter=MesaTexturesGLES.DXT1WithoutS3TCReadsBackAsTheCPUDecode";
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = 0;
    // The path still names the running test binary when the child resolves it, so both parts run
    // the same code.
    ASSERT_EQ(0, posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()));
    int status = 0;
    // Waiting comes before reading, so the file is complete. The status check then catches a child
    // that crashed or ended early.
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    unlink(outPath);
    // The 8 bytes of the block are consumed on this path too, although the texture is filled with
    // decompressed pixels.
    EXPECT_EQ("dxt unsupported\nWARNING: DXT texture format is not supported, decompressing texture\nconsumed 8\n",
              ExpectPixelsOfCPUDecode(text.str()));
}
TEST_F(MesaTexturesGLES, DeviceUploadsConvertAndDeleteTextures)
{
    ApiGLES& api = m_Device->GetApi();
    TextureID id; // allocated: a fixed number may be another test's texture by now
    m_Device->AllocTextureID(&id);
    // ARGB32 2 x 2 with two mips: converted to RGBA32 on the way.
    const uint8_t argb[20] = {255, 1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 64, 10, 11, 12, 32, 13, 14, 15};
    // The 20 bytes are 16 for the 2 x 2 level and 4 for the 1 x 1 level. Alpha moves from first to
    // last: 255, 1, 2, 3 is stored as 1, 2, 3, 255.
    m_Device->UploadTexture2D(id, kTexDim1D, argb, sizeof(argb), 2, 2, kTexFormatARGB32, 2, 0, kTexUsageNone, kTexColorSpaceLinear);
    const GLuint name = static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(id));
    ASSERT_NE(0u, name);
    uint8_t level0[16] = {};
    api.gl.glGetTextureImage(name, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(level0), level0);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 128, 10, 11, 12, 64}), std::vector<uint8_t>(level0, level0 + 16));
    uint8_t level1[4] = {};
    api.gl.glGetTextureImage(name, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(level1), level1);
    EXPECT_EQ((std::vector<uint8_t>{13, 14, 15, 32}), std::vector<uint8_t>(level1, level1 + 4));

    // A rectangle through the converter, then a refused short one.
    const uint8_t patch[4] = {200, 100, 110, 120};
    // Lands on texel 1, 1, the last four bytes of the level, as 100, 110, 120, 200.
    m_Device->UploadTextureSubData2D(id, patch, sizeof(patch), 0, 1, 1, 1, 1, kTexFormatARGB32, kTexColorSpaceLinear);
    // Three bytes are too few for one ARGB32 texel. The call aims at texel 0, 0, which must still
    // read 1, 2, 3, 255 below.
    m_Device->UploadTextureSubData2D(id, patch, 3, 0, 0, 0, 1, 1, kTexFormatARGB32, kTexColorSpaceLinear);
    api.gl.glGetTextureImage(name, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(level0), level0);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 128, 100, 110, 120, 200}),
              std::vector<uint8_t>(level0, level0 + 16));

    m_Device->DeleteTexture(id);
    EXPECT_FALSE(GetTextureIdMap().Contains(id));
}
TEST_F(MesaTexturesGLES, DeviceCubeAnd3DUploadsAndSamplingParameters)
{
    ApiGLES& api = m_Device->GetApi();
    // 2 x 2 RGBA32 cube, one mip, faces 16 bytes apart: face f is filled with f + 1.
    std::vector<uint8_t> cube(6 * 16);
    for (size_t i = 0; i < cube.size(); ++i)
        cube[i] = static_cast<uint8_t>(i / 16 + 1);
    m_Device->UploadTextureCube(42, cube.data(), static_cast<int>(cube.size()), 16, 2, kTexFormatRGBA32, 1, 0, kTexColorSpaceLinear);
    const GLuint cubeName = static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(42));
    ASSERT_NE(0u, cubeName);
    std::vector<uint8_t> faces(6 * 16);
    // One call returns the six faces back to back, so comparing with the upload also proves their
    // order.
    api.gl.glGetTextureImage(cubeName, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(faces.size()), faces.data());
    EXPECT_EQ(cube, faces);

    // 2 x 2 x 2 RGBA32 volume with its 1 x 1 x 1 mip.
    std::vector<uint8_t> volume(32 + 4);
    // The largest value is 35 * 7 + 3 = 248, so nothing wraps and the 36 bytes are distinct; a
    // shifted texel or slice would show.
    for (size_t i = 0; i < volume.size(); ++i)
        volume[i] = static_cast<uint8_t>(i * 7 + 3);
    m_Device->UploadTexture3D(43, volume.data(), static_cast<int>(volume.size()), 2, 2, 2, kTexFormatRGBA32, 2, 0);
    const GLuint volumeName = static_cast<GLuint>(GetTextureIdMap().QueryNativeTexture(43));
    ASSERT_NE(0u, volumeName);
    std::vector<uint8_t> slices(32), last(4);
    api.gl.glGetTextureImage(volumeName, 0, GL_RGBA, GL_UNSIGNED_BYTE, 32, slices.data());
    // The small level's 4 bytes follow directly after the 32 of the first level in the upload.
    api.gl.glGetTextureImage(volumeName, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, last.data());
    EXPECT_EQ(std::vector<uint8_t>(volume.begin(), volume.begin() + 32), slices);
    EXPECT_EQ(std::vector<uint8_t>(volume.begin() + 32, volume.end()), last);

    // Bilinear and clamped on the cube.
    m_Device->SetTextureParams(42, kTexDimCube, kTexFilterBilinear, kTexWrapClamp, 0, 0.0f, false, kTexColorSpaceLinear);
    GLint value = 0;
    // Parameters were set by engine id and are read here from the native texture, so this checks
    // what reached the driver.
    api.gl.glGetTextureParameteriv(cubeName, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(GL_LINEAR, value);
    api.gl.glGetTextureParameteriv(cubeName, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(GL_CLAMP_TO_EDGE, value);
    m_Device->DeleteTexture(42);
    m_Device->DeleteTexture(43);
}
} // namespace

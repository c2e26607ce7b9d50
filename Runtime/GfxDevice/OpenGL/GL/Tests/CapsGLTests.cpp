/*
 * Runs the legacy OpenGL capability detection against a scripted driver and checks the caps it
 * fills in and the console text it prints. The fixture installs a fake dispatch table and a fake
 * adapter memory source, and its SetUp describes a plain NVIDIA 2.1 driver. A test overwrites the
 * strings, integers or extensions it cares about, runs the detection or calls one helper directly,
 * then compares. Version parsing and the debug callback are tested without the fixture, as they
 * need no scripted driver. The memory size and the workaround environment variable are
 * process-wide, so SetUp puts both back to known values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeLegacyGL.h"
#include "Runtime/GfxDevice/OpenGL/VideoMemory.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Kept outside the fixture because the memory source is installed as a plain function pointer and
// has no object to read from.
uint64_t gFakeVideoMemoryMB = 256;
bool FakeAdapterMemory(AdapterMemoryFigures& figures)
{
    // The figure is in bytes, so megabytes are shifted by 20: 256 becomes 268435456.
    figures.dedicatedVideo = gFakeVideoMemoryMB << 20;
    return true;
}

class CapsGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A value inherited from the shell or left by an earlier test would switch the vendor
        // workarounds off and change the results.
        unsetenv("VELKA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        gFakeVideoMemoryMB = 256;
        // Without this the VRAM lines and videoMemoryMB would depend on the machine running the
        // tests.
        SetEGLAdapterMemorySourceForTests(&FakeAdapterMemory);
        m_GL.strings[GL_VERSION] = "2.1.2 NVIDIA 1";
        m_GL.strings[GL_VENDOR] = "NVIDIA Corporation";
        m_GL.strings[GL_RENDERER] = "GeForce";
        m_GL.extensions = {"GL_EXT_framebuffer_object", "GL_ARB_draw_buffers", "GL_EXT_texture_compression_s3tc"};
        m_GL.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
        m_GL.integers[GL_MAX_DRAW_BUFFERS_ARB] = 4;
        m_GL.integers[GL_MAX_VERTEX_ATTRIBS_ARB] = 16;
    }
    void TearDown() override
    {
        unsetenv("VELKA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        SetEGLAdapterMemorySourceForTests(nullptr);
    }
    // The capture covers just the detection call, so the returned text holds nothing printed by
    // the test itself. Pass fresh caps when an earlier result must not show through.
    std::string Detect(GraphicsCaps& caps)
    {
        ConsoleCapture console;
        DetectGLCaps(caps);
        return console.Finish();
    }
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    static size_t Count(const std::string& text, const std::string& line)
    {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }
    FakeLegacyGL m_GL;
};

TEST(VersionGL, ParsesMajorDigitsAndOneMinorDigit)
{
    struct Row
    {
        const char* text;
        int major, minor;
    };
    // The major number takes all its digits but the minor one only its first, so "1.15" gives 1
    // and 1. Text that doesn't start with a digit, or is empty, gives 0 and 0.
    const Row rows[] = {{"2.1.2 NVIDIA 1", 2, 1},
                        {"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5},
                        {"10.2", 10, 2},
                        {"1.15", 1, 1},
                        {"", 0, 0},
                        {"x3.0", 0, 0}};
    for (const Row& row : rows)
    {
        // Starting from -1 makes a parser that leaves its outputs untouched fail, even on the rows
        // that expect 0.
        int major = -1, minor = -1;
        ParseGLVersion(row.text, major, minor);
        EXPECT_EQ(row.major, major) << row.text;
        EXPECT_EQ(row.minor, minor) << row.text;
    }
}

TEST_F(CapsGL, VersionStringConsoleAndVendorFlags)
{
    GraphicsCaps caps;
    const std::string console = Detect(caps);
    // The version is held as major * 10 + minor, so 2.1 becomes 21.
    EXPECT_EQ(21, caps.legacyGL.glVersion);
    EXPECT_STREQ("OpenGL 2.1 [2.1.2 NVIDIA 1]", caps.fixedVersionString.c_str());
    // Position 0, rather than merely found, requires this header to open the console output.
    EXPECT_EQ(0u,
              console.find("OpenGL:\n    Version:  OpenGL 2.1 [2.1.2 NVIDIA 1]\n    Renderer: GeForce\n    Vendor:   NVIDIA Corporation\n"))
        << console;
    EXPECT_TRUE(caps.legacyGL.isNVIDIA);
    EXPECT_FALSE(caps.legacyGL.isATI);
    EXPECT_TRUE(caps.legacyGL.isNotATI);
    EXPECT_EQ(30, caps.shaderCaps);
    EXPECT_EQ(0, caps.vendorID);
    EXPECT_EQ(0, caps.rendererID);
    EXPECT_NE(std::string::npos, console.find("    VRAM:     256 MB (via EGL)\n"));
    EXPECT_NE(std::string::npos, console.find("GL: Detected 256 MB VRAM\n"));
}

TEST_F(CapsGL, LongVersionTextIsCutNotOverrun)
{
    m_GL.strings[GL_VERSION] = "3.0 " + std::string(400, 'x');
    GraphicsCaps caps;
    Detect(caps);
    // Uncut, the text would be 417 characters: 12 for "OpenGL 3.0 [", 404 from the driver and the
    // closing bracket. The cut at 199 therefore drops the bracket and most of the x's.
    EXPECT_EQ(199u, caps.fixedVersionString.size());
    EXPECT_EQ(0u, caps.fixedVersionString.find("OpenGL 3.0 [3.0 xxx"));
}

TEST_F(CapsGL, SiSVersionWorkaroundAndItsSwitch)
{
    struct Row
    {
        const char* vendor;
        const char* environment; // null: unset
        int version;
        int shaderLevel;
        size_t disablingLines;
        bool vramLine;
    };
    // The switch works for "YES" but not for "no", so being set is not enough. "XSiS" shows that a
    // vendor string merely containing the name doesn't get the workaround. With the switch on, the
    // notice is expected twice in a single detection and the detected VRAM line is absent.
    const Row rows[] = {
        {"SiS", nullptr, 11, 20, 0, true},
        {"SiS", "YES", 20, 30, 2, false},
        {"SiS", "no", 11, 20, 0, true},
        {"XSiS", nullptr, 20, 30, 0, true},
    };
    for (const Row& row : rows)
    {
        // The variable outlives a row, so a null row has to unset it: the last row would otherwise
        // run with the "no" of the row before.
        if (row.environment)
            setenv("VELKA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS", row.environment, 1);
        else
            unsetenv("VELKA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS");
        m_GL.strings[GL_VENDOR] = row.vendor;
        m_GL.strings[GL_RENDERER] = "SiS 630/730";
        m_GL.strings[GL_VERSION] = "2.0.0";
        gFakeVideoMemoryMB = 16;
        GraphicsCaps caps;
        const std::string console = Detect(caps);
        EXPECT_EQ(row.version, caps.legacyGL.glVersion) << row.vendor << " " << (row.environment ? row.environment : "-");
        EXPECT_EQ(row.shaderLevel, caps.shaderCaps) << row.vendor;
        EXPECT_EQ(row.disablingLines, Count(console, "GL: disabling graphics workarounds\n")) << row.vendor;
        EXPECT_EQ(row.vramLine, console.find("GL: Detected 16 MB VRAM\n") != std::string::npos) << row.vendor;
        // The fake adapter's 16 MB ends up as 32 in the rows that print the VRAM line, and stays
        // 16 when the workarounds are switched off.
        EXPECT_EQ(row.vramLine ? 32.0f : 16.0f, caps.videoMemoryMB) << row.vendor;
        // The corrected version must reach the later decisions too: the fixed string shows 1.1
        // with the driver's own text in brackets, and features newer than GL 1.1 stay off.
        if (row.version == 11)
        {
            EXPECT_NE(std::string::npos, console.find("GL: Wrong GL version reported, treating as GL 1.1\n"));
            EXPECT_STREQ("OpenGL 1.1 [2.0.0]", caps.fixedVersionString.c_str());
            EXPECT_FALSE(caps.hasMipLevelBias);
            EXPECT_FALSE(caps.has3DTexture);
        }
    }
}

TEST_F(CapsGL, IntelShadowWorkaroundUpToVersionThree)
{
    struct Row
    {
        const char* version;
        const char* renderer;
        bool fbo;
        bool shadowLine, renderTextureLine;
    };
    // Version 3.0 is the last one to lose shadows; 3.1 keeps them. The 965/963 renderer also loses
    // render to texture, but that line is printed only when the framebuffer extension is listed,
    // as otherwise there is nothing to disable.
    const Row rows[] = {
        {"3.0", "Intel 945", true, true, false},
        {"3.1", "Intel 945", true, false, false},
        {"2.1", "Intel 965/963 Graphics", true, true, true},
        {"2.1", "Intel 965/963 Graphics", false, true, false},
    };
    for (const Row& row : rows)
    {
        m_GL.strings[GL_VENDOR] = "Intel";
        m_GL.strings[GL_RENDERER] = row.renderer;
        m_GL.strings[GL_VERSION] = row.version;
        // The depth texture extension is listed in both cases, so a missing depth format comes
        // from the workaround and not from the extension list.
        m_GL.extensions = row.fbo ? std::vector<std::string>{"GL_EXT_framebuffer_object", "GL_ARB_depth_texture"}
                                  : std::vector<std::string>{"GL_ARB_depth_texture"};
        GraphicsCaps caps;
        const std::string console = Detect(caps);
        EXPECT_EQ(row.shadowLine, console.find("GL: disabling shadows on Intel 9xx (buggy)\n") != std::string::npos) << row.version;
        EXPECT_EQ(row.renderTextureLine, console.find("GL: Disabling render to texture on Intel card (buggy)\n") != std::string::npos)
            << row.renderer;
        EXPECT_EQ(!row.shadowLine, caps.supportsRenderTextureFormat[kRTFormatDepth]) << row.version;
        // Disabling render to texture has to take the dependent caps along: format 0 is refused
        // and a single render target remains.
        if (row.renderTextureLine)
        {
            EXPECT_FALSE(caps.hasRenderToTexture);
            EXPECT_FALSE(caps.supportsRenderTextureFormat[0]);
            EXPECT_EQ(1, caps.maxMRTs);
        }
    }
}

// Each scripted value lies outside the accepted range: 0 texture units rise to 1, while 16 draw
// buffers, 29 attributes, 40 image units and 12 coordinates come down to 8, 16, 32 and 8.
TEST_F(CapsGL, LimitsAreClamped)
{
    m_GL.integers[GL_MAX_TEXTURE_UNITS_ARB] = 0;
    m_GL.integers[GL_MAX_DRAW_BUFFERS_ARB] = 16;
    m_GL.integers[GL_MAX_VERTEX_ATTRIBS_ARB] = 29;
    m_GL.integers[GL_MAX_TEXTURE_IMAGE_UNITS_ARB] = 40;
    m_GL.integers[GL_MAX_TEXTURE_COORDS_ARB] = 12;
    GraphicsCaps caps;
    Detect(caps);
    EXPECT_EQ(1, caps.maxTexUnits);
    EXPECT_EQ(8, caps.maxMRTs);
    EXPECT_EQ(16, caps.legacyGL.maxVertexAttribs);
    EXPECT_EQ(32, caps.maxTexImageUnits);
    EXPECT_EQ(8, caps.legacyGL.maxTexCoords);
}

TEST_F(CapsGL, DXTNeedsTheExtensionAndAllThreeFormatsListed)
{
    struct Row
    {
        bool extension;
        std::vector<GLint> formats;
        bool dxt;
    };
    // The first row lacks DXT3, the second lists all three in a different order, and the third has
    // the formats without the extension. Only the second passes, so order doesn't matter but
    // completeness does.
    const Row rows[] = {
        {true, {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}, false},
        {true, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT}, true},
        {false, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT}, false},
    };
    for (const Row& row : rows)
    {
        m_GL.extensions = row.extension ? std::vector<std::string>{"GL_EXT_texture_compression_s3tc"} : std::vector<std::string>{};
        m_GL.compressedFormats = row.formats;
        // The fake copies its whole format list whatever count it reported, so the two must agree
        // or a buffer sized from the count would be overrun.
        m_GL.integers[GL_NUM_COMPRESSED_TEXTURE_FORMATS] = static_cast<GLint>(row.formats.size());
        EXPECT_EQ(row.dxt, HasS3TCFormats()) << row.formats.size();
    }
}

TEST_F(CapsGL, ExtensionTestIsASubstringTest)
{
    // Only the longer name is listed, yet asking for "GL_EXT_texture" succeeds because it is the
    // beginning of "GL_EXT_texture3D".
    m_GL.extensions = {"GL_EXT_texture3D"};
    EXPECT_TRUE(HasGLExtension("GL_EXT_texture"));
    EXPECT_FALSE(HasGLExtension("GL_ARB_debug_output"));
}

TEST_F(CapsGL, DebugOutputOnlyWithTheExtensionAndItsEntryPoints)
{
    // The fixture's default extensions don't include debug output, so this first call must
    // register no callback.
    SetupGLDebugOutput();
    EXPECT_EQ(0u, m_GL.CountOf("glDebugMessageCallbackARB"));
    m_GL.extensions = {"GL_ARB_debug_output"};
    SetupGLDebugOutput();
    // Compares three of the last four recorded calls in order. The final one is left out, and the
    // callback registration is checked by name through its count instead.
    EXPECT_EQ((std::vector<std::string>{"glGetString(0x1F03)", "glEnable(0x8242)",
                                        "glDebugMessageControlARB(0x1100, 0x1100, 0x1100, 0, null, 1)"}),
              std::vector<std::string>(m_GL.Calls().end() - 4, m_GL.Calls().end() - 1));
    EXPECT_EQ(1u, m_GL.CountOf("glDebugMessageCallbackARB"));
    {
        // Listed but not exported: nothing is called through a null entry.
        FakeLegacyGL missing({"glDebugMessageCallbackARB"});
        missing.extensions = {"GL_ARB_debug_output"};
        SetupGLDebugOutput();
        EXPECT_EQ(0u, missing.CountOf("glDebugMessageControlARB"));
    }
}

TEST_F(CapsGL, SparseTexturesNeedThreeExtensionsAndTheirEntryPoints)
{
    const std::vector<std::string> all = {"GL_ARB_texture_storage", "GL_ARB_sparse_texture", "GL_ARB_internalformat_query"};
    GraphicsCaps caps;
    m_GL.extensions = all;
    Detect(caps);
    EXPECT_EQ(1, caps.hasSparseTextures);
    m_GL.extensions = {"GL_ARB_texture_storage", "GL_ARB_sparse_texture"};
    // Starting from fresh caps keeps the 1 of the previous detection from being mistaken for a new
    // answer.
    caps = GraphicsCaps();
    Detect(caps);
    EXPECT_EQ(0, caps.hasSparseTextures);
    {
        // While this second fake lives it replaces the fixture's table and answers every stub. Its
        // scripts start out separate, so strings and integers are copied over to leave the hidden
        // entry as the only difference from the passing case. Keep such a block at the end of a
        // test, since the outer fake doesn't become active again afterwards.
        FakeLegacyGL missing({"glTexPageCommitmentARB"});
        missing.strings = m_GL.strings;
        missing.integers = m_GL.integers;
        missing.extensions = all;
        caps = GraphicsCaps();
        Detect(caps);
        EXPECT_EQ(0, caps.hasSparseTextures);
    }
}

TEST(DebugCallbackGL, NamesSourceTypeAndSeverity)
{
    ConsoleCapture console;
    GLDebugCallback(GL_DEBUG_SOURCE_SHADER_COMPILER_ARB, GL_DEBUG_TYPE_PERFORMANCE_ARB, 7, GL_DEBUG_SEVERITY_MEDIUM_ARB, 3, "abc", nullptr);
    // A severity outside the known values prints as empty parentheses, and the "other" type prints
    // as plain "message".
    GLDebugCallback(GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_OTHER_ARB, 1, 0x1234, 1, "x", nullptr);
    EXPECT_EQ("GLDebug: Shader Compiler: performance(medium) 7: abc\nGLDebug: OpenGL: message() 1: x\n", console.Finish());
}
} // namespace

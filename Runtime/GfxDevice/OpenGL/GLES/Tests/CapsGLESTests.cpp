// The capability query on the recording GL: vendor quirks from the renderer
// string, the version-string rules, "force-clamped" on ES 2.0, the limits
// clamped to what the device keeps room for, and the renderer names.
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"
#include "TestSupport/ConsoleCapture.h"

namespace
{
// Sets the process-wide command line for one scope and resets it afterwards, so that an option
// does not leak into the next test. A null option gives the bare program name.
class CommandLineScope
{
public:
    // The command line keeps the pointers it is given.
    explicit CommandLineScope(const char* option) : m_Args{"player", option} { SetupCommandLineFlags(option != nullptr ? 2 : 1, m_Args); }
    ~CommandLineScope()
    {
        // Static, because this array stays installed after the object and its own argument array
        // are gone.
        static const char* const plain[] = {"player"};
        SetupCommandLineFlags(1, plain);
    }

private:
    const char* m_Args[2];
};

// The capability structs are filled by the query, and the console text it printed is kept beside
// them for tests that check the report.
struct CapsResult
{
    GraphicsCaps caps;
    GraphicsCapsGLES gles;
    std::string console;
};

// Needs a live, fully scripted FakeGL: the API object reaches it through the resolver and not
// through this argument. The console is captured around Init, so expected messages stay out of the
// test output.
void RunQuery(FakeGL& fake, int level, CapsResult& out)
{
    (void)fake;
    ApiGLES api;
    ConsoleCapture capture;
    api.Init(out.caps, out.gles, level);
    out.console = capture.Finish();
}

// Sets a plain baseline of answers, version 3.0 with 16 units and 16 attributes. It overwrites
// these keys, so a test has to change single values after this call and before the query.
void Script(FakeGL& fake, const char* renderer, const char* version, std::vector<std::string> extensions)
{
    fake.strings[GL_VENDOR] = "Vendor";
    fake.strings[GL_RENDERER] = renderer;
    fake.strings[GL_VERSION] = version;
    fake.extensions = std::move(extensions);
    fake.integers[GL_MAJOR_VERSION] = 3;
    fake.integers[GL_MINOR_VERSION] = 0;
    fake.integers[GL_NUM_PROGRAM_BINARY_FORMATS] = 1;
    fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
    fake.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
}
} // namespace

TEST(CapsGLES, VendorFlagsComeFromCaseSensitiveRendererSubstrings)
{
    struct Row
    {
        const char* renderer;
        int level;
        bool powerVR, mali, adreno, tegra, intel, amd, vivante;
        bool mobile, highpFragment, uniformBones;
    };
    // The flags follow the spelling of the renderer: the last row holds three vendor names in
    // lower case and sets none of them. Tegra is not counted as mobile. Bones in uniform buffers
    // are expected just in the two level 2 rows, and highp in fragment shaders is missing on
    // PowerVR and on the unmatched name.
    const Row rows[] = {
        {"Adreno (TM) 330", 1, false, false, true, false, false, false, false, true, true, false},
        {"PowerVR SGX 544", 1, true, false, false, false, false, false, false, true, false, false},
        {"Mali-T760", 2, false, true, false, false, false, false, false, true, true, true},
        {"NVIDIA Tegra 3", 1, false, false, false, true, false, false, false, false, true, false},
        {"Intel(R) HD Graphics", 13, false, false, false, false, true, false, false, false, true, false},
        {"ATI Radeon", 13, false, false, false, false, false, true, false, false, true, false},
        {"Vivante GC2000", 2, false, false, false, false, false, false, true, true, true, true},
        {"adreno mali powervr", 1, false, false, false, false, false, false, false, false, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.renderer);
        // Made inside the loop, so each fake is gone before the next one starts; only one may live
        // at a time.
        FakeGL fake;
        Script(fake, row.renderer, "OpenGL ES 2.0", {});
        CapsResult r;
        RunQuery(fake, row.level, r);
        EXPECT_EQ(row.powerVR, r.gles.isPowerVR);
        EXPECT_EQ(row.mali, r.gles.isMali);
        // Quirk flags are separate fields, yet after a plain query they equal the vendor flags.
        EXPECT_EQ(row.mali, r.gles.isMaliQuirk);
        EXPECT_EQ(row.adreno, r.gles.isAdreno);
        EXPECT_EQ(row.adreno, r.gles.isAdrenoQuirk);
        EXPECT_EQ(row.powerVR || row.adreno, r.gles.isPowerVROrAdreno);
        EXPECT_EQ(row.powerVR || row.mali, r.gles.isPowerVROrMali);
        EXPECT_EQ(row.tegra, r.gles.isTegra);
        EXPECT_EQ(row.intel, r.gles.isIntel);
        EXPECT_EQ(row.amd, r.gles.isAMD);
        EXPECT_EQ(row.vivante, r.gles.isVivante);
        EXPECT_EQ(row.mobile, r.caps.isMobileGPU);
        EXPECT_EQ(row.highpFragment, r.gles.hasHighpFragment);
        EXPECT_EQ(row.uniformBones, r.gles.useUniformBufferBones);
    }
}

TEST(CapsGLES, VersionStringGivesESMajorDriverAndDeviceVersion)
{
    struct Row
    {
        const char* version;
        int esMajor;
        const char* driver;
        const char* deviceVersion;
    };
    // The major version is read only after "OpenGL ES" with blanks between the words, and several
    // blanks are accepted. What follows the version number is the driver text, or "n/a" when
    // nothing does. "OpenGLES 3.0 x" lacks the blank, so it counts as not ES: major 0, no driver
    // text, and "OpenGL " put in front of the whole string.
    const Row rows[] = {
        {"OpenGL ES 3.0 V@84.0 AU@ (CL@)", 3, "V@84.0 AU@ (CL@)", "OpenGL ES 3.0 V@84.0 AU@ (CL@)"},
        {"OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
        {"4.5.0 NVIDIA 390.1", 0, "n/a", "OpenGL 4.5.0 NVIDIA 390.1"},
        {"OpenGL  ES  3.1   Mesa 22", 3, "Mesa 22", "OpenGL  ES  3.1   Mesa 22"},
        {"OpenGLES 3.0 x", 0, "n/a", "OpenGL OpenGLES 3.0 x"},
        {"", 0, "n/a", "OpenGL "},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        FakeGL fake;
        Script(fake, "Renderer", row.version, {});
        CapsResult r;
        // The level stays at 2 for all rows, so the differing majors can come only from the
        // version string.
        RunQuery(fake, 2, r);
        EXPECT_EQ(row.esMajor, r.gles.esMajorVersion);
        EXPECT_STREQ(row.driver, r.caps.driverVersionString.c_str());
        EXPECT_STREQ(row.deviceVersion, r.caps.fixedVersionString.c_str());
        // The same number must appear in the console report, at the end of its line.
        EXPECT_NE(std::string::npos, r.console.find(std::string("GLES:     ") + std::to_string(row.esMajor) + "\n"));
    }
}

TEST(CapsGLES, ForceClampedOnES2KeepsOnlyWhatTheLevelGuarantees)
{
    // All of these are offered in both passes, so a capability that is missing in the clamped pass
    // was taken away by the option and not by the driver.
    const std::vector<std::string> extensions = {"GL_EXT_texture_compression_s3tc",
                                                 "GL_IMG_texture_compression_pvrtc",
                                                 "GL_AMD_compressed_ATC_texture",
                                                 "GL_KHR_texture_compression_astc_ldr",
                                                 "GL_OES_compressed_ETC1_RGB8_texture",
                                                 "GL_OES_texture_npot",
                                                 "GL_NV_draw_buffers",
                                                 "GL_NV_fbo_color_attachments",
                                                 "GL_OES_vertex_array_object",
                                                 "GL_OES_get_program_binary",
                                                 "GL_ARB_get_program_binary",
                                                 "GL_EXT_texture_filter_anisotropic"};
    for (bool clamped : {false, true})
    {
        SCOPED_TRACE(clamped ? "clamped" : "not clamped");
        // Has to be in place before the query runs, as the capability query is where the option
        // takes effect.
        CommandLineScope option(clamped ? "-force-clamped" : nullptr);
        FakeGL fake;
        Script(fake, "Renderer", "OpenGL ES 2.0", extensions);
        // A real limit of 16 is offered, so the clamped result of 1 cannot come from a missing
        // answer.
        fake.integers[GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT] = 16;
        CapsResult r;
        RunQuery(fake, 1, r);
        EXPECT_EQ(clamped, r.gles.clamped);
        for (int format : {10, 11, 12, 30, 31, 32, 33, 35, 36, 48, 59})
            EXPECT_EQ(!clamped, r.caps.supportsTextureFormat[format]) << format;
        // ETC1 goes with clamping as ES 2.0 has no ETC2.
        EXPECT_EQ(!clamped, r.caps.supportsTextureFormat[34]);
        // Off in both passes: the extension list offers nothing for this format at level 1.
        EXPECT_FALSE(r.caps.supportsTextureFormat[41]);
        // Clamping lowers non-power-of-two support from 2 to 1; it does not remove it.
        EXPECT_EQ(clamped ? 1 : 2, r.caps.npotTextures);
        EXPECT_EQ(clamped ? 1 : 16, r.caps.maxAnisoLevel);
        EXPECT_EQ(!clamped, r.gles.hasProgramBinary);
        // These two rules ignore clamping.
        EXPECT_TRUE(r.gles.hasMRT);
        EXPECT_TRUE(r.gles.hasVertexArrayObject);
    }
}

TEST(CapsGLES, ProgramBinaryNeedsBothExtensionsOnES2AndNoImmersionOrVivante)
{
    struct Row
    {
        const char* renderer;
        int level;
        std::vector<std::string> extensions;
        int formats;
        bool binary;
    };
    // At level 1 both extensions and at least one binary format are required. Level 13 needs no
    // extension but still a format, and level 7 stays off even with the ARB extension and a
    // format. The last two rows meet the conditions of their level otherwise and are refused for
    // the renderer name.
    const Row rows[] = {
        {"Renderer", 1, {"GL_OES_get_program_binary", "GL_ARB_get_program_binary"}, 1, true},
        {"Renderer", 1, {"GL_OES_get_program_binary"}, 1, false},
        {"Renderer", 1, {"GL_OES_get_program_binary", "GL_ARB_get_program_binary"}, 0, false},
        {"Renderer", 13, {}, 1, true},
        {"Renderer", 13, {}, 0, false},
        {"Renderer", 7, {"GL_ARB_get_program_binary"}, 1, false},
        {"Immersion Vibe", 13, {}, 1, false},
        {"Vivante GC", 2, {}, 1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.renderer) + " level " + std::to_string(row.level));
        FakeGL fake;
        Script(fake, row.renderer, "OpenGL ES 2.0", row.extensions);
        // Replaces the baseline of 1 set by Script, so it must come after it.
        fake.integers[GL_NUM_PROGRAM_BINARY_FORMATS] = row.formats;
        CapsResult r;
        RunQuery(fake, row.level, r);
        EXPECT_EQ(row.binary, r.gles.hasProgramBinary);
    }
}

TEST(CapsGLES, LimitsAreClampedAndTransformFeedbackFollowsTheLevel)
{
    struct Row
    {
        int level;
        GLint units, attribs, colorAttachments, feedback;
        int expectUnits, expectAttribs, expectTargets, expectFeedback;
    };
    // The first row goes over each cap: 96 units become 32, 16 attributes 11, 16 attachments 8 and
    // 8 feedback buffers 4. The second stays below them and keeps its values, except that 0
    // attachments still give one target. Levels 7 and 2 report a single feedback buffer though the
    // driver offers 4, and level 1 has one target and no feedback whatever the driver says.
    const Row rows[] = {
        {13, 96, 16, 16, 8, 32, 11, 8, 4}, {13, 8, 4, 0, 2, 8, 4, 1, 2},    {7, 16, 16, 4, 4, 16, 11, 4, 1},
        {2, 16, 16, 4, 4, 16, 11, 4, 1},   {1, 16, 16, 4, 4, 16, 11, 1, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.level);
        FakeGL fake;
        Script(fake, "Renderer", "OpenGL ES 2.0", {});
        fake.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = row.units;
        fake.integers[GL_MAX_VERTEX_ATTRIBS] = row.attribs;
        fake.integers[GL_MAX_COLOR_ATTACHMENTS] = row.colorAttachments;
        fake.integers[GL_MAX_TRANSFORM_FEEDBACK_BUFFERS] = row.feedback;
        CapsResult r;
        RunQuery(fake, row.level, r);
        EXPECT_EQ(row.expectUnits, r.caps.maxTexUnits);
        EXPECT_EQ(row.expectAttribs, r.gles.attributeCount);
        EXPECT_EQ(row.expectTargets, r.caps.maxMRTs);
        EXPECT_EQ(row.expectFeedback, r.gles.transformFeedbackCount);
    }
}

TEST(CapsGLES, ScreenSpaceShadowCollectionOnlyAtDesktopLevels)
{
    // Without it a directional light is held to one cascade.
    const struct
    {
        int level;
        bool collects;
    } rows[] = {{1, false}, {2, false}, {4, false}, {6, true}, {13, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.level);
        FakeGL fake;
        // Each level gets the same extensions, so the level alone decides the result.
        Script(fake, "Renderer", "OpenGL ES 2.0", {"GL_OES_texture_npot", "GL_OES_depth_texture"});
        CapsResult r;
        RunQuery(fake, row.level, r);
        EXPECT_EQ(row.collects, r.caps.hasScreenSpaceShadowCollection);
    }
}

TEST(CapsGLES, RendererNamesKeepTheirTrailingBlanks)
{
    struct Row
    {
        int level;
        std::vector<std::string> extensions;
        std::vector<std::string> names;
    };
    // Names are expected in this order: core first, then ES 2, then ES 3. A desktop level adds an
    // ES name for each compatibility extension it finds, so level 6 without the ES2 one skips
    // "gles ". ES levels give one name from the level alone.
    const Row rows[] = {
        {13, {"GL_ARB_ES2_compatibility", "GL_ARB_ES3_compatibility"}, {"glcore ", "gles ", "gles3 "}},
        {6, {"GL_ARB_ES3_compatibility"}, {"glcore ", "gles3 "}},
        {1, {}, {"gles "}},
        {3, {}, {"gles3 "}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.level);
        FakeGL fake;
        Script(fake, "Renderer", "OpenGL ES 2.0", row.extensions);
        CapsResult r;
        RunQuery(fake, row.level, r);
        // Copied into strings to compare contents, trailing blank included, and not pointers.
        std::vector<std::string> names;
        for (int i = 0; i < r.caps.gl.shaderRendererNameCount; ++i)
            names.emplace_back(r.caps.gl.shaderRendererNames[i]);
        EXPECT_EQ(row.names, names);
    }
}

TEST(CapsGLES, RenderTextureProbeCountsOnlyCompleteFramebuffers)
{
    for (GLenum status : {GLenum(GL_FRAMEBUFFER_COMPLETE), GLenum(GL_FRAMEBUFFER_UNSUPPORTED)})
    {
        SCOPED_TRACE(status);
        FakeGL fake;
        Script(fake, "Renderer", "4.5", {});
        // One status answers for all framebuffers, so either each probe succeeds or each one
        // fails.
        fake.framebufferStatus = status;
        CapsResult r;
        RunQuery(fake, 13, r);
        const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
        // Format 0 is reported as supported even when no framebuffer is complete.
        EXPECT_TRUE(r.caps.supportsRenderTextureFormat[0]);
        for (int format : {2, 4, 8, 11, 17})
            EXPECT_EQ(complete, r.caps.supportsRenderTextureFormat[format]) << format;
        // Each probe deletes what it made.
        EXPECT_EQ(0u, fake.LiveNames("Framebuffers"));
        EXPECT_EQ(0u, fake.LiveNames("Textures"));
        // Shows that probes really ran; without it the two checks for leftover names would pass on
        // a query that created nothing.
        EXPECT_GT(fake.CountOf("glFramebufferTexture2D"), 0u);
        // Probe textures are 16 by 16. The loop checks the calls that were made and does not
        // demand any.
        for (const std::string& call : fake.CallsOf("glTexStorage2D"))
            EXPECT_NE(std::string::npos, call.find(", 16, 16)")) << call;
    }
}

TEST(CapsGLES, IntelAndAMDQuirks)
{
    struct Row
    {
        const char* renderer;
        int level;
        int major, minor;
        std::vector<std::string> extensions;
        bool drawBufferNone, colorRead, textureStorage, etc2, sRGBWriteControl, msaa;
    };
    // Read the rows against the first. At level 13, Intel and AMD need the draw buffer set to none
    // even with ES2 compatibility, and other renderers only without it. Intel alone loses the
    // colour read there, and AMD alone loses format 41. Texture storage is present at 4.5 and
    // absent at 3.3. The two level 1 rows differ only in renderer: Intel gains sRGB write control
    // and loses multisampling.
    const Row rows[] = {
        {"Renderer", 13, 4, 5, {"GL_ARB_ES2_compatibility"}, false, true, true, true, true, true},
        {"Renderer", 13, 4, 5, {}, true, true, true, true, true, true},
        {"Intel HD", 13, 4, 5, {"GL_ARB_ES2_compatibility"}, true, false, true, true, true, true},
        {"AMD Radeon", 13, 4, 5, {"GL_ARB_ES2_compatibility"}, true, true, true, false, true, true},
        {"AMD Radeon", 13, 3, 3, {}, true, true, false, false, true, true},
        {"Intel HD", 1, 2, 0, {"GL_ARB_framebuffer_object"}, false, true, false, false, true, false},
        {"Renderer", 1, 2, 0, {"GL_ARB_framebuffer_object"}, false, true, false, false, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.renderer) + " level " + std::to_string(row.level) + " " + std::to_string(row.major) + "." +
                     std::to_string(row.minor));
        FakeGL fake;
        Script(fake, row.renderer, "OpenGL ES 2.0", row.extensions);
        // Replaces the 3.0 of the baseline, because the texture storage result depends on the
        // context version and not on the level alone.
        fake.integers[GL_MAJOR_VERSION] = row.major;
        fake.integers[GL_MINOR_VERSION] = row.minor;
        CapsResult r;
        RunQuery(fake, row.level, r);
        EXPECT_EQ(row.drawBufferNone, r.gles.requiresDrawBufferNone);
        EXPECT_EQ(row.colorRead, r.gles.hasImplementationColorRead);
        EXPECT_EQ(row.textureStorage, r.gles.hasTextureStorage);
        EXPECT_EQ(row.etc2, r.caps.supportsTextureFormat[41]);
        EXPECT_EQ(row.sRGBWriteControl, r.gles.hasSRGBWriteControl);
        EXPECT_EQ(row.msaa, r.gles.hasMultisample);
    }
}

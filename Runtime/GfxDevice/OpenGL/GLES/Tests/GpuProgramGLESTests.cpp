// GLSL programs on the recording GL: attribute binding, creation and its
// failures, and the program-binary cache files, with the user's cache folder
// ($XDG_CACHE_HOME, HOME) in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GpuProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramCacheGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/NamedPipeWatchdog.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TemporaryHome.h"

namespace
{
// A file that is missing or can't be opened gives an empty string, the same as an empty file.
// Callers therefore compare the result with known, non-empty bytes.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates and writes through the existing name, so the tests can damage a cache file in place.
// The stream's destructor flushes it before the function returns, so the next read sees the bytes.
void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Exactly two stages and one attribute. The tests rely on this: a full build shows two
// glCompileShader calls, and in_POSITION0 lands at location 0, which feeds the vertex channel.
const char kSimpleProgram[] = "#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                              "#ifdef FRAGMENT\n#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n";

// Each test gets a fresh recording GL, an empty temporary folder and a cache home inside it. The
// fixture doesn't start the binary cache: a test that wants one calls InitShaderBinaryCache and
// sets programCaps.hasProgramBinary before it makes a program.
class GpuProgramGLES_Fake : public FakeApiGLESTest
{
protected:
    void SetUp() override
    {
        Start();
        // Remembers whether the file system was absent, so that TearDown destroys only one that
        // this fixture made and leaves another owner's in place.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        // Set only once the folder is known to be valid, and before a test can call
        // InitShaderBinaryCache, which picks its folder from this variable.
        m_CacheHome = std::make_unique<ScopedEnvironmentVariable>("XDG_CACHE_HOME", m_Folder.Path().c_str());
    }
    void TearDown() override
    {
        // Puts the environment back while m_Folder still exists; the folder is a member and goes
        // only with the fixture itself.
        m_CacheHome.reset();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // All the work happens in the constructor: compile or cache load, link and reflection. Changes
    // to programCaps or to the fake's planted answers must come before this call, and failure
    // shows in IsSupported, not in the returned pointer.
    std::unique_ptr<GpuProgramGLES> Make(const char* text, CreateGpuProgramOutput& output, const char* name = "Test/Shader")
    {
        return std::make_unique<GpuProgramGLES>(api, programCaps, text, output, name);
    }

    // The one cache file of kSimpleProgram.
    std::string CacheFileOfSimpleProgram() const
    {
        // Follows the same route as the cache, splitting the text into stages and hashing them.
        // InitShaderBinaryCache must have succeeded first, since the path is empty otherwise. That
        // path ends in a slash, so the name is simply appended.
        VelkaStr stages[kGlslStageCount];
        SplitGlslStagesGLES(kSimpleProgram, stages);
        char name[33];
        ComputeProgramCacheName(stages, name);
        return std::string(GetShaderCachePath().c_str()) + name;
    }

    // The cache folder InitShaderBinaryCache makes under the temporary cache home.
    std::string CacheFolder() const { return m_Folder.PathOf("Velka/ShaderCache"); }

    GlslProgramCapsGLES programCaps;
    TemporaryFolder m_Folder{"velka-glsl-cache"};
    std::unique_ptr<ScopedEnvironmentVariable> m_CacheHome;
    bool m_CreatedFileSystem = false;
};
} // namespace

TEST(ProgramCacheName, DigestOfTheFiveTexts)
{
    const VelkaStr ab[5] = {"a", "b", "", "", ""};
    // 32 hexadecimal digits and the terminating zero.
    char name[33];
    ComputeProgramCacheName(ab, name);
    EXPECT_STREQ(name, "187ef4436122d1cc2f40dc2b92f0eba0");

    // No separators: moving a character between stages keeps the name; changing one does not.
    const VelkaStr moved[5] = {"", "ab", "", "", ""};
    char same[33];
    ComputeProgramCacheName(moved, same);
    EXPECT_STREQ(same, name);
    for (int stage = 0; stage < 5; ++stage)
    {
        // Rebuilt on each pass so that only one stage differs from the original. Stage 0 gives
        // "axb" when the texts are run together, and stages 1 to 4 all give "abx"; neither equals
        // "ab".
        VelkaStr changed[5] = {"a", "b", "", "", ""};
        changed[stage] += "x";
        char other[33];
        ComputeProgramCacheName(changed, other);
        EXPECT_STRNE(other, name) << stage;
    }
}

TEST_F(GpuProgramGLES_Fake, AttributeLocationsFollowTheNamesUsed)
{
    // One shader text with the device limit it meets and what must come of it: the GL calls, the
    // channel map and the logged errors. When ok is false the targets aren't looked at.
    struct Case
    {
        const char* what;
        const char* text;
        int maxVertexAttribs;
        bool ok;
        // Kept in call order. A failing case can still list binds, namely those made before the
        // attribute that didn't fit.
        std::vector<std::string> binds; // glBindAttribLocation(7, ...) argument tails
        // Targets aren't locations: in these cases locations 0 to 2 keep their number, and those
        // from 3 up are one higher, so the first uv at location 3 feeds target 4 and a tangent at
        // 5 feeds target 6.
        std::vector<std::pair<int, ShaderChannel>> targets;
        std::vector<std::string> errors;
    };
    const std::string tooMany = "Shader uses too many vertex attributes for this platform";
    // A tangent counts only when its name occurs twice, as a declaration and a use. It takes
    // location 5 if free, else the next free one: with uv 2 and 3 at 5 and 6 it moves to 7. That
    // fits a device with 8 attributes (0 to 7) but not one with 7, and there the two uv binds have
    // already been made.
    const Case cases[] = {
        {"cross-compiled position and first uv",
         "in vec4 in_POSITION0; in vec4 in_TEXCOORD0;",
         11,
         true,
         {"0, \"in_POSITION0\"", "3, \"in_TEXCOORD0\""},
         {{0, kShaderChannelVertex}, {4, kShaderChannelTexCoord0}},
         {}},
        {"legacy colour and normal",
         "attribute vec4 _glesColor; attribute vec3 _glesNormal;",
         11,
         true,
         {"1, \"_glesColor\"", "2, \"_glesNormal\""},
         {{1, kShaderChannelColor}, {2, kShaderChannelNormal}},
         {}},
        {"tangent used twice after position and uv",
         "in vec4 in_POSITION0; in vec4 in_TEXCOORD0; in vec4 in_TANGENT0; x = in_TANGENT0;",
         11,
         true,
         {"0, \"in_POSITION0\"", "3, \"in_TEXCOORD0\"", "5, \"in_TANGENT0\""},
         {{0, kShaderChannelVertex}, {4, kShaderChannelTexCoord0}, {6, kShaderChannelTangent}},
         {}},
        {"legacy tangent name",
         "attribute vec4 _glesTANGENT; t = _glesTANGENT;",
         11,
         true,
         {"5, \"_glesTANGENT\""},
         {{6, kShaderChannelTangent}},
         {}},
        {"tangent named once binds nothing",
         "in vec4 in_POSITION0; in vec4 in_TANGENT0;",
         11,
         true,
         {"0, \"in_POSITION0\""},
         {{0, kShaderChannelVertex}},
         {}},
        {"uv 4 to 7 bind a location but no channel", "in vec4 in_TEXCOORD4;", 11, true, {"7, \"in_TEXCOORD4\""}, {}, {}},
        {"tessellation position used twice",
         "in vec4 in_INTERNALTESSPOS0; p = in_INTERNALTESSPOS0;",
         11,
         true,
         {"0, \"in_INTERNALTESSPOS0\""},
         {{0, kShaderChannelVertex}},
         {}},
        {"location past the device's attributes", "attribute vec4 _glesMultiTexCoord5;", 8, false, {}, {}, {tooMany}},
        {"tangent pushed past the device's attributes",
         "attribute vec4 _glesMultiTexCoord2; attribute vec4 _glesMultiTexCoord3; attribute vec4 _glesTANGENT; t = _glesTANGENT;",
         7,
         false,
         {"5, \"_glesMultiTexCoord2\"", "6, \"_glesMultiTexCoord3\""},
         {},
         {tooMany}},
        {"tangent at the last attribute fits",
         "attribute vec4 _glesMultiTexCoord2; attribute vec4 _glesMultiTexCoord3; attribute vec4 _glesTANGENT; t = _glesTANGENT;",
         8,
         true,
         {"5, \"_glesMultiTexCoord2\"", "6, \"_glesMultiTexCoord3\"", "7, \"_glesTANGENT\""},
         {{6, kShaderChannelTexCoord2}, {7, kShaderChannelTexCoord3}, {8, kShaderChannelTangent}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A local set of caps, so the small attribute limits of some cases never reach the
        // fixture's programCaps.
        GlslProgramCapsGLES attributeCaps;
        attributeCaps.maxVertexAttribs = c.maxVertexAttribs;
        // Starts empty for each case; otherwise channels of the previous text would stay in
        // targetMap and break the exact comparison below.
        ChannelAssigns channels;
        fake.ClearCalls();
        LogCapture log;
        // No program is created here: 7 is just the name handed to the recorded
        // glBindAttribLocation calls.
        EXPECT_EQ(BindVertexAttributeLocations(api, attributeCaps, c.text, channels, 7), c.ok);
        std::vector<std::string> binds;
        // Cuts 24 characters of prefix and the closing bracket, 25 in all, so
        // glBindAttribLocation(7, 0, "in_POSITION0") leaves 0, "in_POSITION0". The 25 has to
        // change with the prefix.
        for (const std::string& call : fake.CallsOf("glBindAttribLocation"))
            binds.push_back(call.substr(std::string("glBindAttribLocation(7, ").size(), call.size() - 25));
        EXPECT_EQ(binds, c.binds);
        EXPECT_EQ(log.Messages(LogType_Error), c.errors);
        if (!c.ok)
            continue;
        // One bit for each expected target: targets 0 and 4 make 0x11. Comparing the whole map
        // also catches a channel that was assigned but not expected, as for uv 4, where the map
        // must stay 0.
        uint32_t expectedMap = 0;
        for (const auto& [target, channel] : c.targets)
        {
            EXPECT_EQ(channels.GetSourceForTarget(target), channel) << target;
            expectedMap |= 1u << target;
        }
        EXPECT_EQ(channels.targetMap, expectedMap);
    }
}

// The blocks run in order on one fake and one programCaps, so recorded calls and planted uniforms
// carry over from block to block. Keep the ClearCalls and the caps reset when moving or adding a
// block.
TEST_F(GpuProgramGLES_Fake, CreationAndItsFailures)
{
    {
        CreateGpuProgramOutput output;
        auto program = Make(kSimpleProgram, output);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_EQ(program->m_ImplementationID, 6);
        EXPECT_NE(program->GetProgram(), 0u);
        ASSERT_NE(output.GetChannelAssigns(), nullptr);
        EXPECT_EQ(output.GetChannelAssigns()->GetSourceForTarget(0), kShaderChannelVertex);
        EXPECT_FALSE(program->HasGeometry());
        // Read before the reset, because the program object is gone when the delete call is
        // checked.
        const GLuint name = program->GetProgram();
        // Drops the calls made during creation, so the deletes counted below belong to the
        // destructor. It also clears the first link, which lets the next block expect no
        // glLinkProgram at all.
        fake.ClearCalls();
        program.reset();
        EXPECT_EQ(fake.CountOf("glDeleteShader"), 2u);
        EXPECT_EQ(fake.CallsOf("glDeleteProgram"), std::vector<std::string>{"glDeleteProgram(" + std::to_string(name) + ")"});
    }
    {
        // The fragment shader's compile fails (shader names count from 1 on this fresh GL).
        const GLuint fragmentName = fake.nextName + 1;
        // Planted before Make, since the constructor compiles at once.
        fake.shaders[fragmentName].compileStatus = 0;
        fake.shaders[fragmentName].log = "0:1: error";
        CreateGpuProgramOutput output;
        ConsoleCapture console;
        auto program = Make(kSimpleProgram, output);
        const std::string text = console.Finish();
        EXPECT_FALSE(program->IsSupported());
        EXPECT_NE(text.find("Note: Creation of internal variant of shader 'Test/Shader' failed.\n"), std::string::npos) << text;
        // A failed compile stops the creation before the link.
        EXPECT_EQ(fake.CountOf("glLinkProgram"), 0u);
    }
    {
        // With this cap off, a vertex stage that samples a texture is refused with a logged error.
        // The null name passed here also covers the fallback '<unknown>' in the console note.
        programCaps.hasVertexTextures = false;
        CreateGpuProgramOutput output;
        LogCapture log;
        ConsoleCapture console;
        auto program = Make("#ifdef VERTEX\nvoid main() { gl_Position = texture2D(t, vec2(0.0)); }\n#endif\n"
                            "#ifdef FRAGMENT\nvoid main() {}\n#endif\n",
                            output, nullptr);
        const std::string text = console.Finish();
        EXPECT_FALSE(program->IsSupported());
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"GLES20: vprog textures are used, but not supported."});
        EXPECT_NE(text.find("Note: Creation of internal variant of shader '<unknown>' failed.\n"), std::string::npos) << text;
        // The next block shares programCaps and must not fail for this reason.
        programCaps.hasVertexTextures = true;
    }
    {
        // 33 reflected samplers on 32 units.
        programCaps.textureUnitCount = 32;
        // Locations and units run from 0 to 32, so the last sampler needs a 33rd unit, one more
        // than the 32 on offer.
        for (int i = 0; i < 33; ++i)
        {
            fake.activeUniforms.push_back({"_Tex" + std::to_string(i), 1, GL_SAMPLER_2D});
            fake.uniformLocations["_Tex" + std::to_string(i)] = i;
        }
        CreateGpuProgramOutput output;
        ConsoleCapture console;
        auto program = Make(kSimpleProgram, output);
        const std::string text = console.Finish();
        EXPECT_FALSE(program->IsSupported());
        EXPECT_NE(text.find("Warning: Shader 'Test/Shader' exceeds the number of texture image units, marking as unsupported.\n"),
                  std::string::npos)
            << text;
        // The parameters are still filled in full for a program marked unsupported, including the
        // sampler whose unit 32 is out of range.
        EXPECT_EQ(output.GetParams()->GetTextures().size(), 33u);
        EXPECT_EQ(output.GetParams()->GetTextures()[32].unit, 32);

        // 32 fit.
        fake.activeUniforms.pop_back();
        // With _Tex32 gone, units 0 to 31 are used, which is exactly the limit. A fresh output
        // keeps the 33 textures of the failed program out of this one.
        CreateGpuProgramOutput fits;
        ConsoleCapture quiet;
        auto fitting = Make(kSimpleProgram, fits);
        EXPECT_EQ(quiet.Finish().find("exceeds"), std::string::npos);
        EXPECT_TRUE(fitting->IsSupported());
    }
}

// The primitive comes from what GL reports for the linked program, not from the layout line: the
// text says triangles in every case, and only the fake's GL_GEOMETRY_INPUT_TYPE changes.
TEST_F(GpuProgramGLES_Fake, GeometryInputTypes)
{
    const char* text = "#ifdef VERTEX\nv\n#endif\n#ifdef FRAGMENT\nf\n#endif\n#ifdef GEOMETRY\nlayout(triangles) in;\n#endif\n";
    struct Case
    {
        GLint input;
        bool ok;
        GfxPrimitiveType primitive;
    };
    // In the last row the primitive is only a filler, as it isn't compared when ok is false.
    const Case cases[] = {{GL_POINTS, true, kPrimitivePoints},
                          {GL_LINES, true, kPrimitiveLines},
                          {GL_LINE_STRIP, true, kPrimitiveLineStrip},
                          {GL_TRIANGLES, true, kPrimitiveTriangles},
                          {GL_TRIANGLE_STRIP, true, kPrimitiveTriangleStrip},
                          {GL_LINE_LOOP, false, kPrimitiveTriangles}};
    for (const Case& c : cases)
    {
        fake.programIntegers[GL_GEOMETRY_INPUT_TYPE] = c.input;
        CreateGpuProgramOutput output;
        LogCapture log;
        ConsoleCapture console;
        auto program = Make(text, output);
        // The text is dropped; the capture only keeps the note about a failed creation out of the
        // test output.
        console.Finish();
        EXPECT_EQ(program->IsSupported(), c.ok) << c.input;
        // Holds for the refused input type too: having a geometry stage doesn't depend on the
        // program being supported.
        EXPECT_TRUE(program->HasGeometry());
        if (c.ok)
            EXPECT_EQ(program->GetGeometryInputPrimitive(), c.primitive);
        else
            EXPECT_EQ(log.Messages(LogType_Error),
                      std::vector<std::string>{"GLSL shader program has a geometry shader with unsupported primitive input type"});
    }
}

// Runs through store, load and repair on one file. Each step needs the file that the step before
// it left behind.
TEST_F(GpuProgramGLES_Fake, BinaryCacheStoresLoadsAndReplacesBadFiles)
{
    ASSERT_TRUE(InitShaderBinaryCache());
    const std::string folder = GetShaderCachePath().c_str();
    EXPECT_EQ(folder, CacheFolder() + "/");
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Needed as well as the folder: both must be there before a program is stored or looked up.
    programCaps.hasProgramBinary = true;
    const std::string file = CacheFileOfSimpleProgram();

    // The fake's binary holds the name of the program it was taken from, so this number tells
    // which creation wrote the file.
    GLuint linked = 0;
    {
        CreateGpuProgramOutput output;
        auto program = Make(kSimpleProgram, output);
        ASSERT_TRUE(program->IsSupported());
        EXPECT_FALSE(program->LoadedFromCache());
        linked = program->GetProgram();
    }
    const std::string stored = ReadWholeFile(file);
    // The file is a four-byte format, lowest byte first, followed directly by the driver's binary.
    // The explicit length 4 matters, because the zero bytes would otherwise end the literal early.
    EXPECT_EQ(stored, std::string("\x5F\x87\x00\x00", 4) + "binary of " + std::to_string(linked));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left beside it";

    {
        // From here the counts cover the second creation alone: no compile and one
        // glProgramBinary.
        fake.ClearCalls();
        CreateGpuProgramOutput output;
        auto program = Make(kSimpleProgram, output);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_TRUE(program->LoadedFromCache());
        EXPECT_EQ(fake.CountOf("glCompileShader"), 0u);
        EXPECT_EQ(fake.CountOf("glProgramBinary"), 1u);
        // The channel assignments aren't in the file, so a program loaded from the cache must
        // still work them out from the text.
        EXPECT_EQ(output.GetChannelAssigns()->GetSourceForTarget(0), kShaderChannelVertex);
    }

    // Misses: compiled again, and the file replaced by a good one.
    std::string flipped = stored;
    // Byte 6 is the third byte after the format, so the 'n' of "binary" becomes 'N'. The format
    // stays intact and the damage is in the binary itself.
    flipped[6] ^= 0x20;
    // A file shorter than the four-byte format, a full-length file with a damaged binary, and an
    // empty file.
    const std::string misses[] = {std::string("\x5F\x87\x00", 3), flipped, std::string()};
    for (const std::string& bad : misses)
    {
        WriteWholeFile(file, bad);
        fake.ClearCalls();
        CreateGpuProgramOutput output;
        auto program = Make(kSimpleProgram, output);
        EXPECT_TRUE(program->IsSupported()) << bad.size();
        EXPECT_FALSE(program->LoadedFromCache());
        EXPECT_EQ(fake.CountOf("glCompileShader"), 2u);
        const std::string replaced = ReadWholeFile(file);
        // The expected text uses the name of the program just made, which shows that this creation
        // rewrote the file.
        EXPECT_EQ(replaced, std::string("\x5F\x87\x00\x00", 4) + "binary of " + std::to_string(program->GetProgram()));
    }
}

// The cache lives under the user's cache folder, never under the shared
// temporary folder, whatever TMPDIR says.
TEST_F(GpuProgramGLES_Fake, CacheFolderIsUnderTheUsersCacheFolder)
{
    const std::string home = m_Folder.PathOf("home");
    const std::string temporary = m_Folder.PathOf("tmp");
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
    // Points at an empty folder that is checked again at the end, so anything written by way of
    // TMPDIR would be seen.
    ScopedEnvironmentVariable tmpdir("TMPDIR", temporary.c_str());
    const struct
    {
        const char* what;
        const char* cacheHome; // null: unset
        const char* home;
        std::string expected; // empty: no cache
    } cases[] = {
        {"XDG_CACHE_HOME", m_Folder.Path().c_str(), home.c_str(), CacheFolder() + "/"},
        {"HOME without XDG_CACHE_HOME", nullptr, home.c_str(), home + "/.cache/Velka/ShaderCache/"},
        {"a relative XDG_CACHE_HOME is not used", "relative", home.c_str(), home + "/.cache/Velka/ShaderCache/"},
        {"neither", nullptr, nullptr, ""},
    };
    // InitShaderBinaryCache runs again for each case and must replace the earlier result. The last
    // case relies on this: with neither variable set, the path and folder of the case before must
    // be gone, not kept.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Overrides the fixture's value for this pass only; both variables are restored when the
        // pass ends.
        ScopedEnvironmentVariable cacheHome("XDG_CACHE_HOME", c.cacheHome);
        ScopedEnvironmentVariable homeVariable("HOME", c.home);
        EXPECT_EQ(InitShaderBinaryCache(), !c.expected.empty());
        EXPECT_EQ(GetShaderCachePath().c_str(), c.expected);
        EXPECT_EQ(GetShaderCacheFolder() >= 0, !c.expected.empty());
        if (c.expected.empty())
            continue;
        struct stat info;
        ASSERT_EQ(stat(c.expected.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
    struct stat info;
    // The home folder was made empty, so .cache can only come from InitShaderBinaryCache, and it
    // gets the same private mode as the folders below it.
    ASSERT_EQ(stat((home + "/.cache").c_str(), &info), 0) << "a missing cache folder is made";
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(GpuProgramGLES_Fake, CacheFolderIsPrivateToTheUser)
{
    const std::string folder = CacheFolder();
    const std::string parent = m_Folder.PathOf("Velka");
    // An open folder of this user is closed to others.
    ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask; chmod makes the folder really open, so that the 0700
    // found later is the work of InitShaderBinaryCache.
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_TRUE(InitShaderBinaryCache());
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link planted in its place or in its parent's, and (as root) a folder
    // of another user, are refused.
    const std::string elsewhere = m_Folder.PathOf("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // Gives the link in the parent's place a real ShaderCache folder behind it. Without it that
    // case could fail merely because the folder is missing, and would prove nothing about links.
    ASSERT_EQ(mkdir((elsewhere + "/ShaderCache").c_str(), 0700), 0);
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    const struct
    {
        const char* what;
        std::string link;
    } links[] = {{"the cache folder", folder}, {"its parent", parent}};
    for (const auto& c : links)
    {
        SCOPED_TRACE(c.what);
        // Removes a link or folder at that name without following links, so elsewhere keeps its
        // contents.
        std::filesystem::remove_all(c.link);
        ASSERT_EQ(symlink(elsewhere.c_str(), c.link.c_str()), 0);
        LogCapture log;
        EXPECT_FALSE(InitShaderBinaryCache());
        // The successful start above had set a path and a folder; a refused one must clear both,
        // not go on with the old ones.
        EXPECT_TRUE(GetShaderCachePath().empty());
        EXPECT_EQ(GetShaderCacheFolder(), -1);
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
        ASSERT_EQ(unlink(c.link.c_str()), 0);
        // After the first case the parent still exists, hence EEXIST. After the second it was the
        // link just removed, and it must be a real folder again for the mkdir in the root-only
        // part.
        ASSERT_TRUE(mkdir(parent.c_str(), 0700) == 0 || errno == EEXIST);
    }
    // Only root may give a folder to another user, so this part is skipped for everyone else.
    if (geteuid() == 0)
    {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        LogCapture log;
        EXPECT_FALSE(InitShaderBinaryCache());
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    }

    // Without a folder nothing is cached and programs still compile.
    programCaps.hasProgramBinary = true;
    CreateGpuProgramOutput output;
    auto program = Make(kSimpleProgram, output);
    EXPECT_TRUE(program->IsSupported());
    // The cap is on, so the missing folder alone keeps the binary from being fetched. No program
    // was made earlier in this test, so the count covers its whole run.
    EXPECT_EQ(fake.CountOf("glGetProgramBinary"), 0u);
}

// The files are opened in the folder that was checked: a cache folder moved
// away and replaced by a link after the check still gets the binaries, and
// what the link names gets nothing.
TEST_F(GpuProgramGLES_Fake, CacheFilesStayInTheCheckedFolder)
{
    ASSERT_TRUE(InitShaderBinaryCache());
    programCaps.hasProgramBinary = true;
    const std::string moved = m_Folder.PathOf("Velka/Moved");
    const std::string elsewhere = m_Folder.PathOf("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
    // A rename keeps the folder itself, so the descriptor that InitShaderBinaryCache opened still
    // refers to it under its new name.
    ASSERT_EQ(rename(CacheFolder().c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), CacheFolder().c_str()), 0);
    // Only the last part is wanted: the full path now leads through the link to elsewhere.
    const std::string name = std::filesystem::path(CacheFileOfSimpleProgram()).filename().string();
    {
        CreateGpuProgramOutput output;
        auto program = Make(kSimpleProgram, output);
        ASSERT_TRUE(program->IsSupported());
    }
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(ReadWholeFile(moved + "/" + name).substr(0, 4), std::string("\x5F\x87\x00\x00", 4));
    CreateGpuProgramOutput output;
    auto program = Make(kSimpleProgram, output);
    // Reading goes through the checked folder too; looked up by path, the file would be missing
    // and the program compiled again.
    EXPECT_TRUE(program->LoadedFromCache());
}

// What stands in a cache file's place that is not a regular file is a miss
// at once: a named pipe without a writer is not waited on, a link is not
// followed (not even to a good binary). The program compiles, and a regular
// file replaces what was there without touching what a link named.
TEST_F(GpuProgramGLES_Fake, CacheFileThatIsNotARegularFileIsAMiss)
{
    ASSERT_TRUE(InitShaderBinaryCache());
    programCaps.hasProgramBinary = true;
    const std::string file = CacheFileOfSimpleProgram();
    {
        CreateGpuProgramOutput output;
        auto program = Make(kSimpleProgram, output);
        ASSERT_TRUE(program->IsSupported());
    }
    const std::string good = m_Folder.PathOf("good-binary");
    // Moves the valid file away, which both empties the cache slot and leaves a good binary for
    // the link case to point at.
    ASSERT_EQ(rename(file.c_str(), good.c_str()), 0);
    const std::string stored = ReadWholeFile(good);
    // There must be something after the four-byte format, or the link case could miss because of a
    // short file and not because it is a link.
    ASSERT_GT(stored.size(), 4u);
    const struct
    {
        const char* what;
        std::function<bool()> plant;
    } cases[] = {
        {"named pipe", [&] { return mkfifo(file.c_str(), 0600) == 0; }},
        {"link to a good binary", [&] { return symlink(good.c_str(), file.c_str()) == 0; }},
        {"folder", [&] { return mkdir(file.c_str(), 0700) == 0; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Clears what the previous pass left at that name. For a link only the link goes, not the
        // good binary.
        std::filesystem::remove_all(file);
        ASSERT_TRUE(c.plant());
        fake.ClearCalls();
        // Has to be running before the creation, because that is where opening a pipe without a
        // writer would wait.
        NamedPipeWatchdog watchdog(file);
        CreateGpuProgramOutput output;
        auto program = Make(kSimpleProgram, output);
        EXPECT_FALSE(watchdog.Finish()) << "the reader waited on the pipe";
        EXPECT_TRUE(program->IsSupported());
        EXPECT_FALSE(program->LoadedFromCache());
        EXPECT_EQ(fake.CountOf("glCompileShader"), 2u);
        // Nothing was even offered to GL, so the miss is decided by the kind of file and not by a
        // rejected binary.
        EXPECT_EQ(fake.CountOf("glProgramBinary"), 0u);
    }
    EXPECT_EQ(ReadWholeFile(good), stored) << "what the link named is untouched";
}

TEST_F(GpuProgramGLES_Fake, CacheFilesAreReplacedNotRewrittenInPlace)
{
    const int folder = open(m_Folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const std::string path = m_Folder.PathOf("entry");
    const std::string other = m_Folder.PathOf("other-link");
    WriteWholeFile(path, "old contents");
    // Two names for one file: writing in place would change both, while putting a new file at the
    // first name leaves the second with the old contents.
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    ASSERT_TRUE(WriteProgramCacheFile(folder, "entry", 0x11223344u, "bin", 3));
    // The format is stored lowest byte first, so 0x11223344 becomes 44 33 22 11, followed by the
    // three bytes of the binary.
    EXPECT_EQ(ReadWholeFile(path), std::string("\x44\x33\x22\x11", 4) + "bin");
    EXPECT_EQ(ReadWholeFile(other), "old contents") << "a rewrite in place would show through the other link";
    EXPECT_FALSE(WriteProgramCacheFile(folder, "missing/entry", 1, "x", 1));
    EXPECT_FALSE(WriteProgramCacheFile(-1, "entry", 1, "x", 1));
    // Just entry and other-link, counted after the two failed writes as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Folder.Path()), std::filesystem::directory_iterator()), 2)
        << "no temporary file is left beside it";

    std::vector<uint8_t> bytes;
    // Returns the whole file, here 7 bytes; ParseProgramCacheFile then splits it into the 4-byte
    // format and a binary of length 3.
    EXPECT_TRUE(ReadProgramCacheFile(folder, "entry", bytes));
    ProgramCacheEntryGLES entry;
    ASSERT_TRUE(ParseProgramCacheFile(bytes.data(), bytes.size(), entry));
    EXPECT_EQ(entry.format, 0x11223344u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.binary), entry.length), "bin");
    // Three bytes can't hold the format, so parsing must fail rather than read beyond the given
    // size.
    EXPECT_FALSE(ParseProgramCacheFile(bytes.data(), 3, entry));
    EXPECT_FALSE(ReadProgramCacheFile(folder, "absent", bytes));
    EXPECT_FALSE(ReadProgramCacheFile(-1, "entry", bytes));
    // The cache functions only borrow the descriptor: it served several calls above, and closing
    // it is left to the caller.
    close(folder);
}

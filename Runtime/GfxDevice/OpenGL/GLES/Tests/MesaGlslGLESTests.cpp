// GLSL programs on Mesa through EGL: the test texts link on ES and core
// contexts, and a linked program comes back from the program-binary cache
// in a fresh API object without compiling. EGL must start: these tests
// fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GpuProgramGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramCacheGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/GlslFixturesGLES.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TemporaryHome.h"

namespace
{
// A file that cannot be opened gives an empty string, not an error, so callers check the size or
// the content. Binary mode keeps the bytes unchanged.
std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds one master context at a time. Start and Stop can be paired several times within a test,
// and TearDown calls Stop once more, so Stop has to work when nothing is left to release.
class MesaGlslGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        setenv("LP_NUM_THREADS", "2", 1);
        ResetGLContextCreationForTests();
        WGLSetDriverLimitsForTests({});
        // The file system is process-wide, so the fixture creates one only if none exists and
        // remembers that, so TearDown destroys only its own.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        ASSERT_TRUE(m_Folder.IsValid());
        // Sends the shader cache to the test's temporary folder, so programs cached by earlier
        // runs cannot satisfy a lookup and the user's cache is left alone. It must be set before
        // InitShaderBinaryCache.
        m_CacheHome = std::make_unique<ScopedEnvironmentVariable>("XDG_CACHE_HOME", m_Folder.Path().c_str());
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at the folder check; m_Api and m_CacheHome are
        // then null and resetting them does nothing. The contexts go before WGL shuts down, and
        // the file system goes last.
        Stop();
        EXPECT_TRUE(WGLShutdown());
        m_CacheHome.reset();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
    }

    // A master context of the level, current, with a fresh API object on it.
    int Start(int level)
    {
        const int achieved = CreateMasterGraphicsContext(level);
        GraphicsContext* master = GetMasterGraphicsContext();
        if (achieved == 0 || master == nullptr || !wglMakeCurrent(master->hdc, master->hglrc))
            return 0;
        m_Api = std::make_unique<ApiGLES>();
        m_Api->Init(m_Caps, level);
        // Starting from a default value keeps capabilities of an earlier level from carrying over
        // when a test calls Start again. The queries below need the context that was made current
        // above.
        m_ProgramCaps = GlslProgramCapsGLES();
        m_ProgramCaps.level = level;
        m_ProgramCaps.hasGeometryShaders = level >= 3;
        m_ProgramCaps.hasTessellation = m_Caps.hasTessellation;
        // The attribute count is capped at 11: a driver that reports 16 gives 11, while one that
        // reports 8 keeps 8.
        m_ProgramCaps.maxVertexAttribs = std::min(m_Api->GetInteger(GL_MAX_VERTEX_ATTRIBS), 11);
        m_ProgramCaps.textureUnitCount = m_Caps.textureUnitCount;
        // A driver can support the program-binary calls and still offer no format. Nothing could
        // then be stored, so the format count decides.
        m_ProgramCaps.hasProgramBinary = m_Api->GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS) > 0;
        return achieved;
    }
    void Stop()
    {
        // The API object is released first, while its context is still current.
        m_Api.reset();
        wglMakeCurrent(nullptr, nullptr);
        DestroyMasterGraphicsContext();
        SetCurrentGraphicsContext(nullptr);
        ResetGLContextCreationForTests();
    }

    // Needs a successful Start, since it dereferences m_Api. Tests keep the program in a scope
    // that ends before Stop or TearDown, so it is destroyed while the API object and the context
    // still exist.
    std::unique_ptr<GpuProgramGLES> Make(const char* text, CreateGpuProgramOutput& output)
    {
        return std::make_unique<GpuProgramGLES>(*m_Api, m_ProgramCaps, text, output, "Mesa/Test");
    }

    GraphicsCapsGLES m_Caps;
    std::unique_ptr<ApiGLES> m_Api;
    GlslProgramCapsGLES m_ProgramCaps;
    TemporaryFolder m_Folder{"velka-glsl-mesa"};
    std::unique_ptr<ScopedEnvironmentVariable> m_CacheHome;
    bool m_CreatedFileSystem = false;
};

// Rebuilds the path of a text's cache file by splitting the text into stages and naming the file
// from them. No separator is added, so the cache path must already end in one. The name is read as
// a C string, so the buffer has room for 32 characters and the terminator.
std::string CacheFileOf(const char* text)
{
    VelkaStr stages[kGlslStageCount];
    SplitGlslStagesGLES(text, stages);
    char name[33];
    ComputeProgramCacheName(stages, name);
    return std::string(GetShaderCachePath().c_str()) + name;
}
} // namespace

TEST_F(MesaGlslGLES, TestTextsLinkOnTheirContexts)
{
    for (const GlslFixtureGLES& fixture : kGlslFixturesGLES)
    {
        if (!fixture.linksOnMesa)
            continue;
        SCOPED_TRACE(fixture.name);
        ASSERT_EQ(Start(fixture.level), fixture.level) << "EGL with Mesa must start for these tests";
        {
            // The program and its output live in this block so that they are gone before Stop
            // destroys the context.
            CreateGpuProgramOutput output;
            ConsoleCapture console;
            auto program = Make(fixture.text, output);
            const std::string printed = console.Finish();
            EXPECT_TRUE(program->IsSupported()) << printed;
            EXPECT_NE(program->GetProgram(), 0u);
            ASSERT_NE(output.GetChannelAssigns(), nullptr);
            EXPECT_EQ(output.GetChannelAssigns()->GetSourceForTarget(0), kShaderChannelVertex);
        }
        Stop();
    }
}

TEST_F(MesaGlslGLES, LinkedProgramsReloadFromTheBinaryCache)
{
    // The entries are picked by position, so reordering kGlslFixturesGLES changes which contexts
    // this test covers.
    const GlslFixtureGLES* fixtures[] = {&kGlslFixturesGLES[1], &kGlslFixturesGLES[3]}; // ES 3.0 and core 3.3
    for (const GlslFixtureGLES* fixture : fixtures)
    {
        SCOPED_TRACE(fixture->name);
        ASSERT_EQ(Start(fixture->level), fixture->level) << "EGL with Mesa must start for these tests";
        ASSERT_TRUE(m_ProgramCaps.hasProgramBinary) << "Mesa offers program binaries";
        ASSERT_TRUE(InitShaderBinaryCache());
        const std::string file = CacheFileOf(fixture->text);
        // With no file present the first build has to compile. Removing a file that does not exist
        // is not an error.
        std::filesystem::remove(file);
        // Copied out of the first output, which dies with its block, to be compared with what the
        // cached program restores.
        ChannelAssigns compiledChannels;
        {
            CreateGpuProgramOutput output;
            auto program = Make(fixture->text, output);
            ASSERT_TRUE(program->IsSupported());
            EXPECT_FALSE(program->LoadedFromCache());
            compiledChannels = *output.GetChannelAssigns();
        }
        const std::string stored = ReadFileBytes(file);
        // Also catches a file that was never written, since that reads as an empty string.
        ASSERT_GT(stored.size(), 4u);
        // The length is passed explicitly because the header contains zero bytes; without it the
        // expected string would end after two characters.
        EXPECT_EQ(stored.substr(0, 4), std::string("\x5F\x87\x00\x00", 4));
        Stop();

        // A fresh context and API object: the binary links without a compile.
        ASSERT_EQ(Start(fixture->level), fixture->level);
        ASSERT_TRUE(InitShaderBinaryCache());
        {
            CreateGpuProgramOutput output;
            auto program = Make(fixture->text, output);
            EXPECT_TRUE(program->IsSupported());
            EXPECT_TRUE(program->LoadedFromCache());
            EXPECT_EQ(program->GetShader(1), 0u) << "no vertex shader compiled";
            // No vertex shader is compiled on this path, yet the channel assignments must equal
            // those of the compiled program.
            EXPECT_EQ(*output.GetChannelAssigns(), compiledChannels);
        }

        // A flipped byte inside the driver's binary is refused and the file replaced.
        std::string flipped = stored;
        // XOR with a non-zero value is certain to change the byte. The middle of the file lies
        // beyond the four header bytes for any file of eight bytes or more: with 1000 bytes it is
        // index 500. The header stays intact, so the refusal has to come from a later check.
        flipped[stored.size() / 2] ^= 0x5A;
        {
            // The block closes the stream, so the damaged bytes are on disk before the next
            // program looks for them.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << flipped;
        }
        {
            CreateGpuProgramOutput output;
            auto program = Make(fixture->text, output);
            // A refused binary must not make the program unusable: it is built from the text
            // instead, and so does not count as loaded from the cache.
            EXPECT_TRUE(program->IsSupported());
            EXPECT_FALSE(program->LoadedFromCache());
        }
        const std::string replaced = ReadFileBytes(file);
        // Compared with the damaged bytes and not with the first file, so the test does not
        // require two compiles to give identical binaries.
        EXPECT_NE(replaced, flipped);
        EXPECT_EQ(replaced.substr(0, 4), std::string("\x5F\x87\x00\x00", 4));
        Stop();
    }
}

TEST_F(MesaGlslGLES, ArrayUniformsAreEnteredPerElement)
{
    // Reflected parameters carry name indices, so the name table must exist before Make enters
    // names and before they are turned back into strings.
    Corvex::InitializePropertyNames();
    ASSERT_EQ(Start(7), 7) << "EGL with Mesa must start for these tests";
    // Indexing with the uniform pick keeps the linker from dropping elements, as it could with
    // constant indices. big has 120 elements to go past the limit of 99, while arr stays below it.
    const char* text = "#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                       "#ifdef FRAGMENT\n#version 330\nuniform float arr[4];\nuniform float big[120];\nuniform int pick;\n"
                       "out vec4 c;\nvoid main() { c = vec4(arr[pick] + big[pick]); }\n#endif\n";
    CreateGpuProgramOutput output;
    LogCapture log;
    auto program = Make(text, output);
    ASSERT_TRUE(program->IsSupported());
    // Exactly one error is expected, for big. The program is still supported, so the limit
    // shortens the list of elements but does not reject the shader.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"GLSL: array sizes larger than 99 not supported"});

    // The pointers refer to entries inside output, so the map is usable only while output lives
    // unchanged.
    std::map<std::string, const ValueParameter*> byName;
    for (const ValueParameter& v : output.GetParams()->GetValues())
    {
        Corvex::FastPropertyName name;
        name.index = v.name;
        byName[name.GetName()] = &v;
    }
    const GLuint linked = program->GetProgram();
    ASSERT_TRUE(byName.count("arr"));
    // The array as a whole is entered under its plain name with a column count of 0, which tells
    // it from its elements, which have 1.
    EXPECT_EQ(byName["arr"]->colCount, 0);
    EXPECT_EQ(byName["arr"]->index, m_Api->gl.glGetUniformLocation(linked, "arr"));
    for (int i = 0; i < 4; ++i)
    {
        // Elements are entered without brackets: arr[2] becomes "arr2", while GL is asked for the
        // location of "arr[2]".
        const std::string element = "arr" + std::to_string(i);
        ASSERT_TRUE(byName.count(element)) << element;
        EXPECT_EQ(byName[element]->colCount, 1);
        EXPECT_EQ(byName[element]->index, m_Api->gl.glGetUniformLocation(linked, ("arr[" + std::to_string(i) + "]").c_str()));
    }
    EXPECT_FALSE(byName.count("arr4"));
    EXPECT_TRUE(byName.count("big0"));
    // 99 elements means indices 0 to 98, so big98 is the last one entered and big99 is absent
    // although the shader declares it.
    EXPECT_TRUE(byName.count("big98"));
    EXPECT_FALSE(byName.count("big99"));
    EXPECT_EQ(byName["big98"]->index, m_Api->gl.glGetUniformLocation(linked, "big[98]"));
    EXPECT_TRUE(byName.count("pick"));
}

TEST_F(MesaGlslGLES, ImagesStorageBlocksAndCountersAreReflected)
{
    Corvex::InitializePropertyNames();
    ASSERT_EQ(Start(13), 13) << "EGL with Mesa must start for these tests";
    ASSERT_TRUE(m_Caps.hasCompute);
    // main uses the counter, both buffers and the image, so none of them can be optimized away
    // before reflection. All bindings differ, so a mixed-up binding shows in the checks below.
    const char* text = "#ifdef VERTEX\n#version 430\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                       "#ifdef FRAGMENT\n#version 430\n"
                       "layout(binding = 2, offset = 4) uniform atomic_uint _Data_counter;\n"
                       "layout(std430, binding = 3) buffer _Data { uint values[]; };\n"
                       "layout(std430, binding = 1) buffer _Other { uint others[]; };\n"
                       "layout(binding = 5, r32f) uniform writeonly image2D _Out;\n"
                       "out vec4 c;\n"
                       "void main() {\n"
                       "  uint i = atomicCounterIncrement(_Data_counter);\n"
                       "  values[i] = others[i];\n"
                       "  imageStore(_Out, ivec2(0), vec4(1.0));\n"
                       "  c = vec4(1.0);\n"
                       "}\n#endif\n";
    CreateGpuProgramOutput output;
    ConsoleCapture console;
    auto program = Make(text, output);
    const std::string printed = console.Finish();
    ASSERT_TRUE(program->IsSupported()) << printed;
    const GpuProgramParameters& params = *output.GetParams();

    ASSERT_EQ(params.GetImages().size(), 1u);
    EXPECT_EQ(params.GetImages()[0].name, Corvex::PropertyNameToIndex("_Out"));
    EXPECT_EQ(params.GetImages()[0].unit, 5);
    const std::vector<int32_t> counterBindings(params.GetAtomicCounterBindings().begin(), params.GetAtomicCounterBindings().end());
    EXPECT_EQ(counterBindings, std::vector<int32_t>{2});

    // Buffer parameters sit at their binding; the counter lends its binding and offset.
    const dynamic_array<BufferParameter>& buffers = params.GetBuffers();
    // The list is indexed by binding, so its size is the highest binding plus one: bindings 1 and
    // 3 give four entries, with 0 and 2 as gaps.
    ASSERT_EQ(buffers.size(), 4u);
    EXPECT_EQ(buffers[3].name, Corvex::PropertyNameToIndex("_Data"));
    EXPECT_EQ(buffers[3].bindIndex, 3);
    // _Data_counter belongs to _Data by its name, so entry 3 carries the counter's binding 2 and
    // offset 4. _Other has no counter and gets -1 and 0.
    EXPECT_EQ(buffers[3].value0, 2);
    EXPECT_EQ(buffers[3].value1, 4);
    EXPECT_EQ(buffers[1].name, Corvex::PropertyNameToIndex("_Other"));
    EXPECT_EQ(buffers[1].value0, -1);
    EXPECT_EQ(buffers[1].value1, 0);
    EXPECT_TRUE(params.GetTextures().empty());
    EXPECT_TRUE(params.GetValues().empty()) << "images and counters are not values";
}

namespace
{
// Keeps what the program registers.
class BlockRegistryDevice : public RecordingGfxDevice
{
public:
    // Keeps each call as a pair of name index and size, in call order, so the test can compare the
    // whole list and notice a repeated registration.
    void RegisterConstantBuffer(int nameIndex, int size) override { registered.emplace_back(nameIndex, size); }
    std::vector<std::pair<int, int>> registered;
};
} // namespace

TEST_F(MesaGlslGLES, UniformBlocksAreReflectedAndRegisteredWithTheDevice)
{
    Corvex::InitializePropertyNames();
    ASSERT_EQ(Start(7), 7) << "EGL with Mesa must start for these tests";
    const char* text = "#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                       "#ifdef FRAGMENT\n#version 330\n"
                       "layout(std140) uniform Lights { vec4 _LightA; vec4 _LightB[3]; };\n"
                       "uniform vec4 _Loose;\nuniform int pick;\nout vec4 c;\n"
                       "void main() { c = _LightA + _LightB[pick] + _Loose; }\n#endif\n";
    BlockRegistryDevice device;
    // The block is registered while the program is built, so the device has to be in place before
    // Make.
    SetGfxDevice(&device);
    CreateGpuProgramOutput output;
    auto program = Make(text, output);
    // Cleared before the first ASSERT, which could leave the test early with the global device
    // pointing at a destroyed local.
    SetGfxDevice(nullptr);
    ASSERT_TRUE(program->IsSupported());

    const int32_t lights = Corvex::PropertyNameToIndex("Lights");
    // 64 bytes are 16 for _LightA plus three elements of 16 for _LightB.
    EXPECT_EQ(device.registered, (std::vector<std::pair<int, int>>{{lights, 64}}));
    const dynamic_array<ConstantBuffer>& blocks = output.GetParams()->GetConstantBuffers();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].name, lights);
    EXPECT_EQ(blocks[0].bindIndex, 0);
    EXPECT_EQ(blocks[0].size, 64);
    // Members sit at their byte offsets; array elements 16 bytes apart.
    std::map<std::string, std::pair<int, int>> members; // offset, columns
    for (const ValueParameter& v : blocks[0].values)
    {
        Corvex::FastPropertyName name;
        name.index = v.name;
        members[name.GetName()] = {v.index, v.colCount};
    }
    // _LightB starts after the 16 bytes of _LightA. Its whole-array entry shares offset 16 with
    // element 0 and has 0 columns; elements 1 and 2 follow at 32 and 48. Comparing complete maps
    // also rejects extra members, such as a _LightB3 or _Loose.
    const std::map<std::string, std::pair<int, int>> expected = {
        {"_LightA", {0, 4}}, {"_LightB", {16, 0}}, {"_LightB0", {16, 4}}, {"_LightB1", {32, 4}}, {"_LightB2", {48, 4}}};
    EXPECT_EQ(members, expected);
    // The global list may hold other entries, such as pick, so the loop looks only for _Loose.
    bool looseOutside = false;
    for (const ValueParameter& v : output.GetParams()->GetValues())
        looseOutside = looseOutside || v.name == Corvex::PropertyNameToIndex("_Loose");
    EXPECT_TRUE(looseOutside) << "a loose uniform stays in the global list";
}

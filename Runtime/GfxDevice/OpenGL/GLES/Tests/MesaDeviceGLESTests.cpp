// The OpenGL ES / core device on Mesa through EGL: creation on levels 13, 3
// and 1 with the capability record the driver gives, driver version
// overrides in a child process, renderer selection, plug-in state recovery,
// buffers written through the pool and read back, and repeated creation.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreators.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/GfxDevice/OpenGL/VideoMemory.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"

// POSIX leaves the declaration of environ to the program. The override test copies it to build the
// environment of its child process.
extern char** environ;

namespace
{
// glGetString returns null without a current context, and building a std::string from null is
// undefined, so null becomes an empty string.
std::string DriverString(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// Gives the tests a device on a chosen level together with the console text of its creation.
// Context creation, driver limits, gGraphicsCaps and the hook rows are global to the process, so
// SetUp and TearDown both put them back; otherwise one test's limits or capabilities would leak
// into the next.
class MesaDeviceGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetGLContextCreationForTests();
        WGLSetDriverLimitsForTests({});
        gGraphicsCaps = GraphicsCaps();
        InstallHookRows(GfxDeviceOpenGLHookRows());
    }
    void TearDown() override
    {
        // The device goes first, while the GL hooks are still installed. WGLShutdown comes last,
        // after the context state is reset, and has to succeed.
        DestroyDevice();
        UninstallHookRows(GfxDeviceOpenGLHookRows());
        ResetGLContextCreationForTests();
        WGLSetDriverLimitsForTests({});
        gGraphicsCaps = GraphicsCaps();
        EXPECT_TRUE(WGLShutdown());
    }
    // Replaces the current device, so a test can call it repeatedly without holding two at once. A
    // failed creation returns null and leaves m_Device null. m_Console then holds the text of this
    // creation alone.
    GfxDeviceGLES* Create(int level)
    {
        DestroyDevice();
        ConsoleCapture capture;
        m_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(level));
        m_Console = capture.Finish();
        return m_Device;
    }
    // Clearing the pointer makes a second call harmless, which matters because tests destroy the
    // device themselves and TearDown does it again.
    void DestroyDevice()
    {
        if (m_Device != nullptr)
            VELKA_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
    GfxDeviceGLES* m_Device = nullptr;
    std::string m_Console;
};

// Asks both the WGL layer and the graphics context code, since either could still hold a context
// after the other has let go.
bool NoContextCurrent() { return wglGetCurrentContext() == nullptr && GetCurrentGraphicsContext() == nullptr; }
} // namespace

// Creates a device per row and compares its capability record with the driver's own strings and
// with the values expected on that level. Values shared by the levels come first, then those of
// level 13, then those of the two ES levels.
TEST_F(MesaDeviceGLES, CreatesOnEachLevelWithTheDriversCapabilities)
{
    struct Row
    {
        int level;
        int renderer;
        int shaderLevel;
        std::vector<std::string> names;
        const char* consolePrefix;
    };
    const Row rows[] = {
        {13, 17, 50, {"glcore ", "gles ", "gles3 "}, "OPENGL LOG: Creating OpenGL 4.5 graphics device\n"},
        {3, 11, 50, {"gles3 "}, "OPENGL LOG: Creating OpenGL ES 3.2 graphics device\n"},
        {1, 8, 30, {"gles "}, "OPENGL LOG: Creating OpenGL ES 2.0 graphics device\n"},
    };
    for (const Row& row : rows)
    {
        // Names the level in failure messages, since the same checks run for three rows.
        SCOPED_TRACE(row.level);
        ASSERT_NE(nullptr, Create(row.level)) << "EGL with Mesa must start for these tests";
        EXPECT_EQ(row.level, m_Device->GetOpenGLLevel());
        EXPECT_EQ(row.renderer, static_cast<int>(m_Device->GetRenderer()));
        // Refers to the global record, which Create has just refilled for this level.
        const GraphicsCaps& caps = gGraphicsCaps;
        const GraphicsCapsGLES& g = m_Device->GetCapsGLES();
        EXPECT_EQ(row.shaderLevel, caps.shaderCaps);
        std::vector<std::string> names;
        for (int i = 0; i < caps.gl.shaderRendererNameCount; ++i)
            names.emplace_back(caps.gl.shaderRendererNames[i]);
        // Mesa's core profile advertises both ES compatibility extensions.
        EXPECT_EQ(row.names, names);
        // The driver's strings can be read only while the device's context is current, so this has
        // to happen before DestroyDevice below.
        const std::string renderer = DriverString(GL_RENDERER);
        const std::string vendor = DriverString(GL_VENDOR);
        const std::string version = DriverString(GL_VERSION);
        EXPECT_EQ(renderer, caps.rendererString.c_str());
        EXPECT_EQ(vendor, caps.vendorString.c_str());
        EXPECT_NE(std::string::npos, m_Console.find("Renderer: " + renderer + "\n"));
        EXPECT_NE(std::string::npos, m_Console.find("Vendor:   " + vendor + "\n"));
        EXPECT_NE(std::string::npos, m_Console.find("Version:  " + version + "\n"));
        EXPECT_FALSE(caps.isMobileGPU);
        // llvmpipe offers no memory query: the registry's figure, else the
        // fallback, and never below 32 MB.
        const uint32_t registry = QueryRegistryVideoMemory();
        // A registry figure of 16 would give 32, one of 2048 stays 2048, and 0 selects the
        // fallback.
        EXPECT_EQ(static_cast<float>(std::max<uint64_t>(32, registry != 0 ? registry : kFallbackVideoMemoryMB)), caps.videoMemoryMB);
        // These are upper bounds that hold on all three levels; level 13 pins the exact numbers
        // below.
        EXPECT_LE(caps.maxTexUnits, 32);
        EXPECT_LE(g.attributeCount, 11);
        if (row.level == 13)
        {
            // The core version string starts with the number.
            EXPECT_EQ("OpenGL " + version, caps.fixedVersionString.c_str());
            // On the core level the driver version is not split out of the version string, unlike
            // on the ES levels.
            EXPECT_STREQ("n/a", caps.driverVersionString.c_str());
            EXPECT_EQ(0, g.esMajorVersion);
            EXPECT_NE(std::string::npos, m_Console.find("GLES:     0\n"));
            EXPECT_EQ(32, caps.maxTexUnits);
            EXPECT_EQ(11, g.attributeCount);
            EXPECT_EQ(8, caps.maxMRTs);
            EXPECT_EQ(2, g.directStateAccess);
            EXPECT_TRUE(g.hasProgramBinary);
            EXPECT_TRUE(caps.hasComputeShader);
            EXPECT_EQ(4, g.transformFeedbackCount);
            EXPECT_EQ(24, g.shaderStorageCount);
            EXPECT_EQ(8, g.atomicCounterCount);
            EXPECT_EQ(64, g.uniformBufferCount);
            for (int format = 0; format < kRTFormatCount; ++format)
            {
                // Twelve formats accept random writes: 0, 2, 8 and the nine from 11 to 19. The
                // loop also checks that the others are refused.
                const bool expected = format == 0 || format == 2 || format == 8 || (format >= 11 && format <= 19);
                EXPECT_EQ(expected, caps.supportsRandomWriteFormat[format]) << format;
            }
            EXPECT_EQ(0, m_Device->GetDefaultRTFormat());
            EXPECT_EQ(2, m_Device->GetDefaultHDRRTFormat());
            EXPECT_NE(std::string::npos, m_Console.find(row.consolePrefix));
        }
        else
        {
            // An ES version string already begins with "OpenGL ES", so it is used without a
            // prefix.
            EXPECT_EQ(version, caps.fixedVersionString.c_str());
            // Takes what follows the version number. In "OpenGL ES 3.2 Mesa 22.3.6" the search
            // from index 7 finds the space at 9, the next search finds the one at 13, and the text
            // from 14 on is "Mesa 22.3.6".
            const std::string driver = version.substr(version.find(' ', version.find(' ', 7) + 1) + 1);
            EXPECT_EQ(driver, caps.driverVersionString.c_str());
        }
        if (row.level == 3)
        {
            EXPECT_EQ(3, g.esMajorVersion);
            // The text stops after the major version, so any ES 3.x context matches.
            EXPECT_NE(std::string::npos, m_Console.find("OPENGL LOG: Creating OpenGL ES 3."));
        }
        if (row.level == 1)
        {
            // OpenGL ES 2.0 has no transform feedback.
            EXPECT_EQ(0, g.transformFeedbackCount);
            EXPECT_NE(std::string::npos, m_Console.find(row.consolePrefix));
        }
        // Destroyed inside the loop so that the context check covers this level and not just the
        // last one.
        DestroyDevice();
        EXPECT_TRUE(NoContextCurrent());
    }
}

// The strings of this machine's driver, pinned once.
TEST_F(MesaDeviceGLES, ThisMachinesDriverStrings)
{
    // The literals below belong to one installed driver. Another Mesa or LLVM version, or a
    // processor with another vector width, changes them, and they have to be updated together.
    ASSERT_NE(nullptr, Create(13));
    EXPECT_STREQ("OpenGL 4.5 (Core Profile) Mesa 22.3.6", gGraphicsCaps.fixedVersionString.c_str());
    EXPECT_NE(std::string::npos, m_Console.find("Renderer: llvmpipe (LLVM 15.0.6, 256 bits)\n"));
    EXPECT_NE(std::string::npos, m_Console.find("Vendor:   Mesa/X.org\n"));
    EXPECT_NE(std::string::npos, m_Console.find("Version:  4.5 (Core Profile) Mesa 22.3.6\n"));
    DestroyDevice();
    ASSERT_NE(nullptr, Create(3));
    EXPECT_STREQ("OpenGL ES 3.2 Mesa 22.3.6", gGraphicsCaps.fixedVersionString.c_str());
    EXPECT_STREQ("Mesa 22.3.6", gGraphicsCaps.driverVersionString.c_str());
}

// With hideProfile set, creation on level 13 fails. The test then checks that the failed attempt
// left no device, no current context, no master context and no live context in the counts.
TEST_F(MesaDeviceGLES, FailedInitLeavesNoDeviceAndNoContext)
{
    WGLDriverLimits limits;
    limits.hideProfile = true;
    WGLSetDriverLimitsForTests(limits);
    // Counting starts here, so liveContexts speaks of this attempt alone.
    WGLResetTestCallCounts();
    EXPECT_EQ(nullptr, Create(13));
    EXPECT_TRUE(NoContextCurrent());
    EXPECT_EQ(nullptr, GetMasterGraphicsContext());
    EXPECT_EQ(0, WGLTestCallCounts().liveContexts);
}

// Changes GL state behind the device's back, as a plug-in would, and expects AfterPluginEvent to
// put the device's own state back.
TEST_F(MesaDeviceGLES, AfterPluginEventReappliesTheCachedState)
{
    ASSERT_NE(nullptr, Create(13));
    // Direct GL calls bypass the device, so its cached state still has blending and the scissor
    // test off.
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    // Shows that the change took effect; without it the checks after the event could pass with
    // nothing having been reset.
    ASSERT_TRUE(glIsEnabled(GL_BLEND));
    m_Device->AfterPluginEvent();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    m_Device->FinishGpuWork();
    // GL keeps an error until it is queried, so this one check also covers the calls made by
    // AfterPluginEvent.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
}

// The index buffer binding and the attribute switches are stored in the bound vertex array. A
// reset that cleared them while the plug-in's array was still bound would damage that array, so
// the device has to bind its own first. The test builds such an array, runs the event and looks
// inside it afterwards.
TEST_F(MesaDeviceGLES, AStateResetLeavesAPluginsVertexArrayAlone)
{
    ASSERT_NE(nullptr, Create(13));
    const GLESEntryPointTable& gl = m_Device->GetApi().gl;
    // A plug-in's vertex array with an index buffer and one attribute, still bound.
    GLuint vertexArray = 0, buffers[2] = {};
    gl.glGenVertexArrays(1, &vertexArray);
    gl.glGenBuffers(2, buffers);
    gl.glBindVertexArray(vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.glBufferData(GL_ARRAY_BUFFER, 48, nullptr, GL_STATIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    // Three floats with a stride of 12 bytes, so the 48-byte buffer holds four vertices.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, 12, nullptr, GL_STATIC_DRAW);

    m_Device->AfterPluginEvent();
    GLint bound = -1;
    gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_NE(bound, static_cast<GLint>(vertexArray)) << "the device's own array is bound";

    // The array has to be bound again, because both queries below read from the current one.
    gl.glBindVertexArray(vertexArray);
    GLint elements = 0, enabled = 0;
    gl.glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    gl.glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(elements, static_cast<GLint>(buffers[1])) << "the plug-in's index buffer stays in its array";
    EXPECT_EQ(enabled, 1) << "and so does its attribute";
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vertexArray);
    gl.glDeleteBuffers(2, buffers);
    // The direct calls since the event moved bindings the device knows nothing about, so its
    // cached state is dropped before it is used again.
    m_Device->InvalidateState();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl.glGetError());
}

// Writes a vertex buffer through Begin and End and fills an index buffer from memory, on the core
// level and on ES 2.0. The contents are compared on the core level; on ES 2.0 the check is that no
// GL error arises.
TEST_F(MesaDeviceGLES, BufferWritesReachTheDriver)
{
    for (int level : {13, 1})
    {
        SCOPED_TRACE(level);
        ASSERT_NE(nullptr, Create(level));
        std::vector<unsigned char> bytes(4096);
        // The level is part of the pattern, so bytes left from the first round would not match in
        // the second. Byte 2 is 27 on level 13 and 15 on level 1.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 7 + level);
        VertexBuffer* vertices = m_Device->CreateVertexBuffer();
        // Null data gives the buffer its 4096 bytes without contents; these come from the write
        // below.
        m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, 0, 4096, nullptr, 0);
        void* mapped = m_Device->BeginVertexBufferWrite(vertices, 0, 0);
        ASSERT_NE(nullptr, mapped);
        std::memcpy(mapped, bytes.data(), bytes.size());
        // Ends the write and states how many bytes were filled, so the readback has to come after
        // it.
        m_Device->EndVertexBufferWrite(vertices, 4096);
        DataBufferGLES* data = static_cast<VertexBufferGLES*>(vertices)->storage.buffer;
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        if (level == 13)
        {
            std::vector<unsigned char> back(4096);
            // Reading by name needs no binding and leaves the device's cached bindings true. ES
            // 2.0 has no call to read a buffer back, hence the level check.
            m_Device->GetApi().gl.glGetNamedBufferSubData(data->GetName(), 0, 4096, back.data());
            EXPECT_EQ(bytes, back);
        }
        IndexBuffer* indices = m_Device->CreateIndexBuffer();
        m_Device->UpdateIndexBuffer(indices, kGfxBufferModeStatic, 0, 64, bytes.data(), 0);
        EXPECT_NE(0u, static_cast<IndexBufferGLES*>(indices)->storage.buffer->GetName());
        // Both buffers are deleted through the device, so this has to come before DestroyDevice.
        m_Device->DeleteIndexBuffer(indices);
        m_Device->DeleteVertexBuffer(vertices);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        DestroyDevice();
    }
}

// Alternates between levels 13 and 3 for 50 rounds, 25 each. Each round uses a buffer and ends a
// frame, so there is something to release, then checks that contexts, device contexts and the
// buffer manager are gone.
TEST_F(MesaDeviceGLES, RepeatedCreationLeavesNothingBehind)
{
    WGLResetTestCallCounts();
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_NE(nullptr, Create(i % 2 == 0 ? 13 : 3)) << i;
        VertexBuffer* vertices = m_Device->CreateVertexBuffer();
        m_Device->UpdateVertexBuffer(vertices, kGfxBufferModeDynamic, 0, 256, nullptr, 0);
        m_Device->EndFrame();
        m_Device->DeleteVertexBuffer(vertices);
        DestroyDevice();
        // Assertions stop the test at the first round that leaves something behind, and the
        // message gives its number.
        ASSERT_TRUE(NoContextCurrent()) << i;
        ASSERT_EQ(nullptr, GetMasterGraphicsContext()) << i;
        ASSERT_FALSE(HasBufferManagerGLES()) << i;
        const WGLCallCounts counts = WGLTestCallCounts();
        ASSERT_EQ(0, counts.liveContexts) << i;
        ASSERT_EQ(0, counts.liveDeviceContexts) << i;
    }
}

// Goes through InitializeGfxDevice instead of creating the device directly. The build settings
// list renderers 17 and 4: without an option the first is taken, while "nographics" leads to 4.
TEST_F(MesaDeviceGLES, SelectionInstallsTheGLDeviceFromBuildSettings)
{
    struct Row
    {
        const char* option;
        int renderer;
    };
    const Row rows[] = {{nullptr, 17}, {"nographics", 4}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.renderer);
        // Static, so that the lambda below can read it without a capture.
        static const char* s_Option;
        s_Option = row.option;
        GfxDeviceSelectionSources sources;
        sources.hasOption = [](std::string_view name) { return s_Option != nullptr && name == s_Option; };
        sources.graphicsAPIs = [](std::vector<int32_t>& out) {
            out = {17, 4};
            return true;
        };
        SetGfxDeviceSelectionSourcesForTests(sources);
        // Has to be in place before InitializeGfxDevice, which is to create the GL device through
        // this hook.
        HookOverride<&GetGfxDeviceHooks, &SetGfxDeviceHooks> creator{[](GfxDeviceHooks& h) { h.createDeviceGLES = &CreateGfxDeviceGLES; }};
        InstallHookRows(GfxDeviceHookRows());
        ConsoleCapture capture;
        // The result is kept until the capture has ended, so that a failed check is not printed
        // into it.
        const bool created = InitializeGfxDevice();
        capture.Finish();
        EXPECT_TRUE(created);
        EXPECT_EQ(row.renderer, static_cast<int>(GetGfxDevice().GetRenderer()));
        DestroyGfxDevice();
        EXPECT_TRUE(NoContextCurrent());
        EXPECT_EQ(nullptr, GetMasterGraphicsContext());
        // Undone in the reverse order of installation: hook rows, creator, selection sources.
        UninstallHookRows(GfxDeviceHookRows());
        creator.Restore();
        SetGfxDeviceSelectionSourcesForTests({});
    }
}

// The driver limited by Mesa's version overrides, which it reads once per
// process: the test runs itself again with the variables set.
TEST_F(MesaDeviceGLES, DriverVersionOverridesLowerTheLevel)
{
    // Both variables are set in the child alone. Their presence turns this run of the test into
    // the child, which writes its findings to the file and leaves.
    const char* childLevel = std::getenv("VELKA_GLES_CHILD_LEVEL");
    const char* childOut = std::getenv("VELKA_GLES_CHILD_OUT");
    if (childLevel != nullptr && childOut != nullptr)
    {
        std::ofstream out(childOut);
        GfxDeviceGLES* device = Create(std::atoi(childLevel));
        if (device == nullptr)
            out << "none\n";
        else
        {
            const GraphicsCapsGLES& g = device->GetCapsGLES();
            // The order is level, renderer, shader level, transform feedback count and program
            // binary support, as in "7 17 40 1 0".
            out << device->GetOpenGLLevel() << ' ' << static_cast<int>(device->GetRenderer()) << ' ' << gGraphicsCaps.shaderCaps << ' '
                << g.transformFeedbackCount << ' ' << g.hasProgramBinary << '\n';
            const size_t line = m_Console.find("OPENGL LOG:");
            // Copies the creation line with its line break, which is what the + 1 is for, or
            // nothing when there is no such line.
            out << (line == std::string::npos ? "" : m_Console.substr(line, m_Console.find('\n', line) - line + 1));
        }
        // _exit runs no destructors, so the file has to be closed here or its buffered text would
        // be lost.
        out.close();
        DestroyDevice();
        std::fflush(nullptr);
        // Leaves without returning to the test runner. The exit code says only that the child got
        // this far; the parent judges the file.
        _exit(0);
    }
    struct Row
    {
        const char* variable;
        const char* value;
        int requested;
        const char* expected;
    };
    // Level 13 under a 3.3 override comes out as level 7, still with renderer 17. Level 3 under ES
    // 3.0 comes out as level 2 with renderer 11.
    const Row rows[] = {
        {"MESA_GL_VERSION_OVERRIDE", "3.3", 13, "7 17 40 1 0\nOPENGL LOG: Creating OpenGL 3.3 graphics device\n"},
        {"MESA_GLES_VERSION_OVERRIDE", "3.0", 3, "2 11 40 1 1\nOPENGL LOG: Creating OpenGL ES 3.0 graphics device\n"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.variable);
        // mkstemp writes the final name into this array, so it must be writable and fresh for each
        // row.
        char outPath[] = "/tmp/velka-gles-child-XXXXXX";
        const int fd = mkstemp(outPath);
        ASSERT_GE(fd, 0);
        // Only the name is needed; the child opens the file by its path.
        close(fd);
        std::vector<std::string> env;
        // Mesa settings of the parent could change the driver's answer, and GTEST_ settings could
        // change which tests the child runs, so neither is passed on.
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "MESA_", 5) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
                env.emplace_back(*e);
        env.push_back(std::string(row.variable) + "=" + row.value);
        env.push_back("VELKA_GLES_CHILD_LEVEL=" + std::to_string(row.requested));
        env.push_back(std::string("VELKA_GLES_CHILD_OUT=") + outPath);
        // These pointers lead into the strings of env, so env has to be complete first: growing it
        // later would move them.
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        // The environment array ends at a null pointer.
        envp.push_back(nullptr);
        // Has to match the name of this test. Otherwise the child would not run it and the file
        // would stay empty.
        std::string filter = "--gtest_filter=MesaDeviceGLES.DriverVersionOverridesLowerTheLevel";
        char self[] = "/proc/self/exe";
        char* argv[] = {self, filter.data(), nullptr};
        pid_t pid = 0;
        // This path names the running test binary, wherever it was started from.
        ASSERT_EQ(0, posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()));
        int status = 0;
        // Waiting ensures that the child has finished writing before the file is read.
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        // An expectation, not an assertion, so the file is still read and removed when the child
        // fails.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(outPath);
        std::stringstream text;
        text << in.rdbuf();
        unlink(outPath);
        EXPECT_EQ(row.expected, text.str());
    }
}

// Compile, link and framebuffer diagnostics and object labels against the
// recording GL: the texts, the deletions and the bindings left behind.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/OpenGL/GLES/Tests/FakeApiGLES.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

using DiagnosticsGLES = FakeApiGLESTest;

// The tests plant a failing status and an info log in the fake's shader and program records, or a
// framebuffer status in the fake itself, then call the matching check on the api. The results are
// read from three places: the log and console captures, the recorded GL calls, and the variable
// passed in, which a failed check overwrites with kGLUnknown. Start is called again after a
// capability changes, and the exact call lists that follow depend on it leaving the record empty.
TEST_F(DiagnosticsGLES, ShaderFailuresReportAndDelete)
{
    Start();
    struct Case
    {
        const char* what;
        std::string log, source;
        std::vector<std::string> errors;
        std::vector<std::string> consoleParts; // in order
        bool sourceBlock;
    };
    // The log decides the channel: an empty one gives a logged error and nothing on the console, a
    // filled one goes to the console. The source block is printed just when there is both a log
    // and a source.
    const Case cases[] = {
        {"no log", "", "void main() {}", {"GLSL compilation failed, no infolog provided"}, {}, false},
        {"log without source", "0:1: syntax error", "", {}, {"-------- GLSL error:\n\n", "0:1: syntax error"}, false},
        {"log and source",
         "0:2: bad",
         "line one\nline two",
         {},
         {"-------- Shader compilation failed\n", "line one", "line two", "-------- failed compiling:\n", "fragment evaluation shader",
          "-------- GLSL error:\n\n", "0:2: bad"},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GLuint shader = api.CreateShader(4, "void main() {}");
        // Planted after CreateShader, since the record to change is found by the name that call
        // returns.
        fake.shaders[shader].compileStatus = 0;
        fake.shaders[shader].log = c.log;
        fake.shaders[shader].source = c.source;
        // CheckShader overwrites its argument, so the name is kept for comparing the delete call.
        const GLuint name = shader;
        fake.ClearCalls();
        LogCapture log;
        ConsoleCapture console;
        EXPECT_FALSE(api.CheckShader(shader));
        const std::string text = console.Finish();
        EXPECT_EQ(shader, kGLUnknown);
        EXPECT_EQ(fake.CallsOf("glDeleteShader"), std::vector<std::string>{"glDeleteShader(" + std::to_string(name) + ")"});
        EXPECT_EQ(log.Messages(LogType_Error), c.errors);
        // Each search starts behind the previous match, which makes the order of the parts count.
        // A missing part leaves the position alone, so the later parts are still checked.
        size_t at = 0;
        for (const std::string& part : c.consoleParts)
        {
            const size_t found = text.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << " in " << text;
            at = found == std::string::npos ? at : found + part.size();
        }
        // The headings are also checked for absence, which the list of expected parts can't show.
        EXPECT_EQ(text.find("Shader compilation failed") != std::string::npos, c.sourceBlock) << text;
        EXPECT_EQ(text.find("-------- GLSL error") != std::string::npos, !c.log.empty()) << text;
    }

    // Nothing is planted here: the fake's shaders compile by default, and a passing check must
    // leave the name intact.
    GLuint good = api.CreateShader(0, "void main() {}");
    EXPECT_EQ(fake.CallsOf("glCreateShader").back(), "glCreateShader(0x8B31)");
    EXPECT_TRUE(api.CheckShader(good));
    EXPECT_NE(good, kGLUnknown);
}

TEST_F(DiagnosticsGLES, LinkFailuresUnbindTheProgramBeforeDeletingIt)
{
    Start();
    GLuint program = api.CreateGraphicsProgram(1, 0, 0, 0, 2);
    fake.programs[program].linkStatus = 0;
    fake.programs[program].log = "undefined symbol";
    // Makes the program current. GL only flags a program in use for deletion, so the failed check
    // has to unbind it first.
    api.BindProgram(program, true);
    const GLuint name = program;
    fake.ClearCalls();
    LogCapture log;
    EXPECT_FALSE(api.CheckProgram(program));
    EXPECT_EQ(program, kGLUnknown);
    ASSERT_EQ(log.Entries(LogType_Error).size(), 1u);
    // 44 characters cover the heading, the log and both line breaks; whatever follows them is left
    // open.
    EXPECT_EQ(log.Entries(LogType_Error)[0].text.substr(0, 44), "-------- GLSL link error: undefined symbol\n\n");
    const int unbind = IndexOf("glUseProgram(0)");
    const int remove = IndexOf("glDeleteProgram(" + std::to_string(name) + ")");
    EXPECT_GE(unbind, 0);
    EXPECT_GT(remove, unbind);
    fake.ClearCalls();
    // Binding the old number again must reach GL. Had the binding cache kept it, the call would be
    // dropped as redundant, and a new program given that number would never be bound.
    api.BindProgram(name, false);
    EXPECT_EQ(fake.CountOf("glUseProgram"), 1u) << "the cache forgot the deleted program";

    GLuint silent = api.CreateGraphicsProgram(1, 0, 0, 0, 2);
    fake.programs[silent].linkStatus = 0;
    fake.ClearCalls();
    LogCapture second;
    EXPECT_FALSE(api.CheckProgram(silent));
    EXPECT_EQ(second.Messages(LogType_Error), std::vector<std::string>{"-------- GLSL link failed, no info log provided."});
    EXPECT_EQ(fake.CountOf("glUseProgram"), 0u) << "an unbound program is deleted without an unbind";
    EXPECT_EQ(fake.CountOf("glDeleteProgram"), 1u);
}

TEST_F(DiagnosticsGLES, FramebufferStatusKeepsTheDrawBinding)
{
    Start();
    // Framebuffer 3 is the binding to preserve: the check binds 9 to the draw target, asks for the
    // status and puts 3 back, even though the status is a failure.
    api.BindFramebuffer(0, 3);
    fake.ClearCalls();
    fake.framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    EXPECT_FALSE(api.CheckFramebufferStatus(9));
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"glBindFramebuffer(0x8CA9, 9)", "glCheckFramebufferStatus(0x8D40)",
                                                      "glBindFramebuffer(0x8CA9, 3)"}));
    EXPECT_EQ(api.GetBoundFramebuffer(0), 3u);

    // With direct state access the status is asked by name, so no binding is touched and one call
    // is the whole record.
    caps.directStateAccess = 2;
    Start();
    fake.framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    EXPECT_TRUE(api.CheckFramebufferStatus(9));
    EXPECT_EQ(fake.Calls(), std::vector<std::string>{"glCheckNamedFramebufferStatus(9, 0x8D40)"});
}

TEST_F(DiagnosticsGLES, LabelsOnlyWithTheDebugLabelCapability)
{
    Start();
    api.SetObjectLabel(8, 4, 0, "albedo");
    char buffer[16] = {};
    GLsizei length = 0;
    api.GetObjectLabel(8, 4, 16, &length, buffer);
    EXPECT_TRUE(fake.Calls().empty());

    // Without the capability both label calls above are silent; with it they reach GL.
    caps.hasDebugLabel = true;
    Start();
    api.SetObjectLabel(8, 4, 0, "albedo");
    api.GetObjectLabel(0, 4, 16, &length, buffer);
    ASSERT_EQ(fake.Calls().size(), 2u);
    // Kind 8 becomes 0x1702, GL_TEXTURE. The length 0 tells the extension that the label is
    // null-terminated.
    EXPECT_EQ(fake.Calls()[0], "glLabelObjectEXT(0x1702, 4, 0, \"albedo\")");
    // Only the first 30 characters are compared, because pointer arguments follow them.
    EXPECT_EQ(fake.Calls()[1].substr(0, 30), "glGetObjectLabelEXT(0x9151, 4,");
}

// VelkaEngine.GL on the real runtime against the recording device:
// immediate geometry, the Begin modes, the matrix save stacks, device
// state, clears and plug-in events. The test runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

namespace
{
std::vector<std::string> GLAnswerRows(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

// The device's lines from the mark on that start with a prefix.
std::vector<std::string> GLDeviceLines(const RecordingGfxDevice& device, size_t mark, const std::vector<std::string>& prefixes)
{
    const std::vector<std::string> lines = device.Lines();
    std::vector<std::string> out;
    for (size_t i = mark; i < lines.size(); ++i)
        for (const std::string& prefix : prefixes)
            if (lines[i].rfind(prefix, 0) == 0)
                out.push_back(lines[i]);
    return out;
}

std::vector<int> g_GLEvents;
void RecordGLEvent(int eventID) { g_GLEvents.push_back(eventID); }
} // namespace

TEST(GLBindings, ImmediateGeometryMatricesStateAndEvents)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GLBindings.ImmediateGeometryMatricesStateAndEvents");
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    StartObjectModel({});
    ASSERT_TRUE(MonoTestRuntime::Start());
    const std::string invalid = "VelkaException:Invalid mode for GL.Begin";
    {
        LogCapture log;
        // Lines, triangles, a strip and quads begin; any other mode raises.
        EXPECT_EQ(GLAnswerRows(MonoTestRuntime::CallStaticString("GLProbe", "Modes", nullptr)),
                  (std::vector<std::string>{"none", "none", "none", "none", invalid, invalid, invalid, invalid}));
        EXPECT_EQ(GLDeviceLines(device, 0, {"ImmediateBegin"}),
                  (std::vector<std::string>{"ImmediateBegin 3", "ImmediateBegin 0", "ImmediateBegin 1", "ImmediateBegin 2"}));
    }
    size_t mark = device.Lines().size();
    MonoTestRuntime::CallStatic("GLProbe", "Triangle", nullptr);
    EXPECT_EQ(GLDeviceLines(device, mark, {"Immediate"}),
              (std::vector<std::string>{"ImmediateBegin 0", "ImmediateColor 1 0.5 0 1", "ImmediateTexCoordAll 0.25 0.75 0",
                                        "ImmediateTexCoord 1 1 2 3", "ImmediateVertex 0 0 0", "ImmediateTexCoordAll 1 1 1",
                                        "ImmediateVertex 1 0 0", "ImmediateTexCoord 2 4 5 6", "ImmediateVertex 0 1 0",
                                        "ImmediateEnd vertices=3"}));
    {
        LogCapture log;
        // Pushed then popped: the first view back; a pop at the bottom and a
        // push on a full stack log once per stack.
        EXPECT_EQ(GLAnswerRows(MonoTestRuntime::CallStaticString("GLProbe", "Stacks", nullptr)),
                  (std::vector<std::string>{"2", "1", "1", "0,1"}));
        EXPECT_EQ(
            log.Messages(LogType_Error),
            (std::vector<std::string>{"Matrix stack empty", "Matrix stack empty", "Matrix stack empty", "Matrix stack full depth reached",
                                      "Matrix stack full depth reached", "Matrix stack full depth reached"}));
        EXPECT_EQ(device.GetProjectionMatrix().Get(0, 3), 0.0f) << "the projection loaded after the push is undone by the pop";
    }
    // A viewport over the whole target clears through the device.
    device.SetViewport(RectT<int>(0, 0, device.GetCurrentTargetWidth(), device.GetCurrentTargetHeight()));
    mark = device.Lines().size();
    // invertCulling and SetRevertBackfacing are one switch; depth clears
    // depth and stencil (6), colour is 1.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GLProbe", "State", nullptr), "True,True,True|False,False,False");
    EXPECT_EQ(GLDeviceLines(device, mark, {"Clear "}), (std::vector<std::string>{"Clear flags=6 color=(1,0,0,1) depth=1 stencil=0",
                                                                                 "Clear flags=1 color=(0,1,0,1) depth=0.5 stencil=0",
                                                                                 "Clear flags=7 color=(0,0,0,0) depth=1 stencil=0"}));
    {
        LogCapture log;
        intptr_t callback = reinterpret_cast<intptr_t>(&RecordGLEvent);
        void* arguments[] = {&callback};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("GLProbe", "PluginEvents", arguments), "issued");
        EXPECT_EQ(g_GLEvents, std::vector<int>{17});
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"GL.IssuePluginEvent: the callback is null"});
    }
    FinishNewTestProcess();
}

// VelkaEngine.Rendering.CommandBuffer and the blits of VelkaEngine.Graphics
// on the real runtime: what scripts record, the checks before an event list
// changes, a released buffer, and the refused blits' texts. Each test runs in
// a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/CommandBufferBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "TestSupport/LogCapture.h"

namespace commandbuffertest
{
// Managed probe methods record into command buffers and answer with texts joined by bars, which
// are split here and compared with what was expected. StartScripting prepares the recording
// device, the object model and the runtime for most tests, and the camera test starts a whole
// scene instead. Two internal calls lead from the probe to an event list chosen through a global
// pointer, and a plug-in callback notes its events in a global vector. The expected log errors and
// the recorded device lines show the effects that the answers alone cannot.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    // An empty part between two bars is kept, but text that ends in a bar yields no empty last
    // part, and empty text yields no parts at all. A missing final answer therefore shows as a
    // shorter vector.
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

// Must point to an initialised list before the probe uses either call below, as both dereference
// it directly. It refers to a local of the test, so it is valid only while that test runs.
CommandBufferEventLists* g_CameraEvents = nullptr;
void AddToCameraEvent(MonoObject* buffer, int event) { AddCommandBufferFromScript(*g_CameraEvents, event, buffer); }
void RemoveAllFromCameraEvent(int event) { RemoveCommandBuffersFromScript(*g_CameraEvents, event); }
void RegisterProbeCalls()
{
    // The text has to match the managed namespace, class and method, and the C++ parameters the
    // managed declaration, since the runtime calls through the bare function pointer.
    RegisterInternalCall("VelkaTests.CommandBufferProbe::AddToCameraEvent", &AddToCameraEvent);
    RegisterInternalCall("VelkaTests.CommandBufferProbe::RemoveAllFromCameraEvent", &RemoveAllFromCameraEvent);
}

// Global because the callback is a plain function that receives nothing but the event number. It
// starts empty in each test, as each has its own process.
std::vector<int> g_PluginEvents;
void RecordPluginEvent(int eventID) { g_PluginEvents.push_back(eventID); }

bool StartScripting(RecordingGfxDevice& device)
{
    // The order matters: the device and the classes are in place before the runtime starts, and
    // the probe's calls are handed over before it too, so they can be bound when its methods run.
    SetGfxDevice(&device);
    StartObjectModel({&RegisterClass_Shader, &Velka::RegisterClass_Material});
    Object::CallInitializeClass();
    AddInternalCallRegistration(&RegisterProbeCalls);
    return MonoTestRuntime::Start();
}
} // namespace commandbuffertest

TEST(CommandBufferBindings, ScriptsRecordAndRefusedTargetCountsRecordNothing)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CommandBufferBindings.ScriptsRecordAndRefusedTargetCountsRecordNothing");
    RecordingGfxDevice device;
    ASSERT_TRUE(commandbuffertest::StartScripting(device));
    LogCapture log;
    // After the default and the assigned name come sizes: 88 for the draw, 88 again once the bad
    // target counts were refused, then 88 + 32 + 36 = 156, and 0 when cleared.
    const std::vector<std::string> seen =
        commandbuffertest::Split(MonoTestRuntime::CallStaticString("CommandBufferProbe", "Record", nullptr));
    // Draw mesh 88; clear 32 and get-temporary 36 after it; empty after Clear.
    EXPECT_EQ(seen, (std::vector<std::string>{"Unnamed command buffer", "Glow", "88", "88", "156", "0"}));
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Invalid color buffer count for SetRenderTarget",
                                                                     "Invalid color buffer count for SetRenderTarget"}));
    FinishNewTestProcess();
}

TEST(CommandBufferBindings, BadEventsRaiseArgumentExceptionsAndMissingBuffersNullReferences)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CommandBufferBindings.BadEventsRaiseArgumentExceptionsAndMissingBuffersNullReferences");
    RecordingGfxDevice device;
    ASSERT_TRUE(commandbuffertest::StartScripting(device));
    CommandBufferEventLists lists;
    // Sets how many events the lists have, which has to happen before the probe adds anything.
    lists.Init(kRenderCameraEventTypeCount);
    commandbuffertest::g_CameraEvents = &lists;
    const std::vector<std::string> seen =
        commandbuffertest::Split(MonoTestRuntime::CallStaticString("CommandBufferProbe", "ReleasedAndEvents", nullptr));
    EXPECT_EQ(seen, (std::vector<std::string>{"ok", "ArgumentException", "ArgumentException", "NullReferenceException GetRef",
                                              "ArgumentException", "NullReferenceException GetRef", "NullReferenceException GetRef",
                                              "NullReferenceException GetRef"}));
    // Only the valid add changed a list; its entry keeps the buffer alive after the script released it.
    EXPECT_EQ(lists.Count(), 1);
    // Stops the test if the list is empty, since the next line reads its first entry.
    ASSERT_EQ(lists.Get(22).size(), 1u);
    EXPECT_EQ(lists.Get(22)[0]->GetRefCount(), 1);
    // Gives up the last reference to the buffer before the process finishes.
    lists.Clear();
    FinishNewTestProcess();
}

TEST(CommandBufferBindings, RefusedBlitsLogTheirTexts)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CommandBufferBindings.RefusedBlitsLogTheirTexts");
    RecordingGfxDevice device;
    ASSERT_TRUE(commandbuffertest::StartScripting(device));
    Velka::Material* material = Velka::Material::CreateMaterialFromString("Shader \"Test/Blit\" { SubShader { Pass { } } }", 61);
    ASSERT_NE(material, nullptr);
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Material");
    ASSERT_NE(klass, nullptr);
    // A managed Material is created and tied to the native one. With a valid material in hand, the
    // probe can reach the check for null offsets, which would otherwise be hidden by the one for a
    // null material.
    void* arguments[] = {Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), material)};
    LogCapture log;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("CommandBufferProbe", "RefusedBlits", arguments), "done");
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"Graphics.Blit: material is null", "Graphics.BlitMultiTap: material is null",
                                        "Graphics.BlitMultiTap: offsets is null"}));
    FinishNewTestProcess();
}

TEST(CommandBufferBindings, CameraEventListsFromScripts)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CommandBufferBindings.CameraEventListsFromScripts");
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    // The camera needs the scene's classes, so StartScripting is not used. The probe's own
    // internal calls are not registered here either, and the buffers go through the camera's
    // bindings.
    StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &Velka::RegisterClass_Material});
    ASSERT_TRUE(MonoTestRuntime::Start());
    auto* camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(camera, nullptr);
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Camera");
    ASSERT_NE(klass, nullptr);
    void* arguments[] = {Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), camera)};
    const std::vector<std::string> seen =
        commandbuffertest::Split(MonoTestRuntime::CallStaticString("CommandBufferProbe", "CameraBuffers", arguments));
    EXPECT_EQ(seen, (std::vector<std::string>{"4", "Glow,Outline,Glow", "0", "2", "ArgumentException", "ArgumentException",
                                              "ArgumentException", "ArgumentException", "ArgumentException",
                                              "NullReferenceException GetRef", "2", "Outline", "1", "0"}));
    // Asks the native camera as well, so the final "0" of the script is confirmed by the lists
    // themselves.
    EXPECT_EQ(camera->GetCommandBufferCount(), 0);
    FinishNewTestProcess();
}

TEST(CommandBufferBindings, EveryKindOfCommandRecordsAndRefusalsRecordNothing)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CommandBufferBindings.EveryKindOfCommandRecordsAndRefusalsRecordNothing");
    RecordingGfxDevice device;
    ASSERT_TRUE(commandbuffertest::StartScripting(device));
    // A value type is passed to a managed method by the address of its value, unlike the object
    // pointers in the other tests. The variable has to outlive both probe calls that use the
    // array.
    intptr_t callback = reinterpret_cast<intptr_t>(&commandbuffertest::RecordPluginEvent);
    void* arguments[] = {&callback};
    {
        LogCapture log;
        // Draws with a block, a renderer, procedural; an indirect draw
        // without a buffer refused; colour and depth; eight colours; a blit
        // of a texture; a colour; a null plug-in callback refused; a real one;
        // a second release destroys nothing more and the buffer then raises.
        EXPECT_EQ(commandbuffertest::Split(MonoTestRuntime::CallStaticString("CommandBufferProbe", "EveryKind", arguments)),
                  (std::vector<std::string>{"grew", "grew", "grew", "same", "grew", "grew", "grew", "grew", "same", "grew",
                                            "NullReferenceException GetRef"}));
        // One error for each "same" above, the fourth and the ninth answer: a refused command logs
        // its text and leaves the size unchanged.
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"CommandBuffer.DrawProceduralIndirect with null buffer",
                                                                         "CommandBuffer.IssuePluginEvent: the callback is null"}));
    }
    // Clearing depth alone is flags 6 (depth and stencil); the event runs with the buffer.
    device.SetViewport(RectT<int>(0, 0, device.GetCurrentTargetWidth(), device.GetCurrentTargetHeight()));
    MonoTestRuntime::CallStatic("CommandBufferProbe", "ClearDepthAndSignal", arguments);
    std::vector<std::string> clears;
    // The device records other calls too. Searching backwards from position 0 can match only at
    // the start of the line, so this keeps the lines that begin with "Clear ".
    for (const std::string& line : device.Lines())
        if (line.rfind("Clear ", 0) == 0)
            clears.push_back(line);
    EXPECT_EQ(clears, std::vector<std::string>{"Clear flags=6 color=(0,0,1,1) depth=1 stencil=0"});
    // EveryKind recorded the same callback, but that buffer was released without running, so the
    // single event here comes from ClearDepthAndSignal. Recording alone must not call the plug-in.
    EXPECT_EQ(commandbuffertest::g_PluginEvents, std::vector<int>{4});
    FinishNewTestProcess();
}

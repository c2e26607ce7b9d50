// VelkaEngine.Graphics on the real runtime: one-frame meshes with their
// block and probe anchor, immediate draws refused without a pass or a
// buffer, and the screen as the target. The test runs in a process of its
// own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Runs one script probe that issues several draws, then checks the result from three sides: the
// fields the script returns, the errors logged, and the renderers left in the scene's intermediate
// list. The draws need a graphics device, the registered classes and a running script runtime, so
// all of that is set up first. A native Transform is handed to the script so that the probe anchor
// can be traced back to a known object.
std::vector<std::string> GraphicsRows(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    // Empty text gives no rows, and "a||b" keeps its empty middle one, but a trailing '|' adds no
    // empty row at the end.
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}
} // namespace

TEST(GraphicsBindings, OneFrameMeshesImmediateRefusalsAndTheScreenTarget)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GraphicsBindings.OneFrameMeshesImmediateRefusalsAndTheScreenTarget");
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    Corvex::InitializePropertyNames();
    StartObjectModel({&RegisterClass_Mesh, &RegisterClass_Transform, &RegisterClass_Texture, &RegisterClass_RenderTexture});
    Object::CallInitializeClass();
    ASSERT_TRUE(MonoTestRuntime::Start());
    auto* anchor = static_cast<Transform*>(Object::Produce(CLASS_ID(Transform), 0, kMemBaseObject, kObjectCreationLocked));
    anchor->Reset();
    MonoClass* transformClass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Transform");
    ASSERT_NE(transformClass, nullptr);
    // The script needs a managed object, so a new Transform wrapper is tied to the native anchor;
    // the ID check further down relies on both being the same object.
    void* arguments[] = {Scripting::ConnectScriptingWrapperToObject(scripting_object_new(transformClass), anchor)};
    LogCapture log;
    EXPECT_EQ(GraphicsRows(MonoTestRuntime::CallStaticString("GraphicsProbe", "Draws", arguments)),
              (std::vector<std::string>{"none", "NullReferenceException", "none", "True"}));
    // The whole list is compared, so an extra error or a different order fails as well.
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"DrawMesh requires material.SetPass before!", "Graphics.DrawProceduralIndirect with null buffer"}));
    IntermediateRenderers& scene = GetSceneIntermediateRenderers();
    // Stops the test here on a wrong count, because renderers 0 and 1 are dereferenced below.
    ASSERT_EQ(scene.size(), 2u);
    IntermediateRenderer* first = scene.GetRenderer(0);
    EXPECT_EQ(first->GetLayer(), 3);
    EXPECT_EQ(first->GetShadowCastingMode(), ShadowCastingMode(0));
    // The anchor makes the probe usage 3; the block's values are the renderer's own copy.
    EXPECT_EQ(first->GetReflectionProbeUsage(), 3);
    EXPECT_EQ(first->GetProbeAnchor().GetInstanceID(), anchor->GetInstanceID());
    ASSERT_NE(first->GetCustomProperties(), nullptr);
    // The lookup yields a pointer, so a missing value has to be ruled out before it is read.
    const float* glow = first->GetCustomProperties()->FindFloat(Corvex::FastPropertyName("_Glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(*glow, 4.0f);
    IntermediateRenderer* second = scene.GetRenderer(1);
    EXPECT_EQ(second->GetLayer(), 4);
    // A draw without a block leaves a null pointer here, not an empty block.
    EXPECT_EQ(second->GetCustomProperties(), nullptr);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    ClearSceneIntermediateRenderers();
    FinishNewTestProcess();
}

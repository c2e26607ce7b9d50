// The canvas classes from scripts on the real runtime: the values scripts
// read and set, a failed material index, the exception on a destroyed
// object, the utility's screen-point test and "SendWillRenderCanvases"
// (a handler that throws stops nothing). The test runs in a process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MeshBindings.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/Tests/UITestSupport.h"
#include "Runtime/UI/UIModule.h"
#include "TestSupport/LogCapture.h"

namespace uibindingstests
{
MonoObject* WrapperOf(Object& object, const char* className)
{
    if (MonoObject* cached = object.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    EXPECT_NE(klass, nullptr) << className;
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}

std::string Call(const char* probe, MonoObject* argument, MonoObject* second = nullptr)
{
    void* arguments[] = {argument, second};
    return MonoTestRuntime::CallStaticString("CanvasProbe", probe, arguments);
}

std::string Bits(const Rectf& r)
{
    std::string text;
    for (const float value : {r.x, r.y, r.width, r.height})
    {
        int32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        text += (text.empty() ? "" : ",") + std::to_string(bits);
    }
    return text;
}

std::vector<std::pair<std::string, const void*>> s_Registered;
void RecordInternalCall(const char* name, const void* function) { s_Registered.emplace_back(name, function); }
} // namespace uibindingstests

TEST_F(CanvasTest, ScriptsReachCanvasesGroupsRenderersAndTheUtility)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CanvasTest.ScriptsReachCanvasesGroupsRenderersAndTheUtility");
    using uibindingstests::Bits;
    using uibindingstests::Call;
    using uibindingstests::WrapperOf;
    AddInternalCallRegistration(&RegisterUIInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    Canvas* canvas = MakeCanvas("canvas");
    // Clamped to 0.0001; overlay fills the 1920 x 1080 screen; no camera.
    EXPECT_EQ(Call("CanvasValues", WrapperOf(*canvas, "Canvas")), "ScreenSpaceOverlay|0.0001|50|7|12|True|True|0|1920x1080|True");

    Velka::GameObject* go = CreateGameObject("group", "RectTransform", "CanvasGroup", nullptr);
    auto* group = go->QueryComponent<CanvasGroup>();
    EXPECT_EQ(Call("GroupValues", WrapperOf(*group, "CanvasGroup")), "1|False|False|True");

    // Moved: it was just parented under the canvas.
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    {
        LogCapture log;
        EXPECT_EQ(Call("RendererValues", WrapperOf(*renderer, "CanvasRenderer")), "-1,-1|0.75,0.5|2|True|True|True|False|True|True");
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Failed setting material. Index is out of bounds."});
    }

    // The rect transform of a 100 x 100 rect about the origin.
    Velka::GameObject* rectObject = CreateGameObject("rect", "RectTransform", nullptr);
    rectObject->QueryComponent<RectTransform>()->SetSizeDelta(Vector2f(100, 100));
    EXPECT_EQ(Call("Contains", WrapperOf(*rectObject->QueryComponent<RectTransform>(), "RectTransform")), "True|False");

    // An element of 10.3 x 6.1 off the corner of a canvas at scale 2 snaps
    // to half units; without a canvas it keeps its rect.
    canvas->SetScaleFactor(2.0f);
    RectTransform* element = rectObject->QueryComponent<RectTransform>();
    element->SetParent(canvas->GetGameObject().QueryComponentTransform());
    element->SetSizeDelta(Vector2f(10.3f, 6.1f));
    element->SetLocalPosition(Vector3f(0.3f, 0.2f, 0));
    const Rectf snapped = PixelAdjustRect(element, canvas);
    ASSERT_NE(Bits(snapped), Bits(element->GetRect()));
    EXPECT_EQ(Call("AdjustRect", WrapperOf(*element, "RectTransform"), WrapperOf(*canvas, "Canvas")),
              Bits(snapped) + "|" + Bits(element->GetRect()));

    MonoObject* wrapper = WrapperOf(*group, "CanvasGroup");
    DestroySingleObject(group);
    EXPECT_EQ(Call("Gone", wrapper), "NullReferenceException");

    MonoTestRuntime::CallStatic("CanvasProbe", "ListenForWillRender", nullptr);
    GetCanvasManager()->SetWillRenderCanvasesFunction(&CanvasManager::InvokeManagedWillRenderCanvases);
    {
        LogCapture log;
        UpdateAll();
        UpdateAll();
        EXPECT_EQ(log.Messages(LogType_Exception).size(), 2u);
    }
    EXPECT_EQ(Call("WillRenderCalls", nullptr), "2");
    // The canvases updated all the same.
    EXPECT_EQ(renderer->GetRelativeDepth(), 0);
    FinishNewTestProcess();
}

// A rect transform that wakes or is deactivated asks its driving scripts,
// through RectTransform.reapplyDrivenProperties, to set its values again;
// only while the scripting manager is there, and a handler that throws is
// reported without stopping the rest.
class CanvasReapplyTest : public CanvasTest
{
protected:
    // The real scripting manager in place of the manager table's stand-in.
    void SetUp() override
    {
        s_Unregistered = {MonoManager::GetClassIDStatic()};
        CanvasTest::SetUp();
    }
    void TearDown() override
    {
        CanvasTest::TearDown();
        s_Unregistered.clear();
    }
    void AddTestClasses() override { AddObjectModelClasses({&RegisterClass_MonoManager}); }
};

TEST_F(CanvasReapplyTest, ScriptsHearWhenADrivenRectTransformWakesOrIsDeactivated)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CanvasReapplyTest.ScriptsHearWhenADrivenRectTransformWakesOrIsDeactivated");
    AddInternalCallRegistration(&RegisterUIInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    InstallHookRows(UIHookRows());
    MonoTestRuntime::CallStatic("CanvasProbe", "ListenForReapply", nullptr);
    auto taken = [] { return uibindingstests::Call("TakeReapplied", nullptr); };

    // Two rect transforms with script wrappers; no scripting manager yet,
    // so waking one reaches no script.
    Velka::GameObject* panel = CreateGameObject("panel", "RectTransform", nullptr);
    Velka::GameObject* other = CreateGameObject("other", "RectTransform", nullptr);
    auto* rect = panel->QueryComponent<RectTransform>();
    uibindingstests::WrapperOf(*rect, "RectTransform");
    uibindingstests::WrapperOf(*other->QueryComponent<RectTransform>(), "RectTransform");
    {
        LogCapture log;
        rect->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(taken(), "");
        EXPECT_TRUE(log.Messages(LogType_Exception).empty());
    }

    SetManagerPtrInContext(ManagerContext::kMonoManager,
                           Object::Produce(MonoManager::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(GetScriptingManager(), nullptr);
    {
        LogCapture log;
        rect->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(taken(), "panel");
        other->Deactivate(kNormalDeactivate);
        EXPECT_EQ(taken(), "other");
        // Each call's throwing handler is reported once; the others still ran.
        EXPECT_EQ(log.Messages(LogType_Exception).size(), 2u);
    }
    UninstallHookRows(UIHookRows());
    SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr);
    FinishNewTestProcess();
}

// The vertex stream helpers write the managed lists in place and refuse an
// index past the streams; SetVertices refuses bad data before the renderer
// sees any of it.
// SetVertices builds a mesh from script: mesh class and a device for it.
class CanvasMeshScriptTest : public CanvasTest
{
protected:
    void AddTestClasses() override { AddObjectModelClasses({&RegisterClass_Mesh}); }
    void SetUp() override
    {
        CanvasTest::SetUp();
        SetGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        CanvasTest::TearDown();
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice m_Device;
};

TEST_F(CanvasMeshScriptTest, ScriptsSplitAndGatherVertexStreamsAndSetCheckedVertices)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CanvasMeshScriptTest.ScriptsSplitAndGatherVertexStreamsAndSetCheckedVertices");
    using uibindingstests::Call;
    using uibindingstests::WrapperOf;
    AddInternalCallRegistration(&RegisterUIInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    const std::string third = "2,12,22/32,42,52/62,72,82,92/102,112/122,132/142,152,162,172";
    EXPECT_EQ(Call("VertexStreams", nullptr), "0:True#3|0,1,2|" + third + "#4|2021|" + third +
                                                  "#IndexOutOfRangeException,IndexOutOfRangeException,ArgumentException,4,False");

    Canvas* canvas = MakeCanvas("canvas");
    CanvasRenderer* renderer = MakeRenderer("r", canvas);
    UpdateAll();
    EXPECT_EQ(Call("SetVertices", WrapperOf(*renderer, "CanvasRenderer")),
              "ArgumentException,ArgumentException,ArgumentOutOfRangeException,ArgumentOutOfRangeException,"
              "ArgumentOutOfRangeException,ArgumentNullException,ok");
    UpdateAll();
    // Only the last call reached the renderer: two quads.
    EXPECT_EQ(renderer->GetCountedVertices(), 8);
    EXPECT_EQ(renderer->GetCountedIndices(), 12);
    FinishNewTestProcess();
}

// The four canvas classes' internal methods in the engine assembly and the
// rows the module registers are the same names both ways, each bound once;
// the colour and the snapped rect come back by value under their own names.
TEST(CanvasInternalCalls, EveryManagedExternHasItsRowAndEveryRowItsExtern)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CanvasInternalCalls.EveryManagedExternHasItsRowAndEveryRowItsExtern");
    using uibindingstests::s_Registered;
    const auto real = monoapi::mono_add_internal_call;
    const auto realRaw = monoapi::mono_dangerous_add_raw_internal_call;
    monoapi::mono_add_internal_call = &uibindingstests::RecordInternalCall;
    if (realRaw != nullptr)
        monoapi::mono_dangerous_add_raw_internal_call = &uibindingstests::RecordInternalCall;
    RegisterUIInternalCalls();
    monoapi::mono_add_internal_call = real;
    monoapi::mono_dangerous_add_raw_internal_call = realRaw;

    std::vector<std::string> rows;
    for (const auto& [name, function] : s_Registered)
    {
        EXPECT_NE(function, nullptr) << name;
        rows.push_back(name);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end()) << "a name registered twice";
    for (const char* name : {"VelkaEngine.CanvasRenderer::GetColor", "VelkaEngine.RectTransformUtility::PixelAdjustRect"})
        EXPECT_TRUE(std::binary_search(rows.begin(), rows.end(), name)) << name;

    ASSERT_TRUE(MonoTestRuntime::Start());
    constexpr uint32_t kInternalCallFlag = 0x1000;
    std::vector<std::string> declared;
    for (const char* klass : {"CanvasGroup", "CanvasRenderer", "Canvas", "RectTransformUtility"})
    {
        MonoClass* managed = monoapi::mono_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", klass);
        ASSERT_NE(managed, nullptr) << klass;
        void* iterator = nullptr;
        while (MonoMethod* method = monoapi::mono_class_get_methods(managed, &iterator))
        {
            uint32_t flags = 0;
            monoapi::mono_method_get_flags(method, &flags);
            if ((flags & kInternalCallFlag) != 0)
                declared.push_back(std::string("VelkaEngine.") + klass + "::" + monoapi::mono_method_get_name(method));
        }
    }
    std::sort(declared.begin(), declared.end());
    EXPECT_EQ(rows, declared);
    FinishNewTestProcess();
}

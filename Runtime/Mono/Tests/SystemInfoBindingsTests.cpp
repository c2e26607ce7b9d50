// SystemInfo, Profiler, CrashReport, Cursor, ScriptableObject and
// RectTransform calls on the real runtime: the answers come from the device
// caps and the machine, the two format queries refuse formats outside their
// enumerations before reading the caps, a player without a profiler logs its
// setters, and the cursor state goes through the shell's hooks.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/SystemInfo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Splits a probe's answer at each '|'. An empty field in the middle is kept, so "a||b" gives three
// parts, but one at the very end is lost: "a|" gives only "a". Empty text gives no parts.
std::vector<std::string> AnswerFields(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, '|');)
        parts.push_back(part);
    return parts;
}

// Every argument travels as a managed string, numbers too, so a test writes "62" or "0.25".
// Without arguments the call gets a null pointer in place of an array.
std::string Probe(const char* method, std::vector<std::string> arguments = {})
{
    std::vector<void*> values;
    for (const std::string& argument : arguments)
        values.push_back(scripting_string_new(argument.c_str()));
    return MonoTestRuntime::CallStaticString("SystemInfoProbe", method, values.empty() ? nullptr : values.data());
}

// The cursor hooks below are lambdas without captures, so the state they share with the test has
// to live outside it. The starting values read as "True,None", the same as the answer without
// hooks.
bool g_CursorVisible = true;
int g_CursorLockState = 0;
} // namespace

TEST(SystemInfoBindings, AnswersComeFromTheCapsAndTheMachine)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("SystemInfoBindings.AnswersComeFromTheCapsAndTheMachine");
    StartObjectModel({});
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The fraction is there to tell truncating from rounding, which would answer 1235. The other
    // caps get values that differ from one another where they can, so two swapped answers would
    // show.
    gGraphicsCaps.videoMemoryMB = 1234.9f;
    gGraphicsCaps.rendererString = "Test Renderer";
    gGraphicsCaps.vendorString = "Test Vendor";
    gGraphicsCaps.fixedVersionString = "OpenGL 4.5";
    gGraphicsCaps.rendererID = 77;
    gGraphicsCaps.vendorID = 88;
    gGraphicsCaps.shaderCaps = 45;
    gGraphicsCaps.maxTextureSize = 8192;
    gGraphicsCaps.npotTextures = 2;
    gGraphicsCaps.hasStencil = true;
    gGraphicsCaps.has3DTexture = true;
    gGraphicsCaps.hasComputeShader = false;
    gGraphicsCaps.hasInstancing = true;
    gGraphicsCaps.hasSparseTextures = 2;

    const std::vector<std::string> facts = AnswerFields(Probe("Facts"));
    // Whatever depends on the machine is asked from the same native functions, so the list holds
    // on any computer. Comparing whole vectors also checks the number and order of the 26 fields.
    const std::vector<std::string> expected = {
        std::to_string(systeminfo::GetProcessorCount()),
        std::to_string(systeminfo::GetPhysicalMemoryMB()),
        "1234", // megabytes truncated
        "Test Renderer",
        "Test Vendor",
        "OpenGL 4.5",
        "77",
        "88",
        "45",
        "8192",
        "Full",
        "Desktop",
        systeminfo::GetDeviceModel().c_str(),
        systeminfo::GetDeviceName().c_str(),
        systeminfo::GetOperatingSystem().c_str(),
        systeminfo::GetProcessorType().c_str(),
        "False",
        "False",
        "False",
        "False",
        "False", // no render thread
        "True",
        "True",
        "False",
        "True",
        "True",
    };
    EXPECT_EQ(facts, expected);

    // The render-texture answers need render textures enabled, then each its caps.
    gGraphicsCaps.hasRenderToTexture = true;
    gGraphicsCaps.hasRenderToCubemap = true;
    gGraphicsCaps.npotRenderTextures = 1;
    gGraphicsCaps.hasNativeShadowMap = true;
    gGraphicsCaps.maxMRTs = 4;
    gGraphicsCaps.supportsRenderTextureFormat[0] = true;
    EXPECT_EQ(AnswerFields(Probe("RenderTextureFacts")), (std::vector<std::string>{"True", "4", "True", "True", "True", "True"}));
    gGraphicsCaps.hasNativeShadowMap = false;
    // Only the third field follows the native shadow map cap; the others keep their answers.
    EXPECT_EQ(AnswerFields(Probe("RenderTextureFacts")), (std::vector<std::string>{"True", "4", "False", "True", "True", "True"}));
    gGraphicsCaps.hasRenderToTexture = false; // render textures off
    // maxMRTs is still 4 and the other caps are unchanged, yet the count reads 0 and the rest
    // False: the render-texture switch comes before each of them.
    EXPECT_EQ(AnswerFields(Probe("RenderTextureFacts")), (std::vector<std::string>{"False", "0", "False", "False", "False", "False"}));

    // Formats outside the enumerations raise without reading the table.
    gGraphicsCaps.hasRenderToTexture = true;
    // The table below probes the edges. For texture formats 1 and 61 are accepted while 0, 62 and
    // -1 raise; for render textures 21 is accepted while 22 and -1 raise. Format 1 is valid but
    // unsupported, so it answers False and doesn't raise.
    gGraphicsCaps.supportsTextureFormat[1] = false;
    gGraphicsCaps.supportsTextureFormat[61] = true;
    gGraphicsCaps.supportsRenderTextureFormat[21] = true;
    const char* const kTextureFormat = "ArgumentException: Failed SupportsTextureFormat; format is not a valid TextureFormat";
    const char* const kRenderFormat = "ArgumentException: Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat";
    // The probe hands back an exception as text, so one expected string serves both for an answer
    // and for a refusal.
    const struct
    {
        const char* probe;
        const char* format;
        const char* expected;
    } formats[] = {
        {"TextureFormat", "0", kTextureFormat},
        {"TextureFormat", "62", kTextureFormat},
        {"TextureFormat", "-1", kTextureFormat},
        {"TextureFormat", "61", "True"},
        {"TextureFormat", "1", "False"},
        {"RenderTextureFormat", "21", "True"},
        {"RenderTextureFormat", "22", kRenderFormat},
        {"RenderTextureFormat", "-1", kRenderFormat},
    };
    for (const auto& row : formats)
        EXPECT_EQ(Probe(row.probe, {row.format}), row.expected) << row.probe << " " << row.format;
    FinishNewTestProcess();
}

TEST(SystemInfoBindings, ProfilerCrashReportsAndCursor)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("SystemInfoBindings.ProfilerCrashReportsAndCursor");
    StartObjectModel({});
    ASSERT_TRUE(MonoTestRuntime::Start());
    {
        LogCapture log;
        EXPECT_EQ(AnswerFields(Probe("ProfilerAndReports")),
                  (std::vector<std::string>{"True", "False", "null", "False", "0", "True", "0", "null"}));
        // The parentheses make three copies of the message. The whole list is compared, so a
        // missing setter message or an additional error of another kind fails as well.
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>(3, "Profiler is not supported in this build")));
    }

    // Without the shell's hooks: visible and free, sets dropped.
    EXPECT_EQ(Probe("CursorState"), "True,None|True,None");
    // As the hooks are installed as one set, the present ones are copied and only the four cursor
    // entries replaced.
    MonoHooks hooks = GetMonoHooks();
    hooks.getCursorVisible = [] { return g_CursorVisible; };
    hooks.setCursorVisible = [](bool visible) { g_CursorVisible = visible; };
    hooks.getCursorLockState = [] { return g_CursorLockState; };
    hooks.setCursorLockState = [](int mode) { g_CursorLockState = mode; };
    SetMonoHooks(hooks);
    // The same probe as before, but now its sets arrive: the half after the bar is read back
    // through the hooks. Confined reaches the shell as mode 2.
    EXPECT_EQ(Probe("CursorState"), "True,None|False,Confined");
    EXPECT_FALSE(g_CursorVisible);
    EXPECT_EQ(g_CursorLockState, 2);
    FinishNewTestProcess();
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, since TEST_F takes
// the suite's name from the class.
class ScriptObjectBindings : public ScriptComponentFixture
{
};

TEST_F(ScriptObjectBindings, SetDirtyChecksItsObjectOnly)
{
    LogCapture log;
    // The exception's message is empty, which leaves the type, the colon and a blank. The last
    // field is the instance asked for under an unknown script name: null, with the error below
    // logged and no exception.
    EXPECT_EQ(AnswerFields(Probe("ScriptableObjects")), (std::vector<std::string>{"dirty", "NullReferenceException: ", "null"}));
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"Instance of NoSuchScript couldn't be created because there is no script with that name."});
}

// In a process of its own: the object model of the other script tests has a
// stand-in under the rect transform's class.
TEST(RectTransformBindings, ASetterWithinTheToleranceStoresNothing)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("RectTransformBindings.ASetterWithinTheToleranceStoresNothing");
    ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterClass_RectTransform}));
    Velka::GameObject* panel = CreateGameObject("panel", "RectTransform", nullptr);
    ASSERT_NE(panel, nullptr);
    RectTransform* rect = panel->QueryComponent<RectTransform>();
    ASSERT_NE(rect, nullptr);
    rect->SetSizeDelta(Vector2f(40, 20));
    // The probe keeps the rect it finds here, and the later calls pass only values. All of them
    // rest on this one, hence an assertion.
    ASSERT_EQ(Probe("FindRect", {std::to_string(rect->GetInstanceID())}), "found");

    // Stores the pair that the next two calls are measured against. The second call is 0.00007 off
    // in both components and changes nothing, so the third still compares with 0.25 and 0.5: its x
    // is again only 0.00007 away, but y is 0.1 away, and so 0.25007 is stored as well.
    EXPECT_EQ(Probe("SetAnchorMin", {"0.25", "0.5"}), "0.25,0.5|40|True|None");
    EXPECT_EQ(rect->GetAnchorMin(), Vector2f(0.25f, 0.5f));
    // Both components within 0.00008 of the stored ones: not stored.
    EXPECT_EQ(Probe("SetAnchorMin", {"0.25007", "0.50007"}), "0.25,0.5|40|True|None");
    // One component beyond it: both are stored.
    EXPECT_EQ(Probe("SetAnchorMin", {"0.25007", "0.6"}), "0.25007,0.6|40|True|None");

    // The script's position is the native one, bit for bit, as a root (read
    // in place) and under a turned, scaled father (the native call).
    auto bits = [](const Vector3f& v) {
        // Each component is printed as the integer made of its 32 bits, 1.0 as 1065353216, so that
        // the comparison is exact and no decimal formatting can hide a difference in the last bit.
        return std::to_string(std::bit_cast<int32_t>(v.x)) + " " + std::to_string(std::bit_cast<int32_t>(v.y)) + " " +
               std::to_string(std::bit_cast<int32_t>(v.z));
    };
    rect->SetAnchoredPosition(Vector2f(3.25f, -4.1f));
    // The anchored position covers x and y only, so z is set through the local position, with x
    // and y passed back as they are.
    rect->SetLocalPosition(Vector3f(rect->GetLocalPosition().x, rect->GetLocalPosition().y, 0.3f));
    EXPECT_EQ(Probe("RectPositionBits"), bits(rect->GetPosition())) << "root";
    Velka::GameObject* holder = CreateGameObject("holder", "Transform", nullptr);
    // A quarter turn about y with a different scale on each axis, so the child's position can't
    // come out right unless rotation, scale and offset are all applied.
    holder->QueryComponentTransform()->SetLocalTRS(Vector3f(0.1f, 7.0f, -2.0f), Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f),
                                                   Vector3f(2.0f, 0.5f, 3.0f));
    rect->SetParent(holder->QueryComponentTransform());
    EXPECT_EQ(Probe("RectPositionBits"), bits(rect->GetPosition())) << "child";
    // Guards the check above: if the father made no difference, the child case would show no more
    // than the root case did.
    EXPECT_FALSE(rect->GetPosition() == rect->GetLocalPosition());
    // Detached before the holder is destroyed, so the rect isn't among its children then. The next
    // check shows that a rect made a root again is read correctly too.
    rect->SetParent(nullptr);
    EXPECT_EQ(Probe("RectPositionBits"), bits(rect->GetPosition())) << "a root again";
    DestroyObjectHighLevel(holder, true);
    // A rect transform hears its moves (they become anchored positions), so
    // a script's set is SetPosition's, also for a root.
    Velka::GameObject* twin = CreateGameObject("twin", "RectTransform", nullptr);
    // The twin is given the rect's size, anchor and positions, then moved natively to the place
    // the script will set. The local position comes after the anchored one because it also brings
    // the z. Both start alike, so any difference afterwards comes from the way the position was
    // set.
    RectTransform* native = twin->QueryComponent<RectTransform>();
    native->SetSizeDelta(rect->GetSizeDelta());
    native->SetAnchorMin(rect->GetAnchorMin());
    native->SetAnchoredPosition(rect->GetAnchoredPosition());
    native->SetLocalPosition(rect->GetLocalPosition());
    native->SetPosition(Vector3f(6.5f, -1.25f, 2.0f));
    EXPECT_EQ(Probe("SetRectPosition", {"6.5", "-1.25", "2"}), bits(native->GetPosition()));
    EXPECT_EQ(rect->GetAnchoredPosition(), native->GetAnchoredPosition());
    // Without this, the comparison with the twin would also pass if neither move had touched the
    // anchored position.
    EXPECT_FALSE(rect->GetAnchoredPosition() == Vector2f(3.25f, -4.1f)) << "the move reached the anchored position";
    DestroyObjectHighLevel(twin, true);

    DestroyObjectHighLevel(panel, true);
    // The probe still holds the rect it found at the start, whose native object is now gone; using
    // it must raise in the script and not reach the destroyed object.
    EXPECT_EQ(Probe("SetAnchorMin", {"0", "0"}), "NullReferenceException: ");
    // The Transform a script found before is not answered once replaced.
    EXPECT_EQ(Probe("TransformReplacedByRect"), "True|True|False");
    FinishNewTestProcess();
}

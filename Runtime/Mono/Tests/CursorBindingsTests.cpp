// Cursor.SetCursor on the real runtime: the texture, hot spot and mode a
// script passes reach the player shell's hook; null and destroyed textures
// arrive as none; without the hook the call does nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Swaps the shell's cursor hook for a recorder and checks what each probe call delivers to it.
// RecordSetCursor appends one entry per invocation to a shared list that the test reads by index
// and never clears. The expected size therefore climbs 1, 2, 3 and stays at 3 once the hook is
// null, so the probe calls must keep their order.
struct CursorCall
{
    // Not owned; null stands for no texture, so check it before following it.
    Texture2D* texture;
    float x;
    float y;
    int mode;
};
std::vector<CursorCall> g_CursorCalls;

void RecordSetCursor(Texture2D* texture, float x, float y, int mode) { g_CursorCalls.push_back({texture, x, y, mode}); }
} // namespace

TEST(CursorBindings, ScriptsSetTheCursorThroughTheShellsHook)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CursorBindings.ScriptsSetTheCursorThroughTheShellsHook");
    RecordingGfxDevice device;
    gGraphicsCaps.npotTextures = 2;
    gGraphicsCaps.maxTextureSize = 4096;
    SetGfxDevice(&device);
    StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D});
    Object::CallInitializeClass();
    ASSERT_TRUE(MonoTestRuntime::Start());
    // Starting from the current hooks means that only setCursor changes when the table is
    // installed again.
    MonoHooks hooks = GetMonoHooks();
    hooks.setCursor = &RecordSetCursor;
    SetMonoHooks(hooks);

    const std::string id = MonoTestRuntime::CallStaticString("CursorProbe", "SoftwareTexture", nullptr);
    ASSERT_EQ(g_CursorCalls.size(), 1u);
    ASSERT_NE(g_CursorCalls[0].texture, nullptr);
    // The probe answers with the instance ID as text, which ties the recorded pointer to the
    // texture the script made.
    EXPECT_EQ(std::to_string(g_CursorCalls[0].texture->GetInstanceID()), id);
    EXPECT_EQ(g_CursorCalls[0].texture->GetDataWidth(), 16);
    EXPECT_FLOAT_EQ(g_CursorCalls[0].x, 1.5f);
    EXPECT_FLOAT_EQ(g_CursorCalls[0].y, 7.25f);
    EXPECT_EQ(g_CursorCalls[0].mode, 1);

    MonoTestRuntime::CallStaticString("CursorProbe", "NoTexture", nullptr);
    ASSERT_EQ(g_CursorCalls.size(), 2u);
    EXPECT_EQ(g_CursorCalls[1].texture, nullptr);
    EXPECT_FLOAT_EQ(g_CursorCalls[1].x, 3.0f);
    EXPECT_FLOAT_EQ(g_CursorCalls[1].y, 4.0f);
    EXPECT_EQ(g_CursorCalls[1].mode, 0);

    MonoTestRuntime::CallStaticString("CursorProbe", "DestroyedTexture", nullptr);
    ASSERT_EQ(g_CursorCalls.size(), 3u);
    EXPECT_EQ(g_CursorCalls[2].texture, nullptr) << "a destroyed texture is no texture";

    hooks.setCursor = nullptr;
    SetMonoHooks(hooks);
    // The same call added an entry earlier; with the hook null the count has to stay at 3.
    MonoTestRuntime::CallStaticString("CursorProbe", "NoTexture", nullptr);
    EXPECT_EQ(g_CursorCalls.size(), 3u);
    FinishNewTestProcess();
}

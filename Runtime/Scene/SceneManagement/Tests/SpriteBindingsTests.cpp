// VelkaEngine.Sprite, SpriteRenderer, Sprites.DataUtility and
// Texture2D.PackTextures on the real runtime. The test runs in a process of
// its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Scene/SceneManagement/SpriteBindings.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Sets up an object model with the sprite, texture, renderer and material classes over a recording
// graphics device. Global state it replaces is put back or cleared afterwards.
class SpriteBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capabilities are a global, so the whole struct is saved before two fields get fixed
        // values that do not depend on the machine.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Sprite, &RegisterClass_Renderer,
                    &RegisterClass_SpriteRenderer, &Velka::RegisterClass_Material, &RegisterClass_Shader});
    }
    void TearDown() override
    {
        // The scene is reset while the device is still set. The device is a member of the fixture,
        // so it outlives both steps.
        ResetScene();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    static MonoObject* Wrap(Object& object, const char* className) { return MonoTestRuntime::WrapInEngineClass(object, className); }
    static Texture2D* MakeTexture(int w, int h, const char* name)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        t->SetName(name);
        // A non-fatal check, since the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1));
        // Both sides are widened before multiplying, so the product is not computed in int. All
        // texels are opaque white.
        std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h), ColorRGBA32(255, 255, 255, 255));
        t->SetPixels32(0, pixels.data(), int(pixels.size()));
        return t;
    }
    // Counts the live sprites; compare two readings, as the absolute number is not what matters.
    static size_t SpriteCount()
    {
        ObjectArray<Object*> sprites;
        Object::FindObjectsOfType(CLASS_ID(Sprite), sprites);
        return sprites.size();
    }

    GraphicsCaps m_SavedCaps;
    RecordingGfxDevice m_Device;
};
} // namespace

TEST_F(SpriteBindingsTest, ScriptsCreateAndReadSpritesDriveRenderersAndPackAtlases)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("SpriteBindingsTest.ScriptsCreateAndReadSpritesDriveRenderersAndPackAtlases");
    // Registered before the runtime starts, as the probe scripts depend on these native calls.
    AddInternalCallRegistration(&RegisterSceneManagementInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());

    // Creation: no texture gives null, one texel too far raises, a rectangle
    // filling the texture makes a sprite.
    Texture2D* texture = MakeTexture(64, 32, "Sheet");
    void* createArguments[] = {Wrap(*texture, "Texture2D")};
    // Of the three attempts below only the last may leave a sprite, hence the count of one more
    // afterwards.
    const size_t before = SpriteCount();
    // The middle attempt starts at x 1 with a width of 64, so it ends at 65 on a texture 64 wide.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SpriteProbe", "Create", createArguments),
              "True|ArgumentException: Could not create sprite (1.000000, 0.000000, 64.000000, 32.000000) from a 64x32 texture.|ok");
    EXPECT_EQ(SpriteCount(), before + 1);

    // A pivot of (0.25, 0.5) on 64 by 32 texels lies at (16, 16). The border (2, 3, 4, 5) and the
    // 100 pixels per unit feed the numbers expected below.
    Sprite* sprite =
        Sprite::Create(texture, Rectf(0, 0, 64, 32), Vector2f(0.25f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f(2, 3, 4, 5));
    ASSERT_NE(sprite, nullptr);
    sprite->SetName("Hero");
    MonoObject* spriteWrapper = Wrap(*sprite, "Sprite");
    void* describeArguments[] = {spriteWrapper};
    // Worked from the sprite above: the vertex (-0.16, 0.16) is 16 texels left of and above the
    // pivot over 100, and (6, 8) is the border sums 2 + 4 and 3 + 5. The last rectangle is the
    // inner UV: 2/64, 3/32, (64 - 4)/64 and (32 - 5)/32.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SpriteProbe", "Describe", describeArguments),
              "(0, 0, 64, 32)|100|0.32|(16, 16)|(2, 3, 4, 5)|False|VelkaException: Sprite is not packed.|VelkaException: Sprite is not "
              "packed.|(0, 0, 64, 32)|(0, 0)|4|(-0.16, 0.16)|6|2|(1, 0)|Sheet|True|(6, 8)|(0, 0, 1, 1)|(0, 0, 0, 0)|"
              "(0.03125, 0.09375, 0.9375, 0.84375)");

    // Packed tightly: the mode and rotation answer, the rectangles refuse.
    Sprite* tight = Sprite::Create(texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 100, 0, kSpriteMeshTypeFullRect, Vector4f());
    // Clears the low six bits and writes 9: bit 0 marks the sprite as packed, bit 1 stays 0 for
    // the tight mode, and the 2 shifted by two is the rotation. The probe reads them back as
    // "0|2".
    tight->GetRDForTests().settingsRaw = (tight->GetRDForTests().settingsRaw & ~0x3Fu) | 1u | (2u << 2);
    void* tightArguments[] = {Wrap(*tight, "Sprite")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SpriteProbe", "TightlyPacked", tightArguments),
              "0|2|VelkaException: Sprite is not rectangle-packed. TextureRect is invalid.|VelkaException: Sprite is not rectangle-packed. "
              "TextureRectOffset is invalid.");

    // A full-rect sprite keeps its quad.
    {
        LogCapture log;
        // The refusal is logged as an error and not raised, and the quad still has its 4 vertices
        // and 6 indices.
        EXPECT_EQ(MonoTestRuntime::CallStaticString("SpriteProbe", "Override", describeArguments), "4|6");
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Not allowed to override geometry on sprite 'Hero'"}));
    }

    Velka::GameObject* go = CreateGameObject("Renderer", "Transform", nullptr);
    VelkaStr error;
    // On failure the call returns null and the reason is in error, which the assertion prints.
    auto* renderer = static_cast<SpriteRenderer*>(AddComponentWithRequirements(*go, CLASS_ID(SpriteRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error;
    MonoObject* rendererWrapper = Wrap(*renderer, "SpriteRenderer");
    void* rendererArguments[] = {rendererWrapper, spriteWrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SpriteProbe", "Renderer", rendererArguments), "0.5|True|True|NullReferenceException");
    // Read from the native component, to show that the script's changes arrived there. The probe
    // leaves the renderer without a sprite.
    EXPECT_EQ(renderer->GetColor(), ColorRGBAf(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(renderer->GetSprite(), nullptr);

    // Atlas packing: repeats share, nulls and unreadable textures get nothing.
    Texture2D* atlas = MakeTexture(1, 1, "Atlas");
    Texture2D* a = MakeTexture(32, 32, "A");
    Texture2D* b = MakeTexture(16, 16, "B");
    Texture2D* locked = MakeTexture(8, 8, "Locked");
    // Set only after MakeTexture has filled the pixels; this is the texture that the error below
    // is about.
    locked->SetIsReadable(false);
    void* packArguments[] = {Wrap(*atlas, "Texture2D"), Wrap(*a, "Texture2D"), Wrap(*b, "Texture2D"), Wrap(*locked, "Texture2D")};
    {
        LogCapture log;
        const std::string packed = MonoTestRuntime::CallStaticString("SpriteProbe", "Pack", packArguments);
        // Texture A takes 32 of the atlas's 64 columns and all of its 32 rows, hence (0, 0, 0.5,
        // 1). What follows the last bar is cut off and not compared.
        EXPECT_EQ(packed.substr(0, packed.rfind('|')), "5|(0, 0, 0.5, 1)|True|(0, 0, 0, 0)|(0, 0, 0, 0)");
        EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Texture atlas needs textures to have Readable flag set!"}));
    }
    // The atlas started at 1 by 1; packing resized the texture itself to hold A and B side by
    // side.
    EXPECT_EQ(atlas->GetDataWidth(), 64);
    EXPECT_EQ(atlas->GetDataHeight(), 32);
    EXPECT_TRUE(atlas->IsUploaded());

    // Destroyed objects raise the null-reference exception.
    DestroySingleObject(renderer);
    DestroySingleObject(sprite);
    void* goneArguments[] = {spriteWrapper, rendererWrapper};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("SpriteProbe", "Gone", goneArguments),
              "NullReferenceException|NullReferenceException|NullReferenceException");
    FinishNewTestProcess();
}

// GUIText over a test-defined static font ("abc", advance 5, line spacing
// 12): empty texts, the pixel-correct origin, alignment
// shifts rounded or exact, the scaled screen rect, font and material
// fallbacks with their log lines, the material instance, Reset, the stored
// form and the scripts' calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Text/Fixtures/GUITextFixtures.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/Tests/FontTestSupport.h"
#include "Runtime/Text/TextBindings.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace guitexttest
{
// Lays out and draws GUIText objects against a recording device and a fake screen size, then
// checks rectangles, origins, log lines and stored fields. The fixture starts a scene, replaces
// the camera hook for the screen size with ScreenSize, and makes a font and a material that
// NewText gives to each text through the font. These two variables are shared by all tests, so
// SetUp sets them again. The width is odd on purpose of the rounding checks: half of 801 is 400.5.
// The later tests also bring up a file system, a persistent manager or the script runtime where
// they need one.
int s_ScreenWidth = 801, s_ScreenHeight = 600;
// Stands in for the getScreenSize camera hook, so its signature has to match that hook.
void ScreenSize(int* width, int* height)
{
    *width = s_ScreenWidth;
    *height = s_ScreenHeight;
}
} // namespace guitexttest

// Each test gets a fresh scene, font and material, and TearDown puts the global hooks and the
// graphics device pointer back.
class GUITextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread that runs the test is made the main thread before the scene starts.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        SetGfxDevice(&m_Device);
        Corvex::InitializePropertyNames();
        StartScene({&RegisterSceneClasses, &RegisterClass_Mesh, &Velka::RegisterClass_Material, &RegisterClass_Shader,
                    &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Font, &RegisterClass_GUIText,
                    &RegisterClass_TimeManager});
        m_SavedCameraHooks = GetCameraHooks();
        // The hooks are copied and one entry is changed, so the others keep working; the saved set
        // goes back in TearDown.
        CameraHooks hooks = m_SavedCameraHooks;
        hooks.getScreenSize = &guitexttest::ScreenSize;
        SetCameraHooks(hooks);
        guitexttest::s_ScreenWidth = 801;
        guitexttest::s_ScreenHeight = 600;
        m_Font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
        m_Font->Reset();
        m_Font->SetFontSize(10);
        m_Font->SetLineSpacing(12.0f);
        // The glyph rectangle is 5 wide and 7 high and the advance is 5, so a line of n characters
        // measures 5n.
        m_Font->SetCharacterRects(ABCGlyphs(Rectf(0.0f, 0.0f, 5.0f, -7.0f), 5.0f, false));
        m_Material = static_cast<Velka::Material*>(Object::Produce(CLASS_ID(Material), 0, kMemBaseObject, kObjectCreationLocked));
        // The material hangs on the font and not on the texts, which makes it the fallback for a
        // text without a material of its own.
        m_Font->SetMaterial(PPtr<Velka::Material>(m_Material->GetInstanceID()));
    }
    void TearDown() override
    {
        // Cached text meshes are flushed first, while the font and the graphics device they were
        // made with still exist.
        FlushTextMeshCacheEntries();
        ObjectArray<Object*> objects;
        // The objects are gathered before any is destroyed, so the search does not run over a
        // changing set.
        Object::FindObjectsOfType(CLASS_ID(GameObject), objects);
        for (Object* go : objects)
            DestroyObjectHighLevel(go);
        SetCameraHooks(m_SavedCameraHooks);
        CleanupBuiltinResourceManager();
        ResetScene();
        Font::CleanupClass();
        Texture::CleanupClass();
        // The global pointer is cleared last: the cleanup above may still use the device, and
        // m_Device ends with the fixture.
        SetGfxDevice(nullptr);
    }

    // Makes a game object with a Transform and a GUIText and gives it the test font. The position
    // is in fractions of the screen, so the default is its centre.
    GUIText* NewText(const char* text, Vector3f position = Vector3f(0.5f, 0.5f, 0.0f))
    {
        Velka::GameObject* go = CreateGameObject("Text", "Transform", "GUIText", nullptr);
        go->QueryComponentTransform()->SetLocalPosition(position);
        GUIText* t = go->QueryComponent<GUIText>();
        t->SetFont(PPtr<Font>(m_Font->GetInstanceID()));
        t->SetText(text);
        return t;
    }

    RecordingGfxDevice m_Device;
    CameraHooks m_SavedCameraHooks;
    Font* m_Font = nullptr;
    Velka::Material* m_Material = nullptr;
};

TEST_F(GUITextTest, AnEmptyTextDrawsNothingAndHasAZeroRect)
{
    GUIText* text = NewText("");
    // Drops whatever the setup recorded, so that an empty log means the drawing call added
    // nothing.
    m_Device.ClearLog();
    text->RenderGUIElement(Rectf(0, 0, 801, 600));
    EXPECT_TRUE(m_Device.Lines().empty());
    const Rectf r = text->GetScreenRect(Rectf(0, 0, 801, 600));
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.width, 0.0f);
    EXPECT_EQ(r.height, 0.0f);
}

TEST_F(GUITextTest, PixelCorrectOriginLandsOnWholePixels)
{
    const struct
    {
        float width, height;
        Vector2f offset;
        Vector2f origin;
    } cases[] = {
        {801, 600, {0.4f, 0.4f}, {401, 300}}, // RoundToNearest(400.9) = 401
        {801, 600, {0.0f, 0.0f}, {401, 300}}, // 400.5 rounds up
        {800, 600, {-0.6f, 0.5f}, {399, 301}},
    };
    GUIText* text = NewText("ab");
    for (const auto& c : cases)
    {
        text->SetPixelOffset(c.offset);
        const Vector2f o = text->GetPixelCorrectOrigin(c.width, c.height);
        EXPECT_EQ(o.x, c.origin.x) << c.width << " " << c.offset.x;
        EXPECT_EQ(o.y, c.origin.y) << c.height << " " << c.offset.y;
    }
}

TEST_F(GUITextTest, CentreAlignmentShiftsByTheRoundedHalfWidthOnlyWhenPixelCorrect)
{
    // "a" is 5 wide: half of it is 2.5.
    GUIText* text = NewText("a");
    const struct
    {
        bool pixelCorrect;
        // In the exact case the shift is scaled to the screen. The rects passed in are empty, so
        // the 801 comes from the screen size hook.
        float shift;
    } cases[] = {{true, 3.0f}, {false, 2.5f * 0.05f * m_Font->GetPixelScale() * 801.0f}};
    for (const auto& c : cases)
    {
        text->SetPixelCorrect(c.pixelCorrect);
        text->SetAlignment(0);
        // The left-aligned x is the base for both differences, so the position of the text cancels
        // out.
        const float left = text->GetScreenRect(Rectf()).x;
        text->SetAlignment(1);
        const float centre = text->GetScreenRect(Rectf()).x;
        text->SetAlignment(2);
        const float right = text->GetScreenRect(Rectf()).x;
        EXPECT_NEAR(centre - left, c.shift, 1e-3) << c.pixelCorrect;
        // Right alignment shifts by the full width. When pixel-correct that is 3 / 0.6 = 5, the
        // unrounded width; otherwise it is exactly twice the centre shift.
        EXPECT_NEAR(right - left, c.shift / (c.pixelCorrect ? 0.6f : 0.5f), 1e-3) << c.pixelCorrect;
    }
}

TEST_F(GUITextTest, ScreenRectsHaveANonNegativeHeight)
{
    GUIText* text = NewText("ab\nab", Vector3f(0.25f, 0.5f, 0.0f));
    for (bool pixelCorrect : {true, false})
    {
        text->SetPixelCorrect(pixelCorrect);
        const Rectf r = text->GetScreenRect(Rectf());
        EXPECT_GT(r.height, 0.0f) << pixelCorrect;
        EXPECT_GT(r.width, 0.0f) << pixelCorrect;
    }
    // The loop ends with pixel-correct off, and the whole-pixel sizes below need it on.
    text->SetPixelCorrect(true);
    const Rectf r = text->GetScreenRect(Rectf());
    // Two characters of advance 5 make 10, and two lines of spacing 12 make 24.
    EXPECT_EQ(r.width, 10.0f);
    EXPECT_EQ(r.height, 24.0f);
    // A new text is laid out anew.
    text->SetText("a");
    const Rectf changed = text->GetScreenRect(Rectf());
    EXPECT_EQ(changed.width, 5.0f);
    EXPECT_EQ(changed.height, 12.0f);
}

// Ten megabytes of one line: the layout keeps its first characters and
// says so once, the rect is that prefix's, and drawing reuses the cut layout.
TEST_F(GUITextTest, ATenMegabyteTextIsCutToTheLayoutsLimit)
{
    const std::string big(10u << 20, 'a');
    GUIText* text = NewText(big.c_str(), Vector3f(0.0f, 0.5f, 0.0f));
    text->SetPixelCorrect(true);
    // The capture spans both the rect query and the drawing, so a second layout would show up as a
    // second message.
    LogCapture log;
    const Rectf r = text->GetScreenRect(Rectf(0, 0, 801, 600));
    // The width of the kept prefix: the limit times the advance of 5.
    EXPECT_EQ(r.width, float(kMaxTextMeshCharacters) * 5.0f);
    EXPECT_EQ(r.height, 12.0f);
    m_Device.ClearLog();
    text->RenderGUIElement(Rectf(0, 0, 801, 600));
    int cut = 0;
    for (const std::string& m : log.Messages())
        cut += m.find("String too long for TextMeshGenerator. Cutting off characters.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(cut, 1) << "one layout for the rect and the drawing";
}

TEST_F(GUITextTest, FontAndMaterialFallBackToTheBuiltInFont)
{
    GUIText* text = NewText("ab");
    Font* font = nullptr;
    Velka::Material* material = nullptr;
    // A font without a material of its own: the font's default material.
    ASSERT_TRUE(text->ResolveFontAndMaterial(font, material));
    EXPECT_EQ(font, m_Font);
    EXPECT_EQ(material, m_Material);

    // Neither, and no built-in font: the log says so and both are null.
    text->SetFont(PPtr<Font>());
    {
        LogCapture log;
        // Both variables still hold the results of the first call, so the nulls below show that a
        // failed call overwrites them.
        EXPECT_FALSE(text->ResolveFontAndMaterial(font, material));
        EXPECT_EQ(font, nullptr);
        EXPECT_EQ(material, nullptr);
        // The whole list is compared, so a repeated or additional message of this type fails too.
        EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"Couldn't load default font!"}));
        m_Device.ClearLog();
        text->RenderGUIElement(Rectf(0, 0, 801, 600));
        // Other device calls are allowed here; only draws are ruled out.
        EXPECT_TRUE(m_Device.LinesContaining("Draw").empty());
    }
}

TEST_F(GUITextTest, TheBuiltInFontWithoutAMaterialIsReported)
{
    TemporaryFolder folder("velka-guitext");
    ASSERT_TRUE(folder.IsValid());
    // A file system that already exists is left alone at the end; just one made here is destroyed.
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    CreatePersistentManager(2);
    SerializedFileDescription description;
    AddBuiltinFontResources(description);
    SerializeByteArray bytes;
    WriteSerializedFile(description, bytes);
    const std::string path = folder.PathOf("velka default resources");
    ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
    // The remap has to be in place before the built-in resources are initialized, so that their
    // path leads to the generated file.
    GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
    InitializeBuiltinResources();
    {
        GUIText* text = NewText("ab");
        text->SetFont(PPtr<Font>());
        Font* font = nullptr;
        Velka::Material* material = nullptr;
        LogCapture log;
        const bool resolved = text->ResolveFontAndMaterial(font, material);
        // The output font is null although the built-in font itself is found, as GetFont shows
        // below: without a material the pair counts as unresolved.
        EXPECT_EQ(font, nullptr);
        Font* builtin = GetBuiltinTextFont();
        ASSERT_NE(builtin, nullptr);
        EXPECT_EQ(text->GetFont(), builtin);
        // The test rests on the generated font having no material. If the fixture ever gains one,
        // the other branch fails instead of passing without a check.
        if (builtin->GetMaterial().IsNull())
        {
            EXPECT_FALSE(resolved);
            EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"Couldn't load default font material!"}));
        }
        else
            ADD_FAILURE() << "the generated built-in font has a material";
        // The text goes before the resources it refers to. After it come the built-in resources,
        // then the persistent manager, then the file system.
        DestroyObjectHighLevel(&text->GetGameObject());
    }
    CleanupBuiltinResourceManager();
    DestroyPersistentManager();
    if (createdFileSystem)
        DestroyFileSystem();
}

TEST_F(GUITextTest, TheMaterialGetterMakesOneInstanceAndKeepsIt)
{
    GUIText* text = NewText("ab");
    Velka::Material* first = text->GetMaterial();
    ASSERT_NE(first, nullptr);
    // The getter makes a copy, so changes to it leave the font's shared material alone; the shader
    // stays the same.
    EXPECT_NE(first, m_Material);
    EXPECT_EQ(first->GetShader(), m_Material->GetShader());
    EXPECT_EQ(text->GetMaterial(), first);
    Font* font;
    Velka::Material* material;
    ASSERT_TRUE(text->ResolveFontAndMaterial(font, material));
    // Once the instance exists, resolving picks it over the font's material.
    EXPECT_EQ(material, first);
}

TEST_F(GUITextTest, ResetKeepsRichText)
{
    GUIText* text = NewText("ab");
    // Each field gets a value other than its default first, so the checks after Reset show which
    // ones it wrote. Rich text keeps the false set here, while pixel-correct goes back to true.
    text->SetRichText(false);
    text->SetPixelCorrect(false);
    text->SetLineSpacing(3.0f);
    text->SetTabSize(9.0f);
    text->SetAnchor(4);
    text->SetPixelOffset(Vector2f(1, 2));
    text->Reset();
    EXPECT_FALSE(text->GetRichText());
    EXPECT_TRUE(text->GetPixelCorrect());
    EXPECT_EQ(text->GetLineSpacing(), 1.0f);
    EXPECT_EQ(text->GetTabSize(), 4.0f);
    EXPECT_EQ(text->GetAnchor(), 0);
    EXPECT_EQ(text->GetPixelOffset().x, 0.0f);
}

TEST_F(GUITextTest, StoredFieldsLoadInBothByteOrdersWithAndWithoutTypeTrees)
{
    TemporaryFolder folder("velka-guitext");
    const bool createdFileSystem = GetFileSystem() == nullptr;
    if (createdFileSystem)
        CreateFileSystem();
    // The test owns this manager and deletes it before the file system goes away.
    auto* manager = new PathTablePersistentManager(2);
    StoredGUIText stored;
    stored.text = "abc";
    stored.anchor = 4;
    stored.alignment = 2;
    stored.pixelOffset = Vector2f(0.25f, -3.0f);
    stored.lineSpacing = 1.5f;
    stored.tabSize = 8.0f;
    stored.fontSize = 12;
    stored.fontStyle = 1;
    // The four bytes all differ, so a color read in the wrong byte order cannot match.
    stored.color = 0x80402010u;
    stored.pixelCorrect = false;
    stored.richText = false;
    // Gives each of the four combinations a file name of its own, so the manager sees a new path
    // every time.
    int n = 0;
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {true, false})
        {
            SCOPED_TRACE(testing::Message() << bigEndian << typeTrees);
            SerializedFileDescription description;
            description.bigEndian = bigEndian;
            description.typeTrees = typeTrees;
            // The object is written under file ID 1, the same ID that is asked for when reading it
            // back.
            AddGUITextToDescription(description, stored, 1);
            SerializeByteArray bytes;
            WriteSerializedFile(description, bytes);
            const std::string path = folder.PathOf("guitext" + std::to_string(n++));
            ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
            auto* text = dynamic_cast<GUIText*>(manager->ReadObject(manager->GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetText(), "abc");
            EXPECT_EQ(text->GetAnchor(), 4);
            EXPECT_EQ(text->GetAlignment(), 2);
            EXPECT_EQ(text->GetPixelOffset().x, 0.25f);
            EXPECT_EQ(text->GetPixelOffset().y, -3.0f);
            EXPECT_EQ(text->GetLineSpacing(), 1.5f);
            EXPECT_EQ(text->GetTabSize(), 8.0f);
            EXPECT_EQ(text->GetFontSize(), 12);
            EXPECT_EQ(text->GetFontStyle(), 1);
            EXPECT_EQ(text->GetColor(), ColorRGBA32(0x80402010u));
            EXPECT_FALSE(text->GetPixelCorrect());
            EXPECT_FALSE(text->GetRichText());
            // The stored description leaves the enabled flag untouched, and the text loads as
            // enabled.
            EXPECT_TRUE(text->GetEnabled());
        }
    delete manager;
    if (createdFileSystem)
        DestroyFileSystem();
}

TEST_F(GUITextTest, ScriptsReachEveryGUITextField)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUITextTest.ScriptsReachEveryGUITextField");
    // The internal calls are registered before the runtime starts.
    AddInternalCallRegistration(&RegisterTextInternalCalls);
    AddInternalCallRegistration(&RegisterGUITextInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    GUIText* text = NewText("ab");
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "GUIText");
    ASSERT_NE(klass, nullptr);
    // Ties the managed object to the native text, so what the script sets can be read back through
    // the native getters below.
    MonoObject* wrapper = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), text);
    // No scripting manager maps class IDs here, so the other wrappers are bound by hand.
    Scripting::ConnectScriptingWrapperToObject(
        scripting_object_new(scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Font")), m_Font);
    MonoClass* materialClass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "Material");
    Scripting::ConnectScriptingWrapperToObject(scripting_object_new(materialClass), m_Material);
    void* arguments[] = {wrapper};
    // The script both sets and reads the fields, and the native checks below confirm the same
    // values: LowerRight is anchor 8, Center is alignment 1, Italic is style 2, and 0.502 is the
    // color channel 128 / 255.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GUIProbe", "GUITextValues", arguments),
              "Hello|LowerRight|Center|2.5|8|14|Italic|False|1.5,-2|0.502|True");
    EXPECT_EQ(text->GetText(), "Hello");
    EXPECT_EQ(text->GetAnchor(), 8);
    EXPECT_EQ(text->GetAlignment(), 1);
    EXPECT_EQ(text->GetFontStyle(), 2);
    EXPECT_FALSE(text->GetRichText());
    EXPECT_EQ(text->GetColor(), ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(text->GetPixelOffset().y, -2.0f);
    Font* font;
    Velka::Material* material;
    ASSERT_TRUE(text->ResolveFontAndMaterial(font, material));
    EXPECT_NE(material, m_Material) << "the getter's instance is stored";

    MonoString* abc = scripting_string_new("abc");
    void* set[] = {wrapper, abc};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GUIProbe", "SetText", set), "ok");
    EXPECT_EQ(text->GetText(), "abc");
    DestroyObjectHighLevel(&text->GetGameObject(), true);
    // The managed wrapper outlives the native text. The same arguments that gave "ok" before now
    // raise an exception in the script instead of reaching a destroyed object.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("GUIProbe", "SetText", set), "NullReferenceException");
    FinishNewTestProcess();
}

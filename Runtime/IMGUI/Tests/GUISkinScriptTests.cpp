// The built-in game skin on the real scripting runtime: the resource file
// the fixture writer makes holds the skin script and the skin, loading it
// makes a managed GUISkin whose fields are the stored styles, and scripts
// reach them through GUI.skin, find them by name and draw with them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Tests/IMGUIScriptFixture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/Fixtures/GUISkinFixtures.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
using SkinStrings = std::vector<std::string>;

class GUISkinScriptTest : public IMGUIScriptFixture
{
protected:
    void SetUp() override
    {
        if (!IsInNewTestProcess())
            return;
        // The skin's textures load with it, and its button draws through the
        // GUI's shaders.
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        m_Device.SetOpenGLLevel(13);
        SetGfxDevice(&m_Device);
        ASSERT_TRUE(
            ScriptComponentTest::SetUp({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Font, &RegisterClass_Shader,
                                        &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_RenderTexture}));
        IMGUIScriptFixture::SetUp();
        if (HasFatalFailure())
            return;
        Corvex::InitializePropertyNames();
        StoredGUISkin skin = MakeBuiltinGameSkin();
        for (auto [name, top] : {std::pair{"Highlight", 7}, std::pair{"HighLight", 9}})
        {
            GUIStyle& custom = skin.customStyles.emplace_back();
            custom.name = name;
            custom.padding.top = top;
        }
        SerializedFileDescription file;
        file.typeTrees = true;
        AddBuiltinShaderResources(file);
        AddBuiltinGameSkinTextures(file);
        AddBuiltinGUISkin(file, skin);
        SerializeByteArray bytes;
        WriteSerializedFile(file, bytes);
        const std::string path = m_Resources.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
    }
    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        IMGUIScriptFixture::TearDown();
        GetBuiltinResourceManager().DestroyAllResources();
        CleanupBuiltinResourceManager();
        SetGfxDevice(nullptr);
    }

    static InputEvent At(int type, float x, float y)
    {
        InputEvent event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        return event;
    }

    ShaderTest::ShaderTestDevice m_Device;
    TemporaryFolder m_Resources{"velka-imgui-skin"};
};

TEST_F(GUISkinScriptTest, TheBuiltinSkinsStylesReachScriptsByFieldAndName)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUISkinScriptTest.TheBuiltinSkinsStylesReachScriptsByFieldAndName");
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("GUISkinProbe");
    m_Made.push_back(go->GetInstanceID());
    MonoBehaviour* probe = ScriptComponentTest::AddScript(*go, "GUISkinProbe");
    ASSERT_NE(probe, nullptr);

    // The repaint's mouse is the newest queued event's, off every control.
    GetInputEventQueue().QueueEvent(At(InputEvent::kMouseMove, 500.0f, 500.0f));
    GUIManager::ProcessInputEvents();
    GetInputEventQueue().Clear();
    LogCapture log;
    GUIManager::Repaint();
    const SkinStrings journal = ScriptComponentTest::Journal(log);
    const SkinStrings expected = {
        "skin:GameSkin/GameSkin.guiskin:True",
        "button:button:6:6:MiddleCenter:0.9",
        // Names match without regard to case; of two custom styles of one
        // name the first wins.
        "find:True:Highlight:7:True:True:2:window:",
        // Backgrounds are the catalogued textures of the same file.
        "background:GameSkin/button.png:8:True",
        "get:True:True",
        // A skin made by a script starts with empty styles of its own.
        "own::True:True",
        // The window's function runs with the skin it was declared under.
        "window:3:own",
    };
    EXPECT_EQ(journal, expected) << ::testing::PrintToString(journal);
    EXPECT_EQ(log.Messages(LogType_Warning), SkinStrings{"Unable to find style 'nope' in skin 'GameSkin/GameSkin.guiskin' Repaint"});
    EXPECT_EQ(log.Messages(LogType_Error), SkinStrings{});
    EXPECT_EQ(log.Entries(LogType_Exception).size(), 0u);

    // The skin scripts see is the loaded object's own managed instance.
    Object* skin = GetBuiltinSkin(0);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetInstanceID(),
              GetBuiltinResourceManager().GetResourceInstanceID(CLASS_ID(MonoBehaviour), "GameSkin/GameSkin.guiskin"));
    MonoObject* managed = skin->GetCachedScriptingObject();
    ASSERT_NE(managed, nullptr);
    EXPECT_STREQ(scripting_class_get_name(scripting_object_get_class(managed)), "GUISkin");
    MonoClassField* seen = scripting_class_get_field_from_name(scripting_object_get_class(probe->GetInstance()), "seen");
    ASSERT_NE(seen, nullptr);
    MonoObject* value = nullptr;
    std::memcpy(&value, reinterpret_cast<char*>(probe->GetInstance()) + scripting_field_get_offset(seen), sizeof(value));
    EXPECT_EQ(value, managed);

    // The skin's button takes the click; the GUI reports the mouse it took
    // to the objects' mouse events, and the report stands until they ran.
    log.Clear();
    for (int type : {int(InputEvent::kMouseDown), int(InputEvent::kMouseUp)})
    {
        InputEvent event = At(type, 5.0f, 5.0f);
        GetGUIManager()->DoGUI(event, true);
        EXPECT_EQ(event.type, InputEvent::kUsed);
    }
    EXPECT_EQ(ScriptComponentTest::Journal(log), (SkinStrings{"mouse:False", "mouse:True", "clicked"}));
    FinishNewTestProcess();
}
// Styles without a font of their own draw in the current skin's font: the
// one a skin brings when it is made current, the new one when the current
// skin's font changes, and the built-in one again under the built-in skin.
TEST_F(GUISkinScriptTest, StylesWithoutAFontUseTheCurrentSkinsFont)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUISkinScriptTest.StylesWithoutAFontUseTheCurrentSkinsFont");
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("GUISkinFontProbe");
    m_Made.push_back(go->GetInstanceID());
    MonoBehaviour* probe = ScriptComponentTest::AddScript(*go, "GUISkinFontProbe");
    ASSERT_NE(probe, nullptr);
    std::vector<Object*> fonts;
    for (const char* name : {"first", "second"})
    {
        Object* font = Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked);
        ASSERT_NE(font, nullptr);
        font->AwakeFromLoad(kDefaultAwakeFromLoad);
        fonts.push_back(font);
        MonoObject* instance = probe->GetInstance();
        MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(instance), name);
        ASSERT_NE(field, nullptr) << name;
        scripting_gc_store_object(reinterpret_cast<char*>(instance) + scripting_field_get_offset(field),
                                  Scripting::ScriptingWrapperFor(font));
    }
    const GUIStyle plain;
    Font* builtin = GetGUIStyleFont(plain);
    LogCapture log;
    for (Object* expected : {fonts[0], fonts[1], static_cast<Object*>(builtin)})
    {
        GUIManager::Repaint();
        EXPECT_EQ(GetGUIStyleFont(plain), expected);
    }
    EXPECT_EQ(log.Entries(LogType_Exception).size(), 0u);
    FinishNewTestProcess();
}
} // namespace

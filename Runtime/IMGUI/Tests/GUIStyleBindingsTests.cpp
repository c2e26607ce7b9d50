// GUIStyle, GUIStyleState and RectOffset from C#: the probe script logs a
// line per row, and the test reads the native records behind its fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Windows/PlatformServices/ClipboardText.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/IMGUI/Tests/IMGUIDrawingTestSupport.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentFixture.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

using Strings = std::vector<std::string>;

namespace
{
// Reads a managed reference field straight from the object's memory: the instance's address plus
// the field's offset. A missing field fails the test but does not stop it, so callers still have
// to check for null. The result is borrowed; the probe's field is what refers to it.
MonoObject* FieldObject(MonoBehaviour& behaviour, const char* name)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(instance), name);
    EXPECT_NE(field, nullptr) << name;
    if (field == nullptr)
        return nullptr;
    MonoObject* value = nullptr;
    std::memcpy(&value, reinterpret_cast<char*>(instance) + scripting_field_get_offset(field), sizeof(value));
    return value;
}

// The address of the field itself, for storing a reference into it or for copying out a plain
// value such as a float. Unlike FieldObject it reports nothing when the field is missing and just
// returns null.
void* FieldSlot(MonoBehaviour& behaviour, const char* name)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoClassField* field = scripting_class_get_field_from_name(scripting_object_get_class(instance), name);
    return field != nullptr ? reinterpret_cast<char*>(instance) + scripting_field_get_offset(field) : nullptr;
}

class GUIStyleBindingsTest : public ScriptComponentFixture
{
protected:
    void SetUp() override
    {
        // The process that merely starts the test's own one builds nothing here, and TearDown
        // skips its work under the same condition.
        if (!IsInNewTestProcess())
            return;
        // Scripts make the background textures.
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        // The device is in place before the scripting fixture starts, since script code run later
        // makes textures.
        SetGfxDevice(&m_Device);
        // The classes whose objects these tests produce or let scripts make; Object::Produce on a
        // CLASS_ID relies on the class being registered.
        ASSERT_TRUE(ScriptComponentTest::SetUp({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_InputManager,
                                                &RegisterClass_Font, &RegisterClass_Shader, &Velka::RegisterClass_Material,
                                                &RegisterClass_Mesh, &RegisterClass_RenderTexture}));
        ScriptComponentFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before going on.
        if (HasFatalFailure())
            return;
        RegisterIMGUIInternalCalls();
        SetupIMGUIModule();
    }
    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        // The scripts go first, while the module they call into still exists. The device goes
        // last, and it has to be unset because it is a member of this fixture and dies with it.
        ScriptComponentFixture::TearDown();
        CleanupIMGUIModule();
        SetGfxDevice(nullptr);
    }

    ShaderTest::ShaderTestDevice m_Device;

    MonoBehaviour* AddProbe()
    {
        Velka::GameObject* go = ScriptComponentTest::NewGameObject("GUIStyleProbe");
        m_Made.push_back(go->GetInstanceID());
        return ScriptComponentTest::AddScript(*go, "GUIStyleProbe");
    }
};

TEST_F(GUIStyleBindingsTest, StylesStatesAndOffsetsShareOneRecordAndRefuseReleasedOnes)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIStyleBindingsTest.StylesStatesAndOffsetsShareOneRecordAndRefuseReleasedOnes");
    // The capture starts before the probe is added: nothing else is called before the journal is
    // read, so the rows come from adding it.
    LogCapture log;
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(probe, nullptr);
    const std::string nre = "NullReferenceException(GetRef)";
    // One row per check, a label and then its values. In the offset row the first rect lies 3
    // further left and 1 higher than 10,10,100,50 and is 7 wider and 3 taller, the two sums logged
    // before it, which means 3 left, 4 right, 1 top and 2 bottom. The name holds a two-byte UTF-8
    // character, so a conversion that handles only ASCII would show.
    const Strings expected = {
        "defaults:True:True:False:0,0,0,1:0,0,0,1:[]:True:True",
        "offset:7:3:7,9,107,53:10,10,100,50",
        "shared:probe \xc3\xa9:5:0.5,0.25,1,1:1,9:1,0,0,1:True",
        "properties:14:MiddleCenter:True:Clip:ImageAbove:2,3:20:30:False:True:Bold:False",
        "copy:copy:6:14:probe \xc3\xa9:5",
        "copy-null:" + nre,
        "state-index:IndexOutOfRangeException(GUIStyle state index 8 is outside 0 to 7)",
        "offset-index:IndexOutOfRangeException(GUIStyle offset index -1 is outside 0 to 3)",
        "assign-null:" + nre,
        "background:True:True",
        "released-state:" + nre,
        "released-offset:" + nre,
        "released-style:" + nre,
        "released-static:0:0",
        // The style's fixed height, whatever the content.
        "null-content:30",
    };
    const Strings journal = ScriptComponentTest::Journal(log);
    // Asserted first, so the loop below cannot index past the end of a short journal.
    ASSERT_EQ(journal.size(), expected.size()) << ::testing::PrintToString(journal);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(journal[i], expected[i]);
    EXPECT_EQ(log.Messages(LogType_Warning), Strings{"GUIContent is null. Use GUIContent.none."});

    // The native records behind the managed objects.
    const GUIStyle* style = WrapperNativeValue<GUIStyle>(FieldObject(*probe, "style"));
    ASSERT_NE(style, nullptr);
    EXPECT_STREQ(style->name.c_str(), "probe \xc3\xa9");
    EXPECT_EQ(style->border.left, 5);
    EXPECT_EQ(style->padding.left, 1);
    EXPECT_EQ(style->padding.bottom, 9);
    EXPECT_EQ(style->states[1].textColor.b, 1.0f);
    EXPECT_EQ(style->states[2].textColor.r, 1.0f) << "an assigned state is a copy";
    EXPECT_EQ(style->fontSize, 14);
    // The record keeps plain numbers where the script logs enum names: 4 is MiddleCenter in the
    // properties row, and the two 1s below are Clip and ImageAbove.
    EXPECT_EQ(style->alignment, 4);
    EXPECT_EQ(style->textClipping, 1);
    EXPECT_EQ(style->imagePosition, 1);
    EXPECT_EQ(style->contentOffset.y, 3.0f);
    EXPECT_FALSE(style->stretchWidth);
    EXPECT_TRUE(style->stretchHeight);
    EXPECT_FALSE(style->richText);
    MonoObject* texture = FieldObject(*probe, "texture");
    ASSERT_NE(texture, nullptr);
    const int textureID = Scripting::GetInstanceIDFromScriptingWrapper(texture);
    EXPECT_NE(textureID, 0);
    // The background is held as an instance ID and not as a pointer, which is what lets it outlast
    // the texture further down.
    EXPECT_EQ(style->states[0].background.instanceID, textureID);
    const GUIStyle* copy = WrapperNativeValue<GUIStyle>(FieldObject(*probe, "copy"));
    ASSERT_NE(copy, nullptr);
    // A copy has a record of its own: its border was changed to 6 while the original still has 5.
    EXPECT_NE(copy, style);
    EXPECT_EQ(copy->border.left, 6);
    EXPECT_EQ(copy->states[0].background.instanceID, 0) << "copied before the background was set";

    // A destroyed texture reads back as none, and stores none.
    log.Clear();
    ASSERT_TRUE(probe->CallMethodByName("DestroyTexture"));
    EXPECT_EQ(ScriptComponentTest::Journal(log), (Strings{"destroyed:True:True", "set-destroyed:True"}));
    EXPECT_EQ(log.Messages(LogType_Error), Strings{});
    EXPECT_EQ(style->states[0].background.instanceID, textureID) << "the reference stays; it resolves to nothing";

    // A font by instance ID; the default font set and cleared from scripts.
    Object* native = Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(native, nullptr);
    native->AwakeFromLoad(kDefaultAwakeFromLoad);
    MonoObject* font = Scripting::ScriptingWrapperFor(native);
    ASSERT_NE(font, nullptr);
    // The reference goes in through the GC's store function, since native code is writing a
    // managed reference into a heap object.
    scripting_gc_store_object(FieldSlot(*probe, "font"), font);
    log.Clear();
    ASSERT_TRUE(probe->CallMethodByName("SetFonts"));
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"font:True:True"});
    // Two separate effects of the same call: the style names the font by ID, and a style without a
    // font of its own, such as the temporary here, now finds it as the default.
    EXPECT_EQ(style->font.instanceID, native->GetInstanceID());
    EXPECT_EQ(GetGUIStyleFont(GUIStyle()), native);
    log.Clear();
    ASSERT_TRUE(probe->CallMethodByName("ClearFonts"));
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"font-cleared:True"});
    EXPECT_EQ(GetGUIStyleFont(GUIStyle()), nullptr) << "no default font left, and no built-in one here";
    FinishNewTestProcess();
}

// Text rendering that only counts: every character fits.
class CountingText final : public ITextRendering
{
public:
    // Counting how many characters fit must not lay the text out, so a request for a mesh fails
    // the test.
    CachedTextMesh* GetGenerator(const UTF16String&, Font*, int, int, float, float, float, bool, bool, ColorRGBA32, float, int,
                                 int) override
    {
        ADD_FAILURE() << "no text mesh expected";
        return nullptr;
    }
    Vector2f GetCursorPosition(const CachedTextMesh&, const Rectf&, int) override { return Vector2f(0.0f, 0.0f); }
    int GetCursorIndex(const CachedTextMesh&, const Rectf&, Vector2f) override { return 0; }
    void FlushCache() override {}
    // Returns the whole count, so the number the script gets back is exactly the length that
    // reached the text rendering, and any cut must have been made before this call.
    int GetCharacterCountInWidth(Font&, const uint16_t*, int count, float, int, int) override
    {
        counts.push_back(count);
        return count;
    }
    std::vector<int> counts;
};

TEST_F(GUIStyleBindingsTest, AHugeScriptTextIsMeasuredWithTheLayoutsCut)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIStyleBindingsTest.AHugeScriptTextIsMeasuredWithTheLayoutsCut");
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(probe, nullptr);
    Object* font = Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(font, nullptr);
    font->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The probe gets a font through its field, because the count is taken for a given font.
    scripting_gc_store_object(FieldSlot(*probe, "font"), Scripting::ScriptingWrapperFor(font));
    CountingText text;
    ITextRendering* saved = GetITextRendering();
    SetITextRendering(&text);
    // Started after the probe was added, so the rows it logs at that point stay out of the
    // journal.
    LogCapture log;
    ASSERT_TRUE(probe->CallMethodByName("MeasureHuge"));
    // The fake is a local object; the global pointer must not outlive it.
    SetITextRendering(saved);
    // One call, already cut to one character more than a mesh holds. The script's row shows the
    // same number, so nothing further along changes it.
    EXPECT_EQ(text.counts, std::vector<int>{kMaxTextMeshCharacters + 1});
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"huge:" + std::to_string(kMaxTextMeshCharacters + 1)});
    FinishNewTestProcess();
}

// The thread sanitizer's suite.
class GUIStyleThreads : public GUIStyleBindingsTest
{
};

TEST_F(GUIStyleThreads, BackgroundsAndFontsAreLookedUpFromAnyThread)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIStyleThreads.BackgroundsAndFontsAreLookedUpFromAnyThread");
    LogCapture log;
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(probe, nullptr);
    log.Clear();
    // The threads are started by the script itself; the row tells whether both came back with the
    // right answers, and the exception count catches one that failed on the way.
    ASSERT_TRUE(probe->CallMethodByName("LookUpFromTwoThreads"));
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"threads:True:True"});
    EXPECT_EQ(log.Entries(LogType_Exception).size(), 0u);
    FinishNewTestProcess();
}

TEST_F(GUIStyleBindingsTest, StatesAndOffsetsOfAStyleSurviveCollectionsInEitherOrder)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIStyleBindingsTest.StatesAndOffsetsOfAStyleSurviveCollectionsInEitherOrder");
    LogCapture log;
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(probe, nullptr);
    log.Clear();
    // State and offset objects share the record of their style, so the collector may finish either
    // side first. The values in the row are read after the collections and must still be the ones
    // written before.
    ASSERT_TRUE(probe->CallMethodByName("CollectInEitherOrder"));
    EXPECT_EQ(ScriptComponentTest::Journal(log), Strings{"collected:11:0,0,1,1"});
    EXPECT_EQ(log.Entries(LogType_Exception).size(), 0u);
    FinishNewTestProcess();
}
} // namespace

namespace
{
TEST_F(GUIStyleBindingsTest, GUIUtilityAndTheClipStackAnswerScriptsWithTheCurrentEvent)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIStyleBindingsTest.GUIUtilityAndTheClipStackAnswerScriptsWithTheCurrentEvent");
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("GUIUtilityProbe");
    m_Made.push_back(go->GetInstanceID());
    MonoBehaviour* probe = ScriptComponentTest::AddScript(*go, "GUIUtilityProbe");
    ASSERT_NE(probe, nullptr);
    auto* input = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(input, nullptr);
    SetManagerPtrInContext(ManagerContext::kInputManager, input);
    auto* time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_NE(time, nullptr);
    SetManagerPtrInContext(ManagerContext::kTimeManager, time);
    // Time has to have moved on from 0, because the flash offset is checked below to be above 0
    // and equal to the time of the mouse down.
    ASSERT_TRUE(WaitUntil([time] { return float(time->GetRealtime()) > 0.0f; }));
    LogCapture log;
    InputEvent down;
    down.type = InputEvent::kMouseDown;
    down.mousePosition = Vector2f(15.0f, 25.0f);
    ScriptComponentTest::Frame();
    // The frame may have queued events of its own; with the queue emptied, the mouse down is the
    // one event the probe answers.
    GetInputEventQueue().Clear();
    GetInputEventQueue().QueueEvent(down);
    GUIManager::ProcessInputEvents();
    GetInputEventQueue().Clear();
    const Strings journal = ScriptComponentTest::Journal(log);
    ASSERT_EQ(journal.size(), 8u) << ::testing::PrintToString(journal);
    // The second permanent ID is taken from the log, so its row cannot fail on that part. It is
    // pinned down below, where the counter must stand exactly one past it.
    const std::string second = journal[0].substr(journal[0].rfind(':') + 1);
    const Strings expected = {
        "permanent:1:" + second,
        "controls:42:7:1",
        "clipboard:[]:[copied \xc3\xa9]",
        // No built-in game skin in this process, and no skin in the other slots.
        "skins:True:True:True:True",
        "textField:False:True",
        // The pushed rect scrolled by (2, 3): its (0, 0) is the screen's (12, 23).
        // Without a screen the base entry spans (-10000, -10000, 40000, 40000);
        // the visible part of the pushed rect is in its own scrolled space.
        "push:-10000,-10000,40000,40000:10,20,100,50:13,24:-1,-2:12,23,5,5:-2,-3,100,50",
        "pop:-10000,-10000,40000,40000:-10000,-10000,40000,40000:15,25:True",
        "matrix:1:2:2",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(journal[i], expected[i]);
    // The whole message is compared, letter for letter, and there must be exactly one: the invalid
    // matrix is logged and ignored, and the probe carries on.
    EXPECT_EQ(log.Messages(LogType_Error),
              Strings{"Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"});
    // The cursor flashes from the time the mouse down reached the GUI.
    float flashOffset = -1.0f;
    std::memcpy(&flashOffset, FieldSlot(*probe, "cursorFlashOffset"), sizeof(flashOffset));
    EXPECT_GT(GetGUIManager()->GetLastInputEventTime(), 0.0f);
    // Exact float equality is meant: the script gets the stored time itself, not one worked out
    // again.
    EXPECT_EQ(flashOffset, GetGUIManager()->GetLastInputEventTime());
    // The native side the script wrote.
    EXPECT_EQ(GetGUIState().GetCounters().nextControlID, std::stoi(second) + 1);
    EXPECT_EQ(GetGUIState().GetHotControl(), 42);
    EXPECT_STREQ(GetClipboardText().c_str(), "copied \xc3\xa9");
    EXPECT_TRUE(input->textFieldInput);
    // What the script pushed was popped, and the matrix it set does not stay behind once the event
    // is over.
    EXPECT_TRUE(GetGUIState().m_Clip.stack.empty());
    EXPECT_EQ(GetGUIState().m_Clip.matrix.Get(0, 0), 1.0f);

    // Outside OnGUI the permanent counter still hands out IDs, the same one.
    const int next = GetGUIState().GetCounters().nextControlID;
    // Both calls draw on the one permanent counter, so the second is exactly one higher.
    EXPECT_EQ(GetGUIState().GetControlID(0, kGUIFocusTypeKeyboard), next);
    EXPECT_EQ(GetGUIState().GetPermanentControlID(), next + 1);
    // The two managers are taken out of the context again before the process finishes.
    SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    FinishNewTestProcess();
}
} // namespace

namespace
{
// Scripts' draw calls with the GUI's shaders loaded, so backgrounds reach the device.
class GUIStyleDrawRecordTest : public GUIStyleBindingsTest
{
protected:
    // The base comes first, as it installs the device and the scripting side used here. Its early
    // return on failure does not end this function, hence the second check.
    void SetUp() override
    {
        GUIStyleBindingsTest::SetUp();
        if (!IsInNewTestProcess() || HasFatalFailure())
            return;
        // Renderer names, device level and property names are all set before the shaders are
        // loaded by the last call.
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        m_Device.SetOpenGLLevel(13);
        Corvex::InitializePropertyNames();
        m_SavedCameraHooks = GetCameraHooks();
        // A copy of the current hooks with one of them replaced, so the others go on working as
        // before.
        CameraHooks hooks = m_SavedCameraHooks;
        hooks.getScreenSize = &IMGUIFakeScreenSize;
        SetCameraHooks(hooks);
        // Writes a resource file into the temporary folder and maps the built-in path to it. The
        // remap has to come before InitializeBuiltinResources, which looks the file up under that
        // path.
        SerializeByteArray bytes;
        WriteBuiltinShaderResourceFile(bytes, false, true);
        const std::string path = m_Resources.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
    }
    void TearDown() override
    {
        if (IsInNewTestProcess())
            SetCameraHooks(m_SavedCameraHooks);
        GUIStyleBindingsTest::TearDown();
    }

    // The last quad's corners from the device's vertex memory.
    Rectf LastQuad()
    {
        // Reads four vertices without a check, so call it only after something has been drawn.
        // Taking the least and greatest coordinates makes the order of the corners irrelevant.
        const std::vector<uint8_t>& memory = m_Device.GetRecordingDynamicVBO()->GetVertexMemory();
        const auto* v = reinterpret_cast<const GUIVertex*>(memory.data());
        float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
        for (int i = 1; i < 4; ++i)
        {
            x0 = std::min(x0, v[i].x);
            x1 = std::max(x1, v[i].x);
            y0 = std::min(y0, v[i].y);
            y1 = std::max(y1, v[i].y);
        }
        return Rectf(x0, y0, x1 - x0, y1 - y0);
    }

    CameraHooks m_SavedCameraHooks;
    // Lives as long as the fixture, so the resource file is still there when something is loaded
    // from it during the test.
    TemporaryFolder m_Resources{"velka-imgui-script"};
};

TEST_F(GUIStyleDrawRecordTest, DrawRecordsReachTheStyleFieldByField)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("GUIStyleDrawRecordTest.DrawRecordsReachTheStyleFieldByField");
    MonoBehaviour* probe = AddProbe();
    ASSERT_NE(probe, nullptr);
    // The selection's cursor asks for a font.
    Object* font = Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked);
    ASSERT_NE(font, nullptr);
    font->AwakeFromLoad(kDefaultAwakeFromLoad);
    scripting_gc_store_object(FieldSlot(*probe, "font"), Scripting::ScriptingWrapperFor(font));
    // Flags (hover, active, on, focus) each as one record field; the style has
    // a background only in the state they should pick, so a wrong field
    // draws nothing.
    struct Case
    {
        int state;
        int hover, active, on, focus;
        bool selection;
    };
    // The state index each flag set should pick. Row 1, hover and active, picks 2; adding on, as
    // in the last row, picks 6. The last three rows repeat the check through the text selection's
    // draw record.
    const Case cases[] = {
        {1, 1, 0, 0, 0, false}, {2, 1, 1, 0, 0, false}, {3, 0, 0, 0, 1, false}, {4, 0, 0, 1, 0, false}, {5, 1, 0, 1, 0, false},
        {7, 0, 0, 1, 1, false}, {2, 1, 1, 0, 0, true},  {3, 0, 0, 0, 1, true},  {6, 1, 1, 1, 0, true},
    };
    int row = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(row);
        LogCapture log;
        m_Device.ClearLog();
        // The second row, for example, sends "Draw:2:1100:1": state, the four flags as digits,
        // then the row.
        const std::string call = std::string(c.selection ? "DrawSelection" : "Draw") + ":" + std::to_string(c.state) + ":" +
                                 std::to_string(c.hover) + std::to_string(c.active) + std::to_string(c.on) + std::to_string(c.focus) + ":" +
                                 std::to_string(row);
        // The probe finds its orders in this field when the repaint below reaches its OnGUI.
        scripting_gc_store_object(FieldSlot(*probe, "call"), reinterpret_cast<MonoObject*>(scripting_string_new(call.c_str())));
        GUIManager::Repaint();
        EXPECT_EQ(log.Messages(LogType_Error), Strings{});
        // Exactly one, since the selection rows must not add a cursor or highlight either. It is
        // asserted, because LastQuad needs a quad to read.
        ASSERT_EQ(m_Device.LinesContaining("DrawChunk").size(), 1u) << call;
        // The rect moves by the row: the position field is read, not a stale one.
        const Rectf quad = LastQuad();
        EXPECT_FLOAT_EQ(quad.x, 10.0f + float(row));
        EXPECT_FLOAT_EQ(quad.y, 20.0f);
        EXPECT_FLOAT_EQ(quad.width, 30.0f);
        EXPECT_FLOAT_EQ(quad.height, 40.0f);
        ++row;
    }
    // All flags clear picks normal, which has no background here.
    m_Device.ClearLog();
    // Only state 1 is given a background here while the flags ask for none of the special states,
    // so nothing may fall back to it.
    scripting_gc_store_object(FieldSlot(*probe, "call"), reinterpret_cast<MonoObject*>(scripting_string_new("Draw:1:0000:0")));
    GUIManager::Repaint();
    EXPECT_EQ(m_Device.LinesContaining("DrawChunk").size(), 0u);
    FinishNewTestProcess();
}
} // namespace

// One layout and one repaint event of 1,000 native controls (500 buttons and
// 500 labels of short English texts, in the built-in game skin's button and
// label styles with a static font) through the GUI state's controls and the
// styles' drawing, on the counting device with the GUI's shaders. The
// same-run reference is a plain loop that computes the same snapped and
// padded rects, lays out the same texts through the text-rendering
// interface and writes the same quads (the button backgrounds' nine slices
// and the texts' glyphs) into one vertex buffer. Items are controls.
// The world is the one of the binding benchmarks of this executable when
// they ran first; alone, these benchmarks make the same one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/CountingGfxDevice.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/IMGUI/Drawing/GUIClip.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IDList.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/Fixtures/GUISkinFixtures.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/TemporaryFolder.h"

namespace imguibench
{
// The number of columns only shapes the grid: 1,000 controls make 100 rows. Even indices are
// buttons and odd ones labels, a rule that RunEvent and BM_IMGUI_PlainLoop each apply for
// themselves and must keep in step.
constexpr int kControls = 1000;
constexpr int kColumns = 10;
// The layout event has no name among the input events.
constexpr int kGUILayoutEvent = 8;

// Ends the process on a setup failure, since no benchmark state is at hand in Started to report
// the error.
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

// One corner of a quad in the reference loop's buffer. It is only written to memory and never
// handed to the device.
struct QuadVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

// Inputs shared by the GUI benchmark and its reference. rects and contents run in parallel, one
// entry per control. Only RunEvent uses ids, which has to outlive a single event so that later
// passes find the buttons' IDs again.
struct World
{
    CountingGfxDevice device;
    TemporaryFolder folder{"velka-imgui-bench"};
    Texture2D* background = nullptr;
    Font* font = nullptr;
    GUIStyle button;
    GUIStyle label;
    std::vector<Rectf> rects;
    std::vector<GUIContent> contents;
    IDList ids;
};

// Builds the world once, but installs its device on every call, because other benchmarks in the
// same process set devices of their own. Both benchmarks must therefore fetch the world through
// this function before they draw or count.
World& Started()
{
    static World* s_World = [] {
        auto* world = new World();
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        SetGfxDevice(&world->device);
        if (!ScriptComponentTest::SetUp({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_InputManager, &RegisterClass_Font,
                                         &RegisterClass_Shader, &Velka::RegisterClass_Material, &RegisterClass_Mesh,
                                         &RegisterClass_RenderTexture}))
            Fail("the object model did not start");
        Corvex::InitializePropertyNames();
        RegisterIMGUIInternalCalls();
        SetupIMGUIModule();
        // The module, the file system and the persistent manager are created only when absent,
        // since another benchmark of the process may already have done so.
        if (GetITextRendering() == nullptr)
            SetupTextRenderingModule();

        // The GUI's shaders from a built-in resource file.
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        if (GetPersistentManagerPtr() == nullptr)
            CreatePersistentManager(2);
        SerializeByteArray bytes;
        WriteBuiltinShaderResourceFile(bytes, false, true);
        const std::string path = world->folder.PathOf("velka default resources");
        if (!WriteBytesToFile(path.c_str(), bytes))
            Fail("cannot write the built-in resources");
        // The remap comes before the initialization below, so the built-in resource path leads to
        // the file in the temporary folder by the time it is used.
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
        // Checked during setup so that a missing shader stops the run here, before any control is
        // drawn and timed.
        if (GUITextureDrawing::GetClipMaterial() == nullptr || GUITextureDrawing::GetClipTextMaterial() == nullptr)
            Fail("no GUI materials");

        world->background = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        if (!world->background->InitTexture(16, 16, kTexFormatRGBA32, 0, 1, -1))
            Fail("no background texture");
        world->font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
        world->font->Reset();
        world->font->SetFontSize(11);
        world->font->SetLineSpacing(13.0f);
        Font::CharacterInfos infos;
        // Codes 32 to 126 are the printable ASCII characters, which cover the words, spaces and
        // digits of all the labels below.
        for (int c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = uint32_t(c);
            info.vert = Rectf(0.0f, 0.0f, 6.0f, -9.0f);
            info.uv = Rectf(0.0f, 0.0f, 0.05f, 0.05f);
            info.width = 7.0f;
            infos.push_back(info);
        }
        world->font->SetCharacterRects(infos);

        // The built-in skin's button and label, with the texture behind
        // every state the skin gives a background.
        const StoredGUISkin skin = MakeBuiltinGameSkin();
        // The styles are copied out of the skin, so the changes to font and background below do
        // not touch it, and they remain when the local skin is gone.
        world->button = skin.styles[1];
        world->label = skin.styles[3];
        for (GUIStyle* style : {&world->button, &world->label})
        {
            style->font.instanceID = world->font->GetInstanceID();
            // Only states that already have a background get the texture. A state with ID 0 keeps
            // none, so the skin's choice of which states draw a background is preserved.
            for (GUIStyleState& state : style->states)
                if (state.background.instanceID != 0)
                    state.background.instanceID = world->background->GetInstanceID();
        }
        static const char* const kWords[] = {"OK",       "Cancel",    "Apply",  "Open file", "Save",
                                             "Settings", "Quit game", "Volume", "Next",      "Back"};
        for (int i = 0; i < kControls; ++i)
        {
            // The fractional offsets give the pixel snapping something to do. For i = 13 the rect
            // starts at x = 3 * 96 + 0.25 = 288.25 and y = 22 + 0.5 = 22.5. Neighbours do not
            // overlap: 90 by 20 rects stand in steps of 96 by 22.
            world->rects.emplace_back(float(i % kColumns) * 96.0f + 0.25f, float(i / kColumns) * 22.0f + 0.5f, 90.0f, 20.0f);
            GUIContent content;
            // Word and number together are unique, so all 1,000 texts differ and no control can
            // reuse the text laid out for another. For i = 13 the text is "Open file 1".
            content.text = UTF16String((std::string(kWords[i % 10]) + " " + std::to_string(i / 10)).c_str());
            world->contents.push_back(content);
        }
        return world;
    }();
    SetGfxDevice(&s_World->device);
    return *s_World;
}

// One event through the controls, as the GUI manager runs a behaviour's
// OnGUI: a fresh clip stack, the pass, the clip's end.
void RunEvent(World& world, int type)
{
    GUIState& gui = GetGUIState();
    InputEvent event;
    event.type = type;
    // The mouse is placed outside all the control rects, which start at positive coordinates, so
    // no button is drawn as hovered.
    event.mousePosition = Vector2f(-100.0f, -100.0f);
    gui.SetEvent(event);
    // The clip's begin and end both receive the event handed out by the GUI state, not the local
    // one built above.
    InputEvent& current = gui.GetEvent();
    gui.BeginClip(current);
    // The pass nests inside the clip: it begins after the clip and ends before it. The list passed
    // here is the same for both event types.
    gui.BeginOnGUI(world.ids);
    for (int i = 0; i < kControls; ++i)
        if (i % 2 == 0)
            gui.DoButton(world.rects[size_t(i)], world.contents[size_t(i)], world.button);
        else
            gui.DoLabel(world.rects[size_t(i)], world.contents[size_t(i)], world.label);
    gui.EndOnGUI();
    GUIClip::End(gui.m_Clip, current);
    // Detaches the world's ID list from the global state once the event is done.
    gui.SetCurrentIDList(nullptr);
}

void BM_IMGUI_LayoutAndRepaint(benchmark::State& state)
{
    World& world = Started();
    world.device.ResetCountedCalls();
    for (auto _ : state)
    {
        // Layout comes first, then repaint, as a GUI frame runs them. Items count controls and not
        // events, so the time per item covers both events of a control.
        RunEvent(world, kGUILayoutEvent);
        RunEvent(world, InputEvent::kRepaint);
    }
    // Of the 1,000 controls only the 500 buttons take an ID. The count must still be 500 after
    // many iterations, which shows that passes find old entries instead of adding new ones.
    if (world.ids.entries.size() != size_t(kControls / 2))
        state.SkipWithError("the buttons did not keep their IDs");
    state.SetItemsProcessed(state.iterations() * kControls);
    state.counters["deviceCalls"] = double(world.device.GetCountedCalls()) / double(state.iterations());
}
BENCHMARK(BM_IMGUI_LayoutAndRepaint)->Unit(benchmark::kMicrosecond);

// Rounds to the nearest whole number with halves going up, also below zero: 22.5 becomes 23 and
// -0.5 becomes 0, where std::round would give -1.
float Snap(float v) { return std::floor(v + 0.5f); }

// Appends four corners in order around the quad, without indices. The first and third corners are
// opposite each other.
void AddQuad(std::vector<QuadVertex>& out, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
             ColorRGBA32 color)
{
    out.push_back({Vector3f(x0, y0, 0.0f), color, Vector2f(u0, v0)});
    out.push_back({Vector3f(x1, y0, 0.0f), color, Vector2f(u1, v0)});
    out.push_back({Vector3f(x1, y1, 0.0f), color, Vector2f(u1, v1)});
    out.push_back({Vector3f(x0, y1, 0.0f), color, Vector2f(u0, v1)});
}

// The nine slices of a bordered background over rect r.
void AddNineSlice(std::vector<QuadVertex>& out, const Rectf& r, const RectOffset& border, float textureSize, ColorRGBA32 color)
{
    // The inner edges lie one border width inside the outer ones. Nothing is clamped, so the rect
    // has to be at least as large as its two borders together, or the inner edges would cross.
    const float xs[4] = {r.x, r.x + float(border.left), r.x + r.width - float(border.right), r.x + r.width};
    const float ys[4] = {r.y, r.y + float(border.top), r.y + r.height - float(border.bottom), r.y + r.height};
    const float us[4] = {0.0f, float(border.left) / textureSize, 1.0f - float(border.right) / textureSize, 1.0f};
    // v runs from 1 at the top to 0 at the bottom, because y grows downwards here while texture
    // rows count upwards. A 4-pixel top border in a 16-pixel texture would end at 1 - 4 / 16 =
    // 0.75.
    const float vs[4] = {1.0f, 1.0f - float(border.top) / textureSize, float(border.bottom) / textureSize, 0.0f};
    // Nine cells of four corners each add 36 vertices per background.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            AddQuad(out, xs[column], ys[row], xs[column + 1], ys[row + 1], us[column], vs[row], us[column + 1], vs[row + 1], color);
}

void BM_IMGUI_PlainLoop(benchmark::State& state)
{
    World& world = Started();
    ITextRendering* text = GetITextRendering();
    std::vector<QuadVertex> buffer;
    std::vector<Vector3f> glyphs;
    // Reserved before timing, and clear() keeps the capacity, so the loop mostly measures the
    // computing and writing of vertices, not buffer growth.
    buffer.reserve(size_t(kControls) * 64);
    for (auto _ : state)
    {
        buffer.clear();
        for (int i = 0; i < kControls; ++i)
        {
            const bool isButton = i % 2 == 0;
            const GUIStyle& style = isButton ? world.button : world.label;
            const Rectf& rect = world.rects[size_t(i)];
            const float x0 = Snap(rect.x), y0 = Snap(rect.y);
            // Both edges are snapped and the size is their difference, so the rect starts and ends
            // on whole pixels. A top of 22.5 and a bottom of 42.5 become 23 and 43, which leaves a
            // height of 20.
            const Rectf r(x0, y0, Snap(rect.x + rect.width) - x0, Snap(rect.y + rect.height) - y0);
            const ColorRGBAf& c = style.states[0].textColor;
            const ColorRGBA32 textColor = GUITextureDrawing::ToColor32(c.r, c.g, c.b, c.a);
            // The 16 is the side length of the background texture made in Started, needed to turn
            // border pixels into texture coordinates.
            if (isButton)
                AddNineSlice(buffer, r, style.border, 16.0f, ColorRGBA32(0xFFFFFFFFu));
            // The text is placed in what the padding leaves of the snapped rect, while the
            // background above covers the whole of it.
            const Rectf padded(r.x + float(style.padding.left), r.y + float(style.padding.top),
                               r.width - float(style.padding.left + style.padding.right),
                               r.height - float(style.padding.top + style.padding.bottom));
            CachedTextMesh* mesh = text->GetGenerator(world.contents[size_t(i)].text, world.font, style.alignment, 3, 0.0f, 16.0f, 1.0f,
                                                      style.richText, true, textColor, 1.0f, style.fontSize, style.fontStyle);
            // A control without a text mesh keeps the background already written and adds no
            // glyphs.
            if (mesh == nullptr || mesh->mesh == nullptr)
                continue;
            // The alignment is read as a cell of a 3 by 3 grid, with the remainder as column and
            // the quotient as row. Each maps to 0, 0.5 or 1: alignment 5 gives fx = 1 and fy =
            // 0.5, the right end of the middle row.
            const float fx = float(style.alignment % 3) * 0.5f, fy = float(style.alignment / 3) * 0.5f;
            // The factor distributes the free space: a 40-pixel text centered in 100 pixels moves
            // 30 to the right. A text wider than its space gets a negative offset. Snapping
            // afterwards keeps the text's origin on a whole pixel.
            const float x = Snap((padded.width - mesh->rect.width) * fx + padded.x);
            const float y = Snap((padded.height - mesh->rect.height) * fy + padded.y);
            // The vector has to have its full size before the call below, which writes through the
            // raw pointer and cannot grow it.
            glyphs.resize(mesh->mesh->GetVertexCount());
            mesh->mesh->ExtractVertexArray(glyphs.data());
            // The vertices come in groups of four per glyph, and corners 0 and 2 are taken as the
            // opposite ends of its box. The g + 3 bound keeps the reads inside the array and lets
            // an empty mesh pass without a step.
            for (size_t g = 0; g + 3 < glyphs.size(); g += 4)
                AddQuad(buffer, glyphs[g].x + x, glyphs[g].y + y, glyphs[g + 2].x + x, glyphs[g + 2].y + y, 0.0f, 0.0f, 0.05f, 0.05f,
                        textColor);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kControls);
    // The buffer is cleared at the start of each pass, so its size here is the vertex count of the
    // last pass and not a total over all iterations.
    state.counters["vertices"] = double(buffer.size());
}
BENCHMARK(BM_IMGUI_PlainLoop)->Unit(benchmark::kMicrosecond);
} // namespace imguibench

// Immediate-mode GUI bindings from a C# loop against the same GUI state
// reads made directly in C++, in the same run: Event.current.type and
// GUIUtility.GetControlID inside a repaint pass (BeginOnGUI .. EndOnGUI
// around every loop, as the GUI manager does around a behaviour's OnGUI),
// and GUIStyle.CalcSize of a 40-character label through the real text
// layout. The real scripting runtime starts once, with the test scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IDList.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/IMGUI/Module/IMGUIModule.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// A script loop and its native counterpart use the same count, so their items per second compare
// directly. The checks after the loops are derived from these counts too, so changing one needs no
// second edit.
constexpr int kGUICallsPerLoop = 10000;
constexpr int kGUIMeasuresPerLoop = 1000;
constexpr int kGUIBenchHint = 424242;
// Forty characters the benchmark font has.
constexpr const char* kGUIBenchLabel = "abcdefghij jihgfedcb abcdefghij jihgfedc";

// Used during setup, where there is no benchmark state to report to. Failures inside a benchmark
// go through SkipWithError instead, which lets the other benchmarks run.
[[noreturn]] void GUIBenchFail(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

// State shared by all benchmarks of this group. The two managed objects are raw pointers that stay
// valid through the GC handles taken in GUIBenchStarted. Script and native loops keep separate ID
// lists, so neither finds entries left by the other.
struct GUIBenchWorld
{
    MonoObject* style = nullptr;
    MonoObject* content = nullptr;
    // All three script loops pass this list to their GUI passes, while BM_GetControlID_CSharpLoop
    // expects exactly 10,000 entries in it. A script loop that also asked for IDs here could upset
    // that count.
    IDList scriptIDs;
    IDList nativeIDs;
};

// Builds the world in the initializer of a local static, so it runs once, on the first call from
// whichever benchmark comes first. The order inside matters: the device and runtime come up first,
// then the modules, then the font, and last the script objects that need them.
GUIBenchWorld& GUIBenchStarted()
{
    static RecordingGfxDevice s_Device;
    static GUIBenchWorld* s_World = [] {
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&s_Device);
        if (!ScriptComponentTest::SetUp({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_InputManager, &RegisterClass_Font,
                                         &RegisterClass_Shader, &Velka::RegisterClass_Material, &RegisterClass_Mesh,
                                         &RegisterClass_RenderTexture}))
            GUIBenchFail("the scripting runtime or the test game did not start");
        // The internal calls have to be registered before the first script method that uses them
        // runs, and MakeStyle below is the first script call made here.
        RegisterIMGUIInternalCalls();
        SetupIMGUIModule();
        SetupTextRenderingModule();

        auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
        font->Reset();
        font->SetFontSize(10);
        font->SetLineSpacing(12.0f);
        Font::CharacterInfos infos;
        // A string_view leaves out the literal's terminating zero, which a range loop over the
        // bare literal would include. The eleven characters are the ones kGUIBenchLabel is made
        // of.
        for (char c : std::string_view("abcdefghij "))
        {
            CharacterInfo info;
            info.index = uint32_t(c);
            // All glyphs get the same box and width, so no letter of the label differs from
            // another in its metrics.
            info.vert = Rectf(0.0f, 0.0f, 5.0f, -7.0f);
            info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
            info.width = 6.0f;
            infos.push_back(info);
        }
        font->SetCharacterRects(infos);
        GUIStyle::SetDefaultFont(font);

        auto* world = new GUIBenchWorld();
        MonoObject* exception = nullptr;
        world->style = MonoTestRuntime::CallStatic("GUIBindingLoops", "MakeStyle", nullptr, &exception);
        // The native pointer is checked here once, because NativeLabelSize and the native CalcSize
        // loop dereference it without a test of their own.
        if (exception != nullptr || WrapperNativeValue<GUIStyle>(world->style) == nullptr)
            GUIBenchFail("the script made no style");
        // The world lives on the native heap, where the garbage collector does not look for
        // references. The handle keeps the style alive, and since it is never freed the object
        // lasts as long as the process.
        scripting_gchandle_new(world->style);
        MonoClass* contentClass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "GUIContent");
        // The lookup goes by name and number of parameters, not by their types. Allocation and
        // construction are separate steps: the object is created first, then the constructor is
        // invoked on it.
        MonoMethod* constructor = monoapi::mono_class_get_method_from_name(contentClass, ".ctor", 1);
        world->content = scripting_object_new(contentClass);
        // The runtime takes reference types as the object pointer itself and value types as a
        // pointer to the value. That is why the string goes in directly here, while the loops
        // below pass the address of an int.
        void* arguments[] = {scripting_string_new(kGUIBenchLabel)};
        monoapi::mono_runtime_invoke(constructor, world->content, arguments, &exception);
        if (exception != nullptr)
            GUIBenchFail("no content");
        scripting_gchandle_new(world->content);

        InputEvent repaint;
        repaint.type = InputEvent::kRepaint;
        // The event stays in the global GUI state after setup, and no benchmark of this group sets
        // it again. The event-type benchmarks rely on it when they compare their sums with
        // kRepaint.
        GetGUIState().SetEvent(repaint);
        return world;
    }();
    return *s_World;
}

// One pass of a behaviour's GUI around the work, as the GUI manager runs it.
template<class Work>
void InGUIPass(IDList& ids, Work&& work)
{
    // The work runs synchronously between begin and end, so callers can capture their locals by
    // reference.
    GUIState& state = GetGUIState();
    state.BeginOnGUI(ids);
    work();
    state.EndOnGUI();
    // Clears the state's current list, so the global state does not go on pointing at the caller's
    // list between passes.
    state.SetCurrentIDList(nullptr);
}

// Returns the int from the last pass that produced one, or 0 when none did, so callers can treat 0
// as failure. The script method must return an int: the boxed result is read as one without a type
// check. An exception marks the benchmark as skipped and leaves the earlier answer in place.
int CallGUILoop(benchmark::State& state, IDList& ids, const char* method, void** arguments)
{
    int answer = 0;
    for (auto _ : state)
        InGUIPass(ids, [&] {
            MonoObject* exception = nullptr;
            MonoObject* result = MonoTestRuntime::CallStatic("GUIBindingLoops", method, arguments, &exception);
            if (exception != nullptr)
                state.SkipWithError("the loop threw");
            else if (result != nullptr)
                answer = *static_cast<int*>(monoapi::mono_object_unbox(result));
        });
    return answer;
}

void BM_EventCurrentType_CSharpLoop(benchmark::State& state)
{
    GUIBenchWorld& world = GUIBenchStarted();
    // A local copy is needed because the argument array holds pointers to non-const data and the
    // constant cannot be passed that way.
    int count = kGUICallsPerLoop;
    void* arguments[] = {&count};
    // The script returns the sum of the types it read, so the check proves that all 10,000 reads
    // saw a repaint. A failed call leaves 0 and ends up here as well.
    if (CallGUILoop(state, world.scriptIDs, "EventTypeLoop", arguments) != kGUICallsPerLoop * InputEvent::kRepaint)
        state.SkipWithError("the script did not read a repaint");
    state.SetItemsProcessed(state.iterations() * kGUICallsPerLoop);
}
BENCHMARK(BM_EventCurrentType_CSharpLoop);

void BM_EventCurrentType_NativeLoop(benchmark::State& state)
{
    GUIBenchWorld& world = GUIBenchStarted();
    int sum = 0;
    for (auto _ : state)
        InGUIPass(world.nativeIDs, [&] {
            // Reset in every pass, so the check after the loop sees the sum of one pass, however
            // many iterations ran.
            sum = 0;
            GUIState& gui = GetGUIState();
            for (int i = 0; i < kGUICallsPerLoop; ++i)
                sum += gui.GetEventType(gui.GetEvent());
            benchmark::DoNotOptimize(sum);
        });
    if (sum != kGUICallsPerLoop * InputEvent::kRepaint)
        state.SkipWithError("not a repaint");
    state.SetItemsProcessed(state.iterations() * kGUICallsPerLoop);
}
BENCHMARK(BM_EventCurrentType_NativeLoop);

// 10,000 controls asking for an ID each pass: the first pass adds them,
// later passes find them again in order.
void BM_GetControlID_CSharpLoop(benchmark::State& state)
{
    GUIBenchWorld& world = GUIBenchStarted();
    int hint = kGUIBenchHint, count = kGUICallsPerLoop;
    void* arguments[] = {&hint, &count};
    if (CallGUILoop(state, world.scriptIDs, "ControlIDLoop", arguments) <= 0)
        state.SkipWithError("no control ID");
    // The size must equal one pass's calls after any number of passes. If each pass added new
    // entries, three passes would leave 30,000.
    if (world.scriptIDs.entries.size() != size_t(kGUICallsPerLoop))
        state.SkipWithError("the passes did not keep their IDs");
    state.SetItemsProcessed(state.iterations() * kGUICallsPerLoop);
}
BENCHMARK(BM_GetControlID_CSharpLoop);

void BM_GetControlID_NativeLoop(benchmark::State& state)
{
    GUIBenchWorld& world = GUIBenchStarted();
    int last = 0;
    for (auto _ : state)
        InGUIPass(world.nativeIDs, [&] {
            GUIState& gui = GetGUIState();
            // The same hint is used for each call, so it cannot tell the controls apart; their
            // order within the pass has to.
            for (int i = 0; i < kGUICallsPerLoop; ++i)
                last = gui.GetControlID(kGUIBenchHint, kGUIFocusTypePassive);
            benchmark::DoNotOptimize(last);
        });
    if (last <= 0 || world.nativeIDs.entries.size() != size_t(kGUICallsPerLoop))
        state.SkipWithError("the passes did not keep their IDs");
    state.SetItemsProcessed(state.iterations() * kGUICallsPerLoop);
}
BENCHMARK(BM_GetControlID_NativeLoop);

// The float counterpart of CallGUILoop: it unboxes a float, and style and content go in as object
// pointers with only the count passed by address. Returns 0 when no call gave a result.
float StyleCalcSizeWidth(benchmark::State& state)
{
    GUIBenchWorld& world = GUIBenchStarted();
    int count = kGUIMeasuresPerLoop;
    void* arguments[] = {world.style, world.content, &count};
    float width = 0.0f;
    for (auto _ : state)
        InGUIPass(world.scriptIDs, [&] {
            MonoObject* exception = nullptr;
            MonoObject* result = MonoTestRuntime::CallStatic("GUIBindingLoops", "CalcSizeLoop", arguments, &exception);
            if (exception != nullptr)
                state.SkipWithError("the loop threw");
            else if (result != nullptr)
                width = *static_cast<float*>(monoapi::mono_object_unbox(result));
        });
    return width;
}

// Measures the label once from C++ with the native style behind the script's wrapper. It is called
// after the timed loop and outside a GUI pass, so it adds nothing to the measured time.
Vector2f NativeLabelSize()
{
    GUIBenchWorld& world = GUIBenchStarted();
    GUIContent content;
    content.text = UTF16String(kGUIBenchLabel);
    GUIState& gui = GetGUIState();
    GUIStyleContext context = gui.MakeStyleContext();
    const Vector2f size = WrapperNativeValue<GUIStyle>(world.style)->CalcSize(context, content);
    gui.TakeStyleResults(context);
    return size;
}

void BM_StyleCalcSize40_CSharpLoop(benchmark::State& state)
{
    const float width = StyleCalcSizeWidth(state);
    // The widths are compared exactly. Script and native code measure the same text with the same
    // style record, so even a small difference means that they did not do the same work.
    if (width <= 0.0f || width != NativeLabelSize().x)
        state.SkipWithError("the script measured another width");
    state.counters["width"] = width;
    state.SetItemsProcessed(state.iterations() * kGUIMeasuresPerLoop);
}
BENCHMARK(BM_StyleCalcSize40_CSharpLoop);

// The same content and style record measured from C++, the content kept as
// UTF-16 (the binding converts the script's string on every call).
void BM_StyleCalcSize40_NativeLoop(benchmark::State& state)
{
    GUIBenchWorld& world = GUIBenchStarted();
    const GUIStyle& style = *WrapperNativeValue<GUIStyle>(world.style);
    GUIContent content;
    content.text = UTF16String(kGUIBenchLabel);
    float width = 0.0f;
    for (auto _ : state)
        InGUIPass(world.nativeIDs, [&] {
            GUIState& gui = GetGUIState();
            for (int i = 0; i < kGUIMeasuresPerLoop; ++i)
            {
                // A context is made and its results are taken back for each single measurement, so
                // both steps are part of the time per item.
                GUIStyleContext context = gui.MakeStyleContext();
                width = style.CalcSize(context, content).x;
                gui.TakeStyleResults(context);
            }
            benchmark::DoNotOptimize(width);
        });
    if (width <= 0.0f)
        state.SkipWithError("nothing measured");
    // Reported by the script benchmark under the same name, so equal widths in the output show
    // that both measured the same label.
    state.counters["width"] = width;
    state.SetItemsProcessed(state.iterations() * kGUIMeasuresPerLoop);
}
BENCHMARK(BM_StyleCalcSize40_NativeLoop);
} // namespace

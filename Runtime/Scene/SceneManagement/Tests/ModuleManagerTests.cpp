// The module manager: registration in the fixed module order exactly once,
// then pending initialisers, then init callbacks; the arrays' limit of 32;
// class registration in the core order followed by the modules'; and the
// internal-call walk.
#include <algorithm>
#include <dlfcn.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"
#include "Runtime/Scene/SceneManagement/DynamicGIBindings.h"
#include "Runtime/Scene/SceneManagement/LightBindings.h"
#include "Runtime/Scene/SceneManagement/LightmapBindings.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/SceneManagement/ReflectionProbeBindings.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"
#include "Runtime/Scene/SceneManagement/RenderersBindings.h"
#include "Runtime/Scene/SceneManagement/SpriteBindings.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// The shared log of the fake modules. It is a global because the callbacks are plain functions
// without captures, and the order of its strings is the order in which things ran. SetUp empties
// it.
std::vector<std::string> g_Calls;

// A module's registration function: notes itself and adds one callback of
// each kind, each noting its module.
template<int kModule>
void RegisterFakeModule()
{
    // The module number is a template argument, so each module gets its own function and its own
    // set of callbacks. That is how a callback without captures can still tell which module it
    // belongs to.
    const std::string name = GetModuleName(ModuleIndex(kModule));
    g_Calls.push_back("register " + name);
    ModuleManager& modules = ModuleManager::Get();
    modules.AddSetupCallback([] { g_Calls.push_back(std::string("setup ") + GetModuleName(ModuleIndex(kModule))); });
    modules.AddRegisterClassesCallback([](ClassRegistrationContext& context) {
        // The context's value goes into the log too, so "classes UI 0" shows that the caller's
        // context reached the callback.
        g_Calls.push_back(std::string("classes ") + GetModuleName(ModuleIndex(kModule)) + " " + std::to_string(context.reserved));
    });
    modules.AddRegisterICallsCallback([] { g_Calls.push_back(std::string("icalls ") + GetModuleName(ModuleIndex(kModule))); });
    modules.AddCleanupAllModulesCallback([] { g_Calls.push_back(std::string("cleanup ") + GetModuleName(ModuleIndex(kModule))); });
    modules.AddInitCallback([](ModuleManager&) { g_Calls.push_back(std::string("init ") + GetModuleName(ModuleIndex(kModule))); });
}

// The physics module also brings a start-up initialiser.
void RegisterFakePhysicsModule()
{
    RegisterFakeModule<kModulePhysics>();
    // This is added while the modules register, after SetUp has already run the earlier start-up
    // entries. It is therefore still pending when loading reaches the initialisers, and its line
    // falls between the last "register" and the first "init".
    AddInitAndCleanupCallbacks([](void*) { g_Calls.push_back("initialiser Physics"); }, nullptr, 0, nullptr);
}

// The module manager and the table of registration functions are process-wide, so the fixture
// clears both before and after each test. A test starts with no module built and installs the ones
// it needs.
class ModuleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything linked registers its start-up entries first, as the player does.
        RunInitCallbacks();
        // Discards any manager left over, so the test's first Get yields one that has not loaded.
        ModuleManager::Destroy();
        g_Calls.clear();
        for (int module = 0; module < kModuleCount; ++module)
            SetModuleRegistrationFunction(ModuleIndex(module), nullptr);
    }
    void TearDown() override
    {
        // The functions are cleared so that no fake module stays installed for later tests in the
        // same process.
        for (int module = 0; module < kModuleCount; ++module)
            SetModuleRegistrationFunction(ModuleIndex(module), nullptr);
        ModuleManager::Destroy();
    }
    // Three modules built, the others not.
    static void InstallModules()
    {
        // Installed in the order IMGUI, UI, Physics, while the tests expect UI, Physics, IMGUI.
        // The logs can match only if the module table decides the order and not the order of
        // installation.
        SetModuleRegistrationFunction(kModuleIMGUI, &RegisterFakeModule<kModuleIMGUI>);
        SetModuleRegistrationFunction(kModuleUI, &RegisterFakeModule<kModuleUI>);
        SetModuleRegistrationFunction(kModulePhysics, &RegisterFakePhysicsModule);
    }
};
} // namespace

TEST_F(ModuleManagerTest, TheOrderTableHasEveryModuleInPlace)
{
    const char* const expected[] = {"UI",
                                    "Qorn",
                                    "NScreen",
                                    "VelkaWebRequest",
                                    "Animation",
                                    "ParticleSystem",
                                    "ParticlesLegacy",
                                    "Terrain",
                                    "AI",
                                    "TerrainPhysics",
                                    "Physics",
                                    "Physics2D",
                                    "VelkaAds",
                                    "CloudWebServices",
                                    "VelkaAnalytics",
                                    "Audio",
                                    "TextRendering",
                                    "Umbra",
                                    "VR",
                                    "IMGUI"};
    // Checked first and fatally, because the loop indexes expected up to kModuleCount.
    ASSERT_EQ(std::size(expected), size_t(kModuleCount));
    for (int module = 0; module < kModuleCount; ++module)
        EXPECT_STREQ(GetModuleName(ModuleIndex(module)), expected[module]);
}

TEST_F(ModuleManagerTest, TheFirstInvocationRegistersTheModulesInOrderOnce)
{
    InstallModules();
    ModuleManager& modules = ModuleManager::Get();
    // Getting the manager does not load the modules; the first InvokeSetup does.
    EXPECT_FALSE(modules.IsLoaded());
    modules.InvokeSetup();
    EXPECT_TRUE(modules.IsLoaded());
    // Each phase finishes for all modules before the next begins: registrations, the pending
    // initialiser, init callbacks, and lastly the setup callbacks that were asked for.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"register UI", "register Physics", "register IMGUI", "initialiser Physics", "init UI",
                                                 "init Physics", "init IMGUI", "setup UI", "setup Physics", "setup IMGUI"}));
    g_Calls.clear();
    // A second Load is a no-op. The log below would otherwise hold further "register" or "init"
    // lines.
    modules.Load();
    ClassRegistrationContext context;
    // Each Invoke call runs one kind of callback, in module order, so the nine lines fall into
    // three groups of three.
    modules.InvokeRegisterClasses(context);
    modules.InvokeRegisterICalls();
    modules.InvokeCleanupAllModules();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"classes UI 0", "classes Physics 0", "classes IMGUI 0", "icalls UI", "icalls Physics",
                                                 "icalls IMGUI", "cleanup UI", "cleanup Physics", "cleanup IMGUI"}));
}

TEST_F(ModuleManagerTest, EachArrayRefusesThe33rdCallback)
{
    // Static, so that the lambdas can count without capturing and still convert to plain function
    // pointers.
    static int s_Runs = 0;
    using Add = void (*)(ModuleManager&);
    // One adder for each of the five callback arrays. They all count in s_Runs, so the total shows
    // whether any array kept too many or too few.
    const Add adders[] = {
        [](ModuleManager& m) { m.AddSetupCallback([] { ++s_Runs; }); },
        [](ModuleManager& m) { m.AddRegisterClassesCallback([](ClassRegistrationContext&) { ++s_Runs; }); },
        [](ModuleManager& m) { m.AddRegisterICallsCallback([] { ++s_Runs; }); },
        [](ModuleManager& m) { m.AddCleanupAllModulesCallback([] { ++s_Runs; }); },
        [](ModuleManager& m) { m.AddInitCallback([](ModuleManager&) { ++s_Runs; }); },
    };
    ModuleManager& modules = ModuleManager::Get();
    for (Add add : adders)
    {
        // Fills the array to its limit. The capture starts afterwards, so the message it holds
        // comes from the 33rd addition alone.
        for (int i = 0; i < 32; ++i)
            add(modules);
        LogCapture log;
        add(modules);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Callback registration failed. Increase kMaxCallback."});
    }
    s_Runs = 0;
    // Loading runs the init callbacks and no other kind. The count is 32 and not 33 because the
    // refused callback was dropped.
    modules.Load();
    EXPECT_EQ(s_Runs, 32); // the init callbacks
    // The modules are loaded by now, so this adds the 32 setup callbacks without running the init
    // ones again. With the three calls below the total reaches 5 * 32 = 160.
    modules.InvokeSetup();
    ClassRegistrationContext context;
    modules.InvokeRegisterClasses(context);
    modules.InvokeRegisterICalls();
    modules.InvokeCleanupAllModules();
    EXPECT_EQ(s_Runs, 5 * 32);
}

TEST_F(ModuleManagerTest, RegisterAllClassesRegistersTheBuiltCoreClassesThenTheModules)
{
    int count = 0;
    const CoreClassRegistration* classes = GetCoreClassRegistrations(count);
    // Fatal, because the test reads classes[78] further down.
    ASSERT_EQ(count, 79);
    std::set<int> ids;
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(classes[i].name);
        // insert reports false for an ID that is already in the set, so a class listed twice fails
        // here.
        EXPECT_TRUE(ids.insert(classes[i].classID).second);
        // The row must agree with the class table: the ID has to exist there and carry the same
        // name.
        const ClassTableEntry* entry = FindClassTableEntry(classes[i].classID);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->name, classes[i].name);
    }
    // The first and last rows pin the ends of the list; index 78 is the last of 79.
    EXPECT_EQ(classes[0].classID, 1);
    EXPECT_EQ(classes[78].classID, 258);

    InstallModules();
    StartObjectModel({&RegisterAllClasses});
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(classes[i].name);
        Object::RTTI* rtti = Object::ClassIDToRTTI(classes[i].classID);
        // A row without a registration function keeps its place in the list but must leave its
        // class unregistered, so the two conditions have to match in both directions.
        EXPECT_EQ(rtti != nullptr, classes[i].registration != nullptr);
        if (rtti != nullptr)
        {
            EXPECT_STREQ(rtti->className, classes[i].name);
        }
    }
    // The loop above would also accept a row whose function is null. These four classes are named
    // so that they must really be registered.
    EXPECT_NE(Object::ClassIDToRTTI(CLASS_ID(PreloadData)), nullptr);
    EXPECT_NE(Object::ClassIDToRTTI(CLASS_ID(MeshRenderer)), nullptr);
    EXPECT_NE(Object::ClassIDToRTTI(CLASS_ID(TrailRenderer)), nullptr);
    EXPECT_NE(Object::ClassIDToRTTI(CLASS_ID(GUITexture)), nullptr);
    // Only the tail is compared, because loading the modules has already written its "register"
    // and "init" lines.
    EXPECT_EQ(std::vector<std::string>(g_Calls.end() - 3, g_Calls.end()),
              (std::vector<std::string>{"classes UI 0", "classes Physics 0", "classes IMGUI 0"}));
    ResetObjectModel();
}

TEST_F(ModuleManagerTest, RegisterAllInternalCallsLoadsTheModulesAndRunsTheirRegistrations)
{
    // This library's tables sit in their slots of the core list, after the
    // scripting library's own.
    AddSceneManagementInternalCallTables();
    // Each row pairs a slot of the core list with a table that has to be found in it.
    const struct
    {
        int slot;
        const InternalCallTable* table;
    } placed[] = {{9, &kLightGraphicsBindings}, {10, &kReflectionProbeBindings},   {18, &kReflectionProbeCameraBindings},
                  {30, &kLightBindings},        {31, &kDynamicGIBindings},         {32, &kGIDebugVisualisationBindings},
                  {36, &kSpriteBindings},       {40, &kRenderersBillboardBindings}};
    for (const auto& row : placed)
    {
        SCOPED_TRACE(row.slot);
        int count = 0;
        // A slot can hold several tables. The row's table may stand anywhere among the count
        // entries, and a null pointer has to follow the last one.
        const InternalCallTable* const* tables = GetCoreInternalCallTables(row.slot, count);
        ASSERT_NE(tables, nullptr);
        EXPECT_NE(std::find(tables, tables + count, row.table), tables + count);
        EXPECT_EQ(tables[count], nullptr);
    }
    // The core calls go to the runtime before any module loads.
    auto* const saved = monoapi::mono_add_internal_call;
    // Replaces the runtime's registration function with a recorder. Consecutive calls are joined
    // into one "core " string; a module line in between would start a new one. A core call made
    // after the modules load would thus show up as an extra entry.
    monoapi::mono_add_internal_call = [](const char* name, const void* function) {
        if (g_Calls.empty() || g_Calls.back().rfind("core ", 0) != 0)
            g_Calls.push_back("core ");
        // Names that come without a function are left out, so finding a name below also means that
        // it had an implementation. The semicolon ends each name, so a search cannot match a
        // longer name with the same beginning.
        if (function != nullptr)
            g_Calls.back() += std::string(name) + ";";
    };
    InstallModules();
    RegisterAllInternalCalls();
    // The real function is put back before any assertion can leave the test.
    monoapi::mono_add_internal_call = saved;
    ASSERT_FALSE(g_Calls.empty());
    const std::string coreNames = g_Calls.front();
    for (const char* name :
         {"VelkaEngine.Light::get_type;", "VelkaEngine.Light::set_type;", "VelkaEngine.Light::INTERNAL_set_color;",
          "VelkaEngine.Light::set_cullingMask;", "VelkaEngine.Light::GetLights;", "VelkaEngine.Graphics::SetupVertexLights;",
          "VelkaEngine.ReflectionProbe::RenderProbe;", "VelkaEngine.Renderer::GetClosestReflectionProbesInternal;",
          "VelkaEngine.LightmapSettings::set_lightmaps;", "VelkaEngine.LightProbes::INTERNAL_CALL_GetInterpolatedProbe;",
          "VelkaEngine.DynamicGI::set_indirectScale;", "VelkaEngine.DynamicGI::UpdateEnvironment;",
          "VelkaEngine.Sprite::INTERNAL_CALL_Create;", "VelkaEngine.Sprites.DataUtility::Internal_GetMinSize;",
          "VelkaEngine.LineRenderer::INTERNAL_CALL_SetPosition;", "VelkaEngine.BillboardRenderer::set_billboard;"})
        EXPECT_NE(coreNames.find(name), std::string::npos) << name;
    // The first entry holds the core names and is skipped. The rest must be module lines alone,
    // and "setup" is absent because registering internal calls does not invoke it.
    EXPECT_EQ(std::vector<std::string>(g_Calls.begin() + 1, g_Calls.end()),
              (std::vector<std::string>{"register UI", "register Physics", "register IMGUI", "initialiser Physics", "init UI",
                                        "init Physics", "init IMGUI", "icalls UI", "icalls Physics", "icalls IMGUI"}));
    // Without the animation module the core registers the curve's constructor;
    // with it, the module's table does.
    EXPECT_NE(coreNames.find("VelkaEngine.AnimationCurve::Init;"), std::string::npos);
    // Filling the animation slot is enough to change the core's choice. The fake module brings no
    // table of its own, so a count of 0 below means that the core left the constructor out.
    SetModuleRegistrationFunction(kModuleAnimation, &RegisterFakeModule<kModuleAnimation>);
    g_Calls.clear();
    // This recorder stores each name as an entry of its own, so std::count compares whole names.
    monoapi::mono_add_internal_call = [](const char* name, const void*) { g_Calls.push_back(name); };
    RegisterAllInternalCalls();
    monoapi::mono_add_internal_call = saved;
    SetModuleRegistrationFunction(kModuleAnimation, nullptr);
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "VelkaEngine.AnimationCurve::Init"), 0);
    // Shows that the second walk still registered the other core calls, so the 0 above does not
    // come from an empty walk.
    EXPECT_EQ(std::count(g_Calls.begin(), g_Calls.end(), "VelkaEngine.Light::get_type"), 1);
    ReturnScriptingModuleClassTable(&kScriptWrapperAnimationCurveBindings);
}

TEST_F(ModuleManagerTest, ProcAddressesAndApproximateComparison)
{
    EXPECT_EQ(GetModuleProcAddress(nullptr, "malloc"), nullptr);
    // A null path opens the main program itself, whose handle also finds symbols of the libraries
    // loaded with it, such as malloc.
    void* self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(GetModuleProcAddress(self, "malloc"), dlsym(self, "malloc"));
    EXPECT_NE(GetModuleProcAddress(self, "malloc"), nullptr);
    // An unknown symbol gives null, the same answer as a null module handle.
    EXPECT_EQ(GetModuleProcAddress(self, "no_such_symbol_anywhere"), nullptr);
    dlclose(self);

    // The bound is inclusive: 1.0 and 1.5 differ by exactly 0.5, which passes at 0.5 and fails at
    // 0.25. The pair -2 and 2 differs by 4, more than 3, although the magnitudes are equal. Zero
    // and negative zero match even with an epsilon of 0.
    struct Case
    {
        float a, b, epsilon;
        bool equal;
    } cases[] = {{1.0f, 1.5f, 0.5f, true}, {1.0f, 1.5f, 0.25f, false}, {-2.0f, 2.0f, 3.0f, false}, {0.0f, -0.0f, 0.0f, true}};
    for (const Case& c : cases)
        EXPECT_EQ(CompareApproximately(c.a, c.b, c.epsilon), c.equal) << c.a << " " << c.b << " " << c.epsilon;
}

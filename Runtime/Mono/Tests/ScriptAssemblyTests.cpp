// The test game loaded from "mainData" with the real runtime: load results
// and texts, class lookups, both class maps and the tags, the common
// classes, the script-cache registry and the script assets' classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAssemblyAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptTestSupport.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/TemporaryFolder.h"

using ScriptTest::LoadTestGame;

namespace
{
// Takes the image from a class found by assembly name, so it does not depend on the assembly's
// index in the manager's list. Gives null when the load left no manager or the class is not found;
// tests that use the result check for null where that would hide a failure.
MonoImage* GameImage()
{
    MonoManager* manager = LoadTestGame().manager;
    MonoClass* player = manager != nullptr ? manager->GetMonoClassWithAssemblyName("Player", "Game", "Assembly-CSharp.dll") : nullptr;
    return player != nullptr ? scripting_class_get_image(player) : nullptr;
}

// Looks only in the game's image, so GameClass("", "Camera") is the script of that name and never
// the engine's Camera. The namespace comes first here, whereas the manager's own lookups take the
// class name first. Both are plain strings, so swapped arguments still compile.
MonoClass* GameClass(const char* nameSpace, const char* name) { return scripting_class_from_name(GameImage(), nameSpace, name); }
// A name the engine lacks gives null without a log message. Comparing a field with this result
// therefore also succeeds when both are null, which is why the tests add a separate null check.
// The manager is used unchecked, so the fixture's SetUp must have passed first.
MonoClass* EngineClass(const char* name) { return LoadTestGame().manager->GetBuiltinMonoClass(name, true); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// std::count_if returns a signed count; the cast lets callers compare it with unsigned literals
// such as 0u.
size_t CountContaining(const std::vector<std::string>& messages, const std::string& part)
{
    return size_t(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return Contains(m, part); }));
}

// A failed assertion in SetUp keeps the test body from running, so the bodies may use the manager
// without checking it. They work on what LoadTestGame returns rather than on a manager of their
// own, so a test that adds scripts, caches or files has to allow for the others.
class ScriptAssemblyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ScriptTest::GameLoad& load = LoadTestGame();
        ASSERT_NE(load.manager, nullptr);
        manager = load.manager;
    }
    MonoManager* manager = nullptr;
};
}

TEST_F(ScriptAssemblyTest, LoadsTheEngineAndTheShippedScriptsAndReportsOnlyTheBrokenOne)
{
    const ScriptTest::GameLoad& load = LoadTestGame();
    // The broken assembly fails; the one the build did not ship is skipped.
    EXPECT_EQ(load.result, kScriptAssembliesFailed) << load.console;
    // The console text is compared as a plain string, so the expected path is put into normal form
    // first; a leftover "." or doubled separator would make the search miss.
    const std::string managed = std::filesystem::path(load.dataFolder + "/Managed").lexically_normal().string();
    EXPECT_TRUE(Contains(load.console, "Begin MonoManager ReloadAssembly\n"));
    EXPECT_TRUE(Contains(load.console, "Loading " + managed + "/VelkaEngine.dll into Velka Child Domain\n")) << load.console;
    EXPECT_TRUE(Contains(load.console, "Loading " + managed + "/Assembly-CSharp.dll into Velka Child Domain\n"));
    EXPECT_TRUE(Contains(load.console, "Failed loading assembly Managed/Broken.dll\n"));
    EXPECT_FALSE(Contains(load.console, "firstpass"));
    EXPECT_TRUE(Contains(load.console, "- Completed reload, in "));
    // The engine has to load before the scripts that build on it. A missing part gives npos, the
    // largest size_t, so this comparison alone would accept a console without the game's line; the
    // two searches above rule that out.
    EXPECT_LT(load.console.find("VelkaEngine.dll into"), load.console.find("Assembly-CSharp.dll into"));

    const std::vector<std::string> errors = ScriptTest::Messages(load.log, LogType_Error);
    // The whole list is compared, so one more error of any kind fails here, not only a missing
    // one.
    EXPECT_EQ(errors, std::vector<std::string>{"Loading script assembly \"Managed/Broken.dll\" failed!"}) << load.console;
    // Every common-class entry whose miss is logged exists.
    EXPECT_EQ(CountContaining(errors, "Unable to find"), 0u);
    EXPECT_EQ(CountContaining(errors, "couldn't be found"), 0u);

    // An assembly that does not load leaves a hole and the later ones keep their index: slot 1 is
    // empty, yet the game's assembly is still at 2. Its name reads as empty too, although the list
    // of names has an entry there.
    const struct
    {
        int index;
        bool loaded;
        const char* name;
    } kImages[] = {{0, true, "VelkaEngine.dll"}, {1, false, ""}, {2, true, "Assembly-CSharp.dll"}, {3, false, ""}, {4, false, ""}};
    for (const auto& entry : kImages)
    {
        SCOPED_TRACE(entry.index);
        EXPECT_EQ(manager->GetAssembly(entry.index) != nullptr, entry.loaded);
        EXPECT_EQ(manager->GetAssemblyName(entry.index), entry.name);
    }
    // The index after those in the table also answers null.
    EXPECT_EQ(manager->GetAssembly(5), nullptr);
    EXPECT_EQ(manager->GetEngineImage(), GetScriptingEngineImage());
    EXPECT_EQ(manager->GetAssemblyIndexFromImage(GameImage()), 2);
    EXPECT_EQ(manager->GetAssemblyIdentifierFromImage(GameImage()), "Assembly-CSharp.dll");
    EXPECT_EQ(manager->GetAssemblyIndexFromAssemblyName("Assembly-CSharp.dll"), 2);
    // The lookup by assembly name is exact in case, and -1 means not found.
    EXPECT_EQ(manager->GetAssemblyIndexFromAssemblyName("assembly-csharp.dll"), -1);
    // Full paths are passed here, not the bare names used above. The game's scripts count as
    // changeable and the engine's assembly does not, though both lie in the same folder.
    EXPECT_TRUE(manager->IsThisFileAnAssemblyThatCouldChange(VelkaStr((load.dataFolder + "/Managed/Assembly-CSharp.dll").c_str())));
    EXPECT_FALSE(manager->IsThisFileAnAssemblyThatCouldChange(VelkaStr((load.dataFolder + "/Managed/VelkaEngine.dll").c_str())));
}

TEST_F(ScriptAssemblyTest, TheEngineAssemblyWasInitialisedAndToldTheProjectFolder)
{
    MonoClass* initializer = manager->GetBuiltinMonoClass("ClassLibraryInitializer", false);
    ASSERT_NE(initializer, nullptr);
    bool initialized = false;
    MonoClassField* field = scripting_class_get_field_from_name(initializer, "initialized");
    // Static fields belong to a class's vtable in a domain, so the read needs the vtable and not
    // just the class. Mono copies the field's bytes into the buffer, which must match the managed
    // type: one byte for a bool. The variable starts false, so a read that writes nothing fails
    // the test.
    monoapi::mono_field_static_get_value(scripting_class_vtable(initializer), field, &initialized);
    EXPECT_TRUE(initialized);

    MonoClass* utility = manager->GetBuiltinMonoClass("StackTraceUtility", false);
    // The search asks for a static method with no parameters, which is why the invocation below
    // passes null for both the object and the arguments. A managed exception would come back
    // through the last argument, so it is checked before the returned string is used.
    ScriptingMethodMono get = FindScriptingMethod(utility, "GetProjectFolder", 0, kScriptingStaticMethodsOnly);
    MonoObject* exception = nullptr;
    MonoObject* folder = scripting_method_invoke(get, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    // The folder keeps its "/" separators.
    EXPECT_EQ(std::string(scripting_cpp_string_for(reinterpret_cast<MonoString*>(folder)).c_str()),
              std::string(GetFileSystem()->GetCurrentDirectory().c_str()) + "/");
}

TEST_F(ScriptAssemblyTest, FindsClassesByNameWithTheirCaseRules)
{
    MonoClass* player = GameClass("Game", "Player");
    ASSERT_NE(player, nullptr);
    MonoClass* string = scripting_class_from_name(scripting_get_corlib(), "System", "String");
    // Each row gives the class name before the namespace, in the order
    // GetMonoClassWithAssemblyName takes them. The rows with a null class are near misses,
    // differing from a working row in the assembly's name or in the case of the class name.
    const struct
    {
        const char* name;
        const char* nameSpace;
        const char* assembly;
        MonoClass* expected;
    } kByAssembly[] = {
        {"String", "System", "mscorlib.dll", string},                 // the core library without the names list
        {"Player", "Game", "Assembly-CSharp.dll", player},            // a listed name
        {"Player", "Game", "Assembly-CSharp", player},                // a display name of a loaded assembly
        {"Player", "Game", "Assembly-CSharp.DLL", nullptr},           // "DLL" is no extension to strip
        {"Player", "Game", "Assembly-CSharp-firstpass.dll", nullptr}, // listed, not loaded
        {"Player", "Game", "Nowhere.dll", nullptr},
        {"player", "Game", "Assembly-CSharp.dll", nullptr},
        {"Object", "VelkaEngine", "VelkaEngine.dll", EngineClass("Object")},
        {"Derived", "VelkaTests", "VelkaMonoTestScripts.dll", MonoTestRuntime::ScriptClass("Derived")},
    };
    for (const auto& c : kByAssembly)
        EXPECT_EQ(manager->GetMonoClassWithAssemblyName(c.name, c.nameSpace, c.assembly), c.expected)
            << c.nameSpace << "." << c.name << " in " << c.assembly;

    EXPECT_EQ(manager->GetMonoClass("String", "System"), string);
    EXPECT_EQ(manager->GetMonoClass("Player", "Game"), player);
    EXPECT_EQ(manager->GetMonoClass("player", "Game"), nullptr);
    EXPECT_EQ(manager->GetMonoClassCaseInsensitive("pLAYER", "game"), player);
    // The case-insensitive lookups leave the core library out.
    EXPECT_EQ(manager->GetMonoClassCaseInsensitive("string", "system"), nullptr);
    // This overload takes no namespace and returns every match it finds. The single element is the
    // script called Camera, so the engine's class of the same name is not among the matches.
    EXPECT_EQ(manager->GetMonoClassesCaseInsensitive("CAMERA"), std::vector<MonoClass*>{GameClass("", "Camera")});

    // The capture starts after the lookups above, so their output cannot count. The silent miss
    // must be checked first: once the free function has logged its own miss, the count of zero
    // would no longer hold.
    LogCapture log;
    EXPECT_EQ(manager->GetBuiltinMonoClass("NoSuchClass", true), nullptr);
    EXPECT_EQ(log.Messages().size(), 0u);
    EXPECT_EQ(GetBuiltinMonoClass("NoSuchClass"), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"Mono Class NoSuchClass couldn't be found! This might lead to random crashes later on!"});
    // Naming the namespace reaches engine classes outside the default one, and the result must be
    // the very class pointer that the common classes hold.
    EXPECT_EQ(GetBuiltinMonoClass("FormerlySerializedAsAttribute", "VelkaEngine.Serialization", false),
              manager->GetCommonClasses().FormerlySerializedAsAttribute);
}

TEST_F(ScriptAssemblyTest, MapsClassIDsToManagedClassesAndBack)
{
    // The tag is the class ID times 4, plus 1, plus 2 more when the class is sealed: Behaviour
    // gives 8 * 4 + 1 = 33 and MonoBehaviour 114 * 4 + 3 = 459. The low bit keeps Object, with ID
    // 0 and tag 1, apart from a class without a tag, which reads 0. An ID without a managed class
    // of its own maps to its nearest base, so going there and back need not return the same ID:
    // 116 comes back as 0.
    const struct
    {
        int classID;
        const char* managedName; // the class it maps to
        int reverse;             // that class's own class ID
        uintptr_t tag;           // the class's tag
    } kMaps[] = {
        {114, "MonoBehaviour", 114, 114 * 4 + 3}, // sealed
        {20, "Camera", 20, 20 * 4 + 3},           // sealed
        {8, "Behaviour", 8, 8 * 4 + 1},
        {2, "Component", 2, 2 * 4 + 1},
        {23, "MeshRenderer", 23, 23 * 4 + 3}, // sealed
        {25, "Renderer", 25, 25 * 4 + 1},
        {205, "LODGroup", 205, 205 * 4 + 1},
        {84, "RenderTexture", 84, 84 * 4 + 1},
        {0, "Object", 0, 0 * 4 + 1},
        {116, "Object", 0, 0 * 4 + 1}, // MonoManager via GlobalGameManager, GameManager
    };
    for (const auto& m : kMaps)
    {
        SCOPED_TRACE(m.classID);
        MonoClass* klass = manager->ClassIDToScriptingClass(m.classID);
        ASSERT_EQ(klass, EngineClass(m.managedName));
        EXPECT_EQ(manager->ClassIDForScriptingClass(klass), m.reverse);
        EXPECT_EQ(scripting_class_get_class_id_tag(klass), m.tag);
        EXPECT_EQ(Scripting::ClassIDToScriptingClass(m.classID), klass);
        EXPECT_NE(manager->GetClassIDVTable(m.classID), nullptr);
    }
    // The table size is the first ID past the end. It and the negative ID must answer null instead
    // of reading outside the table.
    EXPECT_EQ(manager->ClassIDToScriptingClass(int(manager->GetClassTableSize())), nullptr);
    EXPECT_EQ(manager->ClassIDToScriptingClass(-1), nullptr);
    // The reverse lookup is exact and does not climb to the base class: Player derives from
    // MonoBehaviour and still gives -1. NativeClassIDForScriptingClass, tested below, gives 114
    // for the same class.
    EXPECT_EQ(manager->ClassIDForScriptingClass(GameClass("Game", "Player")), -1);
    EXPECT_EQ(manager->ClassIDForScriptingClass(nullptr), -1);
    // User classes get no tag.
    EXPECT_EQ(scripting_class_get_class_id_tag(GameClass("", "Camera")), 0u);

    // Strictly ascending class pointers are what a binary search needs, and they also rule out
    // duplicates. An empty map would pass the loop, but the count of one for Component below would
    // then fail.
    const auto& reverse = manager->GetReverseClassMap();
    for (size_t i = 1; i < reverse.size(); ++i)
        EXPECT_LT(reverse[i - 1].first, reverse[i].first);
    EXPECT_EQ(std::count_if(reverse.begin(), reverse.end(), [&](const auto& e) { return e.first == EngineClass("Component"); }), 1);

    // Unlike the exact reverse lookup, this one answers for script classes by what they derive
    // from. The -1 for NotAScript shows that a class from the game's assembly is not enough by
    // itself.
    const struct
    {
        MonoClass* klass;
        int expected;
    } kNative[] = {
        {GameClass("", "Camera"), 114},           // named like an engine class, but a script
        {GameClass("Game", "GameSettings"), 114}, // scriptable objects count as script components
        {GameClass("Game", "Player"), 114},
        {EngineClass("ScriptableObject"), 114},
        {EngineClass("Camera"), 20},
        {EngineClass("Transform"), 4},
        {GameClass("", "NotAScript"), -1},
        {nullptr, -1},
    };
    for (const auto& n : kNative)
        EXPECT_EQ(Scripting::NativeClassIDForScriptingClass(n.klass), n.expected) << (n.klass ? scripting_class_get_name(n.klass) : "null");
}

TEST_F(ScriptAssemblyTest, CreatesObjectsForClassIDsWithoutRunningConstructors)
{
    // Two calls with the same ID must give two objects, so nothing is cached per class.
    MonoObject* first = manager->CreateScriptingObjectForClassID(4);
    MonoObject* second = manager->CreateScriptingObjectForClassID(4);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(scripting_object_get_class(first), EngineClass("Transform"));
    // An ID far beyond the class table gives null and no object.
    EXPECT_EQ(manager->CreateScriptingObjectForClassID(100000), nullptr);
    // WaitForSeconds's constructor would set the field; none runs.
    MonoObject* wait = manager->CreateInstance(EngineClass("WaitForSeconds"));
    ASSERT_NE(wait, nullptr);
    // Starts at a value that neither the zeroed object nor a failed read would produce, so the 0
    // expected below can only come from the object's own memory.
    float seconds = -1.0f;
    monoapi::mono_field_get_value(wait, scripting_class_get_field_from_name(EngineClass("WaitForSeconds"), "m_Seconds"), &seconds);
    EXPECT_EQ(seconds, 0.0f);
    EXPECT_EQ(manager->CreateInstance(nullptr), nullptr);
}

TEST_F(ScriptAssemblyTest, FillsTheCommonClassesInEveryEngineNamespace)
{
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    // Fails whenever an entry is added or removed, so the number has to change together with the
    // list of common classes.
    EXPECT_EQ(kCommonScriptingEntryCount, 149);
    EXPECT_EQ(common.MonoBehaviour, EngineClass("MonoBehaviour"));
    // The base types of the core library are not in the engine's image, so they are compared with
    // what Mono itself reports instead of with EngineClass.
    EXPECT_EQ(common.SystemObject, monoapi::mono_get_object_class());
    EXPECT_EQ(common.engineImage, manager->GetEngineImage());
    EXPECT_EQ(common.Enum, monoapi::mono_get_enum_class());
    // Mono keeps one array class for each element class and rank, so asking again for rank 1 has
    // to return the same pointer.
    EXPECT_EQ(common.SingleArray, scripting_array_class_get(common.Single, 1));
    EXPECT_NE(common.SphericalHarmonicsL2, nullptr);
    EXPECT_NE(common.ReflectionProbeBlendInfo, nullptr);
    EXPECT_FALSE(common.FireOnPostRender.IsNull());
    EXPECT_FALSE(common.MoveNext.IsNull());
    EXPECT_FALSE(common.Dispose.IsNull());
    EXPECT_FALSE(common.OnAfterDeserialize.IsNull());
    // The image-filter marks the engine reads from "OnRenderImage" scripts.
    EXPECT_EQ(common.ImageEffectOpaque, EngineClass("ImageEffectOpaque"));
    EXPECT_EQ(common.ImageEffectTransformsToLDR, EngineClass("ImageEffectTransformsToLDR"));
    // Needed beside the comparisons above: EngineClass is silent about a missing name, so two
    // nulls would compare equal.
    EXPECT_NE(common.ImageEffectOpaque, nullptr);
    EXPECT_NE(common.ImageEffectTransformsToLDR, nullptr);
    // Silent entries that the engine assembly does not define stay null.
    EXPECT_NE(common.Vector2, nullptr);
    EXPECT_EQ(common.CachedFile, nullptr);
    // The terrain scripting API's classes and records.
    for (const auto& [found, name] : {std::pair{common.Terrain, "Terrain"},
                                      {common.DetailPrototype, "DetailPrototype"},
                                      {common.TreePrototype, "TreePrototype"},
                                      {common.TreeInstance, "TreeInstance"},
                                      {common.SplatPrototype, "SplatPrototype"}})
    {
        EXPECT_EQ(found, EngineClass(name)) << name;
        EXPECT_NE(found, nullptr) << name;
    }
    // The physics scripting APIs define their hit records and collider base,
    // and what a controller's hit message carries.
    EXPECT_EQ(common.ControllerColliderHit, EngineClass("ControllerColliderHit"));
    EXPECT_NE(common.ControllerColliderHit, nullptr);
    // The navigation scripting API's triangulation record.
    EXPECT_EQ(common.NavMeshTriangulation, EngineClass("NavMeshTriangulation"));
    EXPECT_NE(common.NavMeshTriangulation, nullptr);
    EXPECT_EQ(common.RaycastHit, EngineClass("RaycastHit"));
    EXPECT_EQ(common.RaycastHit2D, EngineClass("RaycastHit2D"));
    EXPECT_NE(common.RaycastHit2D, nullptr);
    EXPECT_EQ(common.Collider, EngineClass("Collider"));
    // The element class of the controllers' clip arrays.
    EXPECT_EQ(common.AnimationClip, EngineClass("AnimationClip"));
    EXPECT_NE(common.AnimationClip, nullptr);
    // The records and playables the controller playables hand to scripts.
    for (const auto& [found, name] : {std::pair{common.AnimatorStateInfo, "AnimatorStateInfo"},
                                      {common.AnimatorClipInfo, "AnimatorClipInfo"},
                                      {common.AnimatorControllerParameter, "AnimatorControllerParameter"}})
    {
        EXPECT_EQ(found, EngineClass(name)) << name;
        EXPECT_NE(found, nullptr) << name;
    }
    EXPECT_NE(common.Playable, nullptr);
    EXPECT_NE(common.AnimatorControllerPlayable, nullptr);
    EXPECT_TRUE(scripting_class_is_subclass_of(common.AnimatorControllerPlayable, common.Playable));
    // A method entry without a match stays null as well. The load test's exact error list shows
    // that such a miss is not logged.
    EXPECT_TRUE(common.QornStaticUpdate.IsNull());
}

TEST_F(ScriptAssemblyTest, ResolvesTheScriptAssetsOfMainData)
{
    MonoScriptManager& scripts = manager->GetMonoScriptManager();
    // The script assets of the test game's "mainData"; other tests of this
    // process may have added scripts of their own files or made at run time.
    const VelkaStr mainData = AppendPathName(VelkaStr(LoadTestGame().dataFolder.c_str()), "mainData");
    size_t fromMainData = 0;
    for (const PPtr<MonoScript>& script : scripts.GetScripts())
    {
        SerializedObjectIdentifier identifier;
        // A script made at run time has no place in a file, so the first call fails for it and the
        // second is skipped. That order matters, because the identifier is filled in only when the
        // first call succeeds.
        if (GetPersistentManager().InstanceIDToSerializedObjectIdentifier(script.GetInstanceID(), identifier) &&
            GetPersistentManager().PathIDToPathName(identifier.serializedFileIndex) == mainData)
            ++fromMainData;
    }
    // Fatal on purpose: with scripts missing, the lookups below would only repeat the same
    // failure.
    ASSERT_EQ(fromMainData, std::size(kTestGameScripts));
    // Generic and abstract classes still resolve to their class and have a script; only the script
    // type tells that they cannot be used as components directly. The full name has a dot only
    // when there is a namespace, so "" and "Camera" give "Camera". The "`1" is the runtime's
    // suffix for one type parameter.
    const struct
    {
        const char* nameSpace;
        const char* name;
        int type;
        const char* fullName;
    } kScripts[] = {
        {"Game", "Player", kScriptTypeMonoBehaviourDerived, "Game.Player"},
        {"", "NotAScript", kScriptTypeNothingDerived, "NotAScript"},
        {"", "GenericBehaviour`1", kScriptTypeClassIsGeneric, "GenericBehaviour`1"},
        {"", "AbstractBehaviour", kScriptTypeClassIsAbstract, "AbstractBehaviour"},
        {"Game", "GameSettings", kScriptTypeScriptableObjectDerived, "Game.GameSettings"},
        {"", "Camera", kScriptTypeMonoBehaviourDerived, "Camera"},
        {"Alpha", "Foo", kScriptTypeMonoBehaviourDerived, "Alpha.Foo"},
    };
    for (const auto& s : kScripts)
    {
        SCOPED_TRACE(s.name);
        MonoClass* klass = GameClass(s.nameSpace, s.name);
        ASSERT_NE(klass, nullptr);
        // Looked up by class pointer, which tells the script Camera from the engine's class; a
        // name alone could not.
        MonoScript* script = scripts.FindRuntimeScript(klass);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->GetClass(), klass);
        EXPECT_EQ(script->GetScriptType(), s.type);
        EXPECT_EQ(script->GetScriptFullClassName(), s.fullName);
    }
    // By name: exact, namespace ignored, the first in instance-ID order.
    MonoScript* foo = scripts.FindRuntimeScript(VelkaStr("Foo"));
    ASSERT_NE(foo, nullptr);
    EXPECT_EQ(foo->GetNameSpace(), "Alpha");
    EXPECT_EQ(scripts.FindRuntimeScript(VelkaStr("foo")), nullptr);
    EXPECT_EQ(scripts.FindRuntimeScript(static_cast<MonoClass*>(nullptr)), nullptr);
    EXPECT_EQ(foo->GetScriptCache()->refCount.load(), 2); // the registry's and the script's
}

TEST_F(ScriptAssemblyTest, IdentifiesClassesByImageNamespaceAndNesting)
{
    // A nested class is looked up with "/" between the two names, but its identifier joins them
    // with "+". An empty namespace keeps its place in the identifier and leaves two colons side by
    // side.
    MonoClass* inner = GameClass("Game", "Outer/Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(GetScriptingClassIdentifier(inner), "Assembly-CSharp:Game:Outer+Inner");
    EXPECT_EQ(GetScriptingClassIdentifier(GameClass("", "Camera")), "Assembly-CSharp::Camera");
    EXPECT_EQ(GetScriptingClassIdentifier(EngineClass("Camera")), "VelkaEngine:VelkaEngine:Camera");

    // A run-time script for a class without an asset resolves at once and is
    // found again; its reference is dropped once it is gone.
    MonoClass* derived = MonoTestRuntime::ScriptClass("Derived");
    MonoScript* script = CreateMonoScriptForClass(derived);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetAssemblyName(), "VelkaMonoTestScripts.dll");
    EXPECT_EQ(script->GetScriptClassName(), "Derived");
    EXPECT_EQ(script->GetClass(), derived);
    // Objects made at run time get negative instance IDs, which keeps them apart from those loaded
    // from files.
    EXPECT_LT(script->GetInstanceID(), 0);
    MonoScriptManager& scripts = manager->GetMonoScriptManager();
    EXPECT_EQ(scripts.FindRuntimeScript(derived), script);
    // Taken while the run-time script is still listed, so destroying it must lower the count by
    // exactly one. The script pointer is dead after that, and the check below searches by class
    // instead.
    const size_t before = scripts.GetScripts().size();
    DestroySingleObject(script);
    EXPECT_EQ(scripts.FindRuntimeScript(derived), nullptr);
    EXPECT_EQ(scripts.GetScripts().size(), before - 1);
}

TEST_F(ScriptAssemblyTest, TheCacheRegistryKeepsTheFirstCacheAndDropsTheLastUse)
{
    // The name is made up for this test, so its hash should not meet the cache of a real class.
    const VelkaStr identifier = "Tests:Registry:Probe";
    const uint32_t hash = HashScriptingClassIdentifier(identifier);
    // Pins the hash function and its seed. Both the lookup by identifier and the order of the
    // registry rest on this value.
    EXPECT_EQ(hash, MurmurHash2(identifier.data(), identifier.size(), 0xd00dd00du));
    // Without a class the cache is marked as a missing script. It starts with one reference, which
    // belongs to whoever created it.
    MonoScriptCache* first = CreateMonoScriptCache(nullptr, identifier, nullptr);
    MonoScriptCache* second = CreateMonoScriptCache(nullptr, identifier, nullptr);
    EXPECT_EQ(first->scriptType, kScriptTypeScriptMissing);
    EXPECT_EQ(first->refCount.load(), 1);
    manager->RegisterScriptCache(first);
    // Both caches have the same hash. The earlier one stays, and the caller still owns the
    // reference to the refused one, so it has to release it itself.
    manager->RegisterScriptCache(second);
    EXPECT_EQ(manager->GetMonoScriptCache(hash), first);
    EXPECT_EQ(manager->GetMonoScriptCache(identifier), first);

    // Registering added no reference: the registry took over the creator's, so this Retain brings
    // the count from 1 to 2. The Release below brings it back to 1, the registry's own, and that
    // is the sign to drop the cache. The pointer must not be used afterwards.
    first->Retain();
    EXPECT_EQ(first->refCount.load(), 2);
    std::vector<MonoScriptCache*> all;
    // The collected pointers carry no references. The list still holds the cache when it is
    // released below, and the registry lets go of it all the same.
    manager->GetAllMonoScriptCaches(all);
    EXPECT_NE(std::find(all.begin(), all.end(), first), all.end());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](MonoScriptCache* a, MonoScriptCache* b) { return a->classHash < b->classHash; }));
    // The last user's release leaves only the registry, which lets go.
    first->Release();
    EXPECT_EQ(manager->GetMonoScriptCache(hash), nullptr);
    second->Release(); // never registered: freed at once
    // A class that is not found shares one cache.
    MonoScriptCache* missing = GetOrCreateMonoScriptCache(nullptr, false, nullptr);
    // Holds the shared cache while the second call is compared with it; the Release below gives
    // this reference back.
    missing->Retain();
    EXPECT_EQ(GetOrCreateMonoScriptCache(nullptr, false, nullptr), missing);
    missing->Release();
}

TEST_F(ScriptAssemblyTest, ASecondReloadReportsAndKeepsTheTables)
{
    // These values are read before the second attempt, so the checks at the end can show that the
    // refusal changed nothing.
    MonoClass* behaviour = manager->ClassIDToScriptingClass(114);
    MonoImage* engine = manager->GetEngineImage();
    const size_t reverse = manager->GetReverseClassMap().size();
    LogCapture log;
    ConsoleCapture console;
    EXPECT_EQ(manager->ReloadAssembly(), kScriptAssembliesFailed);
    // The refusal comes before the reload announces itself, so no work has begun when the error is
    // logged.
    EXPECT_FALSE(Contains(console.Finish(), "Begin MonoManager ReloadAssembly"));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Reload Assembly may not be called multiple times in the player"});
    EXPECT_EQ(manager->ClassIDToScriptingClass(114), behaviour);
    EXPECT_EQ(manager->GetEngineImage(), engine);
    EXPECT_EQ(manager->GetReverseClassMap().size(), reverse);
    // The start-up step accepts a load in which only a script assembly failed. Only a failed
    // engine assembly makes it answer false, as the start-up tests below show.
    EXPECT_TRUE(LoadScriptAssembliesAtStartup());
}

TEST_F(ScriptAssemblyTest, NamesThatLeaveManagedAreNeverRead)
{
    // The copies below are real, loadable assemblies, so a refusal can only come from the name and
    // not from a missing or damaged file. They overwrite what is there, since copy_file otherwise
    // fails on an existing file.
    const ScriptTest::GameLoad& load = LoadTestGame();
    // Real assemblies beside and below "Managed" that a name could reach.
    std::filesystem::copy_file(BuiltTestGameAssemblyPath(), load.dataFolder + "/Outside.dll",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::create_directories(load.dataFolder + "/Managed/Sub");
    std::filesystem::copy_file(BuiltTestGameAssemblyPath(), load.dataFolder + "/Managed/Sub/Inside.dll",
                               std::filesystem::copy_options::overwrite_existing);
    // Only the form of the name is judged, not the disk: "Missing.dll" is acceptable although no
    // such file exists. A name must be a plain file name, so both kinds of slash are refused, even
    // when the path stays below "Managed".
    const struct
    {
        const char* name;
        bool loadable;
    } kNames[] = {{"Assembly-CSharp.dll", true},
                  {"../Outside.dll", false},
                  {"Sub/Inside.dll", false},
                  {"Sub\\Inside.dll", false},
                  {"..", false},
                  {"", false},
                  {"Missing.dll", true}};
    // A second manager, so the list of names can be replaced without touching the one the other
    // tests use. 116 is the class ID of MonoManager.
    Object* produced = Object::Produce(116, 0, kMemBaseObject, kObjectCreationLocked);
    MonoManager* probe = dynamic_cast<MonoManager*>(produced);
    ASSERT_NE(probe, nullptr);
    std::vector<VelkaStr> names = {"../Outside.dll", ""};
    for (const auto& n : kNames)
    {
        EXPECT_EQ(MonoManager::IsLoadableAssemblyName(n.name), n.loadable) << n.name;
        names.push_back(n.name);
    }
    // The length is given because the text has a null character inside: 19 characters, the null,
    // then 15 more make 35. Built from the bare literal, the string would end at the null and
    // become the acceptable "Assembly-CSharp.dll".
    names.push_back(VelkaStr("Assembly-CSharp.dll\0/../Outside.dll", 35));
    probe->SetAssemblyNames(names);
    const AssemblyMask mask = probe->GetAvailableDllAssemblyMask();
    // Ten entries: the two initial names, the seven of the table at 2 to 8, and the one with the
    // null character at 9. Entry 0, the engine's place, is set even though its name is refused, so
    // the load has to check the name again. Entry 8, "Missing.dll", has a good name but no file.
    const AssemblyMask expected = {true, false, true, false, false, false, false, false, false, false};
    EXPECT_EQ(mask, expected);
    // Even the engine entry is refused: nothing is read, the load fails.
    LogCapture log;
    ConsoleCapture console;
    EXPECT_TRUE(probe->LoadAssemblies(MonoManager::GetSystemAssemblyMask(true)));
    EXPECT_FALSE(Contains(console.Finish(), "into Velka Child Domain"));
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Loading script assembly \"Managed/../Outside.dll\" failed!"});
    EXPECT_EQ(probe->GetEngineImage(), nullptr);
    DestroySingleObject(probe);
    // Creating and destroying the second manager must leave the global pointer on the game's
    // manager.
    EXPECT_EQ(GetMonoManagerPtr(), manager);
}

// A garbage engine assembly: the load ends with result 2 and empty tables,
// and the player's start-up step answers failure.
TEST(ScriptAssemblyStartup, AGarbageEngineAssemblyFailsTheStartUp)
{
    // The first run only starts this same test in a new process and checks its exit status; the
    // new process skips this block and does the work. It needs a process of its own because the
    // other tests rely on a good load. The text must match the suite and test name exactly, or the
    // new process would not run this test.
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("ScriptAssemblyStartup.AGarbageEngineAssemblyFailsTheStartUp").exitStatus, kNewTestProcessPassed);
        return;
    }
    ManagedFolderOptions options;
    options.garbageEngineAssembly = true;
    const ScriptTest::GameLoad& load = LoadTestGame(options);
    ASSERT_NE(load.manager, nullptr);
    EXPECT_EQ(load.result, kEngineAssembliesFailed);
    EXPECT_TRUE(Contains(load.console, "Failed loading assembly Managed/VelkaEngine.dll\n")) << load.console;
    // A broken script assembly still lets the reload complete, but a broken engine assembly ends
    // it early.
    EXPECT_FALSE(Contains(load.console, "Completed reload"));
    EXPECT_EQ(ScriptTest::Messages(load.log, LogType_Error),
              std::vector<std::string>{"Loading script assembly \"Managed/VelkaEngine.dll\" failed!"});
    EXPECT_EQ(load.manager->GetEngineImage(), nullptr);
    EXPECT_EQ(load.manager->ClassIDToScriptingClass(114), nullptr);
    // With no entries every class ID is out of range, which is why the lookup of 114 above gives
    // null.
    EXPECT_EQ(load.manager->GetClassTableSize(), 0u);
    EXPECT_EQ(load.manager->GetCommonClasses().MonoBehaviour, nullptr);
    LogCapture log;
    EXPECT_FALSE(LoadScriptAssembliesAtStartup());
    // Comes after all the checks, since the waiting process learns the outcome only from this
    // one's exit status.
    FinishNewTestProcess();
}

namespace
{
// The test game with another assembly that loads in the engine's place:
// it is refused as a damaged one would be, naming what it is.
void ExpectAnotherAssemblyFailsTheStartUp(const std::string& source, const std::string& imageName)
{
    // A failed assertion leaves only this helper, not the calling test, which then still goes on
    // to finish the process.
    ASSERT_TRUE(MonoTestRuntime::Start());
    ScriptTest::SetUpObjectModel();
    TemporaryFolder folder("velka-scripts");
    const std::string data = folder.PathOf("Game_Data");
    std::string error;
    ASSERT_TRUE(WriteManagedFolder(data, ManagedFolderOptions(), &error)) << error;
    // Replaces the engine's file in an otherwise complete folder. The contents are a valid
    // assembly, so it opens without trouble, and only the search for the engine's own class can
    // tell that it is the wrong one.
    std::filesystem::copy_file(source, data + "/Managed/VelkaEngine.dll", std::filesystem::copy_options::overwrite_existing);
    SerializeByteArray mainData;
    WriteTestGameMainData(mainData, false, true);
    const std::string path = data + "/mainData";
    ASSERT_TRUE(WriteBytesToFile(path.c_str(), mainData));
    GetFileSystem()->SetCurrentDirectory(data.c_str());
    // Both captures start after the set-up, so the exact error list below holds only what the load
    // itself reports.
    LogCapture log;
    ConsoleCapture console;
    // The mask has a single bit, so only this manager is loaded. The empty text means that reading
    // the managers worked; the refused engine assembly shows only in the manager's load result.
    EXPECT_EQ(PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kMonoManager), "");
    const std::string text = console.Finish();
    MonoManager* manager = GetMonoManagerPtr();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetLoadResult(), kEngineAssembliesFailed);
    // The message gives the image's own name beside the file name. Here they differ, and that
    // tells a reader which assembly was put there.
    EXPECT_TRUE(Contains(text, "Managed/VelkaEngine.dll is not the engine assembly: its image \"" + imageName +
                                   "\" has no class VelkaEngine.Object\n"))
        << text;
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Loading script assembly \"Managed/VelkaEngine.dll\" failed!"});
    EXPECT_EQ(manager->GetEngineImage(), nullptr);
    EXPECT_EQ(manager->GetCommonClasses().MonoBehaviour, nullptr);
    EXPECT_FALSE(LoadScriptAssembliesAtStartup());
}
} // namespace

TEST(ScriptAssemblyStartup, TheGamesAssemblyInTheEnginesPlaceFailsTheStartUp)
{
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("ScriptAssemblyStartup.TheGamesAssemblyInTheEnginesPlaceFailsTheStartUp").exitStatus,
                  kNewTestProcessPassed);
        return;
    }
    // This assembly has classes that build on the engine's but does not define VelkaEngine.Object
    // itself, so it must be refused.
    ExpectAnotherAssemblyFailsTheStartUp(BuiltTestGameAssemblyPath(), "Assembly-CSharp");
    FinishNewTestProcess();
}

TEST(ScriptAssemblyStartup, TheCoreLibraryInTheEnginesPlaceFailsTheStartUp)
{
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("ScriptAssemblyStartup.TheCoreLibraryInTheEnginesPlaceFailsTheStartUp").exitStatus,
                  kNewTestProcessPassed);
        return;
    }
    // The core library has an Object class too, but in the System namespace, so this case fails if
    // the check ever ignores the namespace.
    ExpectAnotherAssemblyFailsTheStartUp(InstalledMonoCorlibPath(), "mscorlib");
    FinishNewTestProcess();
}

// A script's request for a built-in resource, made from managed code on the
// real scripting runtime: the built-in resource file written by the fixture
// writer, the built-in skin (a script object) bound to a script of the test
// game. The runtime starts once per process and the internal call is
// registered before it starts, so the test runs in a process of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ResourcesBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/Fixtures/SettingsFixtures.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
using Strings = std::vector<std::string>;

constexpr const char* kSkin = "GameSkin/GameSkin.guiskin";

// The path is copied out before the call: raising skips the destructors of
// this frame.
VelkaStr& ProbePath()
{
    static VelkaStr s_Path;
    return s_Path;
}

MonoObject* BuiltinResourceProbe_GetBuiltinResource(MonoObject* systemType, ICallString path)
{
    ProbePath() = path.AsUTF8();
    return GetBuiltinResourceForScript(systemType, ProbePath());
}

void RegisterBuiltinResourceProbe()
{
    RegisterInternalCall("VelkaTests.BuiltinResourceProbe::GetBuiltinResource", &BuiltinResourceProbe_GetBuiltinResource);
}

MonoClass* EngineClass(const char* name)
{
    MonoClass* klass = monoapi::mono_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

MonoClass* GameClass(const char* name, const char* nameSpace)
{
    MonoClass* klass = GetMonoManager().GetMonoClass(name, nameSpace);
    EXPECT_NE(klass, nullptr) << nameSpace << "." << name;
    return klass;
}

class BuiltinResourceScriptTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsInNewTestProcess())
            return;
        AddInternalCallRegistration(&RegisterBuiltinResourceProbe);
        ASSERT_TRUE(ScriptComponentTest::SetUp());

        // The built-in resource file where the player finds it, and the
        // catalogue as graphics start-up builds it.
        SerializeByteArray bytes;
        WriteBuiltinResourceFile(bytes);
        const std::string data = m_Folder.PathOf("Game_Data");
        std::filesystem::create_directories(data + "/Resources");
        ASSERT_TRUE(WriteBytesToFile((data + "/Resources/velka default resources").c_str(), bytes));
        GetPersistentManager().InstallBuiltinResourceRemaps(data.c_str());
        InitializeBuiltinResources();
    }

    void TearDown() override
    {
        if (!IsInNewTestProcess())
            return;
        GetBuiltinResourceManager().DestroyAllResources();
        CleanupBuiltinResourceManager();
        FinishNewTestProcess();
    }

    TemporaryFolder m_Folder{"velka-builtin-scripts"};
};
}

TEST_F(BuiltinResourceScriptTests, AScriptGetsTheWrapperOfTheBuiltinObjectOnlyForItsClassOrABase)
{
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(
            RunTestInNewProcess("BuiltinResourceScriptTests.AScriptGetsTheWrapperOfTheBuiltinObjectOnlyForItsClassOrABase").exitStatus,
            kNewTestProcessPassed);
        return;
    }
    // The fixture's skin is stored without a script; the player's has the
    // skin script, here a script object of the test game.
    Object* loaded = GetBuiltinResourceManager().GetResource(CLASS_ID(MonoBehaviour), kSkin);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetClassID(), CLASS_ID(MonoBehaviour));
    auto* skin = static_cast<MonoBehaviour*>(loaded);
    EXPECT_EQ(skin->GetInstanceID(), GetBuiltinResourceManager().GetResourceInstanceID(CLASS_ID(MonoBehaviour), kSkin));
    EXPECT_STREQ(skin->GetName(), kSkin);
    MonoClass* skinClass = GameClass("GameSettings", "Game");
    ASSERT_NE(skinClass, nullptr);
    skin->AssignScript(PPtr<MonoScript>(CreateMonoScriptForClass(skinClass)));
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(skin);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_EQ(wrapper, skin->GetInstance());
    EXPECT_EQ(monoapi::mono_object_get_class(wrapper), skinClass);
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(wrapper), skin->GetInstanceID());

    const std::string notLoaded = std::string("The resource ") + kSkin + " could not be loaded from the resource file!";
    const struct
    {
        const char* what;
        MonoClass* type; // null: a null System.Type
        const char* path;
        bool answersWrapper;
        const char* raised; // "<exception type>|<message>", or null
        Strings errors;
    } cases[] = {
        {"the wrapper's own class", skinClass, kSkin, true, nullptr, {}},
        {"a base of the wrapper's class", EngineClass("ScriptableObject"), kSkin, true, nullptr, {}},
        // Same native class, but the wrapper is no instance of the type.
        {"another script object class", GameClass("Settings", "Callbacks"), kSkin, false, nullptr, {}},
        {"the component script class", EngineClass("MonoBehaviour"), kSkin, false, nullptr, {}},
        // A native class with no entry of that name.
        {"a class the skin does not derive from", EngineClass("Texture"), kSkin, false, nullptr, {notLoaded}},
        {"a name with no entry",
         skinClass,
         "GameSkin/Missing.guiskin",
         false,
         nullptr,
         {"The resource GameSkin/Missing.guiskin could not be loaded from the resource file!"}},
        {"a null type", nullptr, kSkin, false, nullptr, {}},
        {"an empty path", skinClass, "", false, "System.ArgumentException|Invalid path", {}},
        {"an empty path and a null type", nullptr, "", false, "System.ArgumentException|Invalid path", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        void* arguments[] = {c.type != nullptr ? scripting_class_get_object(c.type) : nullptr, scripting_string_new(c.path)};
        LogCapture log;
        MonoObject* answer = MonoTestRuntime::CallStatic("BuiltinResourceProbe", "Get", arguments);
        EXPECT_EQ(log.Messages(LogType_Error), c.errors);
        if (c.raised != nullptr)
        {
            ASSERT_NE(answer, nullptr);
            ASSERT_EQ(monoapi::mono_object_get_class(answer), monoapi::mono_get_string_class());
            EXPECT_EQ(scripting_cpp_string_for(reinterpret_cast<MonoString*>(answer)), c.raised);
        }
        else
            EXPECT_EQ(answer, c.answersWrapper ? wrapper : nullptr);
    }
    // Asking changed nothing: the skin keeps the one wrapper.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(skin), wrapper);
}

#pragma once
// The manager test set-up with the real settings managers in place of the
// test managers of slots 0, 11, 12 and 18, the dummy asset classes, the
// player settings' name conversions, and the scene's and maths' hook tables
// put back afterwards.
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Scene/Fixtures/SettingsFixtures.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Scene/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "TestSupport/HookOverride.h"

class SettingsTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        s_Unregistered = {129, 47, 147, 300};
        ManagerTest::SetUp();
        AddObjectModelClasses({&PlayerSettings::RegisterClass, &QualitySettings::RegisterClass, &ResourceManager::RegisterClass,
                               &RuntimeInitializeOnLoadManager::RegisterClass, &RegisterDummyAssetClasses});
        InitializeManagerContext();
        PlayerSettings::InitializeClass();
        m_SceneHooks.Edit([this](SceneHooks& hooks) { hooks.qualityPreferences = &m_Preferences; });
        DummyAssetsWoken().clear();
        ASSERT_TRUE(m_Files.IsValid());
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        s_Unregistered.clear();
        CleanupAllowNameConversions();
        CleanupBuiltinResourceManager();
        m_SceneHooks.Restore();
        m_MathHooks.Restore();
        DummyAssetsWoken().clear();
    }

    std::string WriteSettingsFile(const SettingsFileFixture& fixture)
    {
        SerializeByteArray bytes;
        fixture.Write(bytes);
        const std::string path = m_Files.PathOf("settings" + std::to_string(m_FileCount++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        return path;
    }
    // A produced manager of the class, put in its slot.
    template<class T>
    T& Install(int slot)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(slot, object);
        return *object;
    }

    InMemoryQualityPreferences m_Preferences;
    HookOverride<&GetSceneHooks, &SetSceneHooks> m_SceneHooks;
    HookOverride<&GetMathHooks, &SetMathHooks> m_MathHooks;

private:
    TemporaryFolder m_Files{"velka-settings"};
    int m_FileCount = 0;
};

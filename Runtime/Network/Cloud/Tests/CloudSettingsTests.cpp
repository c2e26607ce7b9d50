// The ads and analytics settings in every stored form, their defaults and
// rules; the cloud services manager's handlers and callbacks.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Network/Cloud/CloudServiceHandler.h"
#include "Runtime/Network/Cloud/CloudWebServicesManager.h"
#include "Runtime/Network/Cloud/Tests/CloudTestSupport.h"
#include "Runtime/Network/Cloud/VelkaAdsSettings.h"
#include "Runtime/Network/Cloud/VelkaAnalyticsManager.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Checks the settings objects directly in native code, without a scripting runtime or a child
// process. The fixture registers three manager classes; tests either make an object with defaults
// through Make or write a file and load the object from it. The last test follows handlers through
// the manager's life, firing the global callbacks by hand where the engine would. Path source,
// loop writer and callbacks are shared by the process, so that test puts back what it replaces.
class CloudSettings : public ManagerTest
{
protected:
    void SetUp() override
    {
        s_Unregistered = {292, 301, 303};
        ManagerTest::SetUp();
        AddObjectModelClasses(
            {&RegisterClass_VelkaAdsSettings, &RegisterClass_VelkaAnalyticsManager, &RegisterClass_CloudWebServicesManager});
    }
    void TearDown() override
    {
        ManagerTest::TearDown();
        s_Unregistered.clear();
    }
    // The cast holds because the object is produced from T's own class id, which SetUp registered.
    // Reset supplies the defaults. The caller ends the object with DestroySingleObject.
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked));
        object->Reset();
        return object;
    }
};

// The four combinations of byte order and of files with or without type trees.
const struct
{
    bool bigEndian, typeTrees;
} kForms[] = {{false, true}, {true, true}, {false, false}, {true, false}};
} // namespace

TEST_F(CloudSettings, AdsSettingsStartAtTheirDefaultsAndKeepTheirPlatformRules)
{
    VelkaAdsSettings* ads = Make<VelkaAdsSettings>();
    EXPECT_FALSE(ads->GetEnabled());
    EXPECT_TRUE(ads->GetInitializeOnStartup());
    EXPECT_FALSE(ads->GetTestMode());
    EXPECT_EQ(ads->GetEnabledPlatforms(), 0xFFFFFFFFu);

    ads->SetPlatformEnabled(8, false);
    // Platform 3 is ignored: the mask stays 0xFFFFFEFF, with bit 8 alone cleared by the call
    // before.
    ads->SetPlatformEnabled(3, false); // only 8 and 11 change
    EXPECT_EQ(ads->GetEnabledPlatforms(), 0xFFFFFFFFu & ~(1u << 8));
    const struct
    {
        int platform;
        bool enabled;
    } asks[] = {{8, false}, {40, false}, {3, true}, {11, true}, {-24, false}};
    for (const auto& ask : asks)
        EXPECT_EQ(ads->IsPlatformEnabled(ask.platform), ask.enabled) << ask.platform;

    LogCapture log;
    ads->SetGameId(8, "ios");
    ads->SetGameId(11, "droid");
    EXPECT_EQ(ads->GetGameId(8), "ios");
    EXPECT_EQ(ads->GetGameId(11), "droid");
    EXPECT_TRUE(log.Messages().empty());
    // An unsupported platform reads as empty and logs an error, and setting one logs another. The
    // messages are compared in call order, after the supported calls have logged nothing.
    EXPECT_EQ(ads->GetGameId(2), "");
    ads->SetGameId(3, "x");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Error: Trying to get gameId on unsupported platform",
                                                        "Error: Trying to set gameId on unsupported platform"}));
    // Here Reset clears the game ids as well as the mask, unlike the analytics Reset, which keeps
    // its URLs.
    ads->Reset();
    EXPECT_EQ(ads->GetGameId(8), "");
    EXPECT_EQ(ads->GetEnabledPlatforms(), 0xFFFFFFFFu);
    DestroySingleObject(ads);
}

TEST_F(CloudSettings, AnalyticsResetRestoresTheFlagsAndKeepsTheURLs)
{
    VelkaAnalyticsManager* analytics = Make<VelkaAnalyticsManager>();
    EXPECT_FALSE(analytics->GetEnabled());
    EXPECT_TRUE(analytics->GetInitializeOnStartup());
    EXPECT_FALSE(analytics->GetTestMode());
    EXPECT_EQ(analytics->GetTestEventUrl(), "");
    // Each flag is turned to the opposite of its default, so a flag that Reset skipped would show.
    analytics->SetEnabled(true);
    analytics->SetInitializeOnStartup(false);
    analytics->SetTestMode(true);
    analytics->SetTestEventUrl("https://events.example/");
    analytics->SetTestConfigUrl("https://config.example/");
    analytics->Reset();
    EXPECT_FALSE(analytics->GetEnabled());
    EXPECT_TRUE(analytics->GetInitializeOnStartup());
    EXPECT_FALSE(analytics->GetTestMode());
    EXPECT_EQ(analytics->GetTestEventUrl(), "https://events.example/");
    EXPECT_EQ(analytics->GetTestConfigUrl(), "https://config.example/");
    DestroySingleObject(analytics);
}

TEST_F(CloudSettings, StoredSettingsLoadInEveryForm)
{
    // Every field differs from its default, so one that is skipped or read out of place shows up.
    // The mask 0x900 is 0x100 + 0x800, bits 8 and 11.
    StoredAdsSettings changedAds;
    changedAds.enabled = true;
    changedAds.initializeOnStartup = false;
    changedAds.testMode = true;
    changedAds.enabledPlatforms = 0x00000900u;
    changedAds.iosGameId = "12345";
    changedAds.androidGameId = "abcde";
    StoredAnalyticsSettings changedAnalytics;
    changedAnalytics.enabled = true;
    changedAnalytics.initializeOnStartup = false;
    changedAnalytics.testMode = true;
    changedAnalytics.testEventUrl = "http://127.0.0.1/e";
    changedAnalytics.testConfigUrl = "http://127.0.0.1/c";
    // Four forms with default and changed values make eight files, each holding both objects.
    for (const auto& form : kForms)
        for (bool changed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees << " changed " << changed);
            const StoredAdsSettings ads = changed ? changedAds : StoredAdsSettings();
            const StoredAnalyticsSettings analytics = changed ? changedAnalytics : StoredAnalyticsSettings();
            ManagerFileFixture fixture(form.bigEndian, form.typeTrees);
            fixture.AddAdsSettings(1, ads);
            fixture.AddAnalyticsSettings(2, analytics);
            const std::string path = WriteFile(fixture);
            // Capturing starts after the file is written, so only messages from loading count.
            LogCapture log;
            VelkaAdsSettings* loadedAds = LoadObject<VelkaAdsSettings>(path, 1);
            VelkaAnalyticsManager* loadedAnalytics = LoadObject<VelkaAnalyticsManager>(path, 2);
            ASSERT_NE(loadedAds, nullptr);
            ASSERT_NE(loadedAnalytics, nullptr);
            EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
            EXPECT_EQ(loadedAds->GetEnabled(), ads.enabled);
            EXPECT_EQ(loadedAds->GetInitializeOnStartup(), ads.initializeOnStartup);
            EXPECT_EQ(loadedAds->GetTestMode(), ads.testMode);
            EXPECT_EQ(loadedAds->GetEnabledPlatforms(), ads.enabledPlatforms);
            EXPECT_EQ(loadedAds->GetGameId(8), ads.iosGameId);
            EXPECT_EQ(loadedAds->GetGameId(11), ads.androidGameId);
            EXPECT_EQ(loadedAnalytics->GetEnabled(), analytics.enabled);
            EXPECT_EQ(loadedAnalytics->GetInitializeOnStartup(), analytics.initializeOnStartup);
            EXPECT_EQ(loadedAnalytics->GetTestMode(), analytics.testMode);
            EXPECT_EQ(loadedAnalytics->GetTestEventUrl(), analytics.testEventUrl);
            EXPECT_EQ(loadedAnalytics->GetTestConfigUrl(), analytics.testConfigUrl);
        }
}

namespace
{
// Stands in for the engine loop's slot: the writer records the callback the manager installs, and
// the test compares it.
void (*s_Slot)() = nullptr;
void WriteSlot(void (*callback)()) { s_Slot = callback; }
} // namespace

TEST_F(CloudSettings, TheManagerOwnsTheHandlersAndItsCallbacks)
{
    TemporaryFolder folder("velka-cloud-manager");
    const std::string persistent = folder.PathOf("persistent");
    cloudtests::PersistentPath() = persistent;
    CloudServiceHandler::SetPersistentDataPathForTests(&cloudtests::PersistentPathSource);
    // Must come before the manager is made, because making it already writes the slot.
    SetCloudLoopSlotWriter(&WriteSlot);
    CloudWebServicesManager* manager = Make<CloudWebServicesManager>();
    EXPECT_EQ(s_Slot, &cloudservices::UpdateCloudServices);

    for (int type : {0, 3, 4, -1})
        EXPECT_EQ(cloudservices::GetOrCreateHandler(type), nullptr) << type;
    CloudServiceHandler* analytics = cloudservices::GetOrCreateHandler(kCloudServiceAnalytics);
    ASSERT_NE(analytics, nullptr);
    // One handler per type: asking again returns the same object.
    EXPECT_EQ(cloudservices::GetOrCreateHandler(kCloudServiceAnalytics), analytics);
    CloudServiceHandler* editor = cloudservices::GetOrCreateHandler(kCloudServiceEditorAnalytics);
    ASSERT_TRUE(analytics->Initialize("p"));
    ASSERT_TRUE(editor->Initialize("p"));
    // Both handlers use project "p"; the service name in the path keeps their files apart.
    EXPECT_EQ(editor->GetServiceFolder(), persistent + "/Velka/p/EditorAnalytics");
    EXPECT_EQ(cloudservices::GetActiveCount(), 2u);

    // An assembly reload closes all but the editor's handler.
    GlobalCallbacks::Get().didReloadScriptingDomain.Invoke();
    EXPECT_FALSE(analytics->IsInitialized());
    EXPECT_TRUE(editor->IsInitialized());
    cloudservices::UpdateCloudServices();
    EXPECT_EQ(cloudservices::GetActiveCount(), 1u);
    // A closed handler can be initialised again through the same pointer. This one is reopened so
    // that the clean-up below has both to close.
    ASSERT_TRUE(analytics->Initialize("p"));

    // The engine's clean-up closes every handler, the editor's too.
    GlobalCallbacks::Get().beforeEngineCleanup.Invoke();
    EXPECT_FALSE(analytics->IsInitialized());
    EXPECT_FALSE(editor->IsInitialized());
    // Opened once more, so that destroying the manager meets a handler in use.
    ASSERT_TRUE(analytics->Initialize("p"));

    // A script's reference outlives the manager: the handler is closed, not freed.
    analytics->Retain();
    DestroySingleObject(manager);
    // Destroying the manager empties the slot, so the loop no longer calls the update.
    EXPECT_EQ(s_Slot, nullptr);
    EXPECT_FALSE(analytics->IsInitialized());
    EXPECT_EQ(analytics->GetRefCount(), 1);
    EXPECT_EQ(cloudservices::GetActiveCount(), 0u);
    analytics->Release();
    GlobalCallbacks::Get().didReloadScriptingDomain.Invoke(); // nothing left to close
    // Removed only now, since the manager's destruction still wrote the slot through it.
    SetCloudLoopSlotWriter(nullptr);
    CloudServiceHandler::SetPersistentDataPathForTests(nullptr);
}

// The player settings of the data folders the writer makes, as the player's
// start-up loads them from "mainData". The engine starts in a fresh run of
// the test executable (its start-up is once per process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerStartTestSupport.h"
#include "Runtime/Network/Cloud/VelkaAdsSettings.h"
#include "Runtime/Network/Cloud/VelkaAnalyticsManager.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// Reads settings back through a started player engine and turns them into short text reports that
// the tests compare whole. Each test body runs in two processes: in the child, WriteReportIfChild
// answers true and the test returns at once, while in the parent ReportFromChild collects what the
// child reported. The two loader functions share one order: start the engine, read the managers
// into a string, shut down, return the string. When the start fails, its message is returned as
// the report, so the parent's comparison shows the cause.
std::string LoadedSettings(const std::string& parent)
{
    const std::string failed = playertest::StartPlayerEngineNoGraphics(parent);
    if (!failed.empty())
        return failed;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const std::string report =
        settings == nullptr ? std::string("no player settings\n") : "renderingPath " + std::to_string(settings->m_RenderingPath) + "\n";
    // The report already holds its own copy of the values, so nothing reads through the settings
    // pointer once the engine is shut down.
    ShutdownPlayer();
    return report;
}

std::string Flags(bool enabled, bool initializeOnStartup, bool testMode)
{
    // std::to_string has no bool overload, so each flag is promoted to int and prints as 1 or 0:
    // true, false, true gives "101".
    return std::to_string(enabled) + std::to_string(initializeOnStartup) + std::to_string(testMode);
}

std::string LoadedServiceSettings(const std::string& parent)
{
    const std::string failed = playertest::StartPlayerEngineNoGraphics(parent);
    if (!failed.empty())
        return failed;
    // An empty result means the managers loaded; other text is the failure and becomes the report.
    // This must come before the two getters below, which read the loaded managers.
    const VelkaStr managers = PlayerLoadGlobalManagers((parent + "/Game_Data/mainData").c_str(), kAllManagerSlots);
    if (!managers.empty())
        return std::string(managers.c_str());
    std::string report;
    // A missing manager adds its own line instead of ending the report, so the analytics part is
    // still written when the ads settings are absent.
    if (const VelkaAdsSettings* ads = GetVelkaAdsSettingsPtr())
        report += "ads " + Flags(ads->GetEnabled(), ads->GetInitializeOnStartup(), ads->GetTestMode()) + " platforms " +
                  std::to_string(ads->GetEnabledPlatforms()) + " ios " + ads->GetGameId(8).c_str() + " android " +
                  ads->GetGameId(11).c_str() + "\n";
    else
        report += "no ads settings\n";
    if (const VelkaAnalyticsManager* analytics = GetVelkaAnalyticsManagerPtr())
        report += "analytics " + Flags(analytics->GetEnabled(), analytics->GetInitializeOnStartup(), analytics->GetTestMode()) + " event " +
                  analytics->GetTestEventUrl().c_str() + " config " + analytics->GetTestConfigUrl().c_str() + "\n";
    else
        report += "no analytics settings\n";
    ShutdownPlayer();
    return report;
}
} // namespace

// The forward path, the one the demo draws with and the only one besides
// vertex lit that this player has a loop for.
TEST(PlayerDataFolderSettings, ThePlayerSettingsNameTheForwardRenderingPath)
{
    if (playertest::WriteReportIfChild("VELKA_DATA_FOLDER_SETTINGS", &LoadedSettings))
        return;
    // The key must equal the one given to WriteReportIfChild, and the second argument spells out
    // this test's suite and name, so renaming the test means changing the string too.
    const playertest::ChildReport child =
        playertest::ReportFromChild("VELKA_DATA_FOLDER_SETTINGS", "PlayerDataFolderSettings.ThePlayerSettingsNameTheForwardRenderingPath",
                                    "velka-data-folder-settings");
    ASSERT_EQ(child.error, "");
    EXPECT_TRUE(child.exited) << child.console;
    EXPECT_EQ(child.report, "renderingPath 1\n") << child.console;
}

// The ads and analytics settings the folder stores, every field away from its
// default, come back from "mainData" as the player loads it.
TEST(PlayerDataFolderSettings, TheAdsAndAnalyticsSettingsKeepTheirStoredFields)
{
    if (playertest::WriteReportIfChild("VELKA_SERVICE_SETTINGS", &LoadedServiceSettings))
        return;
    DataFolderOptions options;
    options.adsSettings.enabled = true;
    options.adsSettings.initializeOnStartup = false;
    options.adsSettings.testMode = true;
    // 0x900 is 256 + 2048, bits 8 and 11, the same numbers the report passes to GetGameId. It
    // prints in decimal as 2304.
    options.adsSettings.enabledPlatforms = 0x900u;
    options.adsSettings.iosGameId = "ios-17";
    options.adsSettings.androidGameId = "droid-42";
    options.analyticsSettings.enabled = true;
    options.analyticsSettings.initializeOnStartup = false;
    options.analyticsSettings.testMode = true;
    options.analyticsSettings.testEventUrl = "http://127.0.0.1:9/events";
    options.analyticsSettings.testConfigUrl = "http://127.0.0.1:9/config";
    const playertest::ChildReport child =
        playertest::ReportFromChild("VELKA_SERVICE_SETTINGS", "PlayerDataFolderSettings.TheAdsAndAnalyticsSettingsKeepTheirStoredFields",
                                    "velka-service-settings", options);
    ASSERT_EQ(child.error, "");
    EXPECT_TRUE(child.exited) << child.console;
    // Both lines start with 101 because enabled and testMode are set and initializeOnStartup is
    // not.
    EXPECT_EQ(child.report, "ads 101 platforms 2304 ios ios-17 android droid-42\n"
                            "analytics 101 event http://127.0.0.1:9/events config http://127.0.0.1:9/config\n")
        << child.console;
}

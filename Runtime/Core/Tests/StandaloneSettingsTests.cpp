#include "Runtime/Core/Utilities/StandaloneSettings.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
class UtilitiesStandaloneSettings : public TemporaryHomeTest
{
protected:
    UtilitiesStandaloneSettings() : TemporaryHomeTest("velka-settings-test") {}
};

}

TEST_F(UtilitiesStandaloneSettings, StringsAndBoolsUnderThePlayersKey)
{
    EXPECT_EQ(GetStandaloneString("Missing"), "");
    EXPECT_TRUE(GetStandaloneBool("Missing", true));
    EXPECT_FALSE(GetStandaloneBool("Missing", false));

    ASSERT_TRUE(SetStandaloneString("Name", "some text"));
    EXPECT_EQ(GetStandaloneString("Name"), "some text");
    EXPECT_EQ(RegistryGetString("Software\\Velka\\VelkaStandalone", "Name", "x"), "some text");
    EXPECT_TRUE(std::filesystem::exists(m_Dir / "config" / "velka-registry" / "HKEY_CURRENT_USER" / "Software" /
                                        "Velka" / "VelkaStandalone" / ".values"));

    ASSERT_TRUE(SetStandaloneBool("StandaloneStatsDone", true));
    EXPECT_EQ(GetStandaloneString("StandaloneStatsDone"), "yes");
    EXPECT_TRUE(GetStandaloneBool("StandaloneStatsDone", false));
    ASSERT_TRUE(SetStandaloneBool("StandaloneStatsDone", false));
    EXPECT_EQ(GetStandaloneString("StandaloneStatsDone"), "no");
    EXPECT_FALSE(GetStandaloneBool("StandaloneStatsDone", true));

    // Only the exact texts count; anything else reads as the default.
    for (const char* stored : { "Yes", "YES", "No", "true", "1", "" })
    {
        ASSERT_TRUE(SetStandaloneString("Flag", stored));
        EXPECT_TRUE(GetStandaloneBool("Flag", true)) << stored;
        EXPECT_FALSE(GetStandaloneBool("Flag", false)) << stored;
    }
}

TEST_F(UtilitiesStandaloneSettings, RegistryStringsFallBackToTheDefault)
{
    EXPECT_EQ(RegistryGetString("Software\\Nobody", "v", "fallback"), "fallback");
    ASSERT_TRUE(RegistrySetString("Software\\Somebody", "v", "stored"));
    EXPECT_EQ(RegistryGetString("Software\\Somebody", "v", "fallback"), "stored");
    EXPECT_EQ(RegistryGetString("Software\\Somebody", "other", "fallback"), "fallback");
    ASSERT_TRUE(RegistrySetString("Software\\Somebody", "empty", ""));
    EXPECT_EQ(RegistryGetString("Software\\Somebody", "empty", "fallback"), "");
}

TEST_F(UtilitiesStandaloneSettings, AFlagWrittenByOneProcessIsSeenByTheNext)
{
    ASSERT_TRUE(RunInChildProcess([] { return SetStandaloneBool("StandaloneStatsDone", true); }).Succeeded());
    EXPECT_TRUE(GetStandaloneBool("StandaloneStatsDone", false));
    ASSERT_TRUE(RunInChildProcess([] { return GetStandaloneBool("StandaloneStatsDone", false); }).Succeeded());
    ASSERT_TRUE(SetStandaloneBool("StandaloneStatsDone", false));
    ASSERT_TRUE(RunInChildProcess([] { return !GetStandaloneBool("StandaloneStatsDone", true); }).Succeeded());
}

#pragma once
// Test fixture base: XDG_CONFIG_HOME, XDG_CACHE_HOME and HOME point into a
// fresh temporary folder for each test and are put back afterwards, so
// per-user settings and caches written by the code under test never touch
// the real home. Test thread only.
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Sets one environment variable (a null value unsets it) for the object's
// life and puts back what was there. Test thread only.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char* name, const char* value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string m_Name;
    std::optional<std::string> m_Saved;
};

class TemporaryHomeTest : public ::testing::Test
{
protected:
    // folderPrefix names the folder, e.g. "velka-settings-test".
    explicit TemporaryHomeTest(const char* folderPrefix) : m_Prefix(folderPrefix) {}

    void SetUp() override;
    void TearDown() override;

    std::filesystem::path m_Dir;

private:
    std::string m_Prefix;
    std::unique_ptr<TemporaryFolder> m_Folder;
    std::optional<std::string> m_SavedConfigHome, m_SavedCacheHome, m_SavedHome;
};

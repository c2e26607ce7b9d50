#pragma once
// Test fixture base: XDG_CONFIG_HOME and HOME point into a fresh folder under
// /tmp for each test (removed afterwards), so per-user settings written by
// the code under test never touch the real home. Test thread only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class TemporaryHomeTest : public ::testing::Test
{
protected:
    // folderPrefix names the folder, e.g. "velka-settings-test".
    explicit TemporaryHomeTest(const char* folderPrefix) : m_Prefix(folderPrefix) {}

    void SetUp() override
    {
        std::string pattern = "/tmp/" + m_Prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Dir = pattern;
        setenv("XDG_CONFIG_HOME", (m_Dir / "config").c_str(), 1);
        setenv("HOME", (m_Dir / "home").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_Dir, ec);
    }

    std::filesystem::path m_Dir;

private:
    std::string m_Prefix;
};

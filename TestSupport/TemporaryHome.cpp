/*
 * Swaps environment variables for a scope or a test and puts the earlier values back. Saved yields
 * an empty optional for an unset variable, and Restore unsets on an empty one, so unset and empty
 * text stay distinct.
 */
#include "TestSupport/TemporaryHome.h"

#include <cstdlib>

namespace
{
std::optional<std::string> Saved(const char* name)
{
    const char* value = getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const char* value) : m_Name(name), m_Saved(Saved(name))
{
    Restore(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { Restore(m_Name.c_str(), m_Saved); }

void TemporaryHomeTest::SetUp()
{
    m_Folder = std::make_unique<TemporaryFolder>(m_Prefix);
    ASSERT_TRUE(m_Folder->IsValid());
    m_Dir = m_Folder->Path();
    m_SavedConfigHome = Saved("XDG_CONFIG_HOME");
    m_SavedCacheHome = Saved("XDG_CACHE_HOME");
    m_SavedHome = Saved("HOME");
    // Only the variables are set here; the folders they name are not created.
    setenv("XDG_CONFIG_HOME", (m_Dir / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_Dir / "cache").c_str(), 1);
    setenv("HOME", (m_Dir / "home").c_str(), 1);
}

void TemporaryHomeTest::TearDown()
{
    // Without a valid folder SetUp stopped at its assertion before saving anything, and restoring
    // the empty optionals would unset the real variables.
    if (!m_Folder || !m_Folder->IsValid())
        return;
    Restore("XDG_CONFIG_HOME", m_SavedConfigHome);
    Restore("XDG_CACHE_HOME", m_SavedCacheHome);
    Restore("HOME", m_SavedHome);
    m_Folder.reset();
}

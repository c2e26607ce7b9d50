// The caret blink time from the desktop's GTK settings file, half of its
// cycle, with 530 ms where nothing readable is set.
#include "External/Win32/Caret.h"
#include "TestSupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
class Win32Caret : public TemporaryHomeTest
{
protected:
    Win32Caret() : TemporaryHomeTest("velka-caret-test") {}

    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // the test asks for the blink time.
    void WriteSettings(const std::filesystem::path& config, const std::string& text)
    {
        std::filesystem::create_directories(config / "gtk-3.0");
        std::ofstream(config / "gtk-3.0" / "settings.ini") << text;
    }
};

TEST_F(Win32Caret, BlinkTimeIsHalfTheDesktopsCycleElse530)
{
    EXPECT_EQ(GetCaretBlinkTime(), 530u) << "no settings file";
    // 1000 halves to 500, and 1201 to 600 with the remainder dropped. A cycle of 0 is a real
    // setting and stays 0, while a blink switched off answers INFINITE whatever the time says.
    const struct
    {
        const char* text;
        UINT expected;
    } cases[] = {
        { "[Settings]\ngtk-cursor-blink-time = 1000\n", 500u },
        { "[Settings]\r\ngtk-theme-name=Adwaita\r\ngtk-cursor-blink-time=1201\r\n", 600u },
        { "[Settings]\ngtk-cursor-blink-time=0\n", 0u },
        { "[Settings]\ngtk-cursor-blink=false\ngtk-cursor-blink-time=1000\n", INFINITE },
        { "[Settings]\ngtk-cursor-blink=true\n", 530u },
        // Another section's key, a negative, a word and an absurd value are no setting.
        { "[Other]\ngtk-cursor-blink-time=1000\n", 530u },
        { "[Settings]\ngtk-cursor-blink-time=-4\n", 530u },
        { "[Settings]\ngtk-cursor-blink-time=fast\n", 530u },
        { "[Settings]\ngtk-cursor-blink-time=99999999999\n", 530u },
        { "# gtk-cursor-blink-time=1000\n[Settings]\n", 530u },
    };
    // The rounds overwrite one file in one process, so an answer remembered from an earlier round
    // would fail here.
    for (const auto& c : cases)
    {
        WriteSettings(m_Dir / "config", c.text);
        EXPECT_EQ(GetCaretBlinkTime(), c.expected) << c.text;
    }
}

TEST_F(Win32Caret, AnUnsetOrRelativeConfigHomeFallsBackToHome)
{
    // The two files hold different cycles, so the answer tells which one was read: 400 for the
    // home folder, 1000 for the config folder.
    WriteSettings(m_Dir / "home" / ".config", "[Settings]\ngtk-cursor-blink-time=800\n");
    WriteSettings(m_Dir / "config", "[Settings]\ngtk-cursor-blink-time=2000\n");
    EXPECT_EQ(GetCaretBlinkTime(), 1000u);
    // The cast gives both entries the type const char*; a bare nullptr would leave the list
    // without a common type.
    for (const char* value : { "relative/config", static_cast<const char*>(nullptr) })
    {
        ScopedEnvironmentVariable config("XDG_CONFIG_HOME", value);
        EXPECT_EQ(GetCaretBlinkTime(), 400u);
    }
}
} // namespace

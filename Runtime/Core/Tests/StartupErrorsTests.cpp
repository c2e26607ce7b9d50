// The start-up error list: its joins, its console echo and its buffer limit.
#include "Runtime/Core/Logging/StartupErrors.h"
#include "TestSupport/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

TEST(StartupErrors, MessagesJoinWithLineBreaksAndEchoToTheConsole)
{
    // The message list outlives a single test, so each test starts by clearing it.
    ClearErrorMessages();
    EXPECT_EQ(GetErrorMessages(), "");
    ConsoleCapture console;
    AddErrorMessage("first %d", 1);
    EXPECT_EQ(GetErrorMessages(), "first 1"); // no separator before the first
    // An empty message is still an entry: it leaves two line breaks in a row in the list and a
    // blank line on the console.
    AddErrorMessage("%s", "");
    AddErrorMessage("third\r\nhas two lines");
    EXPECT_EQ(GetErrorMessages(), "first 1\r\n\r\nthird\r\nhas two lines");
    EXPECT_EQ(console.Finish(), "first 1\n\nthird\r\nhas two lines\n");
    ClearErrorMessages();
    EXPECT_EQ(GetErrorMessages(), "");
    ClearErrorMessages(); // a second clear finds nothing to free
}

TEST(StartupErrors, TextsLongerThanTheBufferAreCut)
{
    ClearErrorMessages();
    // The limit is 2047 characters, one less than 2048, which leaves a place for the terminating
    // zero.
    const struct
    {
        size_t length;
        size_t kept;
    } cases[] = {{2046, 2046}, {2047, 2047}, {2048, 2047}, {5000, 2047}};
    for (const auto& c : cases)
    {
        const std::string text(c.length, 'x');
        ConsoleCapture console;
        AddErrorMessage("%s", text.c_str());
        EXPECT_EQ(console.Finish(), std::string(c.kept, 'x') + "\n") << c.length;
        EXPECT_EQ(std::string(GetErrorMessages().c_str()), std::string(c.kept, 'x')) << c.length;
        // Without this the next case would be joined to the present text.
        ClearErrorMessages();
    }
}

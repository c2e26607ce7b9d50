/*
 * Registers argument vectors with SetupCommandLineFlags and checks what the query functions then
 * report: presence, values, the derived run modes and the stack trace setting. These are
 * process-wide, so the tests share a fixture: SetArgs stores and registers a vector, the queries
 * follow, and TearDown unregisters it and restores the stack trace type. An option is one leading
 * dash plus a name, matched whole; its values are the arguments up to the next one that begins
 * with a dash.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override { m_SavedType = GetStackTraceLogType(); }
    void TearDown() override
    {
        // Drops the registered pointer while m_Args is still alive; the fixture's destruction
        // would otherwise leave it dangling for later tests.
        SetupCommandLineFlags(0, nullptr);
        SetStackTraceLogType(m_SavedType);
    }
    // The vector is kept, not copied: it lives in the fixture.
    void SetArgs(std::vector<const char*> args)
    {
        // The move comes first because data() must point into the vector that stays alive. A
        // second SetArgs frees the earlier storage, so it has to register again at once.
        m_Args = std::move(args);
        SetupCommandLineFlags(static_cast<int>(m_Args.size()), m_Args.data());
    }
    static std::vector<std::string> Values(const char* name)
    {
        // Copies into std::string so that whole lists can be compared with ==.
        std::vector<std::string> out;
        for (const VelkaStr& v : GetValuesForARGV(name))
            out.emplace_back(v);
        return out;
    }

    std::vector<const char*> m_Args;
    int m_SavedType = kStackTraceLogScriptOnly;
};

TEST_F(CommandLineTest, OptionMatching)
{
    // Exactly one dash is removed: "--automated" is found as "-automated" but not as "automated",
    // and "/runUnitTests" is no option at all. The trailing space in "-nolog " belongs to the
    // name.
    SetArgs({"/opt/game/Game", "-BatchMode", "--automated", "/runUnitTests", "-LOGFILE", "out.txt", "-\xC9t\xC9", "-nolog "});
    struct Case
    {
        const char* name;
        bool present;
    };
    const Case cases[] = {
        {"batchmode", true}, {"BATCHMODE", true}, {"automated", false}, {"-automated", true}, {"runUnitTests", false}, {"logfile", true},
        {"log", false},      {"logfile2", false}, {"\xE9t\xE9", false}, {"\xC9t\xC9", true}, // only ASCII letters fold
        {"nolog", false},    {"nolog ", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasARGV(c.name), c.present) << c.name;
    EXPECT_TRUE(IsBatchmode());
    // -BatchMode alone rules out a human here, since "--automated" does not count as the automated
    // option.
    EXPECT_FALSE(IsHumanControllingUs());
    EXPECT_FALSE(IsRunningUnitTests());
}

TEST_F(CommandLineTest, ProgramPathIsAnOrdinaryArgument)
{
    // The first argument gets no special treatment, so an option placed there is found and takes
    // "x" as its value.
    SetArgs({"-Weird", "x"});
    EXPECT_TRUE(HasARGV("weird"));
    EXPECT_EQ(Values("weird"), (std::vector<std::string>{"x"}));
}

TEST_F(CommandLineTest, Values)
{
    // Since "-1" begins with a dash, it ends the list of -screen-width before "800" is reached,
    // which leaves that option with no values.
    SetArgs({"game", "-logfile", "a", "b", "-x", "c", "-screen-width", "-1", "800", "-logfile", "second", "-adapter", "-monitor", "2",
             "-empty", ""});
    EXPECT_EQ(Values("logfile"), (std::vector<std::string>{"a", "b"})); // only the first occurrence
    EXPECT_EQ(Values("LogFile"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Values("x"), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Values("screen-width"), std::vector<std::string>{}); // a negative number ends the list
    EXPECT_EQ(Values("adapter"), std::vector<std::string>{});
    EXPECT_EQ(Values("monitor"), (std::vector<std::string>{"2"}));
    // An empty argument is still a value: the list has one entry, unlike the empty list for
    // "adapter".
    EXPECT_EQ(Values("empty"), (std::vector<std::string>{""}));
    EXPECT_EQ(Values("absent"), std::vector<std::string>{});
    EXPECT_EQ(std::string(GetFirstValueForARGV("logfile")), "a");
    // An option without values and an absent option both give an empty string here; HasARGV is
    // what tells them apart.
    EXPECT_EQ(std::string(GetFirstValueForARGV("adapter")), "");
    EXPECT_EQ(std::string(GetFirstValueForARGV("absent")), "");
}

TEST_F(CommandLineTest, Flags)
{
    struct Case
    {
        std::vector<const char*> args;
        bool batch, human, unitTests;
    };
    // Either -batchmode or -automated makes human false, while -runUnitTests leaves it true.
    // Repeating an option in another case changes nothing.
    const Case cases[] = {
        {{"game"}, false, true, false},
        {{"game", "-batchmode"}, true, false, false},
        {{"game", "-automated"}, false, false, false},
        {{"game", "-runUnitTests", "-RUNUNITTESTS"}, false, true, true},
    };
    for (const Case& c : cases)
    {
        SetArgs(c.args);
        EXPECT_EQ(IsBatchmode(), c.batch);
        EXPECT_EQ(IsHumanControllingUs(), c.human);
        EXPECT_EQ(IsRunningUnitTests(), c.unitTests);
    }
    // Without a vector every option reads as absent.
    SetupCommandLineFlags(0, nullptr);
    EXPECT_FALSE(HasARGV("batchmode"));
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(GetValuesForARGV("logfile").empty());
}

TEST_F(CommandLineTest, StackTraceLogTypeOption)
{
    struct Case
    {
        std::vector<const char*> args;
        // -1 marks a row whose option must leave the current type as it was.
        int expected;
    };
    const Case cases[] = {
        {{"game", "-stackTraceLogType", "None"}, kStackTraceLogNone},
        {{"game", "-stackTraceLogType", "Full"}, kStackTraceLogFull},
        {{"game", "-STACKTRACELOGTYPE", "ScriptOnly"}, kStackTraceLogScriptOnly},
        {{"game", "-stackTraceLogType", "full"}, -1},  // exact case only: unchanged
        {{"game", "-stackTraceLogType", "Full2"}, -1}, // whole value only
        {{"game", "-stackTraceLogType"}, -1},
        {{"game", "-stackTraceLogType", "-None"}, -1},
        {{"game", "-stackTraceLogType", "Bogus", "Full"}, -1}, // the first value decides
    };
    for (const Case& c : cases)
    {
        // Start from a value no option sets, so "unchanged" is visible.
        SetStackTraceLogType(7);
        SetArgs(c.args);
        // Registering the arguments already applied the option, so the getter shows the result
        // directly. For "full" the starting 7 must still be there.
        EXPECT_EQ(static_cast<int>(GetStackTraceLogType()), c.expected == -1 ? 7 : c.expected) << c.args.back();
    }
    // Repeats a rejected value from a valid starting type, to show that the type is also kept
    // then.
    SetStackTraceLogType(kStackTraceLogScriptOnly);
    SetArgs({"game", "-stackTraceLogType", "full"});
    EXPECT_EQ(GetStackTraceLogType(), kStackTraceLogScriptOnly);
}
}

// Scripts' log handlers in the real player: the "log-handlers" game's
// script subscribes to Application.logMessageReceived and
// logMessageReceivedThreaded and logs, in batch mode, what they saw.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The text after the first occurrence of what up to the end of its line.
std::string RestOfLine(const std::string& text, const std::string& what)
{
    const size_t at = text.find(what);
    if (at == std::string::npos)
        return "(missing)";
    const size_t from = at + what.size();
    return text.substr(from, text.find('\n', from) - from);
}
} // namespace

TEST(LogHandlerPlayer, ScriptsHandlersSeeEachEntryOnceWithItsScriptStack)
{
    TemporaryFolder folder{"velka-log-handlers"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "log-handlers");
    ASSERT_TRUE(run.error.empty()) << run.error;
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;

    // The main-thread handler saw each main-thread entry once with its log
    // type (warning 2, log 3): not the worker's, not the entry it logged
    // itself, not the report of its own exception.
    EXPECT_EQ(RestOfLine(log, "LogHandlers: main saw "), "[traced/2][again/3][bare/3][throw/3][after the throw/3]") << log;
    // The threaded handler saw the worker's entry on the worker; it misses
    // the entry whose main-thread handler threw before it.
    EXPECT_EQ(RestOfLine(log, "LogHandlers: any saw "), "[traced main][again main][bare main][worker other][after the throw main]") << log;

    // The entry the handler logged went to the log, once.
    EXPECT_EQ(playertest::Count(log, "LogHandlers: logged from the handler"), 1) << log;
    // The handler's exception is reported, and the frames went on.
    EXPECT_TRUE(playertest::Has(log, "InvalidOperationException: thrown by the log handler")) << log;
    EXPECT_TRUE(playertest::Has(log, "LogHandlers: frames 2")) << log;

    // The handler was given the script's frames, innermost first, without
    // the engine's logging frames; the same stack follows the entry in the log.
    const std::string scriptFrames = "Demo.LogHandlerProbe:TracedFromHere()\nDemo.LogHandlerProbe:Start()\n";
    EXPECT_TRUE(playertest::Has(log, "LogHandlers: traced with <" + scriptFrames + ">")) << log;
    EXPECT_TRUE(playertest::Has(log, "LogHandlers: traced\n" + scriptFrames + " \n(Filename: ")) << log;
    // With the stack-trace log type at None an entry has no stack.
    EXPECT_TRUE(playertest::Has(log, "LogHandlers: bare with <>")) << log;
}

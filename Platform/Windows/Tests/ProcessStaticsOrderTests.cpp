// The start-up and shutdown order of the process-wide statics, seen in a
// fresh run of the test executable that starts and stops the engine as the
// player does: every row of the table that a built library owns registers
// exactly once, no reserved row and no entry outside the table registers,
// the inits run in table order (order values ascending, ties by row) and
// the cleanups in the exact reverse, after those of first-use rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerStartTestSupport.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
std::vector<int> s_Inits;
std::vector<int> s_Cleanups;

void RecordRun(int row, bool init) { (init ? s_Inits : s_Cleanups).push_back(row); }

std::string RowName(int row)
{
    if (row < 0 || row >= static_cast<int>(ProcessStatic::Count))
        return "(outside the table: " + std::to_string(row) + ")";
    return kProcessStaticRows[row].name;
}

std::string Line(const char* tag, const std::vector<int>& rows)
{
    std::string line = tag;
    for (int row : rows)
        line += " " + RowName(row);
    return line + "\n";
}

// The child's side: a player start-up and shutdown, then what ran.
std::string StartAndStopThePlayer(const std::string& parent)
{
    SetInitAndCleanupObserver(&RecordRun);
    const std::string failed = playertest::StartPlayerEngineNoGraphics(parent);
    if (!failed.empty())
        return failed;
    GetDataFolder();
    std::vector<int> registered, withInit, withCleanup;
    for (int i = 0; i < GetInitAndCleanupEntryCount(); ++i)
    {
        const InitAndCleanupEntryInfo info = GetInitAndCleanupEntryInfo(i);
        registered.push_back(info.row);
        if (info.hasInit)
            withInit.push_back(info.row);
        if (info.hasCleanup)
            withCleanup.push_back(info.row);
    }
    ShutdownPlayer();
    CleanupCoreServices();
    SetInitAndCleanupObserver(nullptr);
    return Line("registered", registered) + Line("init", withInit) + Line("cleanup", withCleanup) + Line("ran-init", s_Inits) +
           Line("ran-cleanup", s_Cleanups);
}

std::vector<std::string> Words(const std::string& report, const std::string& tag)
{
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != tag)
            continue;
        std::vector<std::string> out;
        for (std::string word; words >> word;)
            out.push_back(word);
        return out;
    }
    return {};
}

bool Contains(const std::vector<std::string>& names, const char* name)
{
    for (const std::string& n : names)
        if (n == name)
            return true;
    return false;
}
} // namespace

TEST(ProcessStatics, APlayerStartUpRunsTheInitsInTableOrderAndItsShutdownTheCleanupsInReverse)
{
    if (playertest::WriteReportIfChild("VELKA_PROCESS_STATICS", &StartAndStopThePlayer))
        return;
    const playertest::ChildReport child = playertest::ReportFromChild(
        "VELKA_PROCESS_STATICS", "ProcessStatics.APlayerStartUpRunsTheInitsInTableOrderAndItsShutdownTheCleanupsInReverse",
        "velka-process-statics");
    ASSERT_EQ(child.error, "");
    ASSERT_TRUE(child.exited) << child.console;
    const std::string& report = child.report;

    // Each built row once, nothing else.
    const std::vector<std::string> registered = Words(report, "registered");
    std::vector<std::string> expectedRegistered, expectedInits, expectedCleanups, firstUseCleanups;
    const std::vector<std::string> withInit = Words(report, "init");
    const std::vector<std::string> withCleanup = Words(report, "cleanup");
    for (const ProcessStaticRow& row : kProcessStaticRows)
    {
        if (row.reserved != nullptr)
            continue;
        expectedRegistered.push_back(row.name);
        if (Contains(withInit, row.name))
            expectedInits.push_back(row.name);
        // A first-use row registers after start-up: its cleanup comes first.
        if (!Contains(withCleanup, row.name))
            continue;
        if (row.form == ProcessStaticForm::Runtime)
            firstUseCleanups.push_back(row.name);
        else
            expectedCleanups.insert(expectedCleanups.begin(), row.name);
    }
    std::vector<std::string> registeredSorted = registered;
    std::sort(registeredSorted.begin(), registeredSorted.end());
    std::sort(expectedRegistered.begin(), expectedRegistered.end());
    expectedCleanups.insert(expectedCleanups.begin(), firstUseCleanups.rbegin(), firstUseCleanups.rend());
    EXPECT_EQ(registeredSorted, expectedRegistered) << report;
    EXPECT_FALSE(withInit.empty()) << report;
    EXPECT_FALSE(withCleanup.empty()) << report;

    // Start-up in table order, shutdown in its reverse.
    EXPECT_EQ(Words(report, "ran-init"), expectedInits) << report;
    EXPECT_EQ(Words(report, "ran-cleanup"), expectedCleanups) << report;
    ASSERT_FALSE(expectedInits.empty());
    EXPECT_EQ(expectedInits.front(), "CallbackInterfaceRegistry");
    EXPECT_EQ(expectedInits.back(), "AssetBundleManager");
}

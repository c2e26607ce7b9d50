#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/SceneManagement/RegisterInternalCalls.h"

namespace
{
// What the registrars hand the runtime while the spies stand in for it: each
// name with the number of rows that carry it.
std::map<std::string, int> s_Rows;
void RecordRow(const char* name, const void*) { ++s_Rows[name]; }

std::map<std::string, int> RowsRegisteredBy(void (*registrar)())
{
    const auto ordinary = monoapi::mono_add_internal_call;
    const auto raw = monoapi::mono_dangerous_add_raw_internal_call;
    s_Rows.clear();
    monoapi::mono_add_internal_call = &RecordRow;
    if (raw != nullptr)
        monoapi::mono_dangerous_add_raw_internal_call = &RecordRow;
    registrar();
    monoapi::mono_add_internal_call = ordinary;
    monoapi::mono_dangerous_add_raw_internal_call = raw;
    return std::move(s_Rows);
}

// Overloads share a name, so each name once.
std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}
} // namespace

// Every internal call the engine assembly declares has exactly one native row
// among everything the player registers (its modules included), and every
// row is one an extern uses: a call without a row throws when a script makes
// it, and a row without a call is dead code. The player registers once per
// process (a module adds its table to its slot as it registers it), so the
// test takes a process of its own.
TEST(InternalCallTable, EveryExternHasOneRowAndEveryRowAnExtern)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("InternalCallTable.EveryExternHasOneRowAndEveryRowAnExtern");
    InstallPlayerHooks();
    const std::map<std::string, int> rows = RowsRegisteredBy(&RegisterAllInternalCalls);
    ASSERT_TRUE(MonoTestRuntime::Start());
    const std::set<std::string> externs = Lines(MonoTestRuntime::CallStaticString("InternalCallProbe", "EngineInternalCalls", nullptr));
    ASSERT_GT(externs.size(), 1000u);
    ASSERT_GT(rows.size(), 1000u);

    std::string withoutRow;
    std::string inSeveralRows;
    for (const std::string& name : externs)
    {
        const auto row = rows.find(name);
        if (row == rows.end())
            withoutRow += "\n  " + name;
        else if (row->second != 1)
            inSeveralRows += "\n  " + name + " (" + std::to_string(row->second) + " rows)";
    }
    std::string unused;
    for (const auto& [name, count] : rows)
        if (externs.count(name) == 0)
            unused += "\n  " + name;
    EXPECT_TRUE(withoutRow.empty()) << "internal calls without a native row:" << withoutRow;
    EXPECT_TRUE(inSeveralRows.empty()) << "internal calls registered more than once:" << inSeveralRows;
    EXPECT_TRUE(unused.empty()) << "native rows no internal call uses:" << unused;
    UninstallPlayerHooks();
    FinishNewTestProcess();
}

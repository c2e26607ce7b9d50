#pragma once
// Shared by the player tests that run a copy of the real player in a
// temporary folder beside a data folder, and look for lines in its log or
// console. The copy is VELKA_TEST_PLAYER_EXECUTABLE: the player built with
// the device tests' longer Direct3D fence wait and nothing else changed. Copies are real copies,
// not links: the player finds its data next to the resolved executable.
// Test thread only; a copy that fails throws, as the file system calls do.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace playertest
{
inline bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }
inline int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); !what.empty() && at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// A copy of the player and the data folder beside it.
struct PlayerCopy
{
    std::string executable;
    std::string data;  // the data folder
    std::string error; // the data folder could not be written; empty when it was
};

// The player copied into where (made if needed) as name, with a copy of
// the build's data folder builtData beside it as name_Data. The log and the
// outputs (file names in the data folder) that a run on the build's own
// folder may have left are removed, so that only this run's are read.
inline PlayerCopy CopyBuiltGame(const std::string& where, const std::string& name, const std::string& builtData,
                                const std::vector<std::string>& outputs = {})
{
    namespace fs = std::filesystem;
    PlayerCopy copy{(fs::path(where) / name).string(), (fs::path(where) / (name + "_Data")).string(), ""};
    fs::create_directories(where);
    fs::copy_file(VELKA_TEST_PLAYER_EXECUTABLE, copy.executable);
    fs::copy(builtData, copy.data, fs::copy_options::recursive);
    fs::remove(copy.data + "/output_log.txt");
    for (const std::string& output : outputs)
        fs::remove(copy.data + "/" + output);
    return copy;
}

// The player as where/Game.x86_64 (where is made if needed) beside a
// "Game_Data" that the data-folder writer makes with options.
inline PlayerCopy WriteGame(const std::string& where, const DataFolderOptions& options)
{
    std::filesystem::create_directories(where);
    PlayerCopy copy{where + "/Game.x86_64", where + "/Game_Data", ""};
    std::filesystem::copy_file(VELKA_TEST_PLAYER_EXECUTABLE, copy.executable);
    if (!WriteDataFolder(where, "Game_Data", options, &copy.error) && copy.error.empty())
        copy.error = "the data folder was not written";
    return copy;
}

struct PlayerRun
{
    std::string error; // the copy's: nothing ran
    std::string data;  // the copy's data folder
    ProgramExit exit;
    std::string log;     // the data folder's "output_log.txt"
    std::string console; // standard output and error
    std::string Output() const { return log + console; }
};

// Runs the copy with arguments, its console going to console, in folder
// (empty: this process's), with environment set and VELKA_LOG_FILE unset, so
// the log goes to the data folder; a run still going after limitSeconds is
// killed.
inline PlayerRun RunPlayer(const PlayerCopy& copy, const std::string& console, std::vector<std::string> arguments,
                           const Environment& environment = {}, const std::string& folder = "", int limitSeconds = 120)
{
    PlayerRun run;
    run.error = copy.error;
    run.data = copy.data;
    if (!run.error.empty())
        return run;
    run.exit = RunProgram({copy.executable, std::move(arguments), folder, console, environment, {"VELKA_LOG_FILE"}}, limitSeconds);
    run.log = ReadFileOrMissing(copy.data + "/output_log.txt");
    run.console = ReadFileOrMissing(console);
    return run;
}

// CopyBuiltGame into folder, then RunPlayer with the console in
// "console.txt" there.
inline PlayerRun RunBuiltGame(const TemporaryFolder& folder, const std::string& name, const std::string& builtData,
                              std::vector<std::string> arguments, const Environment& environment = {},
                              const std::vector<std::string>& outputs = {})
{
    const PlayerCopy copy = CopyBuiltGame(folder.Path().string(), name, builtData, outputs);
    return RunPlayer(copy, folder.PathOf("console.txt"), std::move(arguments), environment);
}

// The named game of the data-folder games table written into folder/game
// and run in batch mode from folder, with a configuration folder of its own.
inline PlayerRun RunGameInBatchMode(const TemporaryFolder& folder, const std::string& gameName, const Environment& environment = {})
{
    DataFolderOptions options;
    options.game = gameName;
    Environment all = {{"XDG_CONFIG_HOME", folder.PathOf("config")}};
    all.insert(all.end(), environment.begin(), environment.end());
    return RunPlayer(WriteGame(folder.PathOf("game"), options), folder.PathOf("console.txt"), {"-batchmode"}, all, folder.Path().string());
}
// A test that starts the engine as the player does, which a process does
// once: it runs itself again in a child process of this executable (that
// test alone, not shuffled or repeated), on a data folder written without
// scripts. The child finds <prefix>_PARENT (the folder holding Game_Data)
// and <prefix>_REPORT (a file) in its environment and writes there what
// report returns; WriteReportIfChild does that and answers true in the
// child, false in the parent.
inline bool WriteReportIfChild(const std::string& prefix, std::string (*report)(const std::string& parent))
{
    const char* path = std::getenv((prefix + "_REPORT").c_str());
    if (path == nullptr)
        return false;
    const char* parent = std::getenv((prefix + "_PARENT").c_str());
    std::ofstream(path) << report(parent != nullptr ? parent : "");
    return true;
}

struct ChildReport
{
    bool exited = false; // with code 0
    std::string report, console;
    std::string error; // the data folder could not be written; empty when it was
};

// options: what the data folder holds besides the defaults (it never has
// the scripting runtime).
inline ChildReport ReportFromChild(const std::string& prefix, const std::string& test, const std::string& folderName,
                                   DataFolderOptions options = {})
{
    ChildReport out;
    TemporaryFolder folder{folderName};
    if (!folder.IsValid())
    {
        out.error = "no temporary folder";
        return out;
    }
    const std::string parent = folder.Path().string();
    options.scriptingRuntime = false;
    if (!WriteDataFolder(parent, "Game_Data", options, &out.error))
        return out;
    const std::string reportPath = folder.PathOf("report.txt");
    ProgramStart start;
    start.executable = "/proc/self/exe";
    start.arguments = {"--gtest_filter=" + test};
    start.folder = std::filesystem::current_path().string();
    start.console = folder.PathOf("console.txt");
    start.environment = {{prefix + "_REPORT", reportPath}, {prefix + "_PARENT", parent}};
    start.unset = {"GTEST_SHUFFLE", "GTEST_REPEAT", "GTEST_RANDOM_SEED"};
    out.exited = RunProgram(start, 120).Exited(0);
    out.console = ReadFileOrMissing(start.console);
    out.report = ReadFileOrMissing(reportPath);
    return out;
}
} // namespace playertest

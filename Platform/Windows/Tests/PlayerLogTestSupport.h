#pragma once
// Shared by the player tests that look for lines in a run's log or console,
// and by those that run one game of the data-folder games table.
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

namespace playertest
{
inline bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

struct GameRun
{
    std::string error; // the data folder could not be written
    ProgramExit exit;
    std::string log; // the player's log file, then its console
};

// Writes the named game's data folder into folder/game beside a copy of
// the player and runs it in batch mode.
inline GameRun RunGameInBatchMode(const TemporaryFolder& folder, const std::string& player, const std::string& gameName)
{
    GameRun run;
    const std::string game = folder.PathOf("game");
    std::filesystem::create_directories(game);
    const std::string executable = game + "/Game.x86_64";
    std::filesystem::copy_file(player, executable);
    DataFolderOptions options;
    options.game = gameName;
    if (!WriteDataFolder(game, "Game_Data", options, &run.error))
        return run;
    const std::string console = folder.PathOf("console.txt");
    run.exit = RunProgram(
        {executable, {"-batchmode"}, folder.Path().string(), console, {{"XDG_CONFIG_HOME", folder.PathOf("config")}}, {"VELKA_LOG_FILE"}},
        120);
    run.log = ReadFileOrMissing(game + "/Game_Data/output_log.txt") + ReadFileOrMissing(console);
    return run;
}
} // namespace playertest

// The wall time of a whole player process in batch mode: start-up on a
// small data folder (one game object with one script), the first frame, in
// whose Update the script quits, and the shutdown to the exit. Each
// repetition is one process; the median of ten is the figure. Run pinned,
// e.g. `taskset -c 0,1 VelkaPlayerProcessBenchmarks`.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/TemporaryFolder.h"

extern char** environ;

namespace
{
void BM_PlayerProcessStartsRunsAFrameAndQuits(benchmark::State& state)
{
    TemporaryFolder folder("velka-player-process");
    std::string error;
    DataFolderOptions options;
    options.game = "quit";
    if (!folder.IsValid() || !WriteDataFolder(folder.Path().string(), "Game_Data", options, &error))
    {
        state.SkipWithError(("cannot write the data folder: " + error).c_str());
        return;
    }
    const std::string executable = folder.PathOf("Game");
    std::filesystem::copy_file(VELKA_PLAYER_EXECUTABLE, executable);
    const std::string log = folder.PathOf("log.txt");
    char* const arguments[] = {const_cast<char*>(executable.c_str()), const_cast<char*>("-batchmode"), const_cast<char*>("-logfile"),
                               const_cast<char*>(log.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (auto _ : state)
    {
        pid_t pid = -1;
        if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, arguments, environ) != 0)
        {
            state.SkipWithError("cannot start the player");
            break;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) == -1)
        {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("the player did not exit with 0");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    // The last run must have been the one measured: quit by its script.
    if (ReadFileOrMissing(log).find("Player: shut down after 1 frames") == std::string::npos)
        state.SkipWithError("the player did not quit in its first frame");
}
BENCHMARK(BM_PlayerProcessStartsRunsAFrameAndQuits)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

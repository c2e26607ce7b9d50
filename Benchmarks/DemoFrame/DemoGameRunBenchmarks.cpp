// The demo game as the player runs it, whole and with one subsystem's
// objects left out: each row writes its data folder once with the demo
// writer ("demo", "demo-without-physics", …), then runs the real player in
// batch mode on it (on two llvmpipe threads, its sound into the loopback
// device) until the game quits itself after its frames, and counts the
// player's own CPU time (user and system, from wait4) per frame, llvmpipe's
// rasteriser threads included; the "NoGraphics" rows run it with
// "-nographics", so that the engine's own work is what counts. A row's time
// includes the start-up and shut-down the rows share, so a subsystem's cost
// a frame is the whole game's row less the row without it.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DemoGame.h"

extern char** environ;

namespace
{
// Runs the program with the arguments in folder; its exit status, and its
// CPU seconds into cpu. -1 when it cannot be started.
int Run(const std::vector<std::string>& arguments, const std::string& folder, double& cpu, bool quiet)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (quiet)
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return -1;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunDemoWith(benchmark::State& state, const char* game, const std::vector<std::string>& options)
{
    setenv("LP_NUM_THREADS", "2", 1);
    const std::string folder = (std::filesystem::temp_directory_path() / ("velka-demo-run-" + std::string(game))).string();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    double cpu = 0;
    if (Run({VELKA_DEMO_WRITER_EXECUTABLE, folder, "Game_Data", game}, folder, cpu, true) != 0 ||
        !std::filesystem::copy_file(VELKA_PLAYER_EXECUTABLE, folder + "/Game", ignored))
    {
        state.SkipWithError("the data folder or the player could not be put in place");
        return;
    }
    double wall = 0;
    for (auto _ : state)
    {
        std::vector<std::string> arguments = {folder + "/Game", "-batchmode"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto start = std::chrono::steady_clock::now();
        if (Run(arguments, folder, cpu, true) != 0)
        {
            state.SkipWithError("the player did not run the game to its quit");
            break;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(cpu / DemoGame::kFramesToRun);
    }
    state.counters["frames"] = DemoGame::kFramesToRun;
    if (state.iterations() > 0)
        state.counters["wall ms"] = wall * 1000.0 / double(state.iterations()) / DemoGame::kFramesToRun;
    std::filesystem::remove_all(folder, ignored);
}

void RunDemo(benchmark::State& state, const char* game, bool graphics)
{
    RunDemoWith(state, game, graphics ? std::vector<std::string>{} : std::vector<std::string>{"-nographics"});
}
} // namespace

BENCHMARK_CAPTURE(RunDemo, WholeGame, "demo", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(RunDemoWith, WholeGameD3D12Threaded, "demo", {"-force-d3d12", "-force-gfx-mt"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemoWith, WholeGameD3D12Direct, "demo", {"-force-d3d12", "-force-gfx-st"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemoWith, WholeGameD3D11Threaded, "demo", {"-force-d3d11", "-force-gfx-mt"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemoWith, WholeGameD3D11Direct, "demo", {"-force-d3d11", "-force-gfx-st"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemoWith, WholeGameD3D9Threaded, "demo", {"-force-d3d9", "-force-gfx-mt"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemoWith, WholeGameD3D9Direct, "demo", {"-force-d3d9", "-force-gfx-st"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutPhysics, "demo-without-physics", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutAnimation, "demo-without-animation", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutParticles, "demo-without-particles", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutAudio, "demo-without-audio", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutUI, "demo-without-ui", true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WholeGameNoGraphics, "demo", false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutPhysicsNoGraphics, "demo-without-physics", false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutAnimationNoGraphics, "demo-without-animation", false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutParticlesNoGraphics, "demo-without-particles", false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutAudioNoGraphics, "demo-without-audio", false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(RunDemo, WithoutUINoGraphics, "demo-without-ui", false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

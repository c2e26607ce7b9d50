// Every game of the data-folder writer, run as a user runs it (a data folder
// written afresh, the real player in batch mode), logs no error it does not
// mean to. An error line is the message of every report that names a source
// of the engine (a script's Debug.Log names the generated log binding and is
// the game's own output), every uncaught exception, and every other line
// that says "error" or "(EE)"; each must start as a line of the short lists
// below, which may or may not appear. The data folder comes from the
// build's own writer, as the build's games do. One test per game, so that
// each run keeps within its own time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderGames.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

namespace cleanrun
{
struct Allowed
{
    const char* game; // null: any game
    const char* start;
};

const Allowed kAllowed[] = {
    // The sound library and its ALSA back end looking for a device on a
    // machine without one; the player then mixes into the loopback device.
    {nullptr, "ALSA lib "},
    {nullptr, "AL lib: (EE) "},
    {nullptr, "No sound output device could be opened: audio is mixed into the loopback device"},
    // The game hands the GI runtime precomputed data of a system this
    // player cannot run, and reads the missing output.
    {"gi", "Failed reading from: '"},
    {"gi", "Failed loading system data for hash: 0x"},
    {"gi", "Realtime GI: precomputed data is not supported by this player; realtime GI data is ignored."},
    {"gi", "GI output for inputsystem: "},
    // One of its materials comes from a package the authoring tool made,
    // which this player refuses at its first link.
    {"procedural", "Procedural materials: Substance packages are not supported by this player; procedural textures keep their baked data."},
    {"procedural", "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"},
    // Its script sets a cloth without a skinned mesh and out-of-range values.
    {"cloth", "Cannot initialize Cloth: Missing SkinnedMeshRenderer component"},
    {"cloth", "value must be greater than or equal to 1"},
    {"cloth", "value must be greater than 0"},
    {"cloth", "Number of coefficients must match number of vertices!"},
    // Its script gives a clip a curve of a property a transform lacks.
    {"legacy-animation", "Can't assign curve because m_LocalScale.q is not a valid Transform property."},
    // Its script reads the vertices of a mesh that does not allow it.
    {"mesh-api", "Not allowed to access vertices on mesh 'Locked'"},
    // Its script asks for webcams; a machine may have none.
    {"movie", "No available webcams are found."},
    // Its script asks for the webcam: in batch mode that is granted, and said.
    {"movie", "User authorization requests are granted without asking in batch mode."},
    {"authorization", "User authorization requests are granted without asking in batch mode."},
    // Its script renders the probe's camera into a flat target.
    {"probes", "Render texture must be a cubemap"},
    // Its log handler throws once, on purpose.
    {"log-handlers", "System.InvalidOperationException: thrown by the log handler"},
    // One of its image filters throws every frame, and another destroys a
    // third while the camera's filters run.
    {"image-filter", "System.InvalidOperationException: ThrowingFilter failed"},
    {"image-filter", "An image filter was removed while its camera's filters ran"},
    // Its script destroys a component from a contact callback.
    {"settings-2d", "Destroying components immediately is not permitted during physics trigger/contact"},
    // Its trees are drawn in flat colours, so the test can find them, not
    // with the nature shaders.
    {"terrain-grass", "The tree Tree must use the Nature/Soft Occlusion shader."},
    {"terrain-billboards", "The tree Tree must use the Nature/Soft Occlusion shader."},
    {"terrain-billboards-no-rt", "The tree Tree must use the Nature/Soft Occlusion shader."},
};

// Games that end only when their tests drive them, in a window or as the
// second-screen host.
const char* const kDrivenInWindow[] = {"input-logger", "canvas", "imgui-click", "gui-window", "mouse-events"};

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// A frame of the script stack under a log entry ("Demo.Probe:Start()",
// "Demo.Probe:OnCollisionEnter2D(Collision2D)") or of an exception's
// ("  at Demo.Probe.Start () ...").
bool IsStackFrame(const std::string& line)
{
    if (line.rfind("  at ", 0) == 0)
        return true;
    const size_t colon = line.find(':'), open = line.find('(');
    return colon != std::string::npos && colon > 0 && open != std::string::npos && colon < open && line.back() == ')' &&
           line.find(' ') > open;
}

bool SaysError(const std::string& line)
{
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // A word of its own: the GL extension list names "GL_KHR_no_error".
    for (size_t at = lower.find("error"); at != std::string::npos; at = lower.find("error", at + 1))
        if ((at == 0 || lower[at - 1] != '_') && (at + 5 == lower.size() || lower[at + 5] != '_'))
            return true;
    return line.find("(EE)") != std::string::npos;
}

// The error lines of a log, in order.
std::vector<std::string> ErrorLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<bool> scriptOutput(lines.size(), false);
    std::vector<std::string> errors;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // A one-line report: the message, then its source on the same line.
        size_t sameLine = lines[i].find(" (Filename: ");
        if (sameLine == std::string::npos)
            sameLine = lines[i].find(" (Error: ");
        if (sameLine != std::string::npos && sameLine > 0)
        {
            if (lines[i].find("DebugBindings.gen", sameLine) == std::string::npos)
                errors.push_back(lines[i].substr(0, sameLine));
            scriptOutput[i] = true;
            continue;
        }
        if (lines[i].rfind("(Filename: ", 0) != 0 && lines[i].rfind("(Error: ", 0) != 0)
            continue;
        // The message: the nearest line above that is neither blank nor a stack frame.
        size_t at = i;
        while (at > 0 && (IsBlank(lines[at - 1]) || IsStackFrame(lines[at - 1])))
            scriptOutput[--at] = true;
        if (at == 0)
            continue;
        --at;
        if (lines[i].find("DebugBindings.gen") != std::string::npos)
            scriptOutput[at] = true;
        else
            errors.push_back(lines[at]);
        scriptOutput[i] = true;
    }
    for (size_t i = 0; i < lines.size(); ++i)
        if (!scriptOutput[i] && SaysError(lines[i]) && std::find(errors.begin(), errors.end(), lines[i]) == errors.end())
            errors.push_back(lines[i]);
    return errors;
}

bool IsAllowed(const std::string& game, const std::string& line)
{
    return std::any_of(std::begin(kAllowed), std::end(kAllowed), [&](const Allowed& allowed) {
        return (allowed.game == nullptr || game == allowed.game) && line.rfind(allowed.start, 0) == 0;
    });
}

std::vector<std::string> GamesThatEndByThemselves()
{
    std::vector<std::string> names;
    for (const DataFolderGame& game : DataFolderGames())
        if (std::none_of(std::begin(kDrivenInWindow), std::end(kDrivenInWindow),
                         [&](const char* driven) { return std::string(game.name) == driven; }))
            names.push_back(game.name);
    return names;
}

TEST(CleanRunLog, ErrorLinesAreTheReportsExceptionsAndLibraryErrors)
{
    const std::string log =
        "Player: first scene started\n"
        "ALSA lib conf.c:5180:(_snd_config_evaluate) function snd_func_refer returned error: No such file or directory\n"
        "Demo: an error of the script's own\n \n(Filename: artifacts/generated/VelkaEngineDebugBindings.gen Line: 64)\n\n"
        "Demo: an error with its script stack\nDemo.Probe:OnCollisionEnter2D(Collision2D)\nDemo.Probe:Start()\n \n"
        "(Filename: artifacts/generated/VelkaEngineDebugBindings.gen Line: 64)\n\n"
        "Not allowed to access vertices on mesh 'Locked'\nDemo.Probe:Start()\n \n(Filename: Runtime/Mono/MeshBindings.cpp Line: 31)\n\n"
        "Failed opening GI file: '01/01.rpc.sse'.\n\n \n(Filename: Runtime/GI/Enlighten/RadiosityData.cpp Line: 131)\n\n"
        "System.InvalidOperationException: thrown\n  at Demo.Probe.Start () [0x0000c] in <ab>:0 \n \n(Filename:  Line: 0)\n\n"
        " GL_KHR_debug GL_KHR_no_error GL_KHR_robustness\n"
        "Shader has no pass (Filename: Runtime/Shaders/Shader.cpp Line: 12)\n"
        "Demo: one line of its own (Filename: artifacts/generated/VelkaEngineDebugBindings.gen Line: 64)\n"
        "Setting up 3 worker threads.\n";
    EXPECT_EQ(ErrorLines(log),
              (std::vector<std::string>{
                  "Not allowed to access vertices on mesh 'Locked'", "Failed opening GI file: '01/01.rpc.sse'.",
                  "System.InvalidOperationException: thrown", "Shader has no pass",
                  "ALSA lib conf.c:5180:(_snd_config_evaluate) function snd_func_refer returned error: No such file or directory"}));
    EXPECT_TRUE(IsAllowed("lightmaps",
                          "ALSA lib conf.c:5180:(_snd_config_evaluate) function snd_func_refer returned error: No such file or directory"));
    EXPECT_TRUE(IsAllowed("probes", "Render texture must be a cubemap"));
    EXPECT_FALSE(IsAllowed("sprites", "Render texture must be a cubemap"));
    EXPECT_FALSE(IsAllowed("lightmaps", "Failed opening GI file: '01/01.rpc.sse'."));
}

class CleanRun : public testing::TestWithParam<std::string>
{
};

TEST_P(CleanRun, LogsNoErrorItDoesNotMeanTo)
{
    TemporaryFolder folder{"velka-clean-run"};
    ASSERT_TRUE(folder.IsValid());
    // Written by the build's own data-folder writer, as the build writes its games.
    const std::string where = folder.PathOf("game");
    std::filesystem::create_directories(where);
    std::filesystem::copy_file(VELKA_TEST_PLAYER_EXECUTABLE, where + "/Game.x86_64");
    const ProgramExit written =
        RunProgram({VELKA_DEMO_WRITER_EXECUTABLE, {where, "Game_Data", GetParam()}, "", folder.PathOf("writer.txt"), {}, {}}, 30);
    ASSERT_TRUE(written.Exited(0)) << ReadFileOrMissing(folder.PathOf("writer.txt"));
    // The writer's own thread is the object model's main thread.
    EXPECT_EQ(ReadFileOrMissing(folder.PathOf("writer.txt")).find("may only be called from main thread"), std::string::npos)
        << ReadFileOrMissing(folder.PathOf("writer.txt"));
    const playertest::PlayerCopy copy{where + "/Game.x86_64", where + "/Game_Data", ""};
    const playertest::PlayerRun run = playertest::RunPlayer(copy, folder.PathOf("console.txt"), {"-batchmode"},
                                                            {{"XDG_CONFIG_HOME", folder.PathOf("config")}}, folder.Path().string(), 80);
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    std::vector<std::string> unexpected;
    for (const std::string& line : ErrorLines(log))
        if (!IsAllowed(GetParam(), line))
            unexpected.push_back(line);
    EXPECT_EQ(unexpected, std::vector<std::string>()) << log;
}

INSTANTIATE_TEST_SUITE_P(EveryGame, CleanRun, testing::ValuesIn(GamesThatEndByThemselves()),
                         [](const testing::TestParamInfo<std::string>& game) {
                             std::string name = game.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });
} // namespace cleanrun

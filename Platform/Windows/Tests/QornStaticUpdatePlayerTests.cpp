// The networking assembly's static update in the real player: a game that
// ships "VelkaEngine.Networking.dll" (compiled here, its NetworkIdentity
// logging each call with the frame it ran in and quitting at the fifth) gets
// one call a frame; a game without it logs nothing of the kind.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The frame of the line "static update <call> frame <frame>", or -1.
int FrameOfCall(const std::string& log, int call)
{
    const std::string head = "static update " + std::to_string(call) + " frame ";
    const size_t at = log.find(head);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + head.size());
}
} // namespace

TEST(QornStaticUpdatePlayer, TheNetworkingAssemblyIsCalledOnceAFrame)
{
    TemporaryFolder folder{"velka-qorn-static-update"};
    ASSERT_TRUE(folder.IsValid());
    const std::string source = folder.PathOf("NetworkIdentity.cs");
    std::ofstream(source) << "namespace VelkaEngine.Networking {\n"
                             "public class NetworkIdentity {\n"
                             "    static int s_Calls;\n"
                             "    static void QornStaticUpdate() {\n"
                             "        ++s_Calls;\n"
                             "        VelkaEngine.Debug.Log(\"static update \" + s_Calls + \" frame \" + VelkaEngine.Time.frameCount);\n"
                             "        if (s_Calls == 5) VelkaEngine.Application.Quit();\n"
                             "    }\n"
                             "}\n"
                             "}\n";
    const std::string assembly = folder.PathOf("VelkaEngine.Networking.dll");
    const ProgramExit compiled =
        RunProgram({VELKA_MCS_PATH,
                    {"-nologo", "-target:library", "-out:" + assembly, std::string("-r:") + BuiltEngineAssemblyPath(), source},
                    "",
                    folder.PathOf("mcs.txt"),
                    {},
                    {}},
                   120);
    ASSERT_TRUE(compiled.Exited(0)) << ReadFileOrMissing(folder.PathOf("mcs.txt"));

    DataFolderOptions options;
    options.managedAssemblies = {assembly};
    const playertest::PlayerRun run =
        playertest::RunPlayer(playertest::WriteGame(folder.PathOf("with"), options), folder.PathOf("with-console.txt"),
                              {"-batchmode", "-nographics"}, {{"XDG_CONFIG_HOME", folder.PathOf("config")}}, folder.Path().string());
    const std::string log = run.Output();
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    // Five calls, in five frames one after the other, and no more.
    EXPECT_EQ(playertest::Count(log, "static update "), 5) << log;
    const int first = FrameOfCall(log, 1);
    ASSERT_GE(first, 0) << log;
    for (int call = 2; call <= 5; ++call)
        EXPECT_EQ(FrameOfCall(log, call), first + call - 1) << "call " << call << "\n" << log;
}

TEST(QornStaticUpdatePlayer, AGameWithoutTheNetworkingAssemblyLogsNothingOfIt)
{
    TemporaryFolder folder{"velka-qorn-no-static-update"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "quit");
    const std::string log = run.Output();
    ASSERT_TRUE(run.error.empty()) << run.error;
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "static update")) << log;
    EXPECT_FALSE(playertest::Has(log, "NetworkIdentity")) << log;
    EXPECT_FALSE(playertest::Has(log, "QornStaticUpdate")) << log;
}

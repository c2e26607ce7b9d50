#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/AnimationClipGame.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/FileContents.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"

TEST(AnimationClipPlayer, AScriptReadsALoadedClipsLengthFrameRateAndLegacyFlag)
{
    TemporaryFolder folder{"velka-animationclip-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::GameRun run = playertest::RunGameInBatchMode(folder, VELKA_PLAYER_EXECUTABLE, "animation-clip");
    ASSERT_EQ(run.error, "");
    const std::string& log = run.log;
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    EXPECT_TRUE(playertest::Has(log, "ClipReader: length 1.5 frameRate 24 legacy True humanMotion False")) << log;
}

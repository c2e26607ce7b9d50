/*
 * Runs the "animation-clip" game through the player in batch mode and judges it by its exit code
 * and the text it logs.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Windows/Fixtures/AnimationClipGame.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"

TEST(AnimationClipPlayer, AScriptReadsALoadedClipsLengthFrameRateAndLegacyFlag)
{
    TemporaryFolder folder{"velka-animationclip-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunGameInBatchMode(folder, "animation-clip");
    // ASSERT ends the test here, so a run that reports an error is never judged by its log.
    ASSERT_EQ(run.error, "");
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    // One string holds all four values, so a change to any of them or to their formatting fails
    // this check.
    EXPECT_TRUE(playertest::Has(log, "ClipReader: length 1.5 frameRate 24 legacy True humanMotion False")) << log;
}
